// The queue of due methods (item kind 10) and its runners.
//
// Execution contexts, event records, waits and other actions wait here
// until the main loop runs the queue when no action of the action queue is
// due; only the outermost loop runs it. The runner keeps a running context
// at the head while it runs, decides from the interpreter's answer whether
// the method ended, called another, stopped, failed or quit everything,
// starts error handlers, and closes the event cycle when the queue is
// empty. RunActionQueue runs a queue synchronously for a caller that waits
// for one context.
#pragma once

#include <memory>

#include "core/host/action_queue.h"

class ExecutionContext;
class ValueCell;

class MethodQueue : public ActionQueue {
public:
    explicit MethodQueue(uint8_t flags = 1) : ActionQueue(flags, PendingActionMethod) {}

    // No item is ready while the application is paused, except a modal
    // wait at the head.
    bool HasReadyItem() const override;
    // Runs the queue (MethodQueue::Run); true when it held an item.
    bool RunReady() override;
    // Leaves the pause first; an item pushed while still paused is deleted;
    // on an empty queue the command flag is cleared. Then the item goes to
    // the front.
    void Push(std::unique_ptr<PendingAction> action);
    void PushFront(std::unique_ptr<PendingAction> action) override { Push(std::move(action)); }

    bool IsPaused() const;
};

// Runs the queue until the target context is done; the value cell is the
// target's run data. 0 or the error that stopped the run.
int16_t RunActionQueue(ActionQueue* queue, ExecutionContext* target, ValueCell* value);
