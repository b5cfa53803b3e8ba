// Global memory handles: the GlobalAlloc family.
//
// A handle names a block of memory that can be resized, locked to get its
// address, and handed between owners (memory blocks, the clipboard, DDE)
// without copying. Handles live in a table; a handle that is not in the table
// is refused by every call. Nothing is ever discarded: a block marked
// discardable keeps its contents, so GlobalFlags never reports
// GMEM_DISCARDED.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using HGLOBAL = void*;

// Allocation flags with their Windows values.
constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_MODIFY = 0x0080;
constexpr uint32_t GMEM_DISCARDABLE = 0x0100;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Bits answered by GlobalFlags beside the lock count in the low byte.
constexpr uint32_t GMEM_LOCKCOUNT = 0x00FF;
constexpr uint32_t GMEM_DISCARDED = 0x4000;

// A new block of size bytes (zero-filled with GMEM_ZEROINIT), or null when
// memory is exhausted.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);

// Resizes a block, keeping its contents; growth is zero-filled with
// GMEM_ZEROINIT. With GMEM_MODIFY only the discardable mark changes. Answers
// the handle, or null (the block left as it was) when memory is exhausted or
// the handle is unknown.
HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t size, uint32_t flags);

// Frees a block; answers null on success and the handle when it is unknown.
HGLOBAL GlobalFree(HGLOBAL handle);

// The block's address; raises its lock count. Null for an unknown handle.
void* GlobalLock(HGLOBAL handle);

// Lowers the lock count; answers whether the block is still locked.
bool GlobalUnlock(HGLOBAL handle);

// The block's size in bytes, 0 for an unknown handle.
size_t GlobalSize(HGLOBAL handle);

// The lock count and the discardable mark, or GMEM_INVALID_HANDLE.
constexpr uint32_t GMEM_INVALID_HANDLE = 0x8000;
uint32_t GlobalFlags(HGLOBAL handle);

// The handle of the block whose address is given (the address GlobalLock
// answered), or null.
HGLOBAL GlobalHandle(const void* address);

} // namespace platform
