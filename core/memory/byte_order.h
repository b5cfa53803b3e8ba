// Byte order of stored numbers and the packed block address.
//
// Numbers kept in files (block numbers, counters, lengths, index keys) are
// stored big-endian whatever the machine. Older stored records carry a
// byte-order flag and are swapped field by field when read on the other
// order; the swaps below serve them.
//
// A record inside a data file is addressed by a 4-byte packed block address:
// block number 19 bits (0 to 524287), byte offset within the 512-byte block
// 9 bits (0 to 511), segment number 4 bits (0 to 15). The data file's header
// chooses one of two layouts:
//
//   layout flag 0 (little-endian form)
//     OFFSET SIZE DESCRIPTION
//     0      2    block bits 0-15, little-endian
//     2      2    word W, little-endian: bits 0-8 offset, bits 9-12 segment,
//                 bits 13-15 block bits 16-18
//
//   layout flag set (big-endian form)
//     OFFSET SIZE DESCRIPTION
//     0      2    block bits 0-15, big-endian
//     2      2    word W, big-endian: bits 0-3 segment, bits 4-6 block bits
//                 16-18, bits 7-15 offset
//
// Example: block 1, offset 0, segment 1 is stored as 01 00 00 02 with the
// flag 0 and as 00 01 00 01 with the flag set. Values beyond the field
// widths lose their high bits.
#pragma once

#include <cstdint>

// These four and the address codec below run for nearly every byte of
// every block the data engine reads, so they are defined here, where every
// caller can inline them.

// Stores the low 16 bits of value, most significant byte first.
inline void WriteBigEndian16(int32_t value, void* destination) {
    auto* bytes = static_cast<uint8_t*>(destination);
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}
// Stores value, most significant byte first.
inline void WriteBigEndian32(int32_t value, void* destination) {
    auto* bytes = static_cast<uint8_t*>(destination);
    auto v = static_cast<uint32_t>(value);
    bytes[0] = static_cast<uint8_t>(v >> 24);
    bytes[1] = static_cast<uint8_t>(v >> 16);
    bytes[2] = static_cast<uint8_t>(v >> 8);
    bytes[3] = static_cast<uint8_t>(v);
}
// Reads the stored numbers back.
inline uint16_t ReadBigEndian16(const void* source) {
    auto* bytes = static_cast<const uint8_t*>(source);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
inline uint32_t ReadBigEndian32(const void* source) {
    auto* bytes = static_cast<const uint8_t*>(source);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Exchange the two bytes at the pointer; both answer the pointer.
void* SwapBytes16(void* pointer);
void* SwapBytes16InPlace(void* pointer);
// Reverses the four bytes at the pointer; answers the pointer.
void* SwapBytes32(void* pointer);

// Copy an 8-byte value (a double or a pair of 32-bit words) from or to a
// position with no alignment, unchanged in byte order.
void ReadUnaligned8(const void* source, void* value);
void WriteUnaligned8(const void* value, void* destination);

// Stands where an older library reader converts a 16-bit field that needs no
// swap on this machine.
inline int16_t KeepWord16(int16_t value) { return value; }

// An unpacked block address.
struct BlockAddress {
    int16_t segment = 0;
    int16_t offset = 0; // byte offset within the block
    int32_t block = 0;
};

inline void UnpackBlockAddress(bool layoutFlag, const uint8_t stored[4], BlockAddress& out) {
    if (!layoutFlag) {
        uint32_t low = static_cast<uint32_t>(stored[0] | stored[1] << 8);
        uint32_t word = static_cast<uint32_t>(stored[2] | stored[3] << 8);
        out.offset = static_cast<int16_t>(word & 0x1FF);
        out.segment = static_cast<int16_t>((word & 0x1E00) >> 9);
        out.block = static_cast<int32_t>(low + ((word >> 13) << 16));
    } else {
        uint32_t low = ReadBigEndian16(stored);
        uint32_t word = ReadBigEndian16(stored + 2);
        out.offset = static_cast<int16_t>(word >> 7);
        out.segment = static_cast<int16_t>(word & 0xF);
        out.block = static_cast<int32_t>(low + (((word & 0x70) >> 4) << 16));
    }
}

inline void PackBlockAddress(bool layoutFlag, int16_t segment, int16_t offset, int32_t block, uint8_t out[4]) {
    auto high = static_cast<uint32_t>(block) >> 16;
    auto seg = static_cast<uint32_t>(segment) & 0xF;
    if (!layoutFlag) {
        uint32_t low = static_cast<uint32_t>(block) & 0xFFFF;
        uint32_t word = (static_cast<uint32_t>(offset) & 0x1FF) | seg << 9 | high << 13;
        out[0] = static_cast<uint8_t>(low);
        out[1] = static_cast<uint8_t>(low >> 8);
        out[2] = static_cast<uint8_t>(word);
        out[3] = static_cast<uint8_t>(word >> 8);
    } else {
        WriteBigEndian16(static_cast<int32_t>(block & 0xFFFF), out);
        uint32_t word = static_cast<uint32_t>(offset) << 7 | (high & 7) << 4 | seg;
        WriteBigEndian16(static_cast<int32_t>(word & 0xFFFF), out + 2);
    }
}
