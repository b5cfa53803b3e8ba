// The queue of due methods: execution contexts and event records (item kind
// 10) waiting to run. Only the outermost main loop runs them; nested loops
// return as soon as one is due. While the debugger holds the program paused
// no item counts as ready.
#pragma once

#include "windows/action_queue.h"

class MethodQueue : public ActionQueue {
public:
    explicit MethodQueue(uint8_t flags = 1) : ActionQueue(flags) {}

    bool HasReadyItem() const override { return !m_paused && ActionQueue::HasReadyItem(); }

    // The debugger's pause: no item is ready while it is set.
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }

private:
    bool m_paused = false;
};
