// The wait that holds a queue while a modal window is open.
//
// A modal window object, as it opens, puts one of these at the head of the
// queue it holds. Made while a queue runs (the queue of a running method is
// the redirect target, so that what the method posts to the main queue runs
// with it), the wait takes that target out of the table: while the modal
// window is open, what is posted to the main queue goes to the main queue
// itself. The wait is ready once no live native window belongs to the modal
// window object any longer; running it puts the saved target back, but only
// while the saved queue's run is still under way. A queue whose run has
// ended since is no longer running anything, and what was posted to the
// main queue would wait in it until its next run.
#pragma once

#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"

class VisualObject;

class ModalWaitAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    // Saves the redirect target and clears it.
    explicit ModalWaitAction(VisualObject* window);
    bool IsReady() const override;
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;

    VisualObject* Window() const { return m_window; }
    ActionQueue* SavedRedirect() const { return m_savedRedirect; }

private:
    ModalWaitAction(VisualObject* window, ActionQueue* savedRedirect);

    VisualObject* m_window;
    ActionQueue* m_savedRedirect;
};
