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

bool ActionQueue::RunReady() {
    if (m_items.empty())
        return false;
    std::unique_ptr<PendingAction> front = std::move(m_items.front());
    m_items.pop_front();
    RunningQueueMark mark(this);
    front->Run();
    return true;
}

void ActionQueue::PushFront(std::unique_ptr<PendingAction> action) {
    if (action)
        m_items.push_front(std::move(action));
}

void ActionQueue::PushBack(std::unique_ptr<PendingAction> action) {
    if (action)
        m_items.push_back(std::move(action));
}

bool ActionQueue::Contains(const PendingAction* action) const {
    for (const auto& item : m_items)
        if (item.get() == action)
            return true;
    return false;
}
