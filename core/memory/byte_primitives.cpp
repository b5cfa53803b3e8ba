/*
 * Fills, copies, scans and translates raw bytes, handing the work to the C library wherever its
 * result matches the byte order asked for. The two copies differ only when the ranges overlap:
 * each then keeps its own direction with a plain loop, while memmove serves the other cases. The
 * functions share no state.
 */
#include "core/memory/byte_primitives.h"

#include <cstring>

void FillBytes(void* destination, int32_t count, uint8_t value) {
    if (destination == nullptr || count <= 0)
        return;
    std::memset(destination, value, static_cast<size_t>(count));
}

void MoveBytes(const void* source, void* destination, int32_t count) {
    if (source == nullptr || destination == nullptr || count <= 0 || source == destination)
        return;
    auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    // Only here would memmove give another result, as it preserves the source: ABCD copied one
    // byte up becomes AAAA at the destination.
    if (to > from && to < from + count) {
        // A forward copy onto an overlapping tail repeats the leading bytes.
        for (int32_t i = 0; i < count; ++i)
            to[i] = from[i];
        return;
    }
    std::memmove(to, from, static_cast<size_t>(count));
}

void MoveBytesBackward(const void* source, void* destination, int32_t count) {
    if (source == nullptr || destination == nullptr || count <= 0 || source == destination)
        return;
    auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    if (to < from && to + count > from) {
        // A backward copy onto an overlapping head repeats the trailing bytes.
        for (int32_t i = count - 1; i >= 0; --i)
            to[i] = from[i];
        return;
    }
    std::memmove(to, from, static_cast<size_t>(count));
}

int32_t ScanBytes(int16_t mode, int32_t count, uint8_t value, const void* start) {
    if (start == nullptr || count == 0)
        return count;
    auto* bytes = static_cast<const uint8_t*>(start);
    if (count > 0) {
        if (mode != 0) {
            auto* found = static_cast<const uint8_t*>(std::memchr(bytes, value, static_cast<size_t>(count)));
            return found == nullptr ? count : static_cast<int32_t>(found - bytes);
        }
        for (int32_t i = 0; i < count; ++i)
            if (bytes[i] != value)
                return i;
        return count;
    }
    // The count is negated in 64 bits because the lowest int32 has no positive counterpart in 32
    // bits. A count of -5 covers start - 4 up to start, so a hit answers 0 to -4 and never the -5
    // that means not found.
    int64_t span = -int64_t{count};
    if (mode != 0) {
        auto* found = static_cast<const uint8_t*>(memrchr(bytes - (span - 1), value, static_cast<size_t>(span)));
        return found == nullptr ? count : static_cast<int32_t>(found - bytes);
    }
    for (int64_t i = 0; i < span; ++i)
        if (*(bytes - i) != value)
            return static_cast<int32_t>(-i);
    return count;
}

// A byte can index up to 255, so the table needs 256 entries.
void MapBytes(const uint8_t* table, void* bytes, int32_t count) {
    if (table == nullptr || bytes == nullptr || count <= 0)
        return;
    auto* p = static_cast<uint8_t*>(bytes);
    for (int32_t i = 0; i < count; ++i)
        p[i] = table[p[i]];
}
