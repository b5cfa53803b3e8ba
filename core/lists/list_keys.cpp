// Key bytes of the loaded line's columns: the column's value in the packed
// field form of the segment's field type, led by a presence byte unless the
// segment has none, cut to the segment length.
#include "core/lists/list_keys.h"

#include "core/values/value_cell.h"

int32_t ListLineKeys::ColumnKeyBytes(int16_t column, int32_t fieldType, bool noLeadByte, uint8_t* out,
                                     int32_t length) {
    ValueCell* cell = column >= 1 && length > 0 ? m_list.ColumnCell(column, false) : nullptr;
    if (cell == nullptr)
        return 0;
    int32_t size = 0;
    cell->PackForField(static_cast<int16_t>(fieldType), !noLeadByte, length, out, size, true);
    return size;
}

bool ListLineKeys::GetFieldType(int16_t column, FieldType& out) {
    if (column < 1 || column > m_list.ColumnCount())
        return false;
    m_list.ColumnType(column, out);
    return true;
}
