// The page files of screen output with random mutations (bytes, lengths,
// item file offsets, chain links, data lengths, cut files) read back
// through a window's page cache and drawn, also in capture mode: every
// offset must be checked against the used length, every walk must end, and
// nothing may draw a sanitizer report.
//
//   fuzz_page_files [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "output/output_job.h"
#include "output/page_drawing.h"
#include "output/screen_page_cache.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "shell/app/application_host.h"
#include "shell/drawing/drawing_port.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Mutate draws from this table with a fixed modulus of 10, which has to follow any change in the
// number of entries.
const int32_t Extremes[] = {0, 1, -1, 63, 64, 65, 0x7FFFFFFF, -0x7FFFFFFF, 32767, 65536};

// Writes the value with its lowest byte first, so 65536 becomes 0, 0, 1, 0. A value that would not
// fit whole is dropped, which lets callers pass offsets at or past the end.
void Put32(Bytes& bytes, size_t at, int32_t value) {
    if (at + 4 <= bytes.size())
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// A few pages of texts, pictures and graphic objects, stored.
void FillPages(OutputJob& job, std::mt19937& random) {
    // Stores one to four pages of up to eleven items each. The data length matches the text, which
    // may be empty, so the files are sound until Mutate changes them.
    int pages = 1 + static_cast<int>(random() % 4);
    for (int page = 0; page < pages; ++page) {
        job.position = MakePosition(page, 0);
        job.OpenPageFrame(page, static_cast<int16_t>(random() % 50), static_cast<int16_t>(random() % 20));
        for (int n = static_cast<int>(random() % 12); n > 0; --n) {
            static const int16_t Kinds[] = {0, 16, 6, 17, 22, 23, -18};
            PrintItemHeader item;
            item.kind = Kinds[random() % 7];
            item.section = static_cast<int16_t>(random() % 18);
            item.top = static_cast<int16_t>(random() % 1200);
            item.left = static_cast<int16_t>(random() % 900);
            item.width = static_cast<int16_t>(random() % 300);
            item.height = static_cast<int16_t>(random() % 300);
            item.objectIndex = static_cast<int16_t>(random() % 4);
            FontSpec::Set(item.font, "Arial", static_cast<uint8_t>(8 + random() % 10), 0, 0, 0);
            std::string text(random() % 30, 'x');
            item.dataLength = static_cast<int32_t>(text.size());
            job.AddPrintItem(item, reinterpret_cast<const uint8_t*>(text.data()));
        }
    }
    // The position moves past the last page before the flush: after pages 0 to 2 it stands on page
    // 3.
    job.position = MakePosition(pages, 0);
    job.FlushPages();
}

// A negative size counts as 0, since turning it into size_t would ask for a huge buffer.
Bytes ReadWhole(DiskFile& file) {
    Bytes bytes(static_cast<size_t>(std::max(0, file.Size())));
    if (!bytes.empty())
        file.ReadAt(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    return bytes;
}

// The file is emptied first because a cut buffer is shorter than the file was, and the old tail
// would otherwise stay behind it.
void WriteWhole(DiskFile& file, const Bytes& bytes) {
    file.Truncate(0);
    if (!bytes.empty())
        file.WriteAt(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
}

// Makes one to four changes. The last two cases can empty a buffer, so the others test for that
// before taking a modulus by its size.
void Mutate(Bytes& index, Bytes& items, std::mt19937& random) {
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
        switch (random() % 6) {
        // The header number may be one too high: with three headers, 3 points past the end and
        // Put32 drops the write. The field offset runs from 4 to 20, so the first four bytes of a
        // header are not aimed at here.
        case 0: // a header field of the index: used length, first, last, offset
            if (!index.empty())
                Put32(index,
                      (random() % (index.size() / PageHeaderSize + 1)) * PageHeaderSize +
                          4 * (1 + random() % 5),
                      Extremes[random() % 10]);
            break;
        // Half of the values are offsets inside the item file, which make believable links that
        // can lead back to an earlier item.
        case 1: // an item's links or data length, at any offset
            if (!items.empty())
                Put32(items, random() % items.size() + (random() % 3 == 0 ? 0 : 52 + 4 * (random() % 3)),
                      random() % 2 ? Extremes[random() % 10] : static_cast<int32_t>(random() % items.size()));
            break;
        case 2:
            if (!items.empty())
                items[random() % items.size()] = static_cast<uint8_t>(random());
            break;
        case 3:
            if (!index.empty())
                index[random() % index.size()] = static_cast<uint8_t>(random());
            break;
        case 4:
            // The new length lies between 0 and the present one. The added 1 allows the full
            // length and keeps the modulus valid for an empty buffer.
            items.resize(random() % (items.size() + 1));
            break;
        default:
            index.resize(random() % (index.size() + 1));
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    // Without a seed argument each run differs, so the seed is printed before the work starts and
    // a failing run can be repeated.
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_page_files: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateCompatibleBitmap(dc, 800, 1100);
    platform::HGDIOBJ old = platform::SelectObject(dc, bitmap);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0, drawn = 0;
    while (std::chrono::steady_clock::now() < end) {
        OutputJob job;
        int16_t error = 0;
        job.Init(OutputJobReport, OutputToScreen, error);
        job.quiet = true;
        if (job.OpenDestination(false) != 0)
            return 1;
        // FillPages ends with a flush, which has to come before the two files are read.
        FillPages(job, random);
        Bytes index = ReadWhole(job.pageIndexFile), items = ReadWhole(job.pageItemFile);
        Mutate(index, items, random);
        WriteWhole(job.pageIndexFile, index);
        WriteWhole(job.pageItemFile, items);
        // Raises the page count by up to 2 at times, so that pages are asked for which the index
        // does not hold.
        if (random() % 4 == 0)
            job.storedPages += static_cast<int32_t>(random() % 3);
        ScreenPageCache cache;
        DrawingPort port(dc);
        port.SetClipRectOnDc(dc, Rect::Make(0, 0, 800, 1100));
        // Both ends lie one outside the stored pages: with three pages this asks for -1 to 3.
        for (int32_t page = -1; page <= job.storedPages; ++page) {
            const PageHeader* read = cache.GetCachedPage(job, page);
            if (read == nullptr)
                continue;
            // The request keeps a pointer to this string, so the string has to outlive the
            // DrawPage call.
            std::string captured;
            PageDrawRequest request;
            request.clip = Rect::Make(0, 0, 800, 1100);
            if (random() % 2)
                request.capture = &captured;
            DrawPage(job, *read, port, request);
            // Released only after drawing, because the header just drawn came from the cache.
            cache.ReleaseCachedPage(page);
            ++drawn;
        }
        bool deleteJob = true;
        job.Finish(deleteJob);
        ++rounds;
    }
    // The first bitmap goes back into the context, since a bitmap should not be deleted while it
    // is selected.
    platform::SelectObject(dc, old);
    platform::DeleteObject(bitmap);
    platform::DeleteDC(dc);
    std::printf("fuzz_page_files: %ld rounds, %ld pages drawn\n", rounds, drawn);
    return 0;
}
