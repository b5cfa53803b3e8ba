/*
 * Turns the 16- and 32-bit numbers, the scrambled block and the check words of the older library
 * format between stored bytes and values. The number helpers work byte by byte, so they depend
 * neither on alignment nor on the processor's own order. The two scramble functions walk the block
 * in the same sequence with the same position and key helpers, so a change to either helper
 * changes both directions together.
 */
#include "library/older/old_library_format.h"

#include <cstring>

#include "core/text/character_table.h"

bool TranslationActive(const CharacterTable* table) {
    return table != nullptr && table->IsActive();
}

uint16_t ReadOld16(const uint8_t* at, bool otherOrder) {
    return otherOrder ? static_cast<uint16_t>(at[0] << 8 | at[1]) : static_cast<uint16_t>(at[1] << 8 | at[0]);
}

uint32_t ReadOld32(const uint8_t* at, bool otherOrder) {
    if (otherOrder)
        return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
               static_cast<uint32_t>(at[2]) << 8 | at[3];
    return static_cast<uint32_t>(at[3]) << 24 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[1]) << 8 | at[0];
}

void WriteOld16(uint8_t* at, uint16_t value, bool otherOrder) {
    uint8_t high = static_cast<uint8_t>(value >> 8);
    uint8_t low = static_cast<uint8_t>(value);
    at[0] = otherOrder ? high : low;
    at[1] = otherOrder ? low : high;
}

void WriteOld32(uint8_t* at, uint32_t value, bool otherOrder) {
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        at[otherOrder ? 3 - i : i] = byte;
    }
}

void SwapOld16(uint8_t* at) {
    uint8_t first = at[0];
    at[0] = at[1];
    at[1] = first;
}

// Swapping inside each half and then exchanging the halves reverses all four bytes: 11 22 33 44
// becomes 22 11 44 33, then 44 33 22 11.
void SwapOld32(uint8_t* at) {
    SwapOld16(at);
    SwapOld16(at + 2);
    uint8_t a = at[0], b = at[1];
    at[0] = at[2];
    at[1] = at[3];
    at[2] = a;
    at[3] = b;
}

namespace {

constexpr int32_t ScrambledCount = OldBlockSize - 1;
constexpr int32_t ScrambleStep = 97;
constexpr uint8_t ScrambleKeyStart = 0xA5;

// Byte 1 stays at 1, byte 2 goes to 98, and byte 7 wraps round: 6 * 97 = 582, 582 mod 511 = 71,
// position 72.
int32_t ScrambledPosition(int32_t i) {
    return 1 + ((i - 1) * ScrambleStep) % ScrambledCount;
}

uint8_t NextKey(uint8_t key, uint8_t plain) {
    return static_cast<uint8_t>(key * 5 + plain + 0x3B);
}

} // namespace

void ScrambleHeaderBlock(uint8_t* block) {
    uint8_t plain[OldBlockSize];
    // The target positions are scattered, so writing straight into the block would overwrite bytes
    // still to be read.
    std::memcpy(plain, block, OldBlockSize);
    uint8_t key = ScrambleKeyStart;
    for (int32_t i = 1; i < OldBlockSize; ++i) {
        block[ScrambledPosition(i)] = static_cast<uint8_t>(plain[i] ^ key);
        key = NextKey(key, plain[i]);
    }
}

void UnscrambleHeaderBlock(uint8_t* block) {
    uint8_t stored[OldBlockSize];
    std::memcpy(stored, block, OldBlockSize);
    uint8_t key = ScrambleKeyStart;
    for (int32_t i = 1; i < OldBlockSize; ++i) {
        block[i] = static_cast<uint8_t>(stored[ScrambledPosition(i)] ^ key);
        // The key must advance with the recovered plain byte, as it did when scrambling; after a
        // first byte of 0 it goes from 0xA5 to 0x74.
        key = NextKey(key, block[i]);
    }
}

uint16_t OldCheckWord(uint32_t libraryNumber, uint16_t item) {
    uint32_t x = libraryNumber ^ (static_cast<uint32_t>(item) * 0x9E3779B1u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    return static_cast<uint16_t>((x >> 16) ^ (x & 0xFFFF));
}
