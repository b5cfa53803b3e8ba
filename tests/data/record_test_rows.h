// Records of two text fields for tests of slots: field 1 is the key of
// the field index, field 2 free text or a long value.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/records/record_buffer.h"

// A packed row: header word 1, field 1 and field 2 as characters (field
// type 1), or field 2 as a long value.
inline void SetTestRow(RecordBuffer& buffer, int32_t recordNumber, const std::string& name,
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
    buffer.Row().Resize(static_cast<int32_t>(row.size()));
    std::memcpy(buffer.Row().Data(), row.data(), row.size());
    buffer.Row().SetLength(static_cast<int32_t>(row.size()));
}

// The text of field 1 of a row written by SetTestRow.
inline std::string TestRowName(RecordBuffer& buffer) {
    const uint8_t* row = buffer.Row().Data();
    if (buffer.Row().Length() < 3)
        return std::string();
    int32_t at = 1 + row[0];
    if (row[at] != 0x81)
        return std::string();
    return std::string(reinterpret_cast<const char*>(row + at + 2), row[at + 1]);
}

// Serves field 1 of the buffer's row as key bytes.
inline void ServeTestKeys(RecordBuffer& buffer) {
    buffer.FieldKeyBytes = [&buffer](int16_t field, bool noLeadByte, uint8_t* out, int32_t length) {
        std::string name = field == 1 ? TestRowName(buffer) : std::string();
        int32_t n = 0;
        if (!noLeadByte && n < length)
            out[n++] = 1;
        for (char c : name)
            if (n < length)
                out[n++] = static_cast<uint8_t>(c);
        return n;
    };
}
