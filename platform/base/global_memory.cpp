#include "platform/base/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>

namespace platform {

namespace {

struct GlobalBlock {
    void* data = nullptr;
    size_t size = 0;
    uint32_t lockCount = 0;
    bool discardable = false;
};

// The memory of the last large block freed, kept for the next large block
// of about its size: the pages of fresh memory from the kernel are cleared
// on their first touch, which costs as much as filling them, and a large
// block is often freed and made again at once (a long list read anew).
// At most one is kept, and it is given back as soon as a large block of
// another size is made.
struct SpareBlock {
    void* data = nullptr;
    size_t size = 0;
};

// Handles are the addresses of their table entries; the two maps let a
// handle be checked and an address be turned back into its handle.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, GlobalBlock*> byHandle;
    std::unordered_map<const void*, HGLOBAL> byAddress;
    SpareBlock spare;
    ~HandleTable() { std::free(spare.data); }
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// The table is made while the program loads, before main and so before any
// object made later that keeps a handle (a function's static, the objects
// of the start-up): it is destroyed after them, and what they free at exit,
// also an exit that skips the orderly stop, still finds its entry.
const bool TableMadeAtLoad = (Table(), true);

GlobalBlock* Find(HandleTable& table, HGLOBAL handle) {
    auto it = table.byHandle.find(handle);
    return it == table.byHandle.end() ? nullptr : it->second;
}

// Blocks of at least this many bytes are backed by huge pages where the
// system offers them: a large block is fresh memory from the kernel, and the
// first touch of each small page of it costs more than filling the page.
constexpr size_t HugePageBlock = size_t{8} << 20;
constexpr uintptr_t HugePageSize = uintptr_t{2} << 20;

void AdviseLargeBlock(void* data, size_t size) {
    if (data == nullptr || size < HugePageBlock)
        return;
    auto begin = reinterpret_cast<uintptr_t>(data);
    uintptr_t first = (begin + HugePageSize - 1) & ~(HugePageSize - 1);
    uintptr_t last = (begin + size) & ~(HugePageSize - 1);
    // Only whole huge pages inside the block; the advice is a hint, and a
    // system without huge pages refuses it harmlessly.
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The spare taken out of the table for a block of size bytes: its memory
// when the block needs at least seven eighths of it, else null, the spare
// given back first so that two large blocks are never held for one.
void* UseSpare(SpareBlock spare, size_t size, bool zero) {
    if (spare.data == nullptr)
        return nullptr;
    if (size > spare.size || spare.size - size > spare.size / 8) {
        std::free(spare.data);
        return nullptr;
    }
    if (zero)
        std::memset(spare.data, 0, size);
    return spare.data;
}

// malloc(0) may answer null; a block of no bytes still gets an address.
void* AllocateBytes(size_t size, bool zero) {
    size_t bytes = size == 0 ? 1 : size;
    void* data = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    AdviseLargeBlock(data, bytes);
    return data;
}

} // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t size) {
    auto* block = new (std::nothrow) GlobalBlock;
    if (block == nullptr)
        return nullptr;
    bool zero = (flags & GMEM_ZEROINIT) != 0;
    HandleTable& table = Table();
    SpareBlock spare;
    if (size >= HugePageBlock) {
        std::lock_guard lock(table.mutex);
        std::swap(spare, table.spare);
    }
    block->data = UseSpare(spare, size, zero);
    if (block->data == nullptr)
        block->data = AllocateBytes(size, zero);
    if (block->data == nullptr) {
        delete block;
        return nullptr;
    }
    block->size = size;
    block->discardable = (flags & GMEM_DISCARDABLE) != 0;
    std::lock_guard lock(table.mutex);
    HGLOBAL handle = block;
    table.byHandle[handle] = block;
    table.byAddress[block->data] = handle;
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t size, uint32_t flags) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    GlobalBlock* block = Find(table, handle);
    if (block == nullptr)
        return nullptr;
    if ((flags & GMEM_MODIFY) != 0) {
        block->discardable = (flags & GMEM_DISCARDABLE) != 0;
        return handle;
    }
    void* data = std::realloc(block->data, size == 0 ? 1 : size);
    if (data == nullptr)
        return nullptr;
    // A block that grew where it was keeps the advice it had.
    if (data != block->data || block->size < HugePageBlock)
        AdviseLargeBlock(data, size);
    if ((flags & GMEM_ZEROINIT) != 0 && size > block->size)
        std::memset(static_cast<uint8_t*>(data) + block->size, 0, size - block->size);
    table.byAddress.erase(block->data);
    block->data = data;
    block->size = size;
    table.byAddress[data] = handle;
    return handle;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    HandleTable& table = Table();
    void* freed = nullptr;
    {
        std::lock_guard lock(table.mutex);
        GlobalBlock* block = Find(table, handle);
        if (block == nullptr)
            return handle;
        table.byAddress.erase(block->data);
        table.byHandle.erase(handle);
        // A large block's memory becomes the spare in place of what was
        // kept before.
        freed = block->data;
        if (block->size >= HugePageBlock) {
            std::swap(freed, table.spare.data);
            table.spare.size = block->size;
        }
        delete block;
    }
    std::free(freed);
    return nullptr;
}

void* GlobalLock(HGLOBAL handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    GlobalBlock* block = Find(table, handle);
    if (block == nullptr)
        return nullptr;
    if (block->lockCount < GMEM_LOCKCOUNT)
        ++block->lockCount;
    return block->data;
}

bool GlobalUnlock(HGLOBAL handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    GlobalBlock* block = Find(table, handle);
    if (block == nullptr || block->lockCount == 0)
        return false;
    --block->lockCount;
    return block->lockCount != 0;
}

size_t GlobalSize(HGLOBAL handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    GlobalBlock* block = Find(table, handle);
    return block == nullptr ? 0 : block->size;
}

uint32_t GlobalFlags(HGLOBAL handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    GlobalBlock* block = Find(table, handle);
    if (block == nullptr)
        return GMEM_INVALID_HANDLE;
    return (block->lockCount & GMEM_LOCKCOUNT) | (block->discardable ? GMEM_DISCARDABLE : 0);
}

HGLOBAL GlobalHandle(const void* address) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.byAddress.find(address);
    return it == table.byAddress.end() ? nullptr : it->second;
}

} // namespace platform
