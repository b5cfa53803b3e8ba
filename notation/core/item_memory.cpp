#include "notation/core/item_memory.h"

#include <cstdint>
#include <cstring>

#include "core/memory/allocation.h"

namespace {

// Sizes are rounded up to steps of 16 bytes, with Allocate's 4 bytes of
// slack counted in; larger items go to the allocator as they are.
constexpr std::size_t Step = 16;
constexpr std::size_t Classes = 32;
constexpr int32_t KeptPerClass = 256;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* first = nullptr;
    int32_t count = 0;
};

// Per thread, so that no lock is needed; a block freed on another thread
// than it was made on simply joins that thread's list.
thread_local SizeClass freeBlocks[Classes];

// The class of a size, or Classes for one the lists do not keep.
std::size_t ClassOf(std::size_t size) {
    return (size + 4 + Step - 1) / Step - 1;
}

} // namespace

void* AllocateItemBlock(std::size_t size) {
    std::size_t c = ClassOf(size);
    if (c >= Classes)
        return Allocate(static_cast<int32_t>(size));
    SizeClass& list = freeBlocks[c];
    if (list.first == nullptr)
        return Allocate(static_cast<int32_t>((c + 1) * Step - 4));
    FreeBlock* block = list.first;
    list.first = block->next;
    --list.count;
    std::memset(block, 0, (c + 1) * Step);
    return block;
}

void ReleaseItemBlock(void* block, std::size_t size) {
    if (block == nullptr)
        return;
    std::size_t c = ClassOf(size);
    if (c >= Classes || freeBlocks[c].count >= KeptPerClass) {
        Release(block);
        return;
    }
    SizeClass& list = freeBlocks[c];
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = list.first;
    list.first = freed;
    ++list.count;
}
