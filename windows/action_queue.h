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
constexpr int16_t PendingActionMethod = 10;

class PendingAction {
public:
    explicit PendingAction(int16_t kind) : m_kind(kind) {}
    virtual ~PendingAction() = default;
    PendingAction(const PendingAction&) = delete;
    PendingAction& operator=(const PendingAction&) = delete;

    int16_t Kind() const { return m_kind; }
    // Does the work; the queue has already taken the action off.
    virtual void Run() = 0;

private:
    int16_t m_kind;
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
    void DeleteAll() { m_items.clear(); }
    bool Contains(const PendingAction* action) const;
    size_t Count() const { return m_items.size(); }

private:
    uint8_t m_flags;
    std::deque<std::unique_ptr<PendingAction>> m_items;
};
