// The fields that let the developer pick a data type.
//
// DataTypeList shows the data types and their subtypes as a drill-down
// list: the entries of one level with the path to the current entry, an
// entry with subtypes marked by "..." after its name, deeper levels
// indented. Its entries come from DefinitionReader::NextDataType, 100 at
// most; entries of excluded types are not shown. A shown entry's line value
// is subtype + type x 1000 for an entry that names a subtype (else 0), which
// a help click on the line reports on the help bar (kind 4, the list's tip
// number).
//
// DataTypeChooser is a combo box of type names with two companion fields of
// its window, which it shows and hides by the chosen type: a length entry
// field for the character types and a subtype combo box for numbers and
// dates. Its type codes are the line numbers of text 3218:
//
//   code  type                code  type
//   1     21 subtype 0, length  7     27
//   2     21 subtype 1, length  8     29
//   3     25 or 26, a subtype   9     28 (and any type without a code)
//   4     22                    10    33
//   5     23, a subtype         11    32
//   6     24
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "data/context/variable_reference.h"
#include "fields/combo_fields.h"
#include "fields/list_field_base.h"

class Library;

// Resource texts of the chooser.
constexpr int32_t TextDataTypeNames = 3218;
constexpr int32_t TextFirstNumberSubtype = 3219, TextLastNumberSubtype = 3235;
constexpr int32_t TextFirstDateSubtype = 3240, TextLastDateSubtype = 3245;
constexpr int32_t TextDateSubtypeLabel = 3259, TextLengthLabel = 3260, TextNumberSubtypeLabel = 3261;
constexpr int32_t TextDateFormatSubtype = 3270;
// The label of the companion fields.
constexpr int32_t CompanionLabelIdent = 937;

// One entry of the data type list.
struct DataTypeEntry {
    int16_t level = 0;     // 0 for a type, 1 for a subtype
    int32_t valueType = 0;
    uint8_t subtype = 0;   // NoSubtypeNamed for an entry that names none
    int32_t line = 0;      // the list line showing it, 0 when not shown
    bool excluded = false;
};

class DataTypeList : public ListFieldBase {
public:
    static constexpr int16_t MaximumEntries = 100;
    static constexpr uint8_t NoSubtypeNamed = 254;
    // Excluded entries remembered across a rebuild.
    static constexpr int RememberedExclusions = 20;

    // The library names the types (the current library when none).
    DataTypeList(int16_t identifier, VisualObject* parent, Rect rect, Library* library);

    void ReadTypes();
    // The entry's name, "..." after it when the next entry is deeper, and
    // indented by 2 blanks a level.
    void EntryText(int32_t entry, CountedString& out);
    // Shows the siblings of the entry, its ancestors and theirs, and makes
    // its line current.
    void ShowEntries(int32_t entry);
    void ExcludeType(int32_t valueType);
    void IncludeType(int32_t valueType);
    // The type of the current line's entry; the empty type (20) without
    // one or for an entry that names no subtype.
    void GetCurrentType(FieldType& out);
    void SelectType(const FieldType& type);

    int32_t EntryCount() const { return static_cast<int32_t>(m_entries.size()); }
    const DataTypeEntry& Entry(int32_t entry) const { return m_entries[static_cast<size_t>(entry - 1)]; }
    int32_t CurrentEntry() const { return m_currentEntry; }

    void Realise() override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // Code 1 rebuilds the entries, keeping the current type and up to 20
    // exclusions.
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    bool FindByTyping(const CountedString* const* parts, int count, bool backward, bool fromCurrent,
                      ActionResult& result) override;

private:
    bool HasSubtypes(int32_t entry) const;
    int32_t EntryOfLine(int32_t line) const;
    // The entry on its line when shown, else shown.
    void MakeEntryCurrent(int32_t entry);

    Library* m_library;
    std::vector<DataTypeEntry> m_entries;
    int32_t m_currentEntry = 0;
};

class DataTypeChooser : public ComboBoxField {
public:
    // The companions are fields of the parent with the two idents.
    DataTypeChooser(int16_t identifier, int32_t subtypeIdent, int32_t lengthIdent, VisualObject* parent,
                    Rect rect, Library* library);
    ~DataTypeChooser() override;

    void SelectTypeCode(int32_t code);
    // Shows the length field (codes 1, 2: the value as the length, 10000000
    // for 0) or the subtype combo (codes 3, 5: the value as its line), hides
    // the other; forced, both are hidden first.
    void ShowCompanions(int32_t value, bool force);
    void RemoveType(const FieldType& type);
    void AddType(const FieldType& type);
    void GetType(FieldType& out);
    void SetType(const FieldType& type);
    // The code of the chosen line (0: none).
    int32_t CurrentCode();

    ComboBoxField* SubtypeCombo() const { return m_subtypeCombo; }
    VisualObject* LengthField() const { return m_lengthField; }

    void Realise() override;
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;

    // The chooser's code and subtype line of a type, and back (the class
    // editor's conversion; numbers and dates by their place in the data
    // type walk).
    static void CodeOfType(const FieldType& type, Library* library, int32_t& code, int32_t& subtypeLine);
    static void TypeOfCode(int32_t code, int32_t subtypeLine, Library* library, FieldType& out);

private:
    void FillSubtypeLines(int32_t code);
    VisualObject* Companion(int32_t ident) const;

    Library* m_library;
    ItemAddress m_address;
    ComboBoxField* m_subtypeCombo = nullptr;
    VisualObject* m_lengthField = nullptr;
    int32_t m_subtypeIdent;
    int32_t m_lengthIdent;
    int32_t m_codeShown = 0;
};
