/*
 * Carries out the reads, stores and calculations behind a data-bound field and decides when a
 * window mode disables it. Values pass through the data name to the variable functions, while a
 * calculation is evaluated in the class that the field's window supplies. For a list-line field, a
 * FieldLineScope has to be constructed before the read or store, and NotifyStored called after a
 * store while that scope still exists. The search variable and the value-changed flag are single
 * objects shared by the whole program.
 */
#include "fields/field_binding.h"

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/search_facade.h"

bool IsDisabledByModeRule(FieldModeRule rule, const FieldModeFacts& facts) {
    const int16_t mode = facts.mode;
    switch (rule) {
    case FieldModeRule::Entry:
        return mode == WindowModeNone || (mode == WindowModeRecordWait && !facts.indexedMainFileField);
    case FieldModeRule::Button:
        return mode == WindowModeNone || mode == WindowModeImportExportWait ||
               (mode == WindowModeRecordWait && !facts.indexedMainFileField);
    case FieldModeRule::PushButton:
        if (facts.buttonKind == 1 || facts.buttonKind == 2)
            return mode == WindowModeNone || mode == WindowModeImportExportWait;
        // Tested before the mode, so a missing current record disables the button whatever its
        // activity flags say. Kinds 1 and 2 have already returned and ignore this condition.
        if (facts.needsCurrentRecord && !facts.hasCurrentRecord)
            return true;
        if (mode == WindowModeNone)
            return !facts.activeWhenNotEntering;
        if (mode == WindowModeEnterData)
            return !facts.activeWhileEntering;
        return true;
    case FieldModeRule::List:
        return mode == WindowModeRecordWait || mode == WindowModeImportExportWait;
    case FieldModeRule::Picture:
        return mode == WindowModeNone || mode == WindowModeRecordWait;
    case FieldModeRule::EntryCombo:
        return mode != WindowModeEnterData;
    case FieldModeRule::Never:
        return false;
    }
    // Reached only by a rule value outside the enumerators; the field then stays enabled.
    return false;
}

int16_t FieldWindowModeOf(const VisualObject& object) {
    FieldWindow* window = FindFieldWindow(object);
    return window != nullptr ? window->FieldWindowMode() : WindowModeNone;
}

NavigationSearchVariable& TheNavigationSearchVariable() {
    static NavigationSearchVariable variable;
    return variable;
}

// Keeps the local flag and the application's copy in step, so a change must go through here to
// reach both.
void FieldValueChangedFlag::Set(bool changed) {
    m_changed = changed;
    ProgramState().application.setValueChangedFlag(changed);
}

FieldValueChangedFlag& TheFieldValueChangedFlag() {
    static FieldValueChangedFlag flag;
    return flag;
}

bool FieldBinding::CopyDataName(VariableReference& out, bool resolve) const {
    if (!IsBound()) {
        out.ClearIfSet();
        out.Init();
        return false;
    }
    // Here the result is that of CopyResolved, so a caller must not take false as proof that the
    // field is unbound.
    if (resolve && m_dataName.HasLiveOwnerObject())
        return m_dataName.CopyResolved(out, false, false);
    out.CopyFrom(m_dataName);
    return true;
}

bool FieldBinding::IsIndexedMainFileField() {
    if (!IsBound() || CurrentDataSession() == nullptr)
        return false;
    return IsIndexedFieldMatching(CurrentDataSession(), m_dataName, MainFileReference());
}

bool FieldBinding::EvaluateText(const VisualObject& field, CountedString& out) {
    // Emptied first, so that out holds no old text when there is no calculation.
    out.SetLength(0);
    if (m_calculation.IsEmpty())
        return false;
    ClassAddress owner;
    if (FieldWindow* window = FindFieldWindow(field))
        window->GetFieldWindowClass(owner);
    ItemAddress scope;
    // Without an owning library the scope keeps its initial state, and the calculation is still
    // evaluated.
    if (owner.library != nullptr)
        scope.SetFromLibraryItem(owner.library, owner.item);
    FullValueCell value;
    EvaluateCompiledCalculation(scope, m_calculation.kind, m_calculation.bytes.Data(),
                                m_calculation.bytes.Length(), TypeCharacter, 0, value, true);
    value.FormatText(out, false);
    return true;
}

int32_t FieldBinding::ReadInteger() {
    if (!IsBound())
        return 0;
    FullValueCell value;
    GetVariableValue(m_dataName, TypeInteger, 0, value, false);
    return value.GetInteger();
}

// Unlike ReadInteger, neither this nor StoreValue tests for an unbound field; callers check
// IsBound first where that can occur.
void FieldBinding::ReadValue(int32_t type, ValueCell& out) {
    GetVariableValue(m_dataName, type, 0, out, true);
}

void FieldBinding::StoreValue(ValueCell& value) {
    SetVariableValue(m_dataName, value, true);
}

void FieldBinding::RecordSearchVariable(int16_t mode) {
    // The mode is compared first, so the index check runs only during the wait.
    if (mode == WindowModeRecordWait && IsIndexedMainFileField())
        TheNavigationSearchVariable().Record(m_dataName);
}

FieldLineScope::FieldLineScope(VisualObject& field, const FieldBinding& binding) {
    if (!binding.IsListLine() || FieldWindowModeOf(field) == WindowModeRecordWait)
        return;
    m_window = FindFieldWindow(field);
    // A failure here can leave m_window set, so m_open alone tells whether a line is held.
    if (m_window == nullptr || !m_window->GetCalculationLineReference(field, m_line) ||
        m_line.list == nullptr)
        return;
    m_scope.Begin(m_line.list, m_line.line, 0);
    m_open = true;
}

void FieldLineScope::NotifyStored() {
    if (m_open)
        m_window->NotifyListFieldChanged(m_line);
}
