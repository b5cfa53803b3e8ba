/*
 * Reverses 2- and 4-byte fields in place and copies 8-byte values, working byte by byte or through
 * memcpy, so no pointer needs alignment; the 8-byte copies need a source and destination that do
 * not overlap.
 */
#include "core/memory/byte_order.h"

#include <cstring>
#include <utility>

void* SwapBytes16(void* pointer) {
    auto* bytes = static_cast<uint8_t*>(pointer);
    std::swap(bytes[0], bytes[1]);
    return pointer;
}

void* SwapBytes16InPlace(void* pointer) { return SwapBytes16(pointer); }

void* SwapBytes32(void* pointer) {
    auto* bytes = static_cast<uint8_t*>(pointer);
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    return pointer;
}

void ReadUnaligned8(const void* source, void* value) { std::memcpy(value, source, 8); }

void WriteUnaligned8(const void* value, void* destination) { std::memcpy(destination, value, 8); }
