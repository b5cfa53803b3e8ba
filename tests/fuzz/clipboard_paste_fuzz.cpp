// Texts of random bytes and device-independent bitmaps with random headers,
// put on the clipboard as another program would, read back as a paste
// reads them and made the value of a variable: the text or picture cell,
// the bitmap a library's setting asks for, the text the cell shows.
// Nothing may crash or draw a sanitizer report.
//
//   fuzz_clipboard_paste [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "shell/app/application_host.h"
#include "shell/drawing/picture_block.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/shell/picture_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Allocates and fills the block before the clipboard is opened, so a failed allocation leaves the
// previous content in place. The zeroed extra byte puts a zero behind the data and keeps the
// request above zero bytes for an empty array.
void PutRaw(uint32_t format, const Bytes& bytes) {
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GHND, bytes.size() + 1);
    if (handle == nullptr)
        return;
    if (!bytes.empty())
        std::memcpy(platform::GlobalLock(handle), bytes.data(), bytes.size());
    platform::GlobalUnlock(handle);
    platform::OpenClipboard(nullptr);
    platform::EmptyClipboard();
    // Once the clipboard accepts the handle it owns it, and freeing it here would leave the
    // clipboard with a dead one. After a refusal the block is still this function's to free.
    if (platform::SetClipboardData(format, handle) == nullptr)
        platform::GlobalFree(handle);
    platform::CloseClipboard();
}

Bytes RandomText(std::mt19937& random) {
    static const uint8_t Specials[] = {0, '\r', '\n', '\t', 0xFF, 0x80};
    // One text in three may run to 69999 bytes, past the 65535 a 16-bit length can state; the
    // others stay under 300, which keeps rounds fast and covers both sides of 255.
    Bytes text(random() % 3 == 0 ? random() % 70000 : random() % 300);
    // About a quarter of the bytes are zeros, line ends, tabs or high bytes; the rest are
    // printable, from 32 to 32 + 94 = 126. A zero may fall anywhere, so the text can end early for
    // a reader that stops there.
    for (uint8_t& byte : text)
        byte = random() % 4 == 0 ? Specials[random() % 6] : static_cast<uint8_t>(' ' + random() % 95);
    return text;
}

Bytes RandomDib(std::mt19937& random) {
    static const int Depths[] = {1, 4, 8, 24};
    Bytes block = picture_blocks::Dib(1 + static_cast<int>(random() % 20), 1 + static_cast<int>(random() % 20),
                                      Depths[random() % 4]);
    // The bitmap header comes first once the 16 leading bytes are dropped, so offsets below count
    // from the header.
    Bytes dib(block.begin() + 16, block.end());
    static const int64_t Extremes[] = {0, 1, -1, 40, 255, 65536, 0x7FFFFFFF};
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
        // Overwrites one of the ten four-byte words of the 40-byte header. The last starts at 36
        // and ends at 40, hence the size test. A -1 at offset 8 makes the height negative, while
        // the word at 12 covers the plane count and the bit count together.
        if (random() % 2 && dib.size() >= 40)
            picture_blocks::Put32(dib, (random() % 10) * 4, Extremes[random() % 7]);
        else if (!dib.empty())
            dib[random() % dib.size()] = static_cast<uint8_t>(random());
    }
    // Cuts to any length from nothing to the full size, so even the header may be incomplete.
    if (random() % 4 == 0)
        dib.resize(random() % (dib.size() + 1));
    return dib;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_clipboard_paste: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The format put and the kind asked for below both follow this one choice, so the read
        // always asks for what was put.
        bool picture = random() % 2 != 0;
        if (picture)
            PutRaw(platform::CF_DIB, RandomDib(random));
        else
            PutRaw(platform::CF_TEXT, RandomText(random));
        std::unique_ptr<MemoryBlock> block;
        int32_t kind = picture ? ClipboardKindPicture : ClipboardKindText;
        // Zero means the read succeeded. Damaged data may be refused, and such a round ends here
        // without a value.
        if (ClipboardGetItems(kind, nullptr, block) == 0 && block) {
            // Half the pictures are converted in place first, so the cell gets both the block as
            // read and its bitmap form. This must come before release, which leaves the pointer
            // null.
            if (picture && random() % 2)
                PictureBlock::ConvertToBitmap(*block);
            FullValueCell value;
            // The cell takes over the block through release, so the unique pointer no longer frees
            // it. The cell is local to this branch, and each round starts with a fresh one.
            value.AdoptBlock(picture ? TypeBinary27 : TypeCharacter, block.release(), true, SubtypeNotGiven);
            String255 shown;
            // Neither the text nor the bytes are compared with anything; the calls are made so
            // that the conversions run over the damaged content.
            value.FormatText(shown, false);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            value.GetBytes(bytes, length);
        }
        ++rounds;
    }
    std::printf("fuzz_clipboard_paste: %ld pastes read\n", rounds);
    return 0;
}
