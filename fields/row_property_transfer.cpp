// Row property lists as list values: a copy of the field's overrides with a
// six-byte trailer at the end of line 1, column 1:
//
//   byte   value   meaning
//   0      0x2A    marker; bit 6 (0x40) set when the records were written in
//                  the other byte order than the reader's
//   1-4    "ELST"  tag
//   5      0x00    terminator
//
// This machine writes 0x2A: its records are in its own byte order. The
// trailer is recognised by its last five bytes; byte 0 is read only for bit
// 6. Texts of the data properties 500, 724 and 725 go out through the table
// that list cells are stored through, and come back through the one they are
// read through.
#include <cstring>
#include <utility>

#include "core/lists/list_handle.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"

namespace {

constexpr int32_t TrailerSize = 6;
constexpr uint8_t TrailerMarker = 0x2A;
constexpr uint8_t TrailerOtherOrder = 0x40;
constexpr uint8_t TrailerTag[5] = {'E', 'L', 'S', 'T', 0};

void Swap32(uint8_t* bytes) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
}
void Swap16(uint8_t* bytes) {
    std::swap(bytes[0], bytes[1]);
}

// Swaps (when asked) the records of one line into this machine's order and
// translates their texts through the table; false when a record's data
// runs past the data.
bool ConvertCells(RowPropertyCells& cells, const CharacterTable& table, bool swap) {
    if (cells.records.size() % RowPropertyRecordSize != 0)
        return false;
    int64_t offset = 0;
    for (int32_t n = 0; n < cells.RecordCount(); ++n) {
        uint8_t* bytes = cells.records.data() + n * RowPropertyRecordSize;
        if (swap) {
            Swap32(bytes);
            Swap32(bytes + 4);
            Swap16(bytes + 8);
            Swap32(bytes + 10);
        }
        RowPropertyRecord record = RowPropertyRecord::Read(bytes);
        if (record.property >= 0)
            continue;
        if (record.value < 0 || offset + record.value > static_cast<int64_t>(cells.data.size()))
            return false;
        uint8_t* data = cells.data.data() + offset;
        const int32_t property = -record.property;
        if (property == RowPropertyText || property == RowPropertyDisplayFormat ||
            property == RowPropertyInputMask)
            table.TranslateBytes(data, record.value);
        else if (property == RowPropertyDataName && swap && record.value == RowDataNameSize) {
            Swap32(data);
            Swap16(data + 4);
        }
        offset += record.value;
    }
    return true;
}

bool IsBinaryColumn(ListHandle& list, int16_t column) {
    FieldType type{};
    list.ColumnType(column, type);
    return type.valueType == TypeBinary;
}

} // namespace

void RepeatingRowField::GetRowPropertyList(ValueCell& out) {
    out.SetEmptyOfType(TypeList, 0);
    if (!HasRowProperties() || m_rowProperties->List()->LineCount() < 1)
        return;
    ListHandle copy;
    if (copy.ResetList(1) != 0)
        return;
    if (RowPropertyList::DefineColumns(*copy.List()) != 0) {
        copy.DestroyList();
        return;
    }
    const int32_t count = m_rowProperties->List()->LineCount();
    if (copy.SetLineCount(count) != 0) {
        copy.DestroyList();
        return;
    }
    for (int32_t line = 1; line <= count; ++line) {
        RowPropertyCells cells;
        m_rowProperties->Read(line, cells);
        ConvertCells(cells, WindowsToStoredTable(), false);
        if (line == 1) {
            cells.records.push_back(TrailerMarker);
            cells.records.insert(cells.records.end(), TrailerTag, TrailerTag + 5);
        }
        for (int16_t column = 1; column <= 2; ++column) {
            const std::vector<uint8_t>& bytes = column == 1 ? cells.records : cells.data;
            FullValueCell value;
            value.SetData(TypeBinary, bytes.empty() ? nullptr : bytes.data(),
                          static_cast<int32_t>(bytes.size()), 0);
            copy.SetCellValue(line, column, value, false);
        }
    }
    out.SetList(copy.List(), true);
}

bool RepeatingRowField::SetRowPropertyList(ValueCell& value) {
    if (m_pane || value.Type() != TypeList)
        return false;
    auto* given = static_cast<ListObject*>(value.GetList(false));
    if (given == nullptr)
        return false;
    ListHandle list(given);
    if (list.LineCount() < 1 || list.ColumnCount() < 2 || !IsBinaryColumn(list, 1) ||
        !IsBinaryColumn(list, 2))
        return false;
    // Every line is read and checked before anything is taken.
    std::vector<RowPropertyCells> lines(static_cast<size_t>(list.LineCount()));
    for (int32_t line = 1; line <= list.LineCount(); ++line) {
        RowPropertyCells& cells = lines[static_cast<size_t>(line - 1)];
        for (int16_t column = 1; column <= 2; ++column) {
            ValueCell* cell = list.CellAt(line, column, false);
            if (cell == nullptr)
                continue;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            cell->GetBytes(bytes, length);
            if (bytes != nullptr && length > 0)
                (column == 1 ? cells.records : cells.data).assign(bytes, bytes + length);
        }
    }
    std::vector<uint8_t>& first = lines.front().records;
    if (first.size() < TrailerSize ||
        std::memcmp(first.data() + first.size() - 5, TrailerTag, sizeof TrailerTag) != 0)
        return false;
    const bool swap = (first[first.size() - TrailerSize] & TrailerOtherOrder) != 0;
    first.resize(first.size() - TrailerSize);
    for (RowPropertyCells& cells : lines)
        if (!ConvertCells(cells, StoredToWindowsTable(), swap) || !cells.IsConsistent())
            return false;

    if (m_lines.List() == nullptr || EnsureRowProperties() != 0)
        return false;
    // The field's line count holds: lines beyond it are dropped, missing
    // ones stay empty.
    const int32_t count = ListFieldBase::LineCount();
    for (int32_t line = 1; line <= count; ++line)
        m_rowProperties->Write(line, line <= static_cast<int32_t>(lines.size())
                                         ? lines[static_cast<size_t>(line - 1)]
                                         : RowPropertyCells());
    if (m_realised && IsVisible())
        Invalidate(true, false);
    return true;
}
