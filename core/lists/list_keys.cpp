// Key bytes of the loaded line's columns.
//
// A column gives a lead byte (1 for a value, 0 for null) unless the segment
// has none, then its value in the byte form of the segment's field type
// (field_types.h), cut to the segment length.
#include "core/lists/list_keys.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

bool IsTextFieldType(int32_t fieldType) {
    return fieldType == 1 || fieldType == 2 || (fieldType >= 32 && fieldType <= 35);
}

// The value's bytes in the form of the field type; answers their count (at
// most room).
int32_t ValueFieldBytes(ValueCell& cell, int32_t fieldType, uint8_t* out, int32_t room) {
    uint8_t form[8] = {};
    int32_t size = 0;
    bool ok = true;
    switch (fieldType) {
    case FieldTypeNumber: {
        double value = 0;
        int16_t decimals = 0;
        cell.GetNumber(value, decimals, ok);
        std::memcpy(form, &value, 8);
        size = 8;
        break;
    }
    case FieldTypeInteger:
    case FieldTypeInteger2:
        WriteBigEndian32(static_cast<uint32_t>(cell.GetInteger()), form);
        size = 4;
        break;
    case FieldTypeHundredths: {
        double value = 0;
        int16_t decimals = 0;
        cell.GetNumber(value, decimals, ok);
        WriteBigEndian32(static_cast<uint32_t>(static_cast<int32_t>(value * 100 + (value < 0 ? -0.5 : 0.5))),
                         form);
        size = 4;
        break;
    }
    case FieldTypeShort:
        WriteBigEndian16(static_cast<uint16_t>(cell.GetInteger()), form);
        size = 2;
        break;
    case FieldTypeByte:
        form[0] = static_cast<uint8_t>(std::clamp(cell.GetInteger(), 0, 255));
        size = 1;
        break;
    case FieldTypeBoolean: {
        int16_t value = cell.GetBoolean(ok);
        form[0] = cell.IsEmpty() ? 0 : (value != 0 ? 2 : 1);
        size = 1;
        break;
    }
    case FieldTypeDateTime: {
        DateTime date;
        cell.GetDateTime(date, 255, ok);
        if (date.hasDate) {
            WriteBigEndian16(static_cast<uint16_t>(date.year + 1), form);
            form[2] = date.month;
            form[3] = date.day;
        }
        if (date.hasTime) {
            form[4] = static_cast<uint8_t>(date.hour + 1);
            form[5] = date.minute;
        }
        if (date.hasSeconds)
            form[6] = static_cast<uint8_t>(date.second + 1);
        if (date.hasHundredths)
            form[7] = static_cast<uint8_t>(date.hundredths + 1);
        size = 8;
        break;
    }
    default: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        if (IsTextFieldType(fieldType))
            cell.GetText(bytes, length, false);
        else
            cell.GetBytes(bytes, length);
        length = std::min(length, room);
        if (bytes != nullptr && length > 0)
            std::memcpy(out, bytes, static_cast<size_t>(length));
        return std::max(length, 0);
    }
    }
    size = std::min(size, room);
    std::memcpy(out, form, static_cast<size_t>(std::max(size, 0)));
    return std::max(size, 0);
}

} // namespace

int32_t ListLineKeys::ColumnKeyBytes(int16_t column, int32_t fieldType, bool noLeadByte, uint8_t* out,
                                     int32_t length) {
    if (length <= 0)
        return 0;
    ValueCell* cell = column >= 1 ? m_list.ColumnCell(column, false) : nullptr;
    int32_t lead = noLeadByte ? 0 : 1;
    bool present = cell != nullptr && !cell->IsNull();
    if (lead != 0)
        out[0] = present ? 1 : 0;
    if (!present)
        return lead;
    return lead + ValueFieldBytes(*cell, fieldType, out + lead, length - lead);
}

bool ListLineKeys::GetFieldType(int16_t column, FieldType& out) {
    if (column < 1 || column > m_list.ColumnCount())
        return false;
    m_list.ColumnType(column, out);
    return true;
}
