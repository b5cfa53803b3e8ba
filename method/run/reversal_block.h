// Reversal records: the changes a method must be able to take back.
//
// Inside a reversal block (commands 10 and 11) every change that a command
// must be able to undo is recorded in the running context as a callback
// with two words and the bytes it needs; when the context ends the records
// run newest first. The block never leaves memory, so a record holds its
// callback and its second word pointer-sized. All numbers are in the
// machine's own byte order.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     offset of the newest record, 0 when none
//   then records, one after another in the order they were added:
//   +0      4     offset of the previous record (0 for the first)
//   +4      4     word 1
//   +8      8     callback (ReversalCallback), may be null
//   +16     8     word 2 (often a pointer the callback owns)
//   +24     4     data length n
//   +28     n     the bytes the callback needs
//   then 0 or 1 filler byte, so that every record starts at an even offset
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"

using ReversalCallback = int16_t (*)(const ItemAddress& address, int32_t word1, intptr_t word2,
                                     const uint8_t* data, int32_t length);

class ReversalBlock {
public:
    static constexpr int32_t HeadSize = 4;
    static constexpr int32_t RecordSize = 28;
    // Room taken beyond what a record needs, so that a run of assignments
    // rarely reallocates.
    static constexpr int32_t Spare = 100;

    ReversalBlock() = default;
    ReversalBlock(const ReversalBlock&) = delete;
    ReversalBlock& operator=(const ReversalBlock&) = delete;

    // Adds a record; 0, or 8129 when the block cannot grow for it (the
    // records already there are kept). dataOffset receives the offset of the
    // record's data; data null takes the room without filling it.
    int16_t Add(ReversalCallback callback, int32_t word1, intptr_t word2, const void* data, int32_t length,
                int32_t* dataOffset);
    // Runs every record's callback, newest first, then empties the block.
    void RunAll(const ItemAddress& address);
    // Records from the newest to the oldest: their word 1 values.
    int32_t RecordCount() const;
    int32_t NewestOffset() const;
    MemoryBlock& Memory() { return m_block; }

    // The most the block may grow to (0: no limit but the memory's). A
    // program that must keep its reversal memory small sets it.
    void SetCapacityLimit(int32_t limit) { m_limit = limit; }

private:
    bool Grow(int32_t size);

    MemoryBlock m_block;
    int32_t m_limit = 0;
};
