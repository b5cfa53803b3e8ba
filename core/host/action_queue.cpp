/*
 * Runs deferred actions from linked lists that own them, and sends new postings to the queue now
 * running. Every insertion ends in LinkAfter and every removal in Detach, so these two alone keep
 * the head, the tail and the saved-state markers in step. RunHead and RedirectGuard both write the
 * redirect entry of the shared queue table, which PushFront and Append read through PostingTarget.
 * Waits hold a queue up simply by answering false from IsReady while they are at its head.
 */
#include "core/host/action_queue.h"

#include <exception>

#include "core/host/action_services.h"
#include "core/host/program_state.h"

namespace {

// Marks the queue whose item runs (the redirect entry), and restores the
// previous mark after, even when a fatal error unwinds the item.
class RunningQueueMark {
public:
    explicit RunningQueueMark(ActionQueue* queue) : m_previous(QueueEntry(QueueEntryRedirect)) {
        SetQueueEntry(QueueEntryRedirect, queue);
    }
    ~RunningQueueMark() { SetQueueEntry(QueueEntryRedirect, m_previous); }
    RunningQueueMark(const RunningQueueMark&) = delete;
    RunningQueueMark& operator=(const RunningQueueMark&) = delete;

private:
    ActionQueue* m_previous;
};

// The queue that takes what is posted to queue: the redirect target when
// queue is the main queue and a target is set, else queue itself.
ActionQueue* PostingTarget(ActionQueue* queue) {
    // The answer needs no second lookup: when the target in turn asks for its own posting target,
    // it is the redirect entry itself and gets itself back, so the forwarding in PushFront and
    // Append ends after one step.
    ActionQueue* redirect = QueueEntry(QueueEntryRedirect);
    if (redirect != nullptr && redirect != queue && queue == QueueEntry(QueueEntryMain))
        return redirect;
    return queue;
}

} // namespace

uint32_t PendingAction::TakeSerial() {
    static uint32_t next = 0;
    return next++;
}

std::unique_ptr<PendingAction> PendingAction::Clone() const {
    return std::make_unique<BareAction>(m_kind);
}

PendingAction* SharedNullAction() {
    static BareAction null;
    return &null;
}

// Unlink has already cleared m_queue for an action that was taken off, so only one deleted while
// still queued searches the list here.
PendingAction::~PendingAction() {
    if (m_queue != nullptr)
        m_queue->Detach(this);
}

// The items must go while the list members still exist, because a queued item's destructor may
// call back into Detach. The base destructor then takes this queue out of any queue that holds it.
ActionQueue::~ActionQueue() {
    DeleteAll();
}

bool ActionQueue::HasReadyItem() const {
    return m_first != nullptr && m_first->IsReady();
}

bool ActionQueue::RunHead() {
    if (!HasReadyItem())
        return false;
    // The head leaves the list before it runs, so whatever it posts or deletes cannot reach it
    // through the queue. The mark is declared after it and so is destroyed first: the redirect
    // entry is restored before the action is deleted.
    std::unique_ptr<PendingAction> front = Unlink(m_first);
    RunningQueueMark mark(this);
    front->Run();
    return true;
}

bool ActionQueue::RunReady() {
    bool ran = RunHead();
    // This happens even when nothing ran: with flags 0 and a head that is not ready, the queue and
    // its waiting items are deleted and false is returned. Only the local result may be read after
    // that, and the caller must not use the queue again.
    if (!KeepsAlive())
        delete this;
    return ran;
}

void ActionQueue::LinkAfter(PendingAction* before, PendingAction* action) {
    // The reference names the slot to overwrite, either the head or a next link, so both cases
    // share the same steps. The old successor must be copied out of it before the action is stored
    // there.
    PendingAction*& link = before != nullptr ? before->m_next : m_first;
    action->m_next = link;
    action->m_queue = this;
    link = action;
    if (action->m_next == nullptr)
        m_last = action;
    // Linked at the head or just before the first saved-state action, a
    // saved-state action becomes the first one.
    bool beforeFirstSaved = m_firstSaved == nullptr || before == nullptr || action->m_next == m_firstSaved;
    // With A, S1 queued and S1 a saved-state action, appending B gives A, B, S1 and B becomes the
    // one before. Appending a saved-state action S2 to A, S1 gives A, S2, S1, so later ones stand
    // ahead of earlier ones.
    if (action->Kind() == PendingActionSavedState && beforeFirstSaved) {
        m_firstSaved = action;
        m_beforeSaved = before;
    } else if (m_firstSaved != nullptr && action->m_next == m_firstSaved) {
        m_beforeSaved = action;
    }
}

void ActionQueue::LinkFront(PendingAction* action) {
    LinkAfter(nullptr, action);
}

void ActionQueue::PushFront(std::unique_ptr<PendingAction> action) {
    if (!action)
        return;
    ActionQueue* target = PostingTarget(this);
    if (target != this) {
        target->PushFront(std::move(action));
        return;
    }
    LinkFront(action.release());
}

void ActionQueue::Append(std::unique_ptr<PendingAction> action) {
    if (!action)
        return;
    ActionQueue* target = PostingTarget(this);
    if (target != this) {
        target->Append(std::move(action));
        return;
    }
    if (m_first == nullptr) {
        PushFront(std::move(action));
        return;
    }
    // When the first saved-state action is the head, m_beforeSaved is null and LinkAfter links at
    // the head, which is still in front of it.
    LinkAfter(m_firstSaved != nullptr ? m_beforeSaved : m_last, action.release());
}

void ActionQueue::DeleteAll() {
    // Items are taken off one by one: deleting one may look at the queue.
    while (m_first != nullptr)
        Unlink(m_first).reset();
}

// The pointer is only compared, never read, until an item of the list matches it. The walk also
// finds the predecessor, which a single-linked list cannot supply otherwise.
bool ActionQueue::Detach(const PendingAction* action) {
    PendingAction* before = nullptr;
    for (PendingAction* item = m_first; item != nullptr; before = item, item = item->m_next) {
        if (item != action)
            continue;
        (before != nullptr ? before->m_next : m_first) = item->m_next;
        if (m_last == item)
            m_last = before;
        if (m_beforeSaved == item)
            m_beforeSaved = before;
        if (m_firstSaved == item) {
            // The next saved-state action, when there is one, is the first
            // now.
            PendingAction* previous = before;
            // For S0, B, S1 with S0 removed, the walk passes B and stops at S1, so S1 becomes the
            // first saved-state action and B the one before it.
            PendingAction* next = item->m_next;
            while (next != nullptr && next->Kind() != PendingActionSavedState) {
                previous = next;
                next = next->m_next;
            }
            m_firstSaved = next;
            m_beforeSaved = next != nullptr ? previous : nullptr;
        }
        item->m_next = nullptr;
        item->m_queue = nullptr;
        return true;
    }
    return false;
}

bool ActionQueue::ContainsAfterFront(const PendingAction* action, uint32_t serial) const {
    if (m_first == nullptr)
        return false;
    // The serial is read from the list's own item, so the caller may pass the address of a deleted
    // action. A new action at the same address is told apart by its serial.
    for (const PendingAction* item = m_first->m_next; item != nullptr; item = item->m_next)
        if (item == action && item->Serial() == serial)
            return true;
    return false;
}

std::unique_ptr<PendingAction> ActionQueue::Unlink(const PendingAction* action) {
    if (action == nullptr || !Detach(action))
        return nullptr;
    return std::unique_ptr<PendingAction>(const_cast<PendingAction*>(action));
}

bool ActionQueue::Contains(const PendingAction* action) const {
    for (const PendingAction* item = m_first; item != nullptr; item = item->m_next)
        if (item == action)
            return true;
    return false;
}

size_t ActionQueue::Count() const {
    size_t count = 0;
    for (const PendingAction* item = m_first; item != nullptr; item = item->m_next)
        ++count;
    return count;
}

void ActionQueue::StampWaitingWindowActions() {
    for (PendingAction* item = m_first; item != nullptr; item = item->m_next)
        if (item->Kind() == PendingActionWait) {
            auto* wait = static_cast<WaitAction*>(item);
            // A stamp of 0 counts as none, as when the wait was made before the window counter was
            // set.
            if (wait->SubKind() == WaitForNewWindows && wait->Stamp() == 0)
                wait->SetStamp(NativeWindowSerialCounter());
        }
}

// ---- The queue table ----

QueueTable& Queues() {
    static QueueTable table;
    return table;
}

ActionQueue* QueueEntry(int entry) {
    return entry >= 0 && entry < 6 ? Queues().entries[entry] : nullptr;
}

void SetQueueEntry(int entry, ActionQueue* queue) {
    if (entry >= 0 && entry < 6)
        Queues().entries[entry] = queue;
}

namespace {

// The innermost run's guard.
RedirectGuard*& InnermostRedirectGuard() {
    static RedirectGuard* innermost = nullptr;
    return innermost;
}

} // namespace

// The old target is saved before the body replaces it. The exception count is kept because a guard
// may be made while another exception is already unwinding; only a higher count at the end means
// that this run failed.
RedirectGuard::RedirectGuard(ActionQueue* queue)
    : m_queue(queue), m_saved(QueueEntry(QueueEntryRedirect)), m_unwinding(std::uncaught_exceptions()),
      m_outer(InnermostRedirectGuard()) {
    InnermostRedirectGuard() = this;
    SetQueueEntry(QueueEntryRedirect, queue);
}

bool RedirectGuard::RunUnderWay(const ActionQueue* queue) {
    for (const RedirectGuard* guard = InnermostRedirectGuard(); guard != nullptr; guard = guard->m_outer)
        if (guard->m_queue == queue)
            return true;
    return false;
}

RedirectGuard::~RedirectGuard() {
    InnermostRedirectGuard() = m_outer;
    // If a nested run left queue B as the target of a run of A, the entry no longer equals A and B
    // stays after a normal end.
    if (QueueEntry(QueueEntryRedirect) == m_queue || std::uncaught_exceptions() > m_unwinding)
        SetQueueEntry(QueueEntryRedirect, m_saved);
}

// ---- Small actions ----

void CommandAction::Run() {
    ActionServices().runCommand(*this);
}

uint32_t NativeWindowSerialCounter() {
    auto counter = Queues().windowSerialCounter;
    return counter != nullptr ? counter() : 0;
}

uint32_t FrontNativeWindowSerial() {
    auto front = Queues().frontWindowSerial;
    return front != nullptr ? front() : 0;
}

WaitAction::WaitAction(int32_t subKind) : PendingAction(PendingActionWait), m_subKind(subKind) {
    if (subKind == WaitForNewWindows)
        m_stamp = NativeWindowSerialCounter();
}

std::unique_ptr<PendingAction> WaitAction::Clone() const {
    auto copy = std::make_unique<WaitAction>(m_subKind);
    // The constructor has just stamped a wait for new windows with the present counter; the
    // original's stamp replaces it, so the copy waits for the same windows.
    copy->m_stamp = m_stamp;
    copy->m_stamped = m_stamped;
    return copy;
}

bool WaitAction::IsReady() const {
    switch (m_subKind) {
    case WaitReady:
    case WaitEndsRun:
        return true;
    case WaitForWindowChange: {
        uint32_t current = 0;
        if (!ActionServices().currentWindowSerial(current))
            return true;
        // The first question only records: serial 7 answers false, 7 again stays false, and 9
        // answers true. The separate flag lets 0 be a recorded serial too.
        if (!m_stamped) {
            m_stamp = current;
            m_stamped = true;
            return false;
        }
        return current != m_stamp;
    }
    case WaitForDataFile:
        return ActionServices().dataFileOpen();
    case WaitForNewWindows: {
        uint32_t front = FrontNativeWindowSerial();
        // With a stamp of 12, a front window of serial 13 keeps the wait closed, while 12 or lower
        // lets it pass.
        return front == 0 || m_stamp >= front;
    }
    case WaitAfterCycle: {
        ActionQueue* methods = QueueEntry(QueueEntryMethods);
        // The owner is tested first because a wait at the head of the method queue would otherwise
        // ask HasReadyItem, which asks this wait again without end.
        if (OwningQueue() == methods || methods == nullptr)
            return true;
        return !methods->HasReadyItem();
    }
    default:
        return false;
    }
}
