// Appending to a text that a cell holds in a block of its own.
//
// A text that keeps growing (a variable appended to again and again) is
// held in a memory block that its cell owns, with room ahead: each append
// copies only what it adds, and the block grows by half again whenever the
// room runs out. This is the step ValueCell::AppendText takes for such a
// text, inline for the callers that append turn after turn.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

// The room a text of total bytes, now current, is given when it must grow:
// a long text gets room ahead, so that a run of appends costs in proportion
// to what is appended.
inline int32_t GrownTextRoom(int32_t current, int32_t total) {
    return current > 255 && total <= INT32_MAX - total / 2 ? total + total / 2 : total;
}

// Appends the bytes to the cell's text when the cell holds a text in a
// block it owns and the bytes lie outside that block (they may be anywhere
// else), and answers the block; null, nothing changed, for any other cell
// or bytes. A block that cannot grow is fatal.
inline MemoryBlock* AppendToOwnTextBlock(ValueCell& cell, const uint8_t* bytes, int32_t length) {
    if (length <= 0 || bytes == nullptr || cell.Type() != TypeCharacter || cell.Kind() != KindBlock ||
        !cell.Owns() || cell.Pointer() == nullptr)
        return nullptr;
    MemoryBlock& block = *static_cast<MemoryBlock*>(cell.Pointer());
    auto at = reinterpret_cast<uintptr_t>(bytes);
    auto data = reinterpret_cast<uintptr_t>(block.Data());
    if (block.Data() != nullptr && at >= data && at - data < static_cast<uintptr_t>(block.Capacity()))
        return nullptr;
    if (cell.IsFull())
        cell.ClearTextValid();
    int32_t current = block.Length();
    int32_t total = current + length;
    if (block.Capacity() < total && !block.Resize(GrownTextRoom(current, total))) {
        FatalOutOfMemory();
        return &block;
    }
    std::memcpy(block.Data() + current, bytes, static_cast<size_t>(length));
    block.SetLength(total);
    return &block;
}
