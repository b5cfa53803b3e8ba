// An array of 16-bit words held in a memory block.
//
// The command-number list and the shell keep numbers this way: a count and
// a block of count words, all 0 when made. The block is the program's
// growable global memory (core/memory/memory_block.h), so the words can be
// handed on as a block.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

class WordArray {
public:
    // count words, all 0; a count below 1 holds none. The program stops
    // with FatalOutOfMemory when the memory cannot be had.
    explicit WordArray(int32_t count);
    WordArray(const WordArray&) = delete;
    WordArray& operator=(const WordArray&) = delete;

    int32_t Count() const { return m_count; }
    // The words; null when the array holds none.
    uint16_t* Words() const { return reinterpret_cast<uint16_t*>(m_block.Data()); }
    uint16_t& operator[](int32_t index) const { return Words()[index]; }
    MemoryBlock& Block() { return m_block; }

private:
    MemoryBlock m_block;
    int32_t m_count = 0;
};
