// Records of two text fields for tests of slots: field 1 is the key of
// the field index, field 2 free text or a long value.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "data/records/record_buffer.h"

// The definition of the test records: two text fields.
inline RecordDefinition* TestRowDefinition() {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    for (int16_t n = 2; n >= 1; --n) {
        definition->SetFieldType(n, FieldType{21, 0, 0});
        definition->SetFieldName(n, String255(n == 1 ? "Name" : "Text"));
    }
    return definition;
}

// A record buffer over the test definition, bound to the slot (unbound
// when there is none).
inline std::unique_ptr<ListObject> NewTestBuffer(DataFileSlot* slot, DataSession* session) {
    InstallRowOperations();
    InstallRecordBufferOperations();
    auto buffer = std::make_unique<ListObject>();
    int16_t error = 0;
    buffer->InitRowWithDefinition(TestRowDefinition(), true, false, error);
    if (slot != nullptr)
        BindBuffer(*buffer, slot, session);
    return buffer;
}

// A packed row: header word 1, field 1 and field 2 as characters (field
// type 1), or field 2 as a long value.
inline void SetTestRow(ListObject& buffer, int32_t recordNumber, const std::string& name,
                       const std::string& text, const uint8_t* longValue = nullptr) {
    std::vector<uint8_t> row = {4, 0, 0, 0, 0};
    WriteBigEndian32(recordNumber, row.data() + 1);
    auto addText = [&row](const std::string& value) {
        row.push_back(0x81);
        if (value.size() <= 253) {
            row.push_back(static_cast<uint8_t>(value.size()));
        } else {
            row.push_back(254);
            row.push_back(static_cast<uint8_t>(value.size() >> 8));
            row.push_back(static_cast<uint8_t>(value.size()));
        }
        row.insert(row.end(), value.begin(), value.end());
    };
    addText(name);
    if (longValue != nullptr) {
        row.push_back(0xA1);
        row.insert(row.end(), longValue, longValue + 4);
    } else {
        addText(text);
    }
    row.push_back(0xE0);
    SetRowBytes(buffer, row.data(), static_cast<int32_t>(row.size()));
}

// The text of field 1 of a row written by SetTestRow.
inline std::string TestRowName(const ListObject& buffer) {
    const uint8_t* row = buffer.RowData();
    if (row == nullptr || buffer.RowDataLength() < 3)
        return std::string();
    int32_t at = 1 + row[0];
    if (row[at] != 0x81)
        return std::string();
    return std::string(reinterpret_cast<const char*>(row + at + 2), row[at + 1]);
}
