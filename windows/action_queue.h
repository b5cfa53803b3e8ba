// Queued actions: the program's own deferred work.
//
// A PendingAction is one piece of work waiting its turn: a command, a window
// message turned into an action, a system event, an execution context. An
// ActionQueue holds them in order and is itself a PendingAction (kind 4), so
// a queue can wait inside another. The main loop runs one ready item of a
// queue per round; an item is ready as soon as it is queued.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

// Kinds of queued actions.
constexpr int16_t PendingActionCommand = 1;
constexpr int16_t PendingActionQueue = 4;
constexpr int16_t PendingActionExecutionContext = 9;
constexpr int16_t PendingActionMethod = 10;

class ActionQueue;

// Every action has a serial number from one process-wide counter (the first
// action made gets 0) and knows the queue that holds it, so that code which
// ran a handler can tell whether an action is still where it was, and still
// the same action, without reading a pointer that may have gone.
class PendingAction {
public:
    explicit PendingAction(int16_t kind) : m_kind(kind), m_serial(TakeSerial()) {}
    virtual ~PendingAction() = default;
    PendingAction(const PendingAction&) = delete;
    PendingAction& operator=(const PendingAction&) = delete;

    int16_t Kind() const { return m_kind; }
    uint32_t Serial() const { return m_serial; }
    // The queue that holds the action; null when none does.
    ActionQueue* OwningQueue() const { return m_queue; }
    // Does the work; the queue has already taken the action off.
    virtual void Run() = 0;

private:
    friend class ActionQueue;
    static uint32_t TakeSerial();

    int16_t m_kind;
    uint32_t m_serial;
    ActionQueue* m_queue = nullptr;
};

class ActionQueue : public PendingAction {
public:
    // flags: the queue's flag byte (start-up passes 1).
    explicit ActionQueue(uint8_t flags = 1) : PendingAction(PendingActionQueue), m_flags(flags) {}

    uint8_t Flags() const { return m_flags; }

    virtual bool HasReadyItem() const { return !m_items.empty(); }
    // Takes the front item off and runs it; false when there was none.
    bool RunReady();
    // Runs the front item of this queue (as an item of another).
    void Run() override { RunReady(); }

    void PushFront(std::unique_ptr<PendingAction> action);
    void PushBack(std::unique_ptr<PendingAction> action);
    void DeleteAll();
    bool Contains(const PendingAction* action) const;
    size_t Count() const { return m_items.size(); }
    // The head item; null when the queue is empty.
    PendingAction* Front() const { return m_items.empty() ? nullptr : m_items.front().get(); }
    // Whether an item after the head is the action with that serial number.
    bool ContainsAfterFront(const PendingAction* action, uint32_t serial) const;
    // Takes the action off the queue and gives it to the caller; null when
    // the queue does not hold it.
    std::unique_ptr<PendingAction> Unlink(const PendingAction* action);

private:
    uint8_t m_flags;
    std::deque<std::unique_ptr<PendingAction>> m_items;
};
