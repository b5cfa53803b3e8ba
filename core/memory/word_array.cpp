/*
 * Sizes the block zero-filled and records its length in bytes, two per word.
 */
#include "core/memory/word_array.h"

#include "core/memory/fatal_error.h"

WordArray::WordArray(int32_t count) : m_count(count > 0 ? count : 0) {
    if (m_count == 0)
        return;
    if (!m_block.ResizeZeroed(m_count * 2))
        FatalOutOfMemory();
    m_block.SetLength(m_count * 2);
}
