// A list as the source of sort keys: the key descriptor makes one line at a
// time current (loaded) and asks for the key bytes of its columns, which
// the loaded line gives as a record buffer gives its own.
#pragma once

#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"

class ListLineKeys : public KeyLineSource {
public:
    explicit ListLineKeys(ListObject& list) : m_list(list), m_line(list) {}

    void MakeLineCurrent(int32_t line) override { m_list.LoadLine(line, false); }
    int32_t ColumnKeyBytes(int16_t column, int32_t fieldType, bool noLeadByte, uint8_t* out,
                           int32_t length) override {
        return m_line.ColumnKeyBytes(column, fieldType, noLeadByte, out, length);
    }
    bool GetFieldType(int16_t column, FieldType& out) override { return m_line.GetFieldType(column, out); }

private:
    ListObject& m_list;
    RowKeySource m_line;
};
