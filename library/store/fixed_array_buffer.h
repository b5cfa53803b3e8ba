// One chunk of storage of a pool of equal-sized elements: count x size
// zero-filled bytes, linked to the chunks made before and after it. The
// pool links the chunks and deletes each itself.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"

class FixedArrayBuffer {
public:
    ZERVA_ALLOCATED_CLASS

    FixedArrayBuffer(int16_t count, int16_t size);
    // Releases the data; the links are not followed.
    virtual ~FixedArrayBuffer();
    FixedArrayBuffer(const FixedArrayBuffer&) = delete;
    FixedArrayBuffer& operator=(const FixedArrayBuffer&) = delete;

    FixedArrayBuffer* m_next = nullptr;
    FixedArrayBuffer* m_previous = nullptr;
    // Null when the allocation failed.
    uint8_t* m_data = nullptr;
};
