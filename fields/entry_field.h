// The entry field: a text edit control bound to a variable or a field of a
// file class.
//
// It shows the bound value as text: in the field's display format while the
// field is not being edited, in its plain form while it is. Leaving the
// field converts the typed text to the bound item's type and stores it,
// after the checks the field's options ask for: a validation calculation
// that must not give 0, a look-up that must find a record of another file
// through the field's index, and uniqueness in the field's index. A check
// that fails puts the old value back and refuses the leave: the leaving
// event is turned into a no-op (code 1), the field keeps the focus and the
// text that was typed. Every store sets or clears the program-wide
// value-changed flag.
//
// A display-only field can show a calculation instead: as a formula, its
// result; otherwise a text looked up from a list of value=text pairs,
// "default/value1=text1/value2=text2".
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/text/null_text.h"
#include "data/data_errors.h"
#include "fields/field_binding.h"
#include "fields/text_edit_control.h"

class ContainerObject;
class FieldLineScope;
class ValueCell;
struct FieldType;

// The messages of a refused leave (no record matches a look-up field's
// value, MessageNoMatchingRecord; a unique field's value exists already,
// MessageDuplicateValue) are data/data_errors.h's.
// The most characters of the value a look-up text searches for.
constexpr int32_t LookUpValueLength = 240;
// The most characters of a display format.
constexpr int32_t DisplayFormatLength = 80;
// The maximum length of an entry field bound to anything but text.
constexpr int32_t NonTextMaxLength = 30;

// The options an entry field takes from its field record.
struct EntryFieldOptions {
    bool displayOnly = false;     // shows a calculation when it has one
    bool formula = false;         // the calculation is a formula, not a look-up text
    bool unique = false;          // a changed value must be new in the field's index
    bool lookUp = false;          // a value must find a record through the field's index
    bool negativeNumbers = false; // a numeric field takes "-" while typing
    bool zeroAsEmpty = false;     // zero values are shown as empty text
    bool nullText = false;        // null shows (and is typed) as text 25015
};

class EntryField : public DataField<TextEditControl> {
public:
    ZERVA_ALLOCATED_CLASS

    EntryField(int16_t identifier, ContainerObject* parent, Rect rect);
    ~EntryField() override = default;

    // --- Settings ---
    EntryFieldOptions& Options() { return m_options; }
    const EntryFieldOptions& Options() const { return m_options; }
    // The compiled calculation (replacing the one held); none for empty
    // bytes.
    void SetCalculation(int16_t kind, const uint8_t* bytes, int32_t length);
    // The same, taking the block of compiled bytes over.
    void SetCalculation(int16_t kind, MemoryBlock&& bytes);
    bool HasCalculation() { return !m_binding.Calculation().IsEmpty(); }
    // The display format (its first 80 characters; empty for none) and the
    // picture kind it is read in.
    void SetAutoTabLength(int32_t length) {
        m_autoTabLength = length;
        TextEditControl::SetAutoTabLength(length);
    }
    void SetFieldDisplayFormat(const CountedString& format, int16_t kind);
    int16_t DisplayFormatKind() const { return m_formatKind; }
    // The picture kind alone (the display format kept).
    void SetDisplayFormatKind(int16_t kind) { m_formatKind = kind; }

    // --- The field's work ---
    // Leaving the field (kind 3 but the cancel code) stores the typed value
    // or refuses; the cancel code and kinds 1 and 2 show the data again.
    // The event then goes to the text edit control.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // Shows the data, formatted unless the field is being edited: it is
    // when the full flag is set and the focus object is the field, the
    // repeating-row field whose current child it is, or the entry combo box
    // whose entry part it is.
    void OnDataChanged(bool full) override;
    // Shows the value: formatted (in interaction mode 0 always); with full
    // the value is read with its field type and the typing rules follow
    // that type.
    void DisplayData(bool formatted, bool full);
    // Paints the field for a row of a repeating-row field that is not the
    // current one (the caller holds the row's list-line scope): without a
    // display format or input mask the value as the display gives it,
    // whatever its record's state, in place of the field's own text;
    // otherwise the field shows its data again and paints as it is.
    void PaintRowValue(const ViewCursor& cursor, Rect piece, Rect clip);
    // The look-up calculation's text for the field's current value.
    void LookUpCalculationText(ValueCell& out);
    // Whether the last display showed the formatted form.
    bool ShowsFormatted() const { return ShowsFormattedForm(); }
    bool UsesNumberRules() const override { return m_numeric; }
    int32_t AutoTabLength() const { return m_autoTabLength; }
    // The numbered properties (fields/list_entry_properties.cpp).
    bool AccessProperty(NotationItem* item, int32_t property, int16_t operation, bool flag,
                        NotationCallRecord* call, ValueCell* result) override;

protected:
    bool DisabledByMode(int16_t mode) override;

private:
    // Stores the typed value; false when the leave is refused, with
    // messageShown set when a message box told the user why.
    bool StoreTypedValue(int32_t code, bool& messageShown);
    // The typed text as a value (character, or null for the null text).
    void TypedValue(ValueCell& out);
    // The calculation evaluated in the class of the top-level window.
    void Evaluate(int32_t type, uint8_t subtype, ValueCell& out);
    // The value as the display shows it; false when the record the field
    // names is not there to read.
    void ReadShownValue(bool full, bool lineScoped, FieldType& type, ValueCell& value,
                        bool anyStatus = false);
    void ApplyFormatColour(bool asked, int32_t colour);
    void SetTypingRules(const FieldType& type);
    bool IsBeingEdited() const;

    EntryFieldOptions m_options;
    int16_t m_formatKind = 0;
    bool m_numeric = false;
    int32_t m_autoTabLength = 0;
    // The text colour saved while a display format's colour is shown.
    bool m_colourOverridden = false;
    ColourValue m_savedTextColour = 0;
};
