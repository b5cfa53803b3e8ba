// The application's step for an event that no object took: the events a
// library's hook method is run for (a command code above 10999, codes 14
// and 10, events of kind 8) are handed to it behind their event record and
// a command 701; others, and every event while paused, with the state byte
// set or without a hook, are left for the default handling.
#include <gtest/gtest.h>

#include <memory>

#include "library/manage/open_libraries.h"
#include "method/run/event_info.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "tests/method/method_run_fixture.h"

using namespace method_run_test;

namespace {

// An event that reads as a kind and a code.
class CodedEvent : public PendingAction {
public:
    CodedEvent(int32_t kind, int32_t code) : PendingAction(PendingActionEvent), m_kind(kind), m_code(code) {}
    void Run() override {}
    std::unique_ptr<PendingAction> Clone() const override {
        return std::make_unique<CodedEvent>(m_kind, m_code);
    }
    bool GetEventInfo(VisualObject*, int32_t& kind, int32_t& code, int32_t& fieldNumber,
                      int32_t& value) override {
        kind = m_kind;
        code = m_code;
        fieldNumber = 0;
        value = 0;
        return true;
    }

private:
    int32_t m_kind;
    int32_t m_code;
};

class QueuedEventHooks : public MethodRunTest {
protected:
    void SetUp() override {
        MethodRunTest::SetUp();
        own = TestLibrary();
        wasOpen = OpenLibraries::Contains(own);
        if (!wasOpen)
            AppendOpenLibrary(own);
        saved = own->m_hookMethod;
        // A hook for the application's events.
        own->m_hookMethod = LibraryHookMethod{own, TestClass, 4, {0, 1}};
        TheMethodQueue()->DeleteAll();
    }
    void TearDown() override {
        TheMethodQueue()->DeleteAll();
        own->m_hookMethod = saved;
        if (!wasOpen)
            UnlinkOpenLibrary(own);
        RunState().Init();
        MethodRunTest::TearDown();
    }
    // Whether the step took the event (the result the shared null action).
    static bool Taken(int32_t kind, int32_t code) {
        CodedEvent event(kind, code);
        std::unique_ptr<PendingAction> result;
        RunState().ProcessQueuedEvent(event, result);
        bool taken = result.get() == SharedNullAction();
        if (taken)
            (void)result.release();
        return taken;
    }

    Library* own = nullptr;
    bool wasOpen = false;
    LibraryHookMethod saved;
};

TEST_F(QueuedEventHooks, TheHookRunsForItsEventsBehindTheirRecord) {
    const struct {
        int32_t kind, code;
        bool taken;
    } cases[] = {{3, 14, true},     {3, 10, true}, {4, 11000, true}, {8, 5, true},
                 {4, 10999, false}, {3, 6, false}, {3, 11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        EXPECT_EQ(Taken(c.kind, c.code), c.taken);
        MethodQueue* queue = TheMethodQueue();
        if (!c.taken) {
            EXPECT_TRUE(queue->IsEmpty());
            continue;
        }
        // The record heads the queue; behind it the hook's method and the
        // command 701 that goes before a method started over a window.
        ASSERT_EQ(queue->Count(), 3u);
        PendingAction* first = queue->Front();
        ASSERT_EQ(first->Kind(), PendingActionEventRecord);
        EventInfo& info = static_cast<EventRecordAction*>(first)->Info();
        EXPECT_EQ(info.m_eventKind, c.kind == 8 ? 8 : 13);
        EXPECT_EQ(info.m_currentCode, c.code);
        ASSERT_NE(info.EventItem(), nullptr);
        int commands = 0, methods = 0;
        for (PendingAction* item = first->Next(); item != nullptr; item = item->Next()) {
            if (item->Kind() == PendingActionCommand &&
                static_cast<CommandAction*>(item)->Command() == CommandBeforeQueuedMethod)
                ++commands;
            if (item->Kind() == PendingActionExecutionContext)
                ++methods;
        }
        EXPECT_EQ(commands, 1);
        EXPECT_EQ(methods, 1);
        queue->DeleteAll();
    }
}

TEST_F(QueuedEventHooks, NothingIsTakenPausedWithTheStateByteOrWithoutAHook) {
    RunState().paused = 1;
    EXPECT_FALSE(Taken(3, 14));
    RunState().paused = 0;
    RunState().SetStateByte(1);
    EXPECT_FALSE(Taken(3, 14));
    RunState().SetStateByte(0);
    own->m_hookMethod.flags[1] = 0;
    EXPECT_FALSE(Taken(3, 14));
    EXPECT_TRUE(TheMethodQueue()->IsEmpty());
    // An event already answered is left as it is.
    own->m_hookMethod.flags[1] = 1;
    CodedEvent event(3, 14);
    std::unique_ptr<PendingAction> result = std::make_unique<CodedEvent>(0, 0);
    PendingAction* answer = result.get();
    RunState().ProcessQueuedEvent(event, result);
    EXPECT_EQ(result.get(), answer);
    EXPECT_TRUE(TheMethodQueue()->IsEmpty());
}

} // namespace
