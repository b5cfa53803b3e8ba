/*
 * Keeps a combo's list part and entry part in step, so that the entry shows the text of the list's
 * current line or, in the typed variety, data of its own. Configuring compiles the line
 * calculation and hands it to the list part with the list variable and the class; a drop, a data
 * change and a stored list line lead to it, but only while m_listFromVariable is set. ShowLine is
 * the step that turns a line number into the entry's text and records it in m_lineShown. The typed
 * variety overrides the configuring and the data change, because its entry has a binding of its
 * own to keep up.
 */
#include "fields/combo_fields.h"

#include <algorithm>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/stored_calculation.h"
#include "fields/combo_parts.h"
#include "fields/entry_field.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/window_services.h"

namespace {

// Event kinds of the field's work (as the method language sees them).
constexpr int32_t EventKindClick = 4;
constexpr int16_t ImportExportMode = 3;
// The entry kind of a typed entry part.
constexpr int16_t ComboEntryTyped = 1;

bool IsNumericType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

} // namespace

ComboBoxField::ComboBoxField(int16_t identifier, VisualObject* parent, Rect rect, int16_t entryKind,
                             bool keepHeight)
    : DataField<ComboControl>(identifier, parent, rect, keepHeight, entryKind) {}

void ComboBoxField::SetLineCalculationText(const CountedString& text) {
    m_lineCalculation.Copy(text);
}

// The count is tested before it is narrowed to 16 bits, so 65537 gives 5 instead of wrapping round
// to 1. Nothing is clamped to the nearest limit: 51 gives 5, not 50.
void ComboBoxField::SetDropDownLines(int32_t lines) {
    m_dropDownLines = lines >= ComboFewestLines && lines <= ComboMostLines ? static_cast<int16_t>(lines)
                                                                           : ComboDefaultLines;
}

bool ComboBoxField::DisabledByMode(int16_t mode) {
    return IsDisabledByModeRule(FieldModeRule::List, BasicFacts(mode));
}

void ComboBoxField::ConfigureListPart() {
    ComboListPart* part = ListPart();
    part->SetMultipleSelection(m_multipleSelection);
    // A combo that names no list variable (a dialog's) keeps the lines it
    // was given.
    if (ListReference().IsUnset())
        return;
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    // An empty calculation and one that does not compile end alike: the block is freed, so the
    // list part gets no leftovers of a failed compile. The error positions go no further than this
    // method.
    if (m_lineCalculation.IsEmpty() ||
        TokeniseMethodText(m_classAddress, ParameterKindCalculation, m_lineCalculation.Text(),
                           m_lineCalculation.Length(), compiled, errorStart, errorEnd, true) != 0)
        compiled.FreeBlock();
    part->SetLineCalculation(ParameterKindCalculation, compiled.Data(), compiled.Length());
    // A part that still holds lines of its own is switched over to a variable's list before it is
    // given the variable's name.
    if (part->OwnsLines())
        part->UseVariableList();
    part->SetDataName(ListReference());
    part->SetClassAddress(m_classAddress);
    part->ResyncContents();
}

void ComboBoxField::AfterDrop() {
    if (m_listFromVariable)
        ConfigureListPart();
}

void ComboBoxField::GetChoiceText(int32_t line, CountedString& out) {
    ListPart()->GetLineText(line, out);
}

// A line outside the list, 0 included, empties the entry, yet m_lineShown still takes the number
// as given.
void ComboBoxField::ShowLine(int32_t line, bool redraw) {
    String255 text;
    if (line > 0 && line <= ListPart()->LineCount())
        GetChoiceText(line, text);
    EntryPart()->SetText(text, redraw);
    m_lineShown = line;
}

// --- Lines given by text ---

void ComboBoxField::ClearListFromVariable() {
    m_listFromVariable = false;
}

void ComboBoxField::SetLinesFromText(const CountedString& text) {
    m_listFromVariable = false;
    ListPart()->SetLinesFromText(text);
    ShowLine(ListPart()->GetLineList().CurrentLine(), true);
}

void ComboBoxField::ClearLines() {
    m_listFromVariable = false;
    ListPart()->ClearLines();
    ShowLine(0, true);
}

// Neither the entry's text nor m_listFromVariable changes here. A caller that builds a list line
// by line can begin with ClearLines, which stops the configuring, and end with SelectFirstLine,
// which brings a line into the entry.
void ComboBoxField::AddLine(const CountedString& text) {
    ListPart()->AddLine(text);
}

void ComboBoxField::SelectFirstLine() {
    ListPart()->SelectFirstLine();
    ShowLine(ListPart()->GetLineList().CurrentLine(), true);
}

void ComboBoxField::SelectLine(int32_t line) {
    m_listFromVariable = false;
    ListPart()->GetLineList().SetCurrentLine(line);
    ListPart()->RefreshAll(true);
    ShowLine(line, true);
}

bool ComboBoxField::GetSelectedLine(int32_t& line, CountedString& text) {
    return ListPart()->GetSelectedLine(line, text);
}

// --- The field's work ---

void ComboBoxField::OnDataChanged(bool full) {
    ComboListPart* part = ListPart();
    part->OnDataChanged(full);
    if (m_listFromVariable)
        ConfigureListPart();
    // The current line is read only after the part has taken the change and been configured, so
    // that the text comes from the list as it now stands. With no current line the entry keeps its
    // text, while m_lineShown becomes 0.
    int32_t line = part->GetLineList().CurrentLine();
    if (line > 0 && m_listFromVariable) {
        String255 text;
        GetChoiceText(line, text);
        EntryPart()->SetText(text, full);
    }
    if (full)
        part->RefreshAll(false);
    m_lineShown = line;
}

void ComboBoxField::HandleEvent(PendingAction& action, ActionResult& result) {
    int32_t kind = 0, code = 0, field = 0, value = 0;
    // A result that is already set skips the field's own work, but the combo's handling below
    // still runs.
    if (!result.IsSet() && action.GetEventInfo(this, kind, code, field, value) && kind > 0) {
        if ((kind == 1 || kind == 2) && InteractionMode() != ImportExportMode)
            OnDataChanged(true);
        else if (kind == EventKindClick)
            if (FieldWindow* window = FindFieldWindow(*this))
                window->RefreshDependentFieldsAfter(*this);
    }
    ComboControl::HandleEvent(action, result);
}

void ComboBoxField::ListLineChanged(VariableReference& reference, int32_t line) {
    ComboListPart* part = ListPart();
    // This field number of a hash variable asks for a redraw of the whole list, whatever the line,
    // so the list part is not configured again.
    if (reference.IsHashVariable() && reference.GetFieldNumber() == ListRedrawHashField) {
        part->RefreshAll(true);
        if (FieldWindow* window = FindFieldWindow(*this))
            window->RefreshDependentFieldsAfter(*this);
        return;
    }
    if (m_listFromVariable)
        ConfigureListPart();
    if (line == part->CurrentLine())
        part->RefreshAll(true);
}

void ComboBoxField::PlaceParts(bool threeDLook) {
    FitPartsInFrame(threeDLook ? 2 : 1);
}

// For example, a button requested at left 100, top 10, right 116, bottom 30 and moved out by 2
// ends at left 98, top 11, right 115, bottom 29.
void ComboBoxField::FitPartsInFrame(int16_t buttonLeftOut) {
    TextEditControl* entry = EntryPart();
    Rect rect = entry->m_requestedRect;
    rect.Inset(2, 2);
    entry->m_framed = 0;
    entry->SetBorder(false);
    entry->SetRect(rect);
    ComboDropButton* button = DropButton();
    Rect face = button->m_requestedRect;
    face.top = static_cast<int16_t>(face.top + 1);
    face.right = static_cast<int16_t>(face.right - 1);
    face.bottom = static_cast<int16_t>(face.bottom - 1);
    face.left = static_cast<int16_t>(face.left - buttonLeftOut);
    button->SetRect(face);
}

// --- The entry combo box ---

EntryComboBoxField::EntryComboBoxField(int16_t identifier, VisualObject* parent, Rect rect, bool keepHeight)
    : ComboBoxField(identifier, parent, rect, ComboEntryTyped, keepHeight) {}

// The cast is not checked. It relies on the constructor having asked for a typed entry part.
EntryField& EntryComboBoxField::Entry() const {
    return *static_cast<ComboEntryFieldPart*>(EntryPart());
}

bool EntryComboBoxField::DisabledByMode(int16_t mode) {
    return IsDisabledByModeRule(FieldModeRule::EntryCombo, BasicFacts(mode));
}

void EntryComboBoxField::NotifyTyping() {
    if (TextEditControl* entry = EntryPart())
        entry->NotifyTyping();
}

void EntryComboBoxField::AfterStateApplied() {
    ComboBoxField::AfterStateApplied();
    TextEditControl* entry = EntryPart();
    if (entry == nullptr || FocusedPart() != entry)
        return;
    if (IsDisabled() || entry->IsDisabled()) {
        // The part is told of the loss before its mark is cleared, and the mark keeps a part
        // without the focus from being told.
        if (entry->m_focused != 0) {
            entry->OnFocusLost(false);
            entry->m_focused = 0;
        }
    } else {
        FocusPart(entry, false);
    }
}

void EntryComboBoxField::ConfigureListPart() {
    ComboBoxField::ConfigureListPart();
    Entry().Binding().SetDataName(m_binding.DataName());
}

// The base method is not called, since it would put the list line's text over the entry's own
// data. Configuring comes first because it gives the entry the data name that its own data change
// then works with.
void EntryComboBoxField::OnDataChanged(bool full) {
    ComboListPart* part = ListPart();
    if (m_listFromVariable)
        ConfigureListPart();
    Entry().OnDataChanged(full);
    int32_t line = part->GetLineList().CurrentLine();
    if (Entry().TextLength() == 0 && line > 0)
        ShowLine(line, full);
    if (CurrentField() == this && Entry().HasInputMask())
        Entry().ReapplyInputMask(false);
    if (full)
        part->RefreshAll(false);
}

bool EntryComboBoxField::SetInputMask(const CountedString& picture, bool apply) {
    // Without a bound name or a session the field type cannot be looked up, and the mask goes to
    // the entry unchecked.
    if (m_binding.IsBound() && CurrentSession() != nullptr) {
        FieldType type;
        CurrentSession()->GetFieldType(m_binding.DataName(), type);
        if (IsNumericType(type.valueType))
            return false;
    }
    return Entry().SetInputMask(picture, apply);
}
