/*
 * Keeps the entries that map a value type and subtype to a module type code, literal affixes and
 * length limits. The lookups go through Find, which normalises the subtype, takes the first
 * matching entry and yields null when there is none; each lookup then supplies its own fallback.
 * MakeDefault and SetEntry fill entries, while ApplyScheme changes only the two lengths of those
 * already there.
 */
#include "sql/sql_type_table.h"

#include <cstdlib>
#include <cstring>

namespace {

// Needs a size of at least 1. The field is zeroed first and its last byte is never copied over, so
// it ends in a zero byte: size 4 and "abcdef" store "abc".
void CopyCut(char* target, int32_t size, const std::string& text) {
    std::memset(target, 0, static_cast<size_t>(size));
    std::memcpy(target, text.data(), std::min(text.size(), static_cast<size_t>(size - 1)));
}

// The text of a fixed field, up to its terminator and never longer than the
// field leaves room for one: the module may have written none.
std::string FieldText(const char* field, int32_t size) {
    return std::string(field, strnlen(field, static_cast<size_t>(size - 1)));
}

bool IsBinaryKind(uint8_t type) {
    return (type >= 27 && type <= 29) || type == 36 || type == 37;
}

bool IsPlainKind(uint8_t type) {
    return type >= 22 && type <= 26;
}

// The conversion stops at the first character that is not part of a number, so "300x" gives 300
// and "x" gives 0.
int32_t IntegerOf(const std::string& text) {
    return text.empty() ? 0 : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

void SqlTypeTable::MakeDefault() {
    struct Row {
        uint8_t type;
        int16_t subtype;
        uint8_t code;
        int32_t maximum;
        int32_t longLength;
    };
    static constexpr Row rows[] = {
        {21, 0, 1, 32767, 32767}, {22, 0, 6, 0, 0},   {23, 4, 9, 0, 0},   {24, 0, 3, 0, 0},
        {25, 0, 10, 0, 0},        {25, 32, 5, 0, 0},  {26, 0, 3, 0, 0},   {26, 32, 7, 0, 0},
        {27, 0, 8, -1, -1},       {28, 0, 8, -1, -1}, {29, 0, 8, -1, -1}, {23, 6, 14, 0, 0},
        {23, 1, 13, 0, 0},
    };
    // The table gets its 13 entries first, because SetEntry ignores an index outside it.
    m_entries.assign(std::size(rows), SqlTypeEntry{});
    for (size_t i = 0; i < std::size(rows); ++i)
        SetEntry(static_cast<int32_t>(i + 1), rows[i].type, rows[i].subtype, rows[i].code, false, false, "'",
                 "'", "", rows[i].maximum, rows[i].longLength);
}

void SqlTypeTable::SetEntry(int32_t index, uint8_t valueType, int16_t subtype, uint8_t code, bool copy,
                            bool literal, const std::string& prefix, const std::string& suffix,
                            const std::string& typeText, int32_t maximum, int32_t longLength) {
    SqlTypeEntry* entry = EntryAt(index);
    if (entry == nullptr)
        return;
    entry->valueType = valueType;
    entry->subtype = subtype;
    entry->moduleType = code;
    entry->copyFlag = copy ? 1 : 0;
    entry->literalFlag = literal ? 1 : 0;
    CopyCut(entry->prefix, SqlTypeAffixSize, prefix);
    CopyCut(entry->suffix, SqlTypeAffixSize, suffix);
    CopyCut(entry->typeText, SqlTypeTextSize, typeText);
    entry->maximumLength = maximum;
    entry->longLength = longLength;
}

// Indexes are 1-based, which leaves 0 free as the not-found answer of IndexOf. The pointer goes
// into the vector and must not be kept across MakeDefault.
SqlTypeEntry* SqlTypeTable::EntryAt(int32_t index) {
    return index >= 1 && index <= Count() ? &m_entries[static_cast<size_t>(index - 1)] : nullptr;
}

const SqlTypeEntry* SqlTypeTable::EntryAt(int32_t index) const {
    return index >= 1 && index <= Count() ? &m_entries[static_cast<size_t>(index - 1)] : nullptr;
}

// Compares the subtype as given, so a caller has to normalise it first, as Find does.
int32_t SqlTypeTable::IndexOf(uint8_t valueType, int16_t subtype) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].valueType == valueType && m_entries[i].subtype == subtype)
            return static_cast<int32_t>(i + 1);
    return 0;
}

int16_t SqlTypeTable::NormalisedSubtype(uint8_t valueType, int16_t subtype) {
    if (valueType != SqlValueDateTime)
        return subtype;
    // For SqlValueDateTime, 0, 1 and 2 become 1, 6 stays, and the rest, such as 3, 5 or a negative
    // one, become 4.
    if (subtype >= 0 && subtype <= 2)
        return 1;
    return subtype == 6 ? 6 : 4;
}

const SqlTypeEntry* SqlTypeTable::Find(uint8_t valueType, int16_t subtype) const {
    return EntryAt(IndexOf(valueType, NormalisedSubtype(valueType, subtype)));
}

uint8_t SqlTypeTable::ModuleTypeCode(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? e->moduleType : 1;
}

bool SqlTypeTable::CopyFlag(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr && e->copyFlag != 0;
}

// A type without an entry answers true too, and the affixes then fall back to a single quote. A
// caller that has to tell the two cases apart must ask Find.
bool SqlTypeTable::NeedsLiteral(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e == nullptr || e->literalFlag != 0;
}

std::string SqlTypeTable::LiteralPrefix(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? FieldText(e->prefix, SqlTypeAffixSize) : "'";
}

std::string SqlTypeTable::LiteralSuffix(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? FieldText(e->suffix, SqlTypeAffixSize) : "'";
}

std::string SqlTypeTable::TypeText(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? FieldText(e->typeText, SqlTypeTextSize) : std::string();
}

// An answer of 0 stands both for a type without an entry and for a stored 0.
int32_t SqlTypeTable::MaximumLength(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? e->maximumLength : 0;
}

int32_t SqlTypeTable::LongLength(uint8_t valueType, int16_t subtype) const {
    const SqlTypeEntry* e = Find(valueType, subtype);
    return e != nullptr ? e->longLength : 0;
}

int16_t SqlTypeTable::ApplyScheme(int16_t code, const std::string& text, int16_t& scheme) {
    size_t slash = text.find('/');
    // The text "1000/4000" gives n 1000 and m 4000. Without a slash m is 0, which code 26 refuses
    // as below 256.
    int32_t n = IntegerOf(slash == std::string::npos ? text : text.substr(0, slash));
    int32_t m = slash == std::string::npos ? 0 : IntegerOf(text.substr(slash + 1));
    scheme = 1;
    // Other codes report scheme 1 and change no entry. The refusals below also leave scheme at 1,
    // and they stand before the loop so that the table is never half changed.
    if (code < 23 || code > 26)
        return 0;
    if (code == 25 && n < 256)
        return ErrorSqlSchemeLongLength;
    if (code == 26 && m < 256)
        return ErrorSqlSchemeMaximum;
    if (code == 26 && m < n)
        return ErrorSqlSchemeMaximumBelowLong;
    // Codes 23 to 26 become schemes 2 to 5.
    scheme = static_cast<int16_t>(code - 21);
    for (SqlTypeEntry& e : m_entries) {
        bool binary = IsBinaryKind(e.valueType);
        bool character = e.valueType == SqlValueCharacter;
        int32_t maximum = e.maximumLength, longLength = e.longLength;
        switch (code) {
        case 23:
            if (character)
                maximum = longLength = 32767;
            else if (IsPlainKind(e.valueType))
                maximum = longLength = 0;
            else if (binary)
                maximum = longLength = -1;
            break;
        case 24:
            // This code sets the lengths of every entry: -1 for the binary kinds, 0 for the rest,
            // character included. The other codes leave a type outside the three groups as it was.
            maximum = longLength = binary ? -1 : 0;
            break;
        case 25:
            if (character || binary) {
                maximum = -1;
                longLength = n;
            } else if (IsPlainKind(e.valueType))
                maximum = longLength = 0;
            break;
        case 26:
            if (character || binary) {
                // With "1000/4000" the maximum becomes 4000 and the long length 1000.
                maximum = m;
                longLength = n;
            } else if (IsPlainKind(e.valueType))
                maximum = longLength = 0;
            break;
        }
        e.maximumLength = maximum;
        e.longLength = longLength;
    }
    return 0;
}
