#include "core/memory/byte_order.h"

#include <cstring>
#include <utility>

void WriteBigEndian16(int32_t value, void* destination) {
    auto* bytes = static_cast<uint8_t*>(destination);
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

void WriteBigEndian32(int32_t value, void* destination) {
    auto* bytes = static_cast<uint8_t*>(destination);
    auto v = static_cast<uint32_t>(value);
    bytes[0] = static_cast<uint8_t>(v >> 24);
    bytes[1] = static_cast<uint8_t>(v >> 16);
    bytes[2] = static_cast<uint8_t>(v >> 8);
    bytes[3] = static_cast<uint8_t>(v);
}

uint16_t ReadBigEndian16(const void* source) {
    auto* bytes = static_cast<const uint8_t*>(source);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t ReadBigEndian32(const void* source) {
    auto* bytes = static_cast<const uint8_t*>(source);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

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

namespace {
uint16_t ReadLittleEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
void WriteLittleEndian16(uint32_t value, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}
} // namespace

void UnpackBlockAddress(bool layoutFlag, const uint8_t stored[4], BlockAddress& out) {
    if (!layoutFlag) {
        uint32_t low = ReadLittleEndian16(stored);
        uint32_t word = ReadLittleEndian16(stored + 2);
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

void PackBlockAddress(bool layoutFlag, int16_t segment, int16_t offset, int32_t block, uint8_t out[4]) {
    auto high = static_cast<uint32_t>(block) >> 16;
    auto seg = static_cast<uint32_t>(segment) & 0xF;
    if (!layoutFlag) {
        WriteLittleEndian16(static_cast<uint32_t>(block) & 0xFFFF, out);
        uint32_t word = (static_cast<uint32_t>(offset) & 0x1FF) | seg << 9 | high << 13;
        WriteLittleEndian16(word & 0xFFFF, out + 2);
    } else {
        WriteBigEndian16(static_cast<int32_t>(block & 0xFFFF), out);
        uint32_t word = static_cast<uint32_t>(offset) << 7 | (high & 7) << 4 | seg;
        WriteBigEndian16(static_cast<int32_t>(word & 0xFFFF), out + 2);
    }
}
