// Queued actions: the program's own deferred work.
//
// A PendingAction is one piece of work waiting its turn: a command, a window
// message turned into an action, a system event, an execution context. The
// actions and their queues live here, below every layer that posts one, so
// that the method language and the library post work without the windows;
// what an action asks of the program when it runs goes through
// core/host/action_services.h. An
// ActionQueue holds them in a single-linked list and is itself a
// PendingAction (kind 4), so a queue can wait inside another. A queued
// action belongs to its queue; deleting it takes it out of the list, so no
// queue keeps a link to an action that has gone.
//
// The queue table holds the program's queues by number: entry 3 the main
// action queue, entry 4 the method queue, entry 5 the redirect target. While
// a queue runs it is the redirect target, and what is pushed or appended to
// the main queue goes to it instead, so actions posted by a running method
// run with it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/allocation.h"

// Kinds of queued actions.
constexpr int16_t PendingActionNull = 0;
constexpr int16_t PendingActionCommand = 1;
constexpr int16_t PendingActionWindowMessage = 2;
constexpr int16_t PendingActionEvent = 3;
constexpr int16_t PendingActionQueue = 4;
constexpr int16_t PendingActionWait = 5;
constexpr int16_t PendingActionExecutionContext = 9;
constexpr int16_t PendingActionMethod = 10;
constexpr int16_t PendingActionSavedState = 11;
constexpr int16_t PendingActionEventRecord = 17;
constexpr int16_t PendingActionModalWait = 19;

class ActionQueue;
class VisualObject;

// Every action has a serial number from one process-wide counter (the first
// action made gets 0) and knows the queue that holds it, so that code which
// ran a handler can tell whether an action is still where it was, and still
// the same action, without reading a pointer that may have gone.
class PendingAction {
public:
    explicit PendingAction(int16_t kind) : m_kind(kind), m_serial(TakeSerial()) {}
    // Takes the action out of the queue that holds it.
    virtual ~PendingAction();
    PendingAction(const PendingAction&) = delete;
    PendingAction& operator=(const PendingAction&) = delete;

    int16_t Kind() const { return m_kind; }
    uint32_t Serial() const { return m_serial; }
    // The queue that holds the action; null when none does.
    ActionQueue* OwningQueue() const { return m_queue; }
    PendingAction* Next() const { return m_next; }
    // Does the work; whoever runs the action deletes it afterwards. An item
    // of an action queue has been taken off before.
    virtual void Run() = 0;
    // Whether the action may run now.
    virtual bool IsReady() const { return true; }
    // A new copy; the base gives a bare action of the same kind.
    virtual std::unique_ptr<PendingAction> Clone() const;
    // The key word the action carries for the event information: a command
    // action's first value, the modifiers of a message or an event; 0 else.
    virtual uint32_t EventKeyWord() const { return 0; }
    // What the method language's event handling sees of the action: the
    // event kind, code, field number and value, seen from the source object
    // (null for none); false when the action is no event. The base is none.
    virtual bool GetEventInfo(VisualObject* /*source*/, int32_t& /*kind*/, int32_t& /*code*/,
                              int32_t& /*fieldNumber*/, int32_t& /*value*/) {
        return false;
    }
    // Turns an event into the internal form of an event code; the base does
    // nothing.
    virtual void SetEventCode(int32_t /*code*/) {}

protected:
    // An action out of every queue made to stand as a new one takes a new
    // serial number, so that no pair of its address and old serial held by
    // earlier code names it any longer.
    void TakeNewSerial() { m_serial = TakeSerial(); }

private:
    friend class ActionQueue;
    static uint32_t TakeSerial();

    int16_t m_kind;
    uint32_t m_serial;
    ActionQueue* m_queue = nullptr;
    PendingAction* m_next = nullptr;
};

class ActionQueue : public PendingAction {
public:
    // Bit 0 of flags is the keep-alive flag: without it the queue deletes
    // itself after a run (a one-shot batch, which must then be allocated and
    // owned by nobody but itself or the queue that holds it).
    explicit ActionQueue(uint8_t flags = 1, int16_t kind = PendingActionQueue)
        : PendingAction(kind), m_flags(flags) {}
    // Deletes every queued action.
    ~ActionQueue() override;

    uint8_t Flags() const { return m_flags; }
    bool KeepsAlive() const { return (m_flags & 1) != 0; }

    // Whether the head may run; false for an empty queue.
    virtual bool HasReadyItem() const;
    bool IsReady() const override { return HasReadyItem(); }
    // Takes the head off, runs it and deletes it, when it is ready; false
    // when nothing ran. A queue without keep-alive deletes itself afterwards.
    virtual bool RunReady();
    // Runs this queue's head (as an item of another, which deletes it).
    void Run() override { RunHead(); }

    // Links the action at the head. On the main queue, while a redirect
    // target is set, the redirect target takes it.
    virtual void PushFront(std::unique_ptr<PendingAction> action);
    // The same redirect rule. The action goes in front of the first queued
    // saved-state action (kind 11), or at the end when there is none, so
    // that saved-state restorers stay behind everything appended after
    // them. The queue keeps its tail and its first saved-state action (with
    // the one before it), so an append takes the same time however long the
    // queue is.
    void Append(std::unique_ptr<PendingAction> action);
    void PushBack(std::unique_ptr<PendingAction> action) { Append(std::move(action)); }
    void DeleteAll();
    bool Contains(const PendingAction* action) const;
    size_t Count() const;
    bool IsEmpty() const { return m_first == nullptr; }
    // The head item; null when the queue is empty.
    PendingAction* Front() const { return m_first; }
    // Whether an item after the head is the action with that serial number.
    bool ContainsAfterFront(const PendingAction* action, uint32_t serial) const;
    // Takes the action off the queue and gives it to the caller; null when
    // the queue does not hold it.
    std::unique_ptr<PendingAction> Unlink(const PendingAction* action);
    // Gives every wait for new windows in the queue that has no stamp yet
    // the present native-window serial counter.
    void StampWaitingWindowActions();

private:
    friend class PendingAction;
    bool RunHead();
    // Removes the action from the list without deleting it.
    bool Detach(const PendingAction* action);
    void LinkFront(PendingAction* action);
    // Links the action after another (null: at the head).
    void LinkAfter(PendingAction* before, PendingAction* action);

    uint8_t m_flags;
    PendingAction* m_first = nullptr;
    PendingAction* m_last = nullptr;
    // The first saved-state action of the list and the action before it
    // (null when it is the head); both null when the queue holds none.
    PendingAction* m_firstSaved = nullptr;
    PendingAction* m_beforeSaved = nullptr;
};

// An action that does nothing: the clone of a bare action and the shared
// null action, which marks an event as taken.
class BareAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    explicit BareAction(int16_t kind = PendingActionNull) : PendingAction(kind) {}
    void Run() override {}
};
PendingAction* SharedNullAction();

// ---- The queue table ----

constexpr int QueueEntryMain = 3;
constexpr int QueueEntryMethods = 4;
constexpr int QueueEntryRedirect = 5;

struct QueueTable {
    ActionQueue* entries[6] = {};
    // The shell's native windows answer these once they keep serial numbers:
    // the counter of window serials and the serial of the front window (0
    // when none is in front). Unset, no window is ever in front.
    uint32_t (*windowSerialCounter)() = nullptr;
    uint32_t (*frontWindowSerial)() = nullptr;
};
QueueTable& Queues();
ActionQueue* QueueEntry(int entry);
void SetQueueEntry(int entry, ActionQueue* queue);

// Makes a queue the redirect target for the length of a run and puts the
// saved target back when the run ends. After a normal end the saved target
// returns only while the queue is still the target (a nested run that
// replaced it keeps its own choice); when a fatal error unwinds the run
// (which clears the entry as it starts), it always returns.
class RedirectGuard {
public:
    explicit RedirectGuard(ActionQueue* queue);
    ~RedirectGuard();
    RedirectGuard(const RedirectGuard&) = delete;
    RedirectGuard& operator=(const RedirectGuard&) = delete;

    // Whether a run of the queue is under way: a guard made for it has not
    // ended yet.
    static bool RunUnderWay(const ActionQueue* queue);

private:
    ActionQueue* m_queue;
    ActionQueue* m_saved;
    int m_unwinding;
    // The guard of the run this one is nested in.
    RedirectGuard* m_outer;
};

// ---- Small actions ----

// A built-in command to carry out later: its number and two values. Running
// it hands it to the windows' command dispatch (ActionServices().runCommand,
// RunCommandAction in windows/command_actions.h).
class CommandAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    CommandAction(int32_t command, int32_t value = 0, int32_t value2 = 0)
        : PendingAction(PendingActionCommand), m_command(command), m_value(value), m_value2(value2) {}
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override {
        return std::make_unique<CommandAction>(m_command, m_value, m_value2);
    }
    uint32_t EventKeyWord() const override { return static_cast<uint32_t>(m_value); }
    int32_t Command() const { return m_command; }
    // A command of 0 does nothing when it runs.
    void SetCommand(int32_t command) { m_command = command; }
    int32_t Value() const { return m_value; }
    int32_t Value2() const { return m_value2; }
    void SetValue(int32_t value) { m_value = value; }

private:
    int32_t m_command;
    int32_t m_value;
    int32_t m_value2;
};

// Wait sub kinds. 0 and 5 are ready at once; 5 also ends the method
// queue's run when the queue runner reaches it, so what is behind it waits
// for the next run. 1 is ready once the current window object changed from
// the one current when the wait was first asked (or when there is none); 2
// once every native window opened after the wait was made has closed; 3,
// inside the method queue at once, elsewhere once the method queue has no
// ready head; 4 while a data file is open. Any other sub kind is never
// ready.
constexpr int32_t WaitReady = 0;
constexpr int32_t WaitForWindowChange = 1;
constexpr int32_t WaitForNewWindows = 2;
constexpr int32_t WaitAfterCycle = 3;
constexpr int32_t WaitForDataFile = 4;
constexpr int32_t WaitEndsRun = 5;

// A wait that holds up the queue behind it.
class WaitAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    explicit WaitAction(int32_t subKind);
    void Run() override {}
    // Sub kind 1 records the current window's serial the first time it is
    // asked.
    bool IsReady() const override;
    std::unique_ptr<PendingAction> Clone() const override;
    int32_t SubKind() const { return m_subKind; }
    uint32_t Stamp() const { return m_stamp; }
    void SetStamp(uint32_t stamp) {
        m_stamp = stamp;
        m_stamped = true;
    }

private:
    int32_t m_subKind;
    // For sub kind 2 the window serial counter when the wait was made; for
    // sub kind 1 the current window's serial, once recorded.
    mutable uint32_t m_stamp = 0;
    mutable bool m_stamped = false;
};

uint32_t NativeWindowSerialCounter();
uint32_t FrontNativeWindowSerial();
