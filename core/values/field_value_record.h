// A value kept outside any cell: its type, subtype and raw bytes.
// ValueCell::LoadFromFieldValue brings it back into a cell.
//
// The bytes are in the machine's order: a boolean as 2 bytes, a DateTime as
// 12, a number as the 8-byte double, an integer or constant number as 4;
// texts and every other type as their raw bytes.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

class ValueCell;

struct FieldValueRecord {
    int32_t type = 20;
    int16_t subtype = 255;
    MemoryBlock bytes;

    // Copies type, subtype and bytes of the cell (no bytes frees the block).
    void StoreValue(ValueCell& cell);
};
