// The type table of an SQL connection: how each value type of the program
// travels to and from the access module.
//
// An entry names a value type and subtype, the module's type code for its
// column data, whether a bind variable of it is written into the statement
// as a literal (with its prefix and suffix), a type text (for dates the
// format of literals), and the lengths beyond which a value travels as a
// long value in pieces. Every connection starts with the default table of
// 13 entries; the module may change any entry when the table is handed to
// it (request 28, one entry at a time), and the type scheme commands (codes
// 23 to 26) change the length limits. Lookups by type take the first entry
// whose type and subtype match, a date's subtype normalised first (0 to 2
// are a date, 6 a time, everything else a date and time).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"

// The value types of the table's entries.
constexpr uint8_t SqlValueCharacter = 21;
constexpr uint8_t SqlValueBoolean = 22;
constexpr uint8_t SqlValueDateTime = 23;
constexpr uint8_t SqlValueBinary = 28;
// The subtype flag of an integer number.
constexpr int16_t SqlIntegerSubtype = 32;

// Errors of the type schemes.
constexpr int16_t ErrorSqlSchemeLongLength = 8904;
constexpr int16_t ErrorSqlSchemeMaximum = 8905;
constexpr int16_t ErrorSqlSchemeMaximumBelowLong = 8906;

class SqlTypeTable {
public:
    // The default table.
    SqlTypeTable() { MakeDefault(); }

    void MakeDefault();
    // Sets entry index (1-based; outside the table nothing happens); the
    // texts are cut to 15, 15 and 32 characters.
    void SetEntry(int32_t index, uint8_t valueType, int16_t subtype, uint8_t code, bool copy, bool literal,
                  const std::string& prefix, const std::string& suffix, const std::string& typeText,
                  int32_t maximum, int32_t longLength);

    int16_t Count() const { return static_cast<int16_t>(m_entries.size()); }
    // The 1-based entry; null beyond the count.
    SqlTypeEntry* EntryAt(int32_t index);
    const SqlTypeEntry* EntryAt(int32_t index) const;
    // The 1-based index of the entry of exactly this type and subtype; 0
    // when there is none.
    int32_t IndexOf(uint8_t valueType, int16_t subtype) const;

    // Lookups by type, with the defaults of a type the table lacks.
    uint8_t ModuleTypeCode(uint8_t valueType, int16_t subtype) const;
    bool CopyFlag(uint8_t valueType, int16_t subtype) const;
    bool NeedsLiteral(uint8_t valueType, int16_t subtype) const;
    std::string LiteralPrefix(uint8_t valueType, int16_t subtype) const;
    std::string LiteralSuffix(uint8_t valueType, int16_t subtype) const;
    std::string TypeText(uint8_t valueType, int16_t subtype) const;
    int32_t MaximumLength(uint8_t valueType, int16_t subtype) const;
    int32_t LongLength(uint8_t valueType, int16_t subtype) const;

    // Changes the length limits by the scheme of the command code (23 to 26)
    // with the text "n/m": 0, or 8904, 8905 or 8906 with the table unchanged.
    // The scheme number to send after it (2 to 5; 1 for another code).
    int16_t ApplyScheme(int16_t code, const std::string& text, int16_t& scheme);

    // The subtype under which a type is looked up.
    static int16_t NormalisedSubtype(uint8_t valueType, int16_t subtype);

private:
    const SqlTypeEntry* Find(uint8_t valueType, int16_t subtype) const;

    std::vector<SqlTypeEntry> m_entries;
};
