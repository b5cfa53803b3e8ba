// The queued change of a variable from outside a running method.
//
// A value that another program pokes into a variable is not stored inside
// the DDE call: the session keeps it as a pending assignment of the library
// (shell/dde/dde_session.h), and at idle the main loop posts the oldest one
// as a VariableChangeAction, wrapped in an event, on the main action queue
// (PostNextVariableChange). Running the action stores the value into the
// variable with input conversion and tells every field of every open
// window instance that shows the variable that its data changed, so that it
// shows the new value; with the session's advise after a variable change on,
// the advise data then goes out.
//
// A change carries the identifier it was given when it was recorded. The
// identifier is given back when the action runs; when it was given back
// already (the change was withdrawn, or a copy of the action ran first),
// nothing is applied. Each action owns its change and its value: a copy
// holds a value of its own, and an action deleted unrun frees what it held.
#pragma once

#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"

class CountedString;
class VariableReference;
struct PendingDdeAssignment;

class VariableChangeAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    explicit VariableChangeAction(std::unique_ptr<PendingDdeAssignment> change);
    ~VariableChangeAction() override;

    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;

    // The variable the change is for (the event parameters of methods).
    void GetVariable(VariableReference& out) const;
    // The name under which the change arrived (the DDE item).
    void GetName(CountedString& out) const;
    const PendingDdeAssignment& Change() const { return *m_change; }

private:
    std::unique_ptr<PendingDdeAssignment> m_change;
};

// Tells every field of the open window instances whose data reference
// names the variable (not strictly) that its data changed.
void TellFieldsOfVariable(const VariableReference& variable);
