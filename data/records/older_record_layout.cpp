/*
 * Presents a record in an older layout as a row by turning its raw bytes into cell values.
 * ComputeOffsets places the fields of a whole row, while LoadColumn asks ColumnBytes for one field
 * and then picks a conversion by the older field type. The row supplies the record's address and
 * length, and m_layout the list of fields. ListsReadable tries the stored lists beforehand, so
 * that a reader can refuse a damaged record before a row is set over it.
 */
#include "data/records/older_record_layout.h"

#include <cstring>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/records/older_records.h"

namespace {

// TypeInteger2 is folded into TypeInteger on both sides, so a column of one kind over a field of
// the other still keeps its own subtype.
bool SameValueType(int32_t a, int32_t b) {
    auto norm = [](int32_t t) { return t == TypeInteger2 ? TypeInteger : t; };
    return norm(a) == norm(b);
}

} // namespace

int32_t OlderRecordLayout::HeaderLength() const {
    // The row's header takes the record's header part without its kind byte.
    int32_t length = m_layout.headerLength - 1;
    // A header length of 0 would give -1 here, so the result stops at 0.
    return length < 0 ? 0 : length;
}

void OlderRecordLayout::ComputeOffsets(ListObject* row) const {
    int32_t* offsets = row->LegacyLayout();
    const uint8_t* record = row->LegacyPosition().Address();
    if (offsets == nullptr)
        return;
    std::vector<OlderFieldSpan> spans =
        LocateOlderFields(m_layout, record, record == nullptr ? 0 : row->LegacyLength());
    // Columns count from 1 and spans from 0, so the span of column 3 is spans[2] and goes to
    // offsets[3]; entry 0 is not written here.
    for (size_t k = 0; k < spans.size(); ++k)
        offsets[k + 1] = spans[k].offset;
}

bool OlderRecordLayout::ColumnBytes(ListObject* row, int16_t column, const uint8_t** bytes,
                                    int32_t* length) const {
    *bytes = nullptr;
    *length = 0;
    const uint8_t* record = row->LegacyPosition().Address();
    int32_t position = 0;
    if (!OlderFieldPosition(m_layout, record, row->LegacyLength(), column, position, *length))
        return false;
    *bytes = record + position;
    return true;
}

void OlderRecordLayout::LoadColumn(ListObject* row, int16_t column) const {
    if (column < 1 || column > row->RowColumnCount())
        return;
    const ColumnDefinition& definition = row->ColumnDefinitionOf(column);
    ValueCell& cell = row->RawCell(column);
    // The row's definition may have more columns than the older record has fields; those extra
    // columns are empty and take their type from the definition.
    if (column > FieldCount()) {
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
    const uint8_t fieldType = m_layout.fields[static_cast<size_t>(column - 1)].type;
    const int32_t valueType = FieldTypeToValueType(fieldType);
    const uint8_t subtype = SameValueType(definition.valueType, valueType) ? definition.subtype : 255;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!ColumnBytes(row, column, &bytes, &length)) {
        cell.SetEmptyOfType(valueType, subtype);
        return;
    }
    switch (fieldType) {
    case 1:
    case 2:
    case 12:
    case 13:
    case 34:
        cell.SetEmptyOfType(valueType, subtype);
        break;
    case OlderTypeText:
    case OlderTypeStoredText: {
        // The search stops at the field's length, so text that fills the field needs no zero byte:
        // "abc" and a zero in a field of 10 gives 3, ten non-zero bytes give 10.
        const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
        int32_t textLength =
            zero == nullptr ? length : static_cast<int32_t>(static_cast<const uint8_t*>(zero) - bytes);
        cell.SetData(TypeCharacter, bytes, textLength, fieldType == OlderTypeText ? 0 : 1);
        if (fieldType == OlderTypeStoredText)
            StoredToWindowsTable().TranslateValue(cell);
        break;
    }
    case OlderTypeStoredBytes:
        cell.SetData(TypeCharacter, bytes, length, 1);
        StoredToWindowsTable().TranslateValue(cell);
        break;
    case OlderTypeList: {
        int16_t error = 0;
        ListObject* list = ListObject::ReadStored(bytes, length, error, true);
        // An older list that cannot be read is an empty one: the rest of the
        // record stays readable.
        if (list == nullptr)
            cell.SetEmptyOfType(TypeList, subtype);
        else
            cell.SetList(list, true);
        break;
    }
    case OlderTypeDouble:
        cell.SetNumber(OlderNumberValue(bytes, length), subtype);
        break;
    default:
        cell.UnpackFromField(fieldType, subtype, false, bytes, length);
        break;
    }
}

bool OlderRecordLayout::ListsReadable(const uint8_t* record, int32_t length) const {
    std::vector<OlderFieldSpan> spans;
    for (size_t k = 0; k < m_layout.fields.size(); ++k) {
        if (m_layout.fields[k].type != OlderTypeList)
            continue;
        // The fields are located once, at the first list field, so a layout without lists costs no
        // walk over the record.
        if (spans.empty())
            spans = LocateOlderFields(m_layout, record, length);
        const OlderFieldSpan& span = spans[k];
        // An absent or empty list field is not damage; LoadColumn can still show it as an empty
        // value.
        if (span.offset <= 0 || span.length <= 0)
            continue;
        int16_t error = 0;
        ListObject* list = ListObject::ReadStored(record + span.offset, span.length, error, true);
        if (list == nullptr)
            return false;
        // The list was read only to prove that it can be, so it is destroyed at once.
        ListObject::Destroy(list);
    }
    return true;
}
