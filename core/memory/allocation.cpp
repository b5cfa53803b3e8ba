#include "core/memory/allocation.h"

#include <cstdlib>
#include <sys/sysinfo.h>

void* Allocate(int32_t size) {
    int64_t bytes = int64_t{size} + 4;
    if (bytes <= 0)
        return nullptr;
    return std::calloc(static_cast<size_t>(bytes), 1);
}

void Release(void* block) { std::free(block); }

bool IsWritableMemory(const void* pointer, int16_t size) { return pointer != nullptr && size >= 0; }

int32_t AvailableMemoryFrom(int64_t freeBytes) {
    if (freeBytes < 0)
        freeBytes = 0;
    if (freeBytes > MemoryFigureLimit)
        freeBytes = MemoryFigureLimit;
    constexpr int64_t Reserve = 100000;
    return static_cast<int32_t>(freeBytes > Reserve ? freeBytes - Reserve : freeBytes / 2);
}

int32_t AvailableMemory() {
    // The closest figure the system gives to what Windows reports as free
    // virtual memory is the memory that can still be had without swapping.
    struct sysinfo info {};
    int64_t freeBytes = 0;
    if (sysinfo(&info) == 0)
        freeBytes = (static_cast<int64_t>(info.freeram) + static_cast<int64_t>(info.bufferram)) *
                    static_cast<int64_t>(info.mem_unit);
    return AvailableMemoryFrom(freeBytes);
}
