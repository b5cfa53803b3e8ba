// The older data record as a row's alternate-mode description: a record
// buffer that holds a record in an older layout enters alternate mode over
// the record's bytes with an OlderRecordLayout, and its columns are read
// from the record's fields (LocateOlderFields) by their older field types.
//
// Values by older field type:
//   1, 2, 12, 13, 34  the type and subtype only (an empty value)
//   32                text up to the first zero byte (subtype 0)
//   33                the same, subtype 1, through the stored-to-Windows table
//   35                text of all the bytes, subtype 1, through that table
//   38                a list in the older stored list form; one that cannot
//                     be read is an empty list
//   39                a number from 8 bytes of a little-endian double (the
//                     subtype as its decimals), else 0
//   any other         the packed field bytes of that field type
// The value type is the older field type's; the subtype the column's own
// when the column has that value type (24 and 26 counting as one), else 255.
#pragma once

#include "core/rows/legacy_record.h"
#include "data/records/older_format.h"

class OlderRecordLayout : public AlternateLayout {
public:
    explicit OlderRecordLayout(OlderLayout layout) : m_layout(std::move(layout)) {}

    const OlderLayout& Layout() const { return m_layout; }

    int32_t FieldCount() const override { return static_cast<int32_t>(m_layout.fields.size()); }
    int32_t HeaderLength() const override;
    void ComputeOffsets(ListObject* row) const override;
    void LoadColumn(ListObject* row, int16_t column) const override;
    bool ColumnBytes(ListObject* row, int16_t column, const uint8_t** bytes, int32_t* length) const override;
    // Whether every stored list the record holds (fields of type 38) can be
    // read; a record with one that cannot is damaged.
    bool ListsReadable(const uint8_t* record, int32_t length) const;

private:
    OlderLayout m_layout;
};

// Older field types with values of their own.
constexpr uint8_t OlderTypeText = 32;
constexpr uint8_t OlderTypeStoredText = 33;
constexpr uint8_t OlderTypeStoredBytes = 35;
constexpr uint8_t OlderTypeList = 38;
constexpr uint8_t OlderTypeDouble = 39;
