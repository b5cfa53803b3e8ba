/*
 * Holds a queue until the modal object's live windows are gone, taking the redirect entry out of
 * the queue table on construction and restoring it in Run.
 */
#include "shell/native_windows/modal_wait_action.h"

#include "shell/native_windows/native_window.h"

ModalWaitAction::ModalWaitAction(VisualObject* window)
    : PendingAction(PendingActionModalWait), m_window(window),
      m_savedRedirect(QueueEntry(QueueEntryRedirect)) {
    SetQueueEntry(QueueEntryRedirect, nullptr);
}

// Used by Clone: the public constructor would read the entry already cleared and lose the saved
// queue.
ModalWaitAction::ModalWaitAction(VisualObject* window, ActionQueue* savedRedirect)
    : PendingAction(PendingActionModalWait), m_window(window), m_savedRedirect(savedRedirect) {}

bool ModalWaitAction::IsReady() const {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window))
        if (window->m_ownerObject == m_window && NativeWindow::IsLive(window))
            return false;
    return true;
}

void ModalWaitAction::Run() {
    // With nothing saved, the table's current entry stays as it is.
    if (m_savedRedirect != nullptr && RedirectGuard::RunUnderWay(m_savedRedirect))
        SetQueueEntry(QueueEntryRedirect, m_savedRedirect);
}

std::unique_ptr<PendingAction> ModalWaitAction::Clone() const {
    return std::unique_ptr<PendingAction>(new ModalWaitAction(m_window, m_savedRedirect));
}
