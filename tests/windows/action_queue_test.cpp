// The action queues: where pushing and appending put an action (saved-state
// restorers kept last, the redirect of the main queue), a run that stops at
// a wait, the waits by sub kind, the modal wait and the redirect it puts
// back, and the result slot's shared handled mark.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "library/manage/open_data_files.h"
#include "method/run/method_queue.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/modal_wait_action.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "tests/shell/native_window_fixture.h"

namespace {

// An action with a name, of an ordinary kind or of the saved-state kind,
// that notes its name when it runs.
class NamedAction : public PendingAction {
public:
    NamedAction(char name, int16_t kind, std::string* ran) : PendingAction(kind), m_name(name), m_ran(ran) {}
    void Run() override {
        if (m_ran != nullptr)
            *m_ran += m_name;
    }
    char Name() const { return m_name; }

private:
    char m_name;
    std::string* m_ran;
};

std::string Order(const ActionQueue& queue) {
    std::string order;
    for (const PendingAction* item = queue.Front(); item != nullptr; item = item->Next())
        order += static_cast<const NamedAction*>(item)->Name();
    return order;
}

// Puts back the queue table's entries a test changes.
class QueueTableGuard {
public:
    QueueTableGuard() {
        for (int i = 0; i < 6; ++i)
            m_saved[i] = QueueEntry(i);
    }
    ~QueueTableGuard() {
        for (int i = 0; i < 6; ++i)
            SetQueueEntry(i, m_saved[i]);
    }

private:
    ActionQueue* m_saved[6];
};

// Runs a script on a queue: "Ax" appends action x, "Sx" appends the
// saved-state action x, "Px" / "Qx" push x / saved-state x at the head,
// "Dx" deletes action x where it is, "R" runs the head.
std::string RunScript(const char* script, std::string& ran) {
    ActionQueue queue;
    std::vector<NamedAction*> made;
    for (const char* p = script; *p != '\0'; ++p) {
        char op = *p;
        if (op == ' ')
            continue;
        if (op == 'R') {
            PendingAction* head = queue.Front();
            queue.RunReady();
            for (NamedAction*& item : made)
                if (item == head)
                    item = nullptr;
            continue;
        }
        char name = *++p;
        if (op == 'D') {
            for (NamedAction*& action : made)
                if (action != nullptr && action->Name() == name) {
                    delete action;
                    action = nullptr;
                }
            continue;
        }
        int16_t kind = op == 'S' || op == 'Q' ? PendingActionSavedState : PendingActionCommand;
        auto action = std::make_unique<NamedAction>(name, kind, &ran);
        made.push_back(action.get());
        if (op == 'A' || op == 'S')
            queue.Append(std::move(action));
        else
            queue.PushFront(std::move(action));
    }
    std::string order = Order(queue);
    // The queue keeps appending right after the script: a last append
    // shows where its tail and its first saved-state action stand.
    queue.Append(std::make_unique<NamedAction>('z', PendingActionCommand, nullptr));
    return order + "|" + Order(queue);
}

TEST(ActionQueueOrder, AppendKeepsSavedStateActionsLastAndPushFrontPutsFirst) {
    struct Case {
        const char* script;
        const char* expected; // the order, then the order after one more append
    };
    const Case cases[] = {
        {"Aa Ab Ac", "abc|abcz"},
        {"Aa Sb Ac", "acb|aczb"},       // appended before the saved-state action
        {"Sa Sb Ac", "cba|czba"},       // an appended saved-state action goes before the first one
        {"Aa Sb Pc", "cab|cazb"},       // pushing always puts first
        {"Aa Ab Qc Ad", "dcab|dzcab"},  // a saved-state action pushed at the head is the first one
        {"Aa Sb Ac Db", "ac|acz"},      // its removal leaves no saved-state action
        {"Aa Sb Sc Ad Dc", "adb|adzb"}, // the next saved-state action is the first one then
        {"Aa Sb Ac Dc", "ab|azb"},      // removing the action before it
        {"Aa Ab Da Db", "|z"},          // the tail removed with the rest
        {"Aa Ab Db Ac", "ac|acz"},      // removing the tail
        {"Aa Sb Ac R R", "b|zb"},       // a run takes the head
        {"Sa R Ab", "b|bz"},
    };
    for (const Case& c : cases) {
        std::string ran;
        EXPECT_EQ(RunScript(c.script, ran), c.expected) << c.script;
    }
}

TEST(ActionQueueOrder, AMillionAppendsBehindASavedStateActionStayInOrder) {
    ActionQueue queue;
    queue.Append(std::make_unique<NamedAction>('s', PendingActionSavedState, nullptr));
    std::string ran;
    constexpr int Count = 1000000;
    for (int i = 0; i < Count; ++i)
        queue.Append(std::make_unique<NamedAction>('a', PendingActionCommand, nullptr));
    EXPECT_EQ(queue.Count(), static_cast<size_t>(Count + 1));
    int before = 0;
    const PendingAction* item = queue.Front();
    for (; item != nullptr && item->Kind() != PendingActionSavedState; item = item->Next())
        ++before;
    EXPECT_EQ(before, Count);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Next(), nullptr);
}

TEST(ActionQueueRedirect, OnlyTheMainQueuePassesItsPostsToTheRedirectTarget) {
    QueueTableGuard table;
    ActionQueue main;
    ActionQueue other;
    ActionQueue target;
    SetQueueEntry(QueueEntryMain, &main);
    struct Case {
        ActionQueue* posted;
        bool redirect;
        bool append;
        ActionQueue* lands;
    };
    const Case cases[] = {
        {&main, true, false, &target}, {&main, true, true, &target},  {&main, false, false, &main},
        {&main, false, true, &main},   {&other, true, false, &other}, {&other, true, true, &other},
    };
    for (const Case& c : cases) {
        SetQueueEntry(QueueEntryRedirect, c.redirect ? &target : nullptr);
        auto action = std::make_unique<NamedAction>('a', PendingActionCommand, nullptr);
        PendingAction* posted = action.get();
        if (c.append)
            c.posted->Append(std::move(action));
        else
            c.posted->PushFront(std::move(action));
        EXPECT_EQ(posted->OwningQueue(), c.lands) << (c.posted == &main) << c.redirect << c.append;
        delete posted;
    }
}

TEST(ActionQueueRun, ARunStopsAtAWaitThatIsNotReadyAndLeavesTheRestQueued) {
    ActionQueue queue;
    std::string ran;
    queue.Append(std::make_unique<NamedAction>('a', PendingActionCommand, &ran));
    queue.Append(std::make_unique<WaitAction>(7)); // never ready
    queue.Append(std::make_unique<NamedAction>('b', PendingActionCommand, &ran));
    EXPECT_TRUE(queue.RunReady());
    EXPECT_FALSE(queue.RunReady());
    EXPECT_FALSE(queue.RunReady());
    EXPECT_EQ(ran, "a");
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.Front()->Kind(), PendingActionWait);
}

TEST(ActionQueueWait, EachSubKindIsReadyWhenItsConditionHolds) {
    QueueTableGuard table;
    SetCurrentWindow(nullptr);
    DataFileState().SetDataFileOpened(false);
    EXPECT_TRUE(WaitAction(WaitReady).IsReady());
    EXPECT_TRUE(WaitAction(WaitEndsRun).IsReady());
    EXPECT_FALSE(WaitAction(6).IsReady());

    // Sub kind 4: while a data file is open.
    WaitAction dataFile(WaitForDataFile);
    EXPECT_FALSE(dataFile.IsReady());
    DataFileState().SetDataFileOpened(true);
    EXPECT_TRUE(dataFile.IsReady());
    DataFileState().SetDataFileOpened(false);

    // Sub kind 1: ready without a current window; otherwise once the
    // current window changed from the one of its first asking.
    VisualObject first;
    VisualObject second;
    WaitAction change(WaitForWindowChange);
    EXPECT_TRUE(change.IsReady());
    SetCurrentWindow(&first);
    EXPECT_FALSE(change.IsReady()); // records the first window
    EXPECT_FALSE(change.IsReady());
    SetCurrentWindow(&second);
    EXPECT_TRUE(change.IsReady());
    SetCurrentWindow(&first);
    EXPECT_FALSE(change.IsReady());
    SetCurrentWindow(nullptr);

    // Sub kind 3: in the method queue at once, elsewhere once the method
    // queue has no ready head.
    ActionQueue methods;
    ActionQueue main;
    SetQueueEntry(QueueEntryMethods, &methods);
    auto inMain = std::make_unique<WaitAction>(WaitAfterCycle);
    WaitAction* waiting = inMain.get();
    main.PushFront(std::move(inMain));
    methods.PushFront(std::make_unique<NamedAction>('m', PendingActionCommand, nullptr));
    EXPECT_FALSE(waiting->IsReady());
    auto inMethods = std::make_unique<WaitAction>(WaitAfterCycle);
    WaitAction* own = inMethods.get();
    methods.PushFront(std::move(inMethods));
    EXPECT_TRUE(own->IsReady());
    methods.DeleteAll();
    EXPECT_TRUE(waiting->IsReady());
}

TEST(ActionQueueResult, TheSharedHandledMarkIsNeverDeleted) {
    ActionResult result;
    result.SetHandled();
    result.Replace(std::make_unique<NamedAction>('a', PendingActionCommand, nullptr));
    EXPECT_FALSE(result.IsHandled());
    result.SetHandled();
    result.SetHandled();
    EXPECT_TRUE(result.IsHandled());
    EXPECT_EQ(result.Action(), nullptr);
    EXPECT_EQ(SharedNullAction()->Kind(), PendingActionNull);
}

class ActionQueueModal : public native_test::NativeWindowTest {};

TEST_F(ActionQueueModal, AModalWaitHeadsTheQueueUntilTheModalObjectsLastWindowCloses) {
    QueueTableGuard table;
    ActionQueue methods;
    native_test::RecordingContent* modal = nullptr;
    NativeWindow* first = Make(Rect::Make(20, 20, 220, 160), native_test::DocumentKind, true, &modal);
    NativeWindow* second = Make(Rect::Make(40, 40, 240, 180));
    second->SetOwner(modal, false);
    SetQueueEntry(QueueEntryRedirect, &methods);

    ActionQueue queue;
    std::string ran;
    queue.PushFront(std::make_unique<NamedAction>('a', PendingActionCommand, &ran));
    queue.PushFront(std::make_unique<ModalWaitAction>(modal));
    // The modal window runs without the redirect.
    EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr);
    EXPECT_FALSE(queue.RunReady());
    second->Close(true);
    Pump();
    EXPECT_FALSE(queue.RunReady());
    EXPECT_EQ(queue.Front()->Kind(), PendingActionModalWait);
    first->Close(true);
    Pump();
    // Run on its own, as a delivery's result is, it puts back the redirect
    // while the run that set it is under way.
    {
        RedirectGuard run(&methods);
        std::unique_ptr<PendingAction> wait = queue.Unlink(queue.Front());
        SetQueueEntry(QueueEntryRedirect, nullptr);
        ASSERT_TRUE(wait->IsReady());
        wait->Run();
        EXPECT_EQ(QueueEntry(QueueEntryRedirect), &methods);
    }
    EXPECT_TRUE(queue.RunReady());
    EXPECT_EQ(ran, "a");
}

TEST(ActionQueueModalMend, AQueueWhoseRunEndedIsNotPutBackAsTheRedirect) {
    QueueTableGuard table;
    ActionQueue main;
    ActionQueue methods;
    SetQueueEntry(QueueEntryMain, &main);
    SetQueueEntry(QueueEntryRedirect, nullptr);
    VisualObject modal; // its window has closed: the wait is ready
    std::unique_ptr<PendingAction> wait;
    {
        // A running method opens the modal window.
        RedirectGuard run(&methods);
        wait = std::make_unique<ModalWaitAction>(&modal);
        EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr);
    }
    // The window closes after the run ended.
    ASSERT_TRUE(wait->IsReady());
    wait->Run();
    EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr);
    std::string ran;
    auto command = std::make_unique<NamedAction>('c', PendingActionCommand, &ran);
    PendingAction* posted = command.get();
    main.Append(std::move(command));
    EXPECT_EQ(posted->OwningQueue(), &main);
    EXPECT_TRUE(main.RunReady());
    EXPECT_EQ(ran, "c");
}

} // namespace

namespace {

TEST(ActionQueueWait, AWaitOfSubKind5EndsTheMethodQueuesRunAndTheRestWaitsForTheNext) {
    QueueTableGuard table;
    MethodQueue methods;
    std::string ran;
    methods.Append(std::make_unique<NamedAction>('a', PendingActionCommand, &ran));
    methods.Append(std::make_unique<WaitAction>(WaitEndsRun));
    methods.Append(std::make_unique<NamedAction>('b', PendingActionCommand, &ran));
    methods.Append(std::make_unique<NamedAction>('c', PendingActionCommand, &ran));
    EXPECT_TRUE(methods.RunReady());
    EXPECT_EQ(ran, "a");
    EXPECT_EQ(methods.Count(), 2u);
    EXPECT_TRUE(methods.RunReady());
    EXPECT_EQ(ran, "abc");
    EXPECT_TRUE(methods.IsEmpty());
}

} // namespace
