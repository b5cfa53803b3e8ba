/*
 * Builds the numbered field lists of the "#" variables and the named constants from resource
 * texts, finds names in them in both directions, and carries the system values over to the value
 * environment. The definitions and the name lookups both start from the two list builders; the
 * lookups keep their lists from the first use until they are told to forget them. System values
 * are read and set through the context-value methods of a row. One shared pointer remembers which
 * settings are installed, so that a value set in those reaches the environment at once, while
 * other settings change without any effect on it.
 */
#include "data/context/builtin_variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"

namespace {

// Constant n adds n to this, so the texts read run from 27001 to 27682.
constexpr int32_t FirstConstantName = 27000;
constexpr int16_t ConstantFieldCount = 682;
// A length that marks a text of no fixed limit.
constexpr int32_t UnlimitedLength = 10000000;
// A value type asked for that keeps the value's own.
constexpr int32_t StoredType = 127;

// Gives the resource loader the signature of BuiltinTextSource, so that the builders can call it
// or a supplied source through one pointer.
void LoadFromResources(int32_t number, CountedString& out) { LoadResourceText(number, out); }

FieldType MakeType(int32_t valueType, uint8_t subtype = 0, int32_t length = 0) {
    FieldType type;
    type.valueType = valueType;
    type.subtype = subtype;
    type.length = length;
    return type;
}

// The fields by number while they are defined; a later definition of a
// number replaces an earlier one.
class FieldTable {
public:
    void Define(int16_t number, const CountedString& name, const FieldType& type) {
        // The search keeps each number once in the list. A replacement overwrites the name too, so
        // a later definition without a name also removes the name that an earlier one gave.
        auto place = std::find_if(m_fields.begin(), m_fields.end(),
                                  [number](const BuiltinField& field) { return field.number == number; });
        if (place == m_fields.end())
            place = m_fields.insert(m_fields.end(), BuiltinField{});
        place->number = number;
        place->name.Copy(name);
        place->type = type;
    }
    // "#" followed by the text; no name without a text (a letter that the
    // resource text does not have).
    void DefineHash(int16_t number, const char* text, const FieldType& type) {
        CountedText<15> name;
        if (text[0] == '\0') {
            Define(number, name, type);
            return;
        }
        name.SetText("#");
        CountedText<15> rest;
        rest.SetText(text);
        name.Append(rest);
        Define(number, name, type);
    }
    // Moves the fields out, so this must be the last call on a table.
    std::vector<BuiltinField> Sorted() {
        std::sort(m_fields.begin(), m_fields.end(),
                  [](const BuiltinField& a, const BuiltinField& b) { return a.number < b.number; });
        return std::move(m_fields);
    }

private:
    std::vector<BuiltinField> m_fields;
};

// The names of a name list, from first onward: each up to the next "+",
// cut to 14 characters, "#" before it; empty names take no number.
template <typename TypeOf>
void DefineNameList(FieldTable& table, const CountedString& text, int16_t first, TypeOf typeOf) {
    int16_t number = first;
    int32_t position = 1;
    while (position <= text.Length()) {
        int32_t end = position;
        while (end <= text.Length() && text.At(end) != '+')
            ++end;
        // Only the stored name is cut; the next one still starts after the "+", so the rest of a
        // long name is skipped and does not become a field.
        int32_t length = std::min<int32_t>(end - position, HashNameLimit);
        if (length > 0) {
            CountedText<15> name;
            name.SetText("#");
            for (int32_t i = 0; i < length; ++i)
                name.AppendChar(text.At(position + i));
            table.Define(number, name, typeOf(number));
            ++number;
        }
        position = end + 1;
    }
}

// The numbers count the names of the text from 103, so 108 is its sixth name that is not empty.
// The 15 of the number types is a subtype, while for characters the last argument is the length.
FieldType TypeOfText704Name(int16_t number) {
    switch (number) {
    case 108:
    case 117:
    case 119:
        return MakeType(TypeCharacter, 0, 15);
    case 109:
    case 110:
    case 121:
        return MakeType(TypeCharacter, 0, 30);
    case 113:
    case 116:
        return MakeType(TypeNumber, 15);
    case 115:
        return MakeType(TypeBoolean);
    case 122:
    case 123:
        return MakeType(TypeVariableReference);
    case 125:
        return MakeType(TypeCharacter, 0, UnlimitedLength);
    case 126:
        return MakeType(TypeCharacter, 0, 0);
    default:
        return MakeType(TypeInteger);
    }
}

// Serves all three later lists, as it decides by the number alone and not by the list a name came
// from.
FieldType TypeOfLaterName(int16_t number) {
    if (number == 128)
        return MakeType(TypeCharacter);
    if (number == 150)
        return MakeType(TypeObject);
    return MakeType(TypeInteger);
}

// The letter at a position of text 703, as a text of its own ("" when the
// text is shorter).
void Letter(const CountedString& letters, int position, char out[2]) {
    // Positions in a counted text start at 1. A missing letter gives an empty text, with which
    // DefineHash still defines the field, only without a name.
    out[0] = position <= letters.Length() ? static_cast<char>(letters.At(position)) : '\0';
    out[1] = '\0';
}

// A letter followed by a digit; nothing without the letter.
void LetterAndDigit(const char letter[2], int digit, char out[8]) {
    if (letter[0] == '\0')
        out[0] = '\0';
    else
        std::snprintf(out, 8, "%s%d", letter, digit);
}

// The constructor reports failure through its argument, so the error is tested as well as the
// pointer. The caller owns the definition returned.
RecordDefinition* DefinitionOf(const std::vector<BuiltinField>& fields) {
    int16_t error = 0;
    RecordDefinition* definition = new RecordDefinition(error);
    if (definition == nullptr || error != 0) {
        delete definition;
        FatalOutOfMemory();
    }
    for (const BuiltinField& field : fields) {
        definition->SetFieldType(field.number, field.type);
        if (!field.name.IsEmpty())
            definition->SetFieldName(field.number, field.name);
    }
    // Filling in the types and names is not to count as a change, so the mark is cleared last.
    definition->ClearChanged();
    return definition;
}

// The names, read once.
struct NameTables {
    bool loaded = false;
    std::vector<BuiltinField> hash;
    std::vector<BuiltinField> constants;
};

// The flag is set only after both lists are built. The reference leads to the shared lists
// themselves, not to a copy.
NameTables& Names() {
    static NameTables tables;
    if (!tables.loaded) {
        tables.hash = HashVariableFields();
        tables.constants = ConstantFields();
        tables.loaded = true;
    }
    return tables;
}

bool SameName(const CountedString& name, const uint8_t* text, int32_t length) {
    // Equal lengths are required before the bytes are copied, so a long text never reaches the
    // buffer below, and fields without a name match nothing, not even an empty text.
    if (name.IsEmpty() || name.Length() != length)
        return false;
    CountedText<255> other;
    other.SetBytes(text, length);
    return name.CompareNoCase(other) == 0;
}

SystemVariableSettings* g_installed = nullptr;

// The formats are copied, so the environment does not see later changes to the settings until this
// runs again. The angles flag and the rate are not passed on.
void InstallInto(const SystemVariableSettings& settings) {
    ValueEnvironment& environment = ValueDefaults();
    for (int i = 0; i < DefaultDateFormatCount; ++i)
        environment.defaultDateFormats[i].Copy(settings.formats[i]);
    environment.defaultDateFormatsSet = true;
    environment.significantDigits = settings.number;
}

// A row without columns: values are taken as given.
ListObject& NoColumns() {
    static ListObject row;
    return row;
}

} // namespace

std::vector<BuiltinField> HashVariableFields(BuiltinTextSource source) {
    if (source == nullptr)
        source = LoadFromResources;
    // The order of the definitions below matters, because a later one wins. The list from 69 has
    // room for 31 names, for instance; a 32nd would take number 100 and be replaced by the date
    // field defined after it.
    FieldTable table;
    char number[8];
    for (int16_t n = 1; n <= HashNumericLast; ++n) {
        std::snprintf(number, sizeof number, "%d", n);
        table.DefineHash(n, number, MakeType(TypeNumber));
    }
    CountedText<255> letters;
    source(TextHashLetters, letters);
    char letter[2];
    char name[8];
    Letter(letters, 1, letter);
    table.DefineHash(61, letter, MakeType(TypeInteger));
    Letter(letters, 2, letter);
    table.DefineHash(62, letter, MakeType(TypeInteger));
    Letter(letters, 3, letter);
    table.DefineHash(63, letter, MakeType(TypeDateTime, 1));
    Letter(letters, 4, letter);
    for (int16_t i = 1; i <= 5; ++i) {
        LetterAndDigit(letter, i, name);
        table.DefineHash(static_cast<int16_t>(63 + i), name, MakeType(TypeCharacter, 0, UnlimitedLength));
    }
    CountedText<255> list;
    source(TextHashNames69, list);
    DefineNameList(table, list, 69, [](int16_t) { return MakeType(TypeInteger); });
    Letter(letters, 5, letter);
    table.DefineHash(100, letter, MakeType(TypeDateTime, 6));
    Letter(letters, 6, letter);
    table.DefineHash(101, letter, MakeType(TypeInteger));
    Letter(letters, 7, letter);
    table.DefineHash(102, letter, MakeType(TypeInteger));
    source(TextHashNames103, list);
    DefineNameList(table, list, 103, TypeOfText704Name);
    // The lists start at fixed numbers, so the first has room for 10 names (127 to 136) and the
    // second for 11 (137 to 147) before the next list replaces their definitions.
    const int32_t laterTexts[] = {TextHashNames127, TextHashNames137, TextHashNames148};
    const int16_t laterFirst[] = {127, 137, 148};
    for (int i = 0; i < 3; ++i) {
        source(laterTexts[i], list);
        DefineNameList(table, list, laterFirst[i], TypeOfLaterName);
    }
    // Letter 7 alone already names field 102; with a digit it names the lists, so a letter "L"
    // would give "#L" for 102 and "#L1" to "#L8" for 231 to 238.
    Letter(letters, 7, letter);
    for (int16_t i = 1; i <= 8; ++i) {
        LetterAndDigit(letter, i, name);
        table.DefineHash(static_cast<int16_t>(230 + i), name, MakeType(TypeList));
    }
    table.DefineHash(240, "???", MakeType(TypeCharacter));
    return table.Sorted();
}

std::vector<BuiltinField> ConstantFields(BuiltinTextSource source) {
    if (source == nullptr)
        source = LoadFromResources;
    std::vector<BuiltinField> fields(ConstantFieldCount);
    for (int16_t n = 1; n <= ConstantFieldCount; ++n) {
        // Field n stands at index n - 1, and a constant without a name keeps its place, so the
        // list is complete and in order without sorting.
        BuiltinField& field = fields[n - 1];
        field.number = n;
        field.type = MakeType(TypeConstant);
        CountedText<255> text;
        source(FirstConstantName + n, text);
        DropGroupPrefix(text);
        int32_t colon = 0;
        for (int32_t i = 1; i <= text.Length() && colon == 0; ++i)
            if (text.At(i) == ':')
                colon = i;
        // For "AB:7" the colon is at 3 and the name is the two bytes before it. A colon in the
        // first place leaves the name empty, just as no colon does.
        if (colon > 1)
            field.name.SetBytes(text.Text(), colon - 1);
    }
    return fields;
}

RecordDefinition* BuildHashVariableDefinitions() { return DefinitionOf(HashVariableFields()); }

RecordDefinition* BuildConstantDefinitions() { return DefinitionOf(ConstantFields()); }

bool FindBuiltinVariableName(const uint8_t* text, int32_t length, int32_t& group, int16_t& field) {
    NameTables& names = Names();
    // The "#" variables are searched first, so they win over a constant of the same name. When
    // nothing matches, group and field keep what the caller had in them.
    for (const BuiltinField& entry : names.hash)
        if (SameName(entry.name, text, length)) {
            group = GroupHashVariables;
            field = entry.number;
            return true;
        }
    for (const BuiltinField& entry : names.constants)
        if (SameName(entry.name, text, length)) {
            group = GroupConstants;
            field = entry.number;
            return true;
        }
    return false;
}

void BuiltinVariableName(int32_t group, int16_t field, CountedString& out) {
    // Emptied first, so an unknown group or number gives an empty name and not the caller's old
    // text.
    out.SetLength(0);
    NameTables& names = Names();
    const std::vector<BuiltinField>* fields = nullptr;
    if (IsHashGroup(group))
        fields = &names.hash;
    else if (group == GroupConstants)
        fields = &names.constants;
    if (fields == nullptr)
        return;
    for (const BuiltinField& entry : *fields)
        if (entry.number == field) {
            out.Copy(entry.name);
            return;
        }
}

void ForgetBuiltinVariableNames() {
    NameTables& names = Names();
    // The texts are not read here but at the next lookup.
    names.loaded = false;
    names.hash.clear();
    names.constants.clear();
}

// ---------------------------------------------------------------------------
// System values

void InitSystemVariableSettings(SystemVariableSettings& settings, BuiltinTextSource source) {
    if (source == nullptr)
        source = LoadFromResources;
    // Read once, so that the fallback of the first format and the choice of the third follow the
    // same order of day and month. Only the first format has a fallback.
    bool monthFirst = ReadDateOrderSetting();
    source(TextDefaultDateFormat, settings.formats[0]);
    if (settings.formats[0].IsEmpty())
        settings.formats[0].SetText(monthFirst ? "m D Y" : "D m Y");
    source(TextSecondDateFormat, settings.formats[1]);
    source(monthFirst ? TextThirdDateFormatMonthFirst : TextThirdDateFormatDayFirst, settings.formats[2]);
    settings.number = 12;
    settings.flag = 0;
    settings.floating = 0.05;
}

void InstallSystemVariableSettings(SystemVariableSettings* settings) {
    // The pointer is only compared with later, never read through, and the settings stay the
    // caller's. After null, setting a value no longer reaches the environment, which keeps what
    // was copied last.
    g_installed = settings;
    if (settings != nullptr)
        InstallInto(*settings);
}

bool GetSystemVariable(SystemVariableSettings& settings, Library* library, int16_t number, int32_t type,
                       uint8_t subtype, ValueCell& out, ListObject* row) {
    ListObject& values = row != nullptr ? *row : NoColumns();
    if (!values.GetContextValue(settings, library, number, out))
        return false;
    // A value that already has the type asked for is not converted, so it also keeps its own
    // subtype, whatever subtype was passed.
    if (type != StoredType && type != out.Type())
        out.ConvertTo(type, subtype);
    return true;
}

bool SetSystemVariable(SystemVariableSettings& settings, Library* library, int16_t number, ValueCell& value,
                       ListObject* row) {
    ListObject& values = row != nullptr ? *row : NoColumns();
    if (!values.SetContextValue(settings, library, number, value))
        return false;
    // Compared by address: only the installed settings are copied again, after every accepted
    // number, so that a new format or digit count applies to the next value shown.
    if (&settings == g_installed)
        InstallInto(settings);
    return true;
}
