// Field items and search criteria: the two entry kinds of item lists that
// carry more than a calculation.
//
// Field item (entry kind 12):
//
//   FIELD        SIZE    CONTENT
//   option mark  0 or 2  36 and the option: 26 width, 29 "/N", 30 "/NN",
//                        31 "/Q"
//   width        0 or 2  with option 26: 1 to 65535, big-endian
//   type         1       2 reference, 22 descending ("-"), 23 indirect
//                        ("^"), 24 range, 25 name text, 27 special name
//   body         rest    2, 22, 23: a reference token; 24: the start's and
//                        the end's tokens (an omitted end is 128 0); 25: a
//                        length byte and the text; 27: "'" name "'"
//
// Older items without the mark carry type 26 (a width and a token) or 29,
// 30, 31 (a token): a plain reference with that option.
//
// Search criterion (entry kind 13): the code, the value type, the value.
// Value types: 0 name, 1 and 28 calculation, 2 a single reference, 4 a
// kind-4 item list, 11 a kind-11 list of two calculations, 17 and 18 the
// contents of a string typed in apostrophes or double quotes, 19 a file
// class number, 20 a bracketed reference (5, token, 6).
//
// Example: "-NAME/20" with NAME field 1 of file class 7 is
//   24 1A 00 14 16 87 01
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/context/variable_reference.h"
#include "method/text/token_output.h"

class MemoryBlock;
class VariableReference;
struct ItemAddress;

constexpr uint8_t FieldOptionMark = 36;
constexpr uint8_t FieldOptionWidth = 26;
constexpr uint8_t FieldOptionN = 29;
constexpr uint8_t FieldOptionNN = 30;
constexpr uint8_t FieldOptionQ = 31;
constexpr uint8_t FieldPlain = 2;
constexpr uint8_t FieldDescending = 22;
constexpr uint8_t FieldIndirect = 23;
constexpr uint8_t FieldRange = 24;
constexpr uint8_t FieldNameText = 25;
constexpr uint8_t FieldSpecialName = 27;
// The group of the special names of a field list.
constexpr int32_t GroupSpecialNames = 122;

int16_t CompileFieldItem(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                         const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                         bool allowQuotedNames, bool allowQ, bool allowN);
void FieldItemToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                     int32_t& end, TokenOutput& out);
int16_t CompileCriterionItem(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out);
void CriterionItemToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                         int32_t& end, TokenOutput& out);

// The head option of a kind-63 list in text[start, headEnd): its code
// (38 none), and headEnd cut to where the option starts; optionLength is
// the option's characters.
void FindHeadOption(const uint8_t* text, int32_t start, int32_t& headEnd, uint8_t& code,
                    int32_t& optionLength);
// The character followed by blanks or tabs and the keyword (compared
// without case) in text[0, length); position of the character, end after
// the keyword.
bool FindSlashKeyword(const uint8_t* text, int32_t length, uint8_t character, const char* keyword,
                      int32_t& position, int32_t& end);
void HeadOptionToText(uint8_t code, TokenOutput& out);

// The position (from 1) of a special name, 0 when it is none.
int32_t SpecialNamePosition(const std::string& name);

// ---- Field lists at run time ----

// One reference of an expanded field list and its option value: the width,
// 1 for "/N", 2 for "/NN", 3 for "/Q", 0 without option.
struct FieldListEntry {
    VariableReference reference;
    int32_t value = 0;
};

// The references a field list stands for, in order (numbered from 1); the
// table owns its references.
class FieldListTable {
public:
    FieldListTable() = default;
    ~FieldListTable() { Clear(); }
    FieldListTable(const FieldListTable&) = delete;
    FieldListTable& operator=(const FieldListTable&) = delete;

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    const FieldListEntry& Entry(int32_t n) const { return m_entries[static_cast<size_t>(n - 1)]; }
    void Clear();

    std::vector<FieldListEntry> m_entries;
};

// Appends the reference (unless duplicates are allowed, its first equal
// entry goes first).
void AddReferenceToTable(const VariableReference& reference, FieldListTable& table, int32_t value,
                         bool allowDuplicates);
// Fills the table from the field items of a field list parameter: file
// classes and ranges stand for their fields (unnamed ones only with
// includeUnnamed), special names for group 122, descending items take
// their field out again. Items that cannot be resolved add nothing.
void ResolveNameListParameter(const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                              FieldListTable& table, bool includeUnnamed, bool allowDuplicates);
