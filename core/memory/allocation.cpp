#include "core/memory/allocation.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

void* Allocate(int32_t size) {
    int64_t bytes = int64_t{size} + 4;
    if (bytes <= 0)
        return nullptr;
    return std::calloc(static_cast<size_t>(bytes), 1);
}

void Release(void* block) {
    std::free(block);
}

bool IsWritableMemory(const void* pointer, int16_t size) {
    return pointer != nullptr && size >= 0;
}

int32_t AvailableMemoryFrom(int64_t freeBytes) {
    if (freeBytes < 0)
        freeBytes = 0;
    if (freeBytes > MemoryFigureLimit)
        freeBytes = MemoryFigureLimit;
    constexpr int64_t Reserve = 100000;
    return static_cast<int32_t>(freeBytes > Reserve ? freeBytes - Reserve : freeBytes / 2);
}

namespace {

// The bytes the process has mapped: its virtual size.
int64_t MappedBytes() {
    long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
}

} // namespace

int32_t AvailableMemory() {
    // The free address space: what the process's address-space limit, or
    // without one the user half of a 64-bit address space, leaves beside
    // what is mapped. Without a limit this is far beyond MemoryFigureLimit.
    int64_t space = UserAddressSpace;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(UserAddressSpace))
        space = static_cast<int64_t>(limit.rlim_cur);
    return AvailableMemoryFrom(space - MappedBytes());
}
