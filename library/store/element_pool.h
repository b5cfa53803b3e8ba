// A pool of fixed-size elements kept under small positive numbers.
//
// An element is added by copying its bytes in and is known afterwards only
// by its number, which stays valid while other elements come and go; freed
// numbers are reused, the most recently freed first. Number 0 is never
// handed out. Element k lies in chunk k div N at slot k mod N, where N, the
// elements per chunk, is the chunk hint but at least 1048 div size + 1.
//
// The pool answers none (null) for every number it did not hand out, and
// ignores a Free of such a number or of one already free, so that no number
// is ever handed out twice. A free number still answers its zero-filled
// element.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/allocation.h"

class FixedArrayBuffer;

class ElementPool {
public:
    ZERVA_ALLOCATED_CLASS

    ElementPool(int16_t elementSize, int16_t chunkHint);
    virtual ~ElementPool();
    ElementPool(const ElementPool&) = delete;
    ElementPool& operator=(const ElementPool&) = delete;

    // Copies elementSize bytes from the source into a free number and
    // answers it, or -1 when the element has no storage.
    virtual int32_t Add(const void* source);
    // Zero-fills the element and makes its number free again; 0, numbers
    // never handed out and numbers already free are ignored.
    virtual void Free(int32_t number);
    // The element's bytes, or null for a number never handed out.
    virtual uint8_t* At(int32_t number);

    int16_t ElementSize() const { return m_elementSize; }
    int16_t PerChunk() const { return m_perChunk; }
    int16_t ChunkCount() const { return m_chunkCount; }
    int32_t NextNumber() const { return m_nextNumber; }

private:
    // The address of number k when it was handed out and its chunk exists.
    uint8_t* Locate(int32_t number) const;
    bool IsFree(int32_t number) const;
    // Makes a chunk and links it as the current one; false when it could
    // not be allocated.
    bool AppendChunk();

    int16_t m_elementSize = 0;
    int16_t m_perChunk = 0;
    int16_t m_chunkCount = 0;
    int32_t m_nextNumber = 1;
    // Freed numbers, the most recently freed last.
    std::vector<int32_t> m_freeList;
    // Whether each number below the next number is free.
    std::vector<bool> m_free;
    FixedArrayBuffer* m_first = nullptr;
    FixedArrayBuffer* m_current = nullptr;
};
