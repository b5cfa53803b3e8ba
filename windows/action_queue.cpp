/*
 * Keeps pending actions in a deque that owns them and runs them one at a time from the front. Both
 * pushes ignore null and set the action's back pointer to its queue; running, unlinking and
 * DeleteAll clear it again.
 */
#include "windows/action_queue.h"

#include "method/queue_runner.h"

namespace {

// Marks the queue whose item runs, and restores the previous mark after, even
// when a fatal error unwinds the item.
class RunningQueueMark {
public:
    explicit RunningQueueMark(ActionQueue* queue) : m_previous(RunningActionQueue()) {
        SetRunningActionQueue(queue);
    }
    ~RunningQueueMark() { SetRunningActionQueue(m_previous); }
    RunningQueueMark(const RunningQueueMark&) = delete;
    RunningQueueMark& operator=(const RunningQueueMark&) = delete;

private:
    ActionQueue* m_previous;
};

} // namespace

uint32_t PendingAction::TakeSerial() {
    static uint32_t next = 0;
    return next++;
}

bool ActionQueue::RunReady() {
    if (m_items.empty())
        return false;
    // Off the deque before it runs, so a handler may push to or empty this queue without
    // destroying the running action.
    std::unique_ptr<PendingAction> front = std::move(m_items.front());
    m_items.pop_front();
    front->m_queue = nullptr;
    // Declared after front, so the previous mark is back before the action is destroyed. Queue A
    // running queue B marks A, B, then A again.
    RunningQueueMark mark(this);
    front->Run();
    return true;
}

void ActionQueue::PushFront(std::unique_ptr<PendingAction> action) {
    if (!action)
        return;
    action->m_queue = this;
    m_items.push_front(std::move(action));
}

void ActionQueue::PushBack(std::unique_ptr<PendingAction> action) {
    if (!action)
        return;
    action->m_queue = this;
    m_items.push_back(std::move(action));
}

void ActionQueue::DeleteAll() {
    // Items are taken off one by one: deleting one may look at the queue.
    while (!m_items.empty()) {
        // An action its destructor pushes here is deleted by the same loop.
        std::unique_ptr<PendingAction> item = std::move(m_items.front());
        m_items.pop_front();
        item->m_queue = nullptr;
    }
}

// Compares addresses first, so a stale pointer is never read; the serial rules out a new action at
// a reused address.
bool ActionQueue::ContainsAfterFront(const PendingAction* action, uint32_t serial) const {
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i].get() == action && m_items[i]->Serial() == serial)
            return true;
    return false;
}

std::unique_ptr<PendingAction> ActionQueue::Unlink(const PendingAction* action) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() != action)
            continue;
        std::unique_ptr<PendingAction> taken = std::move(*it);
        m_items.erase(it);
        taken->m_queue = nullptr;
        return taken;
    }
    return nullptr;
}

bool ActionQueue::Contains(const PendingAction* action) const {
    for (const auto& item : m_items)
        if (item.get() == action)
            return true;
    return false;
}
