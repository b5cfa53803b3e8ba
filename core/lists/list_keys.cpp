// Key bytes of the loaded line's columns: a list line gives them as a record
// buffer does, from its packed entries or, where those are not in the
// segment's form, from its decoded values.
#include "core/lists/list_keys.h"

int32_t ListLineKeys::ColumnKeyBytes(int16_t column, int32_t fieldType, bool noLeadByte, uint8_t* out,
                                     int32_t length) {
    return m_list.GetColumnFieldBytes(column, fieldType, !noLeadByte, length, out);
}

bool ListLineKeys::GetFieldType(int16_t column, FieldType& out) {
    if (column < 1 || column > m_list.ColumnCount())
        return false;
    m_list.ColumnType(column, out);
    return true;
}
