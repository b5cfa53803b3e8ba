// The two classes of variables that no library defines: the "#" variables
// and the named constants.
//
// Every data context registers both when it is made, with no owner so that
// they match references of every library: the hash-variable class as
// registry number 100 (references of groups 100-117 and 124) and the
// constants class as number 123. Their field definitions are built from
// numbered resource texts:
//
//   FIELDS          NAME                                   TYPE
//   1-60            "#" and the number                     25 number
//   61, 62          "#" and letter 1, 2 of text 703        26 integer
//   63              "#" and letter 3                       23 date, subtype 1
//   64-68           "#", letter 4 and a digit 1 to 5       21 character, long
//   69 onward       name list of text 717                  26 integer
//   100             "#" and letter 5                       23 date, subtype 6
//   101, 102        "#" and letter 6, 7                    26 integer
//   103 onward      name list of text 704                  by number
//   127, 137, 148   name lists of texts 770, 771, 772      21 for 128, 33 for
//   onward                                                 150, else 26
//   231-238         "#", letter 7 and a digit 1 to 8       29 list
//   240             "#???"                                 21 character
//
// A name list is a text of names separated by "+"; each name is cut to 14
// characters and becomes the next field's name after "#"; an empty name
// defines no field. Later rows replace earlier definitions of a number.
// Constant n (1 to 682) is named by resource text 27000 + n after its group
// prefix, cut before its first ":" (no ":": no name), with type 35.
//
// The data context also keeps a few system values that methods read and set
// as "#" variables: the three date format texts (109, 110, 121), the
// significant digits of numbers in floating form (114, kept within -20 and
// 20), the angles flag (115) and the rate of the financial functions (116,
// accepted only above -1 and below 100).
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/context_values.h"
#include "core/rows/field_types.h"

class Library;
class ListObject;
class RecordDefinition;
class ValueCell;

// Resource texts of the names.
constexpr int32_t TextHashLetters = 703;
constexpr int32_t TextHashNames103 = 704;
constexpr int32_t TextHashNames69 = 717;
constexpr int32_t TextHashNames127 = 770;
constexpr int32_t TextHashNames137 = 771;
constexpr int32_t TextHashNames148 = 772;

// Numbers 1 to this are the numeric "#" variables of the record buffer.
constexpr int16_t HashNumericLast = 60;

constexpr int32_t HashNameLimit = 14;

// One field of a built-in class.
struct BuiltinField {
    int16_t number = 0;
    CountedText<15> name; // empty: the field has no name
    FieldType type;
};

// Where the builders read their texts: the resource library unless a test
// supplies its own.
using BuiltinTextSource = void (*)(int32_t number, CountedString& out);

// The fields of the hash-variable class, in field order, each number once.
std::vector<BuiltinField> HashVariableFields(BuiltinTextSource source = nullptr);
// The 682 fields of the constants class.
std::vector<BuiltinField> ConstantFields(BuiltinTextSource source = nullptr);

// The definitions of the two classes, built from the fields; a failed
// allocation is fatal. The caller owns the result.
RecordDefinition* BuildHashVariableDefinitions();
RecordDefinition* BuildConstantDefinitions();

// The group and field of a "#" variable or constant name (case ignored);
// false when it names neither. The names are read once.
bool FindBuiltinVariableName(const uint8_t* text, int32_t length, int32_t& group, int16_t& field);
// The name of a "#" variable (group 100) or constant (group 123); empty
// when it has none.
void BuiltinVariableName(int32_t group, int16_t field, CountedString& out);
// Reads the names again (after the resource library changed).
void ForgetBuiltinVariableNames();

// The system values a data context keeps for the "#" variables: the three
// date format texts, the significant digits (number), the angles flag
// (flag) and the financial rate (floating). The row code reads and sets
// them (ListObject::GetContextValue and SetContextValue).
using SystemVariableSettings = DataContextSettings;

// The values a new data context starts with: texts 707 (or "m D Y" / "D m
// Y" by the short date format when it is empty), 708, and 680 when the day
// comes first, else 681; 12 digits, degrees, 0.05.
void InitSystemVariableSettings(SystemVariableSettings& settings, BuiltinTextSource source = nullptr);
// Makes these the settings that values read (date formats, digits) while
// their data context is current; null leaves the values where they are.
void InstallSystemVariableSettings(SystemVariableSettings* settings);

// Reads "#" variable number (outside 1 to 60) into out, converted to the
// type and subtype (127 keeps its own); false when the number is not a
// value the context or the program serves (it is then a field of the
// record buffer). The row is the record buffer of the "#" variables, whose
// column types a written value is converted to; none: no conversion.
bool GetSystemVariable(SystemVariableSettings& settings, Library* library, int16_t number, int32_t type,
                       uint8_t subtype, ValueCell& out, ListObject* row = nullptr);
// Stores value into "#" variable number; false when the number is left to
// the record buffer.
bool SetSystemVariable(SystemVariableSettings& settings, Library* library, int16_t number, ValueCell& value,
                       ListObject* row = nullptr);
