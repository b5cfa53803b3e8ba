// What another program may leave on the clipboard, read back as a paste
// reads it: styled texts with random counts, texts, device-independent
// bitmaps with random headers, metafile pictures with random records and
// bits, enhanced metafiles, class items of random bytes, PNG images with
// random bytes from a desktop that carries pictures (and its BMP files
// turned into PNG images); and metafile pictures with random placeable
// headers put and read back. Nothing may
// crash, read past what it was given or draw a sanitizer report.
//
//   fuzz_clipboard_data [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/memory/memory_block.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/desktop_clipboard.h"
#include "platform/clipboard/picture_files.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/metafiles.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/shell/picture_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The modulus is one above most, so the length runs from 0 to most with both ends possible:
// RandomBytes(random, 300) gives 0 to 300 bytes. Callers must therefore expect an empty result.
Bytes RandomBytes(std::mt19937& random, size_t most) {
    Bytes bytes(random() % (most + 1));
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Flips a few bytes and words of the bytes, and sometimes cuts them.
void Mutate(std::mt19937& random, Bytes& bytes) {
    static const int64_t Extremes[] = {0, 1, -1, 40, 255, 65536, 0x7FFFFFFF};
    // Draws 0 to 3 changes. The empty test belongs in the loop condition because both branches
    // take a remainder by a figure derived from the size.
    for (int n = static_cast<int>(random() % 4); n > 0 && !bytes.empty(); --n) {
        // A four-byte write starts no later than size minus 4: with 10 bytes the remainder by 7
        // gives starts 0 to 6, and 6 still covers bytes 6 to 9. Shorter arrays get single-byte
        // changes.
        if (random() % 2 && bytes.size() >= 4)
            picture_blocks::Put32(bytes, random() % (bytes.size() - 3), Extremes[random() % 7]);
        else
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    // Adding one to the size makes both an empty result and an uncut one possible, and it keeps
    // the divisor above zero when the bytes are already empty.
    if (random() % 4 == 0)
        bytes.resize(random() % (bytes.size() + 1));
}

// A desktop whose clipboard holds a PNG image: the picture it hands over is
// the BMP file the image converts to, as a desktop client's paste makes it.
std::string& DesktopPng() {
    // The image lives in a function static because the callbacks of PngDesktop take no context
    // argument: a round stores its bytes here and the picture callback reads them back.
    static std::string png;
    return png;
}
// Of these callbacks only the last hands over data. It converts whatever DesktopPng holds at the
// time of the call, and answers false when the conversion gives nothing, as it may for damaged
// bytes.
const platform::DesktopClipboard PngDesktop{
    [] { return true; },
    [](const std::string&) { return true; },
    [](std::string&) { return false; },
    [](const std::string&, const std::string&) { return true; },
    [](std::string& bmp) {
        bmp = platform::BmpFromPng(DesktopPng());
        return !bmp.empty();
    },
};

// Replaces the whole content of the clipboard, so nothing from an earlier round stays beside the
// new format. A null handle leaves the clipboard empty, which is how Put(0, nullptr) clears it and
// what a round gets when its handle could not be made.
void Put(uint32_t format, platform::ClipboardHandle handle) {
    platform::OpenClipboard(nullptr);
    platform::EmptyClipboard();
    if (handle != nullptr)
        platform::SetClipboardData(format, handle);
    platform::CloseClipboard();
}

platform::HGLOBAL Global(const Bytes& bytes) {
    // The block is one byte longer than the data and GHND zeroes it, so a zero follows the copied
    // bytes, and an empty array still asks for one byte. Five bytes of text, for instance, ask for
    // six.
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GHND, bytes.size() + 1);
    if (handle != nullptr && !bytes.empty())
        std::memcpy(platform::GlobalLock(handle), bytes.data(), bytes.size());
    if (handle != nullptr)
        platform::GlobalUnlock(handle);
    return handle;
}

// A placeable header of random figures, its checksum right or wrong.
Bytes RandomPlaceable(std::mt19937& random) {
    // Bytes that are not written below, namely 4 and 5 and 16 to 19, stay zero, but they still
    // count in the checksum.
    Bytes b(22, 0);
    // Stores the low 16 bits, low byte first; the upper half of a random 32-bit number is dropped.
    auto put = [&b](size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0, 0xCDD7);
    put(2, 0x9AC6);
    // Fills the five words at 6, 8, 10, 12 and 14: the four edges of the bounding box and the
    // units per inch. Each is forced to zero about one time in three, so empty boxes and a zero
    // scale come up often.
    for (size_t at = 6; at <= 14; at += 2)
        put(at, random() % 3 == 0 ? 0 : random());
    // The checksum is the exclusive or of the first ten words, bytes 0 to 19. With all five random
    // words zero it is 0xCDD7 ^ 0x9AC6 = 0x5711, stored as 0x11, 0x57 at bytes 20 and 21.
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= static_cast<uint16_t>(b[i * 2] | b[i * 2 + 1] << 8);
    // One time in four a random word takes the place of the sum, so both accepted and refused
    // headers are tried.
    put(20, random() % 4 == 0 ? random() : sum);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    // The seed is printed before the first round, so it is known even when a round ends the
    // process.
    std::printf("fuzz_clipboard_data: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const uint32_t styled = platform::RegisterClipboardFormat(ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT);
    const uint32_t field = platform::RegisterClipboardFormat(ZERVA_CLIPBOARD_FIELD_FORMAT);
    const uint32_t sequence = platform::RegisterClipboardFormat(ZERVA_CLIPBOARD_SEQUENCE_FORMAT);
    // The two metafiles are built once and stay constant; rounds copy from them and damage only
    // the copies.
    const Bytes metafile = picture_blocks::Metafile(8, 100, 50);
    const Bytes enhanced = picture_blocks::EnhancedMetafile(12, 8);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        int32_t kind = ClipboardKindText;
        // The eight outcomes are equally likely, with 7 going to the default. Cases that break
        // share the read below the switch; cases 3 and 6 must clean up after their read, so they
        // read for themselves and continue the outer loop.
        switch (random() % 8) {
        case 0: {
            Bytes text = RandomBytes(random, 300);
            Bytes counted(4);
            // Half the time the count in front is the true length of the text, otherwise any
            // 32-bit number, which may claim far more than the block holds.
            picture_blocks::Put32(counted, 0, random() % 2 ? static_cast<int64_t>(random()) : text.size());
            counted.insert(counted.end(), text.begin(), text.end());
            // Cuts the block to 0 to 3 bytes, less than the four the count itself takes.
            if (random() % 5 == 0)
                counted.resize(random() % 4);
            Put(styled, Global(counted));
            kind = ClipboardKindStyledText;
            break;
        }
        case 1:
            Put(platform::CF_TEXT, Global(RandomBytes(random, 2000)));
            break;
        case 2: {
            Bytes block = picture_blocks::Dib(1 + static_cast<int>(random() % 16),
                                              1 + static_cast<int>(random() % 16), random() % 2 ? 8 : 24);
            // Drops the 16 bytes in front of the bitmap header, since CF_DIB data starts with that
            // header. Mutate runs afterwards, so its changes can land in the header as well as in
            // the colours and pixels.
            Bytes dib(block.begin() + 16, block.end());
            Mutate(random, dib);
            Put(platform::CF_DIB, Global(dib));
            kind = ClipboardKindPicture;
            break;
        }
        case 3: {
            Bytes bits(metafile.begin() + 32, metafile.end());
            Mutate(random, bits);
            // The damaged bits may give no metafile. The record is then put with a null handle,
            // which is a case worth reading too, and the deletion below is skipped.
            platform::HMETAFILE made =
                platform::SetMetaFileBitsEx(static_cast<platform::UINT>(bits.size()), bits.data());
            Bytes record(sizeof(platform::METAFILEPICT), 0);
            // The mapping mode is 0 to 9, one step outside the defined modes 1 to 8 at either end;
            // the two extents are any 32-bit numbers, negative ones included.
            platform::METAFILEPICT pict{static_cast<platform::LONG>(random() % 10),
                                        static_cast<platform::LONG>(random()),
                                        static_cast<platform::LONG>(random()), made};
            std::memcpy(record.data(), &pict, sizeof pict);
            // The remainder by the full size always leaves the record at least one byte short.
            if (random() % 5 == 0)
                record.resize(random() % record.size());
            Put(platform::CF_METAFILEPICT, Global(record));
            kind = ClipboardKindPicture;
            std::unique_ptr<MemoryBlock> read;
            ClipboardGetItems(kind, nullptr, read);
            // The clipboard is emptied before the metafile is deleted, so it does not go on
            // holding a record that names a deleted metafile. The metafile has to live through the
            // read above.
            Put(0, nullptr);
            if (made != nullptr)
                platform::DeleteMetaFile(made);
            ++rounds;
            continue;
        }
        case 4: {
            Bytes bits(enhanced.begin() + 32, enhanced.end());
            Mutate(random, bits);
            // When the bits give no enhanced metafile the handle is null, Put only empties the
            // clipboard, and the read meets an empty one.
            Put(platform::CF_ENHMETAFILE,
                platform::SetEnhMetaFileBits(static_cast<platform::UINT>(bits.size()), bits.data()));
            kind = ClipboardKindPicture;
            break;
        }
        case 5: {
            // The format and the kind are drawn independently, so a read may ask for a kind that
            // does not belong to the format on the clipboard.
            Put(random() % 2 ? field : sequence, Global(RandomBytes(random, 400)));
            static const int32_t Kinds[] = {ClipboardKindVariables,     ClipboardKindWindowObjects,
                                            ClipboardKindReportObjects, ClipboardKindLineItems,
                                            ClipboardKindMethodLines,   ClipboardKindMethodSequence};
            kind = Kinds[random() % 6];
            break;
        }
        case 6: {
            // A desktop's PNG image with random bytes, made from a BMP file
            // with random bytes.
            Bytes block = picture_blocks::Dib(1 + static_cast<int>(random() % 16),
                                              1 + static_cast<int>(random() % 16), random() % 2 ? 8 : 24);
            Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            // Byte 10 of a BMP file holds the offset of the pixels: 14 bytes of file header, 40 of
            // bitmap header and, at 8 bits a pixel, 256 colours of 4 bytes. That makes 1078 for 8
            // bits and 54 for 24. block[30] is the bit count, at 14 in the header after the 16
            // leading bytes.
            picture_blocks::Put32(file, 10, 14 + 40 + (block[30] == 8 ? 1024 : 0));
            file.insert(file.end(), block.begin() + 16, block.end());
            // Damage is done twice: here to the BMP file, which tests its conversion to PNG, and
            // again to the PNG bytes, which tests the way back.
            Mutate(random, file);
            std::string png = platform::PngFromBmp(std::string(file.begin(), file.end()));
            Bytes bytes(png.begin(), png.end());
            Mutate(random, bytes);
            DesktopPng().assign(bytes.begin(), bytes.end());
            // The desktop is set only around this read, so the other cases work without it. The
            // image must be stored first, because the callback takes it from DesktopPng.
            platform::SetDesktopClipboard(&PngDesktop);
            kind = ClipboardKindPicture;
            std::unique_ptr<MemoryBlock> read;
            ClipboardGetItems(kind, nullptr, read);
            platform::SetDesktopClipboard(nullptr);
            ++rounds;
            continue;
        }
        default: {
            // A metafile picture in file form, behind a random placeable
            // header, put and read back.
            Bytes file(metafile.begin(), metafile.begin() + 16);
            Bytes header = RandomPlaceable(random);
            file.insert(file.end(), header.begin(), header.end());
            Bytes bits(metafile.begin() + 32, metafile.end());
            Mutate(random, bits);
            file.insert(file.end(), bits.begin(), bits.end());
            // Leaves 16 to 45 bytes, so the end mostly falls inside the header: a draw of 10 gives
            // 26 bytes, with 10 of the header's 22.
            if (random() % 6 == 0)
                file.resize(16 + random() % 30);
            QueueClipboardPutBytes(ClipboardKindPicture, nullptr, file.data(),
                                   static_cast<int32_t>(file.size()), true, true);
            kind = ClipboardKindPicture;
            break;
        }
        }
        std::unique_ptr<MemoryBlock> read;
        // The answer is ignored, because a refusal is as good as a block here; what counts is that
        // the read returns. The block is freed at the end of each round.
        ClipboardGetItems(kind, nullptr, read);
        ++rounds;
    }
    Put(0, nullptr);
    std::printf("fuzz_clipboard_data: %ld pastes read\n", rounds);
    return 0;
}
