// Device-independent bitmaps with random headers, colour tables, file
// headers and bits' offsets, cut anywhere, through the readers: the counts,
// the header and packed copies of pictures and of DIBs in memory, the
// palettes and the bitmaps made of them. Nothing may crash or draw a
// sanitizer report.
//
//   fuzz_dib_pictures [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/draw/gdi_objects.h"
#include "shell/app/application_host.h"
#include "shell/drawing/dib_pictures.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/shell/picture_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomPicture(std::mt19937& random) {
    static const int Depths[] = {1, 4, 8, 24, 16, 32, 0, 3};
    int width = 1 + static_cast<int>(random() % 24), height = 1 + static_cast<int>(random() % 24);
    Bytes block = picture_blocks::Dib(width, height, Depths[random() % 4]);
    if (random() % 3 == 0) {
        // A file header in front of the DIB, with an offset of any kind.
        Bytes file(14, 0);
        picture_blocks::Put16(file, 0, 0x4D42);
        static const int64_t Offsets[] = {0, 54, 54 + 1024, 1, 13, 0x7FFFFFFF, -1, 40000};
        int64_t offset = random() % 2 ? Offsets[random() % 8] : static_cast<int64_t>(random() % 400);
        picture_blocks::Put32(file, 10, offset);
        block.insert(block.begin() + 16, file.begin(), file.end());
    }
    if (random() % 3 == 0) {
        // A core header in place of the information header.
        size_t at = block.size() > 30 && block[16] == 'B' ? 30 : 16;
        Bytes core(12, 0);
        picture_blocks::Put32(core, 0, 12);
        picture_blocks::Put16(core, 4, width);
        picture_blocks::Put16(core, 6, height);
        picture_blocks::Put16(core, 8, 1);
        picture_blocks::Put16(core, 10, Depths[random() % 8]);
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(at),
                    block.begin() + static_cast<std::ptrdiff_t>(std::min(block.size(), at + 40)));
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(std::min(block.size(), at)), core.begin(),
                     core.end());
    }
    static const int64_t Extremes[] = {0, 1, -1, 12, 40, 255, 256, 32767, 65536, 0x7FFFFFFF, -0x7FFFFFFF};
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
        switch (random() % 3) {
        case 0:
            if (!block.empty())
                block[random() % block.size()] = static_cast<uint8_t>(random());
            break;
        case 1:
            // A header field (size, width, height, depth, image size,
            // colours used or important) set to an extreme.
            if (block.size() >= 72)
                picture_blocks::Put32(block, 16 + (random() % 14) * 4, Extremes[random() % 11]);
            break;
        default:
            block.resize(random() % (block.size() + 1));
            break;
        }
    }
    return block;
}

void ReadEverything(const Bytes& block) {
    const uint8_t* dib = block.size() > 16 ? block.data() + 16 : block.data();
    size_t dibLength = block.size() > 16 ? block.size() - 16 : 0;
    DibColourCount(dib, dibLength);
    GetDibColourTableBytes(dib, dibLength);
    bool fileFormat = IsFileFormatPicture(block.data(), block.size());
    for (bool asFile : {fileFormat, !fileFormat}) {
        for (platform::HGLOBAL made : {PictureToDib(block.data(), block.size(), asFile),
                                       PictureToPackedDib(block.data(), block.size(), asFile)}) {
            if (made == nullptr)
                continue;
            platform::BITMAPINFOHEADER header;
            ReadDibHeader(made, header);
            if (platform::HPALETTE palette = GetDibPalette(made))
                platform::DeleteObject(palette);
            const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(made));
            size_t size = platform::GlobalSize(made);
            if (header.biWidth > 0 && header.biWidth < 4096 && header.biHeight > -4096 &&
                header.biHeight < 4096)
                if (platform::HBITMAP bitmap = CreateBitmapFromDib(bytes, size))
                    platform::DeleteObject(bitmap);
            platform::GlobalUnlock(made);
            platform::GlobalFree(made);
        }
    }
    for (platform::HGLOBAL made : {DibHeaderFromMemory(dib, dibLength), PackedDibFromMemory(dib, dibLength)})
        if (made != nullptr)
            platform::GlobalFree(made);
    if (platform::HPALETTE palette = CreateDibPalette(dib, dibLength))
        platform::DeleteObject(palette);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_dib_pictures: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Each block is read from its own allocation of its exact size, so
        // that a read past its end is seen.
        Bytes block = RandomPicture(random);
        Bytes exact(block);
        exact.shrink_to_fit();
        ReadEverything(exact);
        ++rounds;
    }
    std::printf("fuzz_dib_pictures: %ld pictures read\n", rounds);
    return 0;
}
