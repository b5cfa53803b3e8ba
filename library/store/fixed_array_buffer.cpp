/*
 * Acquires one chunk's bytes on construction and gives them back on destruction.
 */
#include "library/store/fixed_array_buffer.h"

FixedArrayBuffer::FixedArrayBuffer(int16_t count, int16_t size)
    : m_data(static_cast<uint8_t*>(Allocate(static_cast<int32_t>(count) * size))) {}

FixedArrayBuffer::~FixedArrayBuffer() {
    if (m_data != nullptr)
        Release(m_data);
}
