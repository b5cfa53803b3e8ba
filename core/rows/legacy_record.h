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

class ListObject;

// What a row in alternate mode reads through. Two kinds of description
// exist: the older stored list's (LegacyLayout, below) and the older data
// record's (the data engine's); the row's hooks installed here go by the
// description the row was given.
class AlternateLayout {
public:
    virtual ~AlternateLayout() = default;
    virtual int32_t FieldCount() const = 0;
    // The bytes of the record's header part that become the row's header.
    virtual int32_t HeaderLength() const { return 0; }
    // Works out where the fields of the record held by the row lie, into
    // the row's offset table (LegacyLayout() of the row, entry c for c).
    virtual void ComputeOffsets(ListObject* row) const = 0;
    virtual void LoadColumn(ListObject* row, int16_t column) const = 0;
    virtual bool ColumnBytes(ListObject* row, int16_t column, const uint8_t** bytes,
                             int32_t* length) const = 0;
};

// The description of an older layout.
struct LegacyLayout : AlternateLayout {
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

    int32_t FieldCount() const override { return columnCount; }
    void ComputeOffsets(ListObject* row) const override;
    void LoadColumn(ListObject* row, int16_t column) const override;
    bool ColumnBytes(ListObject* row, int16_t column, const uint8_t** bytes, int32_t* length) const override;
};

// Installs the reading of rows in alternate mode, through the row's
// AlternateLayout, into the row service table.
void InstallLegacyRecordOperations();
