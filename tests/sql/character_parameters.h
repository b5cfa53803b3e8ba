// Character parameters of the module as a statement's markers read them: a
// column set of one row, a character column per parameter, each 16 bytes
// wide, its length the length of its text and a null where it is marked
// so. The set points into the object, which therefore stays where it is.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/values/value_types.h"
#include "sql/modules/protocol/sql_module_protocol.h"

class CharacterParameters {
public:
    // One parameter: its text (at most 15 bytes) or a null.
    struct Value {
        const char* text;
        bool null = false;
    };

    explicit CharacterParameters(std::initializer_list<Value> values)
        : m_data(values.size()), m_lengths(values.size()), m_indicators(values.size()),
          m_columns(values.size()) {
        size_t n = 0;
        for (const Value& value : values) {
            size_t length = std::min(std::strlen(value.text), m_data[n].size() - 1);
            std::memcpy(m_data[n].data(), value.text, length);
            m_lengths[n] = static_cast<int32_t>(length);
            m_indicators[n] = value.null ? -1 : 0;
            SqlColumn& column = m_columns[n];
            column.valueType = TypeCharacter;
            column.moduleType = SqlTypeCharacters;
            column.width = static_cast<int32_t>(m_data[n].size());
            column.lengths = &m_lengths[n];
            column.data = reinterpret_cast<uint8_t*>(m_data[n].data());
            column.indicators = &m_indicators[n];
            ++n;
        }
        m_set.columnCount = static_cast<int16_t>(values.size());
        m_set.rowsPerBatch = 1;
        m_set.columns = m_columns.data();
    }
    CharacterParameters(const CharacterParameters&) = delete;
    CharacterParameters& operator=(const CharacterParameters&) = delete;

    SqlColumnSet* Set() { return &m_set; }

private:
    std::vector<std::array<char, 16>> m_data;
    std::vector<int32_t> m_lengths;
    std::vector<int16_t> m_indicators;
    std::vector<SqlColumn> m_columns;
    SqlColumnSet m_set{};
};
