// Picture blocks mutated and drawn: valid blocks of every kind, then
// damaged byte by byte, with their size fields set to extremes, or cut
// short, drawn stretched and at natural size into a memory context and onto
// a printer page, sized, and put through the conversions between their
// kinds (a DIB to the portable bitmap and back, a metafile to it, and the
// conversion in place). Nothing may crash or draw a sanitizer report.
//
//   fuzz_picture_blocks [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "platform/base/global_memory.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/print/printers.h"
#include "shell/app/application_host.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/shell/picture_blocks.h"

namespace {

// A portable colour bitmap (kind 5) of a DIB of a depth it keeps.
std::vector<uint8_t> PortableBlock(std::mt19937& random, int width, int height) {
    static const int Depths[] = {1, 8, 16, 32};
    int bits = Depths[random() % std::size(Depths)];
    std::vector<uint8_t> dib;
    if (bits <= 8) {
        dib = picture_blocks::Dib(width, height, bits);
    } else {
        int stride = (width * bits + 31) / 32 * 4;
        dib.assign(16 + 40 + static_cast<size_t>(stride) * height, 0);
        picture_blocks::Put32(dib, 16, 40);
        picture_blocks::Put32(dib, 20, width);
        picture_blocks::Put32(dib, 24, height);
        picture_blocks::Put16(dib, 28, 1);
        picture_blocks::Put16(dib, 30, bits);
        for (size_t i = 56; i < dib.size(); ++i)
            dib[i] = static_cast<uint8_t>(random());
    }
    MemoryBlock portable;
    if (!PictureBlock::ToPortableBitmap(dib.data() + 16, dib.size() - 16, portable))
        return dib;
    return std::vector<uint8_t>(portable.Data(), portable.Data() + portable.Length());
}

std::vector<uint8_t> ValidBlock(std::mt19937& random) {
    int width = 1 + static_cast<int>(random() % 40), height = 1 + static_cast<int>(random() % 40);
    if (random() % 8 == 0)
        return PortableBlock(random, width, height);
    switch (random() % 7) {
    case 0:
        return picture_blocks::Monochrome(width, height);
    case 1:
        return picture_blocks::DeviceBitmap(width, height);
    case 2:
        return picture_blocks::Dib(width, height, 1);
    case 3:
        return picture_blocks::Dib(width, height, 4);
    case 4:
        return picture_blocks::Dib(width, height, 8);
    case 5:
        return picture_blocks::Dib(width, height, 24);
    default: {
        if (random() % 3 == 0)
            return random() % 2 ? picture_blocks::EnhancedMetafile(width, height)
                                : picture_blocks::RichEnhancedMetafile(width + 16, height + 16);
        if (random() % 2)
            return picture_blocks::Metafile(static_cast<int>(random() % 9),
                                            static_cast<int>(random() % 5) - 2,
                                            static_cast<int>(random() % 5) - 2, random() % 2);
        auto block = picture_blocks::Dib(width, height, 24);
        block[1] = static_cast<uint8_t>(8 + random() % 200);
        return block;
    }
    }
}

void Mutate(std::vector<uint8_t>& block, std::mt19937& random) {
    static const int64_t Extremes[] = {0, 1, -1, 32767, 32768, 65535, 0x7FFFFFFF, -0x7FFFFFFF, 40000};
    switch (random() % 4) {
    case 0:
        for (int n = static_cast<int>(random() % 8); n > 0 && !block.empty(); --n)
            block[random() % block.size()] = static_cast<uint8_t>(random());
        break;
    case 1:
        block.resize(block.empty() ? 0 : random() % block.size());
        break;
    case 2:
        // A size field of a header set to an extreme, either byte order;
        // or any aligned word (the records of a metafile).
        if (block.size() >= 60) {
            size_t at = random() % 2 ? 16 + (random() % 11) * 4 : (random() % (block.size() / 4 - 1)) * 4;
            // Kind 5: any 16-bit field of its header or colour table.
            if (block[1] == PictureKindPixelMap && random() % 2)
                at = 16 + (random() % 21) * 2;
            int64_t value = Extremes[random() % std::size(Extremes)];
            if (random() % 2)
                picture_blocks::Put32(block, at, value);
            else
                picture_blocks::Put16Big(block, at, static_cast<int>(value));
        }
        break;
    default:
        break;
    }
}

void DrawEverywhere(const std::vector<uint8_t>& block, std::mt19937& random, platform::HDC screen,
                    platform::HDC printer) {
    PictureDrawRequest request;
    int16_t left = static_cast<int16_t>(random() % 100) - 20, top = static_cast<int16_t>(random() % 100) - 20;
    request.topLeft.Set(left, top);
    request.bottomRight.Set(static_cast<int16_t>(left + random() % 200),
                            static_cast<int16_t>(top + random() % 200));
    request.data = block.data();
    request.length = static_cast<uint32_t>(block.size());
    request.alignment = static_cast<int32_t>(random() % 4);
    request.naturalSize = random() % 2;
    DrawPictureOnDc(screen, request);
    DrawPictureOnDc(printer, request);
}

// The size and the conversions of the block; a metafile is converted only
// now and then, as it is played into a bitmap of the screen's size.
void SizeAndConvert(const std::vector<uint8_t>& block, std::mt19937& random) {
    Rect size{};
    PictureBlock::GetSize(block.data(), block.size(), size, false);
    if (block.size() > 16) {
        platform::HGLOBAL dib = nullptr;
        if (PictureBlock::PortableToDib(block.data() + 16, block.size() - 16, dib)) {
            MemoryBlock again;
            const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(dib));
            PictureBlock::ToPortableBitmap(bytes, platform::GlobalSize(dib), again);
            platform::GlobalUnlock(dib);
            platform::GlobalFree(dib);
        }
        MemoryBlock portable;
        PictureBlock::ToPortableBitmap(block.data() + 16, block.size() - 16, portable);
        if ((block[1] == PictureKindMetafile || block[1] == PictureKindEnhancedMetafile) &&
            random() % 40 == 0)
            PictureBlock::MetafileToPortable(block.data() + 16, block.size() - 16, portable,
                                             block[1] == PictureKindEnhancedMetafile);
    }
    if (block[1] == PictureKindMetafile || block[1] == PictureKindEnhancedMetafile || block.empty())
        return;
    MemoryBlock copy;
    if (!copy.Resize(static_cast<int32_t>(block.size())))
        return;
    std::memcpy(copy.Data(), block.data(), block.size());
    copy.SetLength(static_cast<int32_t>(block.size()));
    PictureBlock::ConvertToBitmap(copy);
    PictureBlock::FromDeviceIndependentBitmap(copy);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    // A metafile that cannot be converted is told to nobody here.
    UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t, const CountedString*) { return false; };
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_picture_blocks: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);

    platform::HDC screen = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bitmap = platform::CreateBitmap(160, 160, 1, 32, nullptr);
    platform::SelectObject(screen, bitmap);
    platform::HDC printer = platform::CreateDC("zervapdf", "PDF file", "FILE:", nullptr);
    platform::DOCINFO info{sizeof(platform::DOCINFO), "fuzz", nullptr, nullptr, 0};
    platform::StartDoc(printer, &info);
    platform::StartPage(printer);

    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<uint8_t> block = ValidBlock(random);
        for (int n = static_cast<int>(random() % 3); n >= 0; --n)
            Mutate(block, random);
        DrawEverywhere(block, random, screen, printer);
        SizeAndConvert(block, random);
        if (++rounds % 200 == 0) {
            // Fresh pages keep the document in memory small.
            platform::AbortDoc(printer);
            platform::StartDoc(printer, &info);
            platform::StartPage(printer);
        }
    }
    platform::AbortDoc(printer);
    platform::DeleteDC(printer);
    platform::DeleteDC(screen);
    platform::DeleteObject(bitmap);
    std::printf("fuzz_picture_blocks: %ld blocks drawn\n", rounds);
    return 0;
}
