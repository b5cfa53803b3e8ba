// Memory blocks: the growable byte buffer of the program.
//
// A MemoryBlock is one pointer to a header, null when the block has no
// memory. Its memory is a global memory handle, so a block can be handed to
// the clipboard or taken from it without copying. Memory the block allocates
// itself is capacity + 4 bytes, so that code may write a terminating 0 after
// the last byte in use; it stays locked while the block holds it, so the data
// pointer is valid between operations. Resizing keeps the memory unless it is
// more than 256 bytes too large, and growth asks for exactly the size given.
// The length is the users' business: resizing never changes it.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"

class CountedString;

struct MemoryBlockHeader {
    int32_t capacity;         // usable bytes
    int32_t length;           // bytes in use, set by the block's users
    uint8_t* data;            // locked address, null while unlocked or without memory
    platform::HGLOBAL handle; // null when there is no memory
};

class MemoryBlock {
public:
    MemoryBlock() = default;
    ~MemoryBlock() { Resize(0); }
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    MemoryBlock(MemoryBlock&& other) noexcept : m_header(other.m_header) { other.m_header = nullptr; }
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;

    MemoryBlockHeader* Header() const { return m_header; }
    bool HasMemory() const { return m_header != nullptr && m_header->handle != nullptr; }
    int32_t Capacity() const { return m_header == nullptr ? 0 : m_header->capacity; }
    int32_t Length() const { return m_header == nullptr ? 0 : m_header->length; }
    // Empty both without memory and with a length of 0.
    bool IsEmpty() const { return Length() == 0; }
    uint8_t* Data() const { return m_header == nullptr ? nullptr : m_header->data; }
    // Sets the length; needs a header (after a successful Resize).
    void SetLength(int32_t length) {
        if (m_header != nullptr)
            m_header->length = length;
    }

    // Sizes the block (see the rule above); a size below 1 frees it. New
    // bytes are not initialised. A failed resize leaves everything as it was.
    bool Resize(int32_t size);
    // The same, with newly allocated or added memory zero-filled.
    bool ResizeZeroed(int32_t size);
    // Frees the memory: a resize to 0, answering its result.
    bool FreeBlock() { return Resize(0); }
    // Frees this block's memory, then takes a copy of the source's whole
    // capacity and its length.
    bool CopyFrom(const MemoryBlock& source);
    // Removes blanks at the start and/or the end of the bytes in use.
    void TrimBlanks(bool leading, bool trailing);
    // Copies as many bytes as the string holds; answers whether all fitted.
    bool ToCountedString(CountedString& out);
    // Takes over a global memory handle as the block's memory.
    bool Attach(platform::HGLOBAL handle, int32_t length);
    // Gives the memory handle to the caller and leaves the block null.
    platform::HGLOBAL DetachHandle();

    // Converts the bytes in use, up to the first 0 byte, from the OEM (DOS)
    // character set to the Windows one, writing a 0 byte after them where
    // the memory has room. A block without memory is left alone.
    void OemToAnsi();

    // Discardable mode: while unpinned the system may throw the contents away.
    void Unpin();
    uint8_t* Pin();
    bool IsPresent();

private:
    bool Reallocate(int32_t size, bool zeroed);
    bool ResizeWith(int32_t size, bool zeroed);
    void Free();

    MemoryBlockHeader* m_header = nullptr;
};

// Does nothing; some callers call it right after sizing a block they are
// about to fill.
void DoNothing(MemoryBlock& block);

// A place inside a memory block. Positions are values and own nothing.
struct BlockPosition {
    MemoryBlockHeader* block = nullptr;
    int32_t offset = 0;

    uint8_t* Address() const {
        return block == nullptr || block->data == nullptr ? nullptr : block->data + offset;
    }
    static BlockPosition Advance(BlockPosition position, int32_t n) {
        return {position.block, position.offset + n};
    }
};

// Taken on a position while its data pointer is used. The memory is locked
// while a block holds it, so taking one does nothing.
class BlockLock {
public:
    BlockLock() = default;
    explicit BlockLock(const BlockPosition&) {}
    void Attach(const BlockPosition&) {}
};

// Resizes global memory that no MemoryBlock holds, given its locked address;
// growth is zero-filled. Answers the new locked address or null (the memory
// left as it was).
void* ResizeGlobalPointer(void* lockedPointer, int32_t size);
