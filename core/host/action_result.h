// The result slot of an event or window message: what handling it produced.
//
// A handler that takes a message stores an action here, or the shared
// handled mark when nothing more is to be done; every later handler acts
// only while the slot is still empty. An action held in the slot belongs to
// it: replacing it deletes the old one, and the handled mark is never
// deleted.
#pragma once

#include <memory>

#include "core/host/action_queue.h"

class ActionResult {
public:
    ActionResult() = default;
    ActionResult(const ActionResult&) = delete;
    ActionResult& operator=(const ActionResult&) = delete;

    bool IsSet() const { return m_handled || m_action != nullptr; }
    // Whether the slot holds the shared handled mark.
    bool IsHandled() const { return m_handled; }
    PendingAction* Action() const { return m_action.get(); }
    // Takes the action out of the slot (null for the mark or nothing).
    std::unique_ptr<PendingAction> Take() {
        m_handled = false;
        return std::move(m_action);
    }

    // ReplaceAction: the slot deletes what it held and keeps the new action.
    void Replace(std::unique_ptr<PendingAction> action) {
        m_handled = false;
        m_action = std::move(action);
    }
    // ReplaceAction with the shared handled object.
    void SetHandled() {
        m_action.reset();
        m_handled = true;
    }
    void Clear() {
        m_action.reset();
        m_handled = false;
    }

private:
    std::unique_ptr<PendingAction> m_action;
    bool m_handled = false;
};
