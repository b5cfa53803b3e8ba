// Picture blocks with random colour tables, valid and damaged (table
// lengths and entry counts that claim more than the block holds, blocks cut
// anywhere, random bytes), handed to both colour-table routines. Nothing may
// read or write outside the block (the sanitizers watch), the routines may
// change only the colour entries, and an index found must name an entry
// inside the block that has the colour.
//
//   fuzz_picture_colour_tables [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "method/run/picture_colour_tables.h"
#include "platform/base/global_memory.h"
#include "shell/app/application_host.h"
#include "shell/app/platform_startup.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the high byte first. A field that would not fit whole is dropped, so the block never
// grows and is never half written.
void Put16(Bytes& bytes, size_t at, uint16_t value) {
    if (at + 1 < bytes.size()) {
        bytes[at] = static_cast<uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<uint8_t>(value);
    }
}

// Reads high byte first, as Put16 writes, with no bounds check: the caller must know that two
// bytes are there.
uint16_t Get16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Half the draws are pure 65535 or 0, so that a searched colour often equals a table entry; evenly
// random shades would hardly ever meet.
uint16_t RandomShade(std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        return 65535;
    case 1:
        return 0;
    default:
        return static_cast<uint16_t>(random());
    }
}

// Builds a 64-byte head and entries of four words: a value, then red, green and blue. Three
// entries give 88 bytes, a length field of 8 + 3 * 8 = 32 and a count of 2, since the count is one
// less than the entries.
Bytes RandomBlock(std::mt19937& random) {
    size_t entries = random() % 20;
    Bytes bytes(64 + entries * 8, 0);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    bytes[1] = random() % 8 == 0 ? static_cast<uint8_t>(random()) : 5;
    uint16_t length = static_cast<uint16_t>(8 + entries * 8);
    uint16_t count = static_cast<uint16_t>(entries == 0 ? 0 : entries - 1);
    // Two cases in five leave both fields in agreement with the entries, so intact tables are
    // drawn too.
    switch (random() % 5) {
    case 0:
        length = static_cast<uint16_t>(random());
        break;
    case 1:
        count = static_cast<uint16_t>(random());
        break;
    case 2:
        length = static_cast<uint16_t>(random() % 16);
        break;
    default:
        break;
    }
    Put16(bytes, 38, length);
    Put16(bytes, 62, count);
    for (size_t i = 0; i < entries; ++i) {
        bool white = random() % 3 == 0;
        // Starts at 1 because word 0 is the entry's value, which keeps its random bytes for RunOne
        // to compare.
        for (size_t c = 1; c <= 3; ++c)
            Put16(bytes, 64 + 8 * i + 2 * c, white ? 65535 : RandomShade(random));
    }
    // Cut only after the fields are written, so they still claim the full table. The + 1 lets the
    // whole length be drawn as well as zero.
    if (random() % 4 == 0)
        bytes.resize(random() % (bytes.size() + 1));
    return bytes;
}

// The caller owns the handle and frees it; null means the allocation failed.
platform::HGLOBAL Handle(const Bytes& bytes) {
    platform::HGLOBAL handle = platform::GlobalAlloc(platform::GMEM_MOVEABLE, bytes.size());
    if (handle != nullptr && !bytes.empty()) {
        std::memcpy(platform::GlobalLock(handle), bytes.data(), bytes.size());
        platform::GlobalUnlock(handle);
    }
    return handle;
}

Bytes Contents(platform::HGLOBAL handle) {
    size_t size = platform::GlobalSize(handle);
    const auto* at = static_cast<const uint8_t*>(platform::GlobalLock(handle));
    Bytes bytes(at, at + size);
    platform::GlobalUnlock(handle);
    return bytes;
}

unsigned g_found = 0;

// False when a routine broke a rule.
bool RunOne(const Bytes& block, std::mt19937& random) {
    platform::HGLOBAL handle = Handle(block);
    if (handle == nullptr)
        return true;
    PictureColourEntry colour;
    colour.red = RandomShade(random);
    // Green and blue each repeat red half the time, which makes about one searched colour in ten
    // pure white, like many entries.
    colour.green = random() % 2 == 0 ? colour.red : RandomShade(random);
    colour.blue = random() % 2 == 0 ? colour.red : RandomShade(random);
    PictureColourEntry out;
    int16_t index = FindPictureColourEntry(handle, &colour, &out);
    bool ok = true;
    if (index >= 0) {
        ++g_found;
        size_t at = 64 + static_cast<size_t>(index) * 8;
        // The bounds test must come first, as it guards the unchecked reads: index 2 starts at 80
        // and needs 88 bytes.
        ok = at + 8 <= block.size() && Get16(&block[at + 2]) == colour.red &&
             Get16(&block[at + 4]) == colour.green && Get16(&block[at + 6]) == colour.blue &&
             out.red == colour.red && out.value == Get16(&block[at]);
    }
    // Runs after the search, whose answer is checked against the caller's untouched copy.
    MakePictureMaskTable(handle);
    Bytes after = Contents(handle);
    // Only the head must stay identical, as entries may be rewritten; a block under 64 bytes is
    // compared whole.
    size_t head = block.size() < 64 ? block.size() : 64;
    if (after.size() != block.size() || (head > 0 && std::memcmp(after.data(), block.data(), head) != 0))
        ok = false;
    platform::GlobalFree(handle);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    // The default seed is fixed, so plain runs draw the same blocks and differ only in how far
    // they get.
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);
    SetPaletteDeviceFlag(true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        Bytes block = RandomBlock(random);
        if (!RunOne(block, random)) {
            std::printf("a colour table routine broke a rule, seed %u, round %ld\n", seed, rounds);
            return 1;
        }
        ++rounds;
    }
    std::printf("%ld picture blocks, seed %u, colours found %u\n", rounds, seed, g_found);
    return 0;
}
