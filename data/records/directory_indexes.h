// The four indexes built into every data file's two directories, as one
// table: a new file makes them from it, and a repair checks the directories'
// indexes against it and makes a missing one again from it.
#pragma once

#include <cstdint>

#include "core/rows/field_types.h"
#include "data/records/directory_row.h"
#include "core/rows/key_descriptor.h"

struct DirectoryIndex {
    int32_t number;    // the index id
    int32_t directory; // the directory that holds it
    int16_t field;     // the key's field (KeyFieldRecordNumber: the record number)
    FieldType type;    // the key field's type
    bool appendNumber; // the record number follows the field in the key
    bool unique;
    bool fold; // compared ignoring case
};

// The value type of a key of record numbers.
inline constexpr FieldType DirectoryRecordNumberType{24, 0, 0};

inline constexpr DirectoryIndex DirectoryIndexes[] = {
    {IndexOfIndexNumbers, IndexDirectoryNumber, KeyFieldRecordNumber, DirectoryRecordNumberType, false, true,
     false},
    {IndexOfIndexSlots, IndexDirectoryNumber, IndexColumnSlot, FieldType{26, 0, 0}, true, false, false},
    {IndexOfSlotNumbers, SlotDirectoryNumber, KeyFieldRecordNumber, DirectoryRecordNumberType, false, true,
     false},
    {IndexOfSlotNames, SlotDirectoryNumber, SlotColumnName, FieldType{21, 0, 255}, true, false, true},
};

// The built-in index of that number, or null when it is none of the four.
inline const DirectoryIndex* FindDirectoryIndex(int32_t number) {
    for (const DirectoryIndex& index : DirectoryIndexes)
        if (index.number == number)
            return &index;
    return nullptr;
}
