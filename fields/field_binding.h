// The binding of a field to its data.
//
// A data-bound field shows a variable, a list variable or a field of a file
// class: its data name. The field classes derive each from the control that
// draws them (text edit, text button, icon button, list, picture, pop-up,
// combo), so the binding is an object of its own that every field class
// holds, and DataField<Control> joins it to the control: it answers the
// data reference and re-applies the field's disabled and visible state from
// the top-level window's interaction mode through the class's mode rule.
//
// A field with the list-line flag shows a column of the current line of the
// list of the nearest list-like field before it; while it reads or writes,
// a FieldLineScope holds that line, so that the data name resolves to it,
// and after a store the window writes the line back (windows/field_window.h).
//
// In the record-navigation wait (window mode 2) a field that stores a value
// whose data name is an indexed field of the main file makes it the search
// variable, which the window's record step uses when the wait ends.
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/list_walker.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "shell/native_windows/visual_object.h"
#include "windows/field_window.h"

class CountedString;
class ValueCell;

// The mode rules: which windows modes disable a field of a class.
enum class FieldModeRule : uint8_t {
    Entry,      // mode 0; mode 2 unless an indexed field of the main file
    Button,     // check box, radio button: modes 0 and 3; mode 2 as Entry
    PushButton, // by its button kind and activity flags
    List,       // list box, pop-up list, combo box: modes 2 and 3
    Picture,    // modes 0 and 2
    EntryCombo, // modes 0, 2 and 3
    Never,      // pop-up menu: the stored flags only
};

// What a mode rule reads besides the mode.
struct FieldModeFacts {
    int16_t mode = WindowModeNone;
    // The data name is an indexed field of the main file or of a file
    // connected to it.
    bool indexedMainFileField = false;
    // Push buttons: the button kind (1 default, 2 cancel), the activity
    // flags, and whether the window has a current record.
    int16_t buttonKind = 0;
    bool activeWhenNotEntering = false;
    bool activeWhileEntering = false;
    bool needsCurrentRecord = false;
    bool hasCurrentRecord = false;
};

// Whether the rule disables the field.
bool IsDisabledByModeRule(FieldModeRule rule, const FieldModeFacts& facts);

// The interaction mode of the object's top-level window; 0 when it lies in
// no field window.
int16_t FieldWindowModeOf(const VisualObject& object);

// The search variable of the record-navigation wait: one for the program.
class NavigationSearchVariable {
public:
    NavigationSearchVariable() { m_reference.Init(); }
    ~NavigationSearchVariable() { m_reference.ClearIfSet(); }
    void Record(const VariableReference& reference) { m_reference.Assign(reference); }
    bool IsSet() const { return !m_reference.IsUnset(); }
    const VariableReference& Reference() const { return m_reference; }
    void Clear() { m_reference.Clear(); }

private:
    VariableReference m_reference;
};
NavigationSearchVariable& TheNavigationSearchVariable();

// The program-wide value-changed flag that methods read: a field that
// stores a value sets it when the value differs from the one before and
// clears it when they are equal.
class FieldValueChangedFlag {
public:
    // Also the flag that code 93 of the system information function reads.
    void Set(bool changed);
    bool IsSet() const { return m_changed; }

private:
    bool m_changed = false;
};
FieldValueChangedFlag& TheFieldValueChangedFlag();

// A compiled calculation a field shows (a label, a button's text, a list's
// lines): its element kind and bytes; empty when the field has none.
struct FieldCalculation {
    int16_t kind = 0;
    MemoryBlock bytes;

    bool IsEmpty() const { return bytes.IsEmpty(); }
    void Clear() { bytes.Resize(0); }
};

class FieldBinding {
public:
    FieldBinding() { m_dataName.Init(); }
    // Clears a data name that holds an owner object.
    ~FieldBinding() { m_dataName.ClearIfSet(); }
    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;

    // --- The data name ---
    bool IsBound() const { return !m_dataName.IsUnset(); }
    VariableReference& DataName() { return m_dataName; }
    const VariableReference& DataName() const { return m_dataName; }
    // Copies the reference (sharing or cloning an owner object as the
    // reference's copy does).
    void SetDataName(const VariableReference& reference) { m_dataName.CopyFrom(reference); }
    // The data name into out: with resolve and a live owner object its
    // resolved form, else a copy; false when the field is unbound.
    bool CopyDataName(VariableReference& out, bool resolve) const;
    // The data name is an indexed field of the main file (or of a file
    // connected to it).
    bool IsIndexedMainFileField();

    // --- The list-line flag ---
    bool IsListLine() const { return m_listLine; }
    void SetListLine(bool on) { m_listLine = on; }

    // --- The calculation (label, text or line calculation) ---
    FieldCalculation& Calculation() { return m_calculation; }
    // Evaluates the calculation as character value in the class of the
    // object's top-level window; false (out empty) without one.
    bool EvaluateText(const VisualObject& field, CountedString& out);

    // --- Values ---
    // The value of the data name as an integer (0 unbound).
    int32_t ReadInteger();
    void ReadValue(int32_t type, ValueCell& out);
    void StoreValue(ValueCell& value);
    // In the record-navigation wait, an indexed main-file field becomes the
    // search variable.
    void RecordSearchVariable(int16_t mode);

private:
    VariableReference m_dataName;
    bool m_listLine = false;
    FieldCalculation m_calculation;
};

// The list line a list-line field reads and writes, held while it does. It
// opens only for a field with the list-line flag outside the
// record-navigation wait, in a window that finds a line for it.
class FieldLineScope {
public:
    FieldLineScope(VisualObject& field, const FieldBinding& binding);
    ~FieldLineScope() = default;
    FieldLineScope(const FieldLineScope&) = delete;
    FieldLineScope& operator=(const FieldLineScope&) = delete;

    bool IsOpen() const { return m_open; }
    const FieldListLine& Line() const { return m_line; }
    // After a store through the scope: the window writes the line back and
    // tells the list field.
    void NotifyStored();

private:
    FieldWindow* m_window = nullptr;
    FieldListLine m_line;
    bool m_open = false;
    ListLineScope m_scope;
};

// What every data-bound field adds to its control: the binding, the data
// reference, and the disabled and visible state from the window's mode.
template <class Control> class DataField : public Control {
public:
    using Control::Control;

    FieldBinding& Binding() { return m_binding; }
    const FieldBinding& Binding() const { return m_binding; }

    bool GetDataReference(VariableReference& out) const override {
        return m_binding.CopyDataName(out, false);
    }

    // Disabled: the stored flag in the chain, else the class's mode rule.
    // Hidden: the stored flag in the chain, unless the class says more.
    // The flags are applied when they differ; a repeating-row parent is
    // told that its child changed.
    void ApplyStoredState() override {
        bool disabled = this->IsDisabledInChain();
        if (!disabled)
            disabled = DisabledByMode(FieldWindowModeOf(*this));
        bool hidden = IsHidden(disabled);
        if ((this->IsDisabled()) != disabled)
            this->SetDisabled(disabled);
        if (this->IsVisible() == hidden)
            this->SetVisible(!hidden, true);
        AfterStateApplied();
        if (this->m_parent != nullptr && this->m_parent->m_kindCode == ObjectKindRepeatingRows)
            this->m_parent->NoticeObject(this);
    }

protected:
    // The class's mode rule for the window mode.
    virtual bool DisabledByMode(int16_t mode) = 0;
    virtual bool IsHidden(bool /*disabled*/) const { return this->IsHiddenInChain(); }
    virtual void AfterStateApplied() {}
    // The facts a mode rule reads that every field has.
    FieldModeFacts BasicFacts(int16_t mode) {
        FieldModeFacts facts;
        facts.mode = mode;
        if (mode == WindowModeRecordWait)
            facts.indexedMainFileField = m_binding.IsIndexedMainFileField();
        return facts;
    }

    FieldBinding m_binding;
};
