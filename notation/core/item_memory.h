// The memory of notation items.
//
// A chain is made, asked and deleted on every request that reads a path
// from its token, so items come and go by the thousand in one evaluation.
// Their blocks are kept for the next item of the same size class instead of
// going back to the allocator: a block is handed out zero-filled, as
// Allocate gives it, and a class keeps at most a few hundred free blocks so
// that a burst of items leaves little behind. Out of memory, a new item
// answers null as Allocate does.
#pragma once

#include <cstddef>

// A zero-filled block of at least size bytes, or null when memory is
// exhausted.
void* AllocateItemBlock(std::size_t size);
// Gives back a block of AllocateItemBlock for an item of that size; null is
// ignored.
void ReleaseItemBlock(void* block, std::size_t size);
