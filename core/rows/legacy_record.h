// Records in an older layout, read through a row in its alternate mode.
//
// An older layout keeps each field of a record in a slot of its own at a
// fixed offset, in the byte form of the field's field type (the older
// stored list form has such lines). A row entered in alternate mode over
// such a record (ListObject::EnterAlternateModeAt) reads its columns from
// the slots through the operations installed here; packing the row
// converts it to a packed row. Fields held outside the slots (raw bytes,
// older lists) are not in the record and read as empty.
#pragma once

#include <cstdint>
#include <vector>

// The description of an older layout.
struct LegacyLayout {
    struct Column {
        int16_t fieldType = 0;
        int32_t slotSize = 0;
        int32_t slotOffset = 0; // 0 for a column held outside
        bool heldOutside = false;
    };
    int16_t columnCount = 0;
    int32_t firstSlot = 0;
    int32_t slotEnd = 0;
    // The end of the slots plus one for each column held outside.
    int32_t endWithHeldOutside = 0;
    std::vector<Column> columns; // entry c - 1 for column c
};

// Installs the reading of rows in alternate mode over a LegacyLayout into
// the row service table.
void InstallLegacyRecordOperations();
