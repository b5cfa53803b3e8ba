/*
 * Applies one queued DDE value to its variable, then passes the news on, first to the window
 * fields that show the variable and last to the advise loops. The action owns the pending
 * assignment from construction on, and its methods read it without a null check, so it must be
 * built with a real one. A clone carries the same identifier as its source, so of the two only the
 * first to run takes effect.
 */
#include "shell/dde/variable_change_action.h"

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

VariableChangeAction::VariableChangeAction(std::unique_ptr<PendingDdeAssignment> change)
    : PendingAction(PendingActionVariableChange), m_change(std::move(change)) {}

VariableChangeAction::~VariableChangeAction() = default;

std::unique_ptr<PendingAction> VariableChangeAction::Clone() const {
    auto copy = std::make_unique<PendingDdeAssignment>();
    copy->CopyFrom(*m_change);
    return std::make_unique<VariableChangeAction>(std::move(copy));
}

void VariableChangeAction::GetVariable(VariableReference& out) const {
    out.Assign(m_change->reference);
}

void VariableChangeAction::GetName(CountedString& out) const {
    out.SetBytes(m_change->item.Text(), m_change->item.Length());
}

void VariableChangeAction::Run() {
    if (!AssignmentIds::Release(m_change->id))
        return;
    // An assignment without a value stores nothing, yet the fields and advise loops are still
    // told.
    if (m_change->value)
        SetVariableValue(m_change->reference, *m_change->value, true);
    TellFieldsOfVariable(m_change->reference);
    DdeSession* session = GetCurrentDdeSession();
    if (session != nullptr && session->adviseAfterVariableChange)
        session->PostAdviseAll();
}

void TellFieldsOfVariable(const VariableReference& variable) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        VisualObject* window = cursor->m_ownerObject;
        if (window == nullptr || window->m_kindCode != ObjectKindWindowInstance)
            continue;
        for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
             child = window->NextChild(child)) {
            VariableReference shown;
            shown.Init();
            if (child->GetDataReference(shown) && shown.Equals(variable, false))
                child->OnDataChanged(true);
            // The reference is set up anew for each child, so a continue or return added above
            // would skip this release.
            shown.Clear();
        }
    }
}
