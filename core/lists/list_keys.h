// A list as the source of sort keys: the key descriptor makes one line at a
// time current (loaded) and asks for the key bytes of its columns.
#pragma once

#include "core/rows/list_object.h"
#include "data/records/key_descriptor.h"

class ListLineKeys : public KeyLineSource {
public:
    explicit ListLineKeys(ListObject& list) : m_list(list) {}

    void MakeLineCurrent(int32_t line) override { m_list.LoadLine(line, false); }
    int32_t ColumnKeyBytes(int16_t column, int32_t fieldType, bool noLeadByte, uint8_t* out,
                           int32_t length) override;
    bool GetFieldType(int16_t column, FieldType& out) override;

private:
    ListObject& m_list;
};
