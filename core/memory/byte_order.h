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

// Stores the low 16 bits of value, most significant byte first.
void WriteBigEndian16(int32_t value, void* destination);
// Stores value, most significant byte first.
void WriteBigEndian32(int32_t value, void* destination);
// Reads the stored numbers back.
uint16_t ReadBigEndian16(const void* source);
uint32_t ReadBigEndian32(const void* source);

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

void UnpackBlockAddress(bool layoutFlag, const uint8_t stored[4], BlockAddress& out);
void PackBlockAddress(bool layoutFlag, int16_t segment, int16_t offset, int32_t block, uint8_t out[4]);
