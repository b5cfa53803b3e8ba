// The application's run state: start values, system events, the timer
// method on the headless display's virtual clock, the close of the event
// cycle; and the event information.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/tick_count.h"
#include "platform/display/display.h"
#include "platform/gui/message_box.h"
#include "tests/method/method_run_fixture.h"
#include "tests/support/test_clock.h"

using namespace method_run_test;

namespace {

// Time comes from the display's own tick count, so a test moves it with AdvanceDisplayClock
// instead of waiting.
int64_t VirtualMilliseconds() {
    return static_cast<int64_t>(platform::DisplayTicks());
}
uint32_t HalfSecond() {
    return 500;
}
void Quiet() {}
bool Idle() {
    return false;
}
bool NoCancel(bool) {
    return false;
}
// These are the functions at namespace scope; the fixture's member Idle is a different one and is
// not used here.
constexpr TestClock VirtualClock = {VirtualMilliseconds, HalfSecond, Quiet, Idle, NoCancel};

class RunStateTest : public MethodRunTest {
protected:
    // The display is closed before it is opened again so that the headless setting takes effect
    // even if another display was open. The clock comes last because it reads the display's ticks.
    void SetUp() override {
        MethodRunTest::SetUp();
        setenv("ZERVA_DISPLAY", "headless", 1);
        platform::CloseDisplay();
        ASSERT_EQ(platform::OpenDisplay(), platform::DisplayKind::Headless);
        m_previous = InstallTestClock(VirtualClock);
    }
    // Undoes SetUp in reverse: the earlier time services return before the display that the test
    // clock reads is closed.
    void TearDown() override {
        SystemSources().time = m_previous;
        platform::CloseDisplay();
        MethodRunTest::TearDown();
    }

    // Sends one idle event, which gives the run state its chance to start a timer method that is
    // due. Inside the fixture this name hides the free function Idle.
    void Idle() {
        bool handled = false;
        RunState().ProcessQueuedEvent(RunEventIdle, handled);
    }

    TimeSourceServices m_previous;
};

TEST_F(RunStateTest, StartValues) {
    MethodRunState& run = RunState();
    // These fields are given values other than their start values, so the checks show that Init
    // really sets them.
    run.commandFlag = 0;
    run.interactionMode = 3;
    run.modeBytes[1] = 0;
    // Break tests a loop left to pass unread under the core's clock: the
    // next run's loops test from their first turn, whatever clock it has.
    run.breakTestsUnread = 7;
    run.Init();
    EXPECT_EQ(run.commandFlag, 1);
    EXPECT_EQ(run.stopOnBreak, 1);
    EXPECT_EQ(run.keyHandling, 1);
    EXPECT_EQ(run.startByte, 1);
    EXPECT_EQ(run.notificationByte, 0);
    EXPECT_EQ(run.interactionMode, 0);
    EXPECT_EQ(run.errorHandlersEnabled, 0);
    EXPECT_EQ(run.installedMenuCount, 0);
    EXPECT_FALSE(run.timer.IsSet());
    const uint8_t modes[7] = {0, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(run.modeBytes[i], modes[i]) << i;
    EXPECT_EQ(run.eventInfo.m_currentCode, EventCodeNone);
    EXPECT_TRUE(run.runningHandlers.IsEmpty());
    EXPECT_EQ(run.breakTestsUnread, 0);
}

TEST_F(RunStateTest, AnApplicationStartLeavesTheCommandFlagFalseAndStopOnBreakSet) {
    MethodRunState& run = RunState();
    // Both flags begin at the opposite of what is expected. The command flag ends at 0 here,
    // whereas Init sets it to 1.
    run.commandFlag = 1;
    run.stopOnBreak = 0;
    run.currentApplication = TestLibrary();
    bool handled = false;
    run.ProcessQueuedEvent(RunEventApplicationStarts, handled);
    EXPECT_EQ(run.commandFlag, 0);
    EXPECT_EQ(run.stopOnBreak, 1);
    EXPECT_EQ(run.lockWait, 1);
    EXPECT_EQ(run.currentList.m_library, TestLibrary());
    EXPECT_EQ(run.currentList.m_group, GroupHashVariables);
    EXPECT_EQ(run.currentList.m_field, CurrentListField);
    // The run state outlives this test, so it must not keep pointing at the test's library.
    run.currentApplication = nullptr;
}

TEST_F(RunStateTest, TheTimerMethodStartsWhenItsIntervalHasPassedAndNotTwice) {
    StoreMethod(7, {400});
    MethodRunState& run = RunState();
    // The interval is 5 seconds, or 300 ticks at 60 a second. 4900 ms is 294 ticks and too early;
    // another 200 ms makes 306, and the method is queued.
    run.SetTimerMethod({TestLibrary(), TestClass, 7}, 5, 0);
    platform::AdvanceDisplayClock(4900); // 294 ticks
    Idle();
    EXPECT_TRUE(m_queue.IsEmpty());
    platform::AdvanceDisplayClock(200); // 306 ticks
    Idle();
    ASSERT_EQ(m_queue.Count(), 1u);
    EXPECT_TRUE(run.timer.running);
    // Another 360 ticks pass, enough for a second start, but the running mark holds it back.
    platform::AdvanceDisplayClock(6000);
    Idle(); // the first still exists
    EXPECT_EQ(m_queue.Count(), 1u);
    m_queue.DeleteAll(); // deleting it clears the running mark
    EXPECT_FALSE(run.timer.running);
    // No further clock step is needed: the 6000 ms that passed while the first action existed
    // already exceed the interval, so this idle event queues the method at once.
    Idle();
    EXPECT_EQ(m_queue.Count(), 1u);
    // The same method again only changes the interval.
    int32_t last = run.timer.lastRun;
    // Since lastRun is kept, time already waited counts toward the new interval of 9.
    run.SetTimerMethod({TestLibrary(), TestClass, 7}, 9, 0);
    EXPECT_EQ(run.timer.interval, 9);
    EXPECT_EQ(run.timer.lastRun, last);
}

TEST_F(RunStateTest, AnEventResultOf2BeepsWhenTheCycleCloses) {
    // The beep counter runs on across tests, so only the difference from this value means
    // anything.
    uint32_t before = platform::MessageBeepCount();
    RunState().eventInfo.m_currentCode = 2;
    RunState().cycleMarks[1] = 1;
    RunState().HandleCloseRequest(0);
    EXPECT_EQ(platform::MessageBeepCount(), before + 1);
    EXPECT_EQ(RunState().eventInfo.m_currentCode, EventCodeNone); // cleared with the cycle
    EXPECT_EQ(RunState().cycleMarks[1], 0);
    // The first call reset the event code to EventCodeNone, so closing again must not repeat the
    // beep.
    RunState().HandleCloseRequest(0); // result 1: nothing
    EXPECT_EQ(platform::MessageBeepCount(), before + 1);
}

TEST_F(RunStateTest, TheComputedInteractionModeTakesAQueuedSavedState) {
    // The qualified name calls ActionQueue's own PushFront, whatever the fixture's queue type
    // declares under that name.
    m_queue.ActionQueue::PushFront(std::make_unique<SavedStateAction>(2));
    RunState().SetInteractionMode(InteractionModeComputed);
    EXPECT_EQ(RunState().interactionMode, 2);
    m_queue.DeleteAll();
    // The mode is still 2 from the first call. With no saved state in the queue the computed mode
    // falls back to 0 instead of keeping it.
    RunState().SetInteractionMode(InteractionModeComputed);
    EXPECT_EQ(RunState().interactionMode, 0);
}

TEST_F(RunStateTest, AFatalErrorEventEmptiesTheQueueAndClearsTheTimer) {
    RunState().SetTimerMethod({TestLibrary(), TestClass, 7}, 5, 0);
    RunState().interactionMode = 3;
    // Something must be waiting in the queue, or finding it empty afterwards would prove nothing.
    Queue(1);
    bool handled = false;
    RunState().ProcessQueuedEvent(RunEventFatalError, handled);
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_FALSE(RunState().timer.IsSet());
    EXPECT_EQ(RunState().interactionMode, 0);
}

// ---- Event information ----

TEST(EventInformation, StartClearAndBecomingCurrent) {
    EventInfo info;
    EXPECT_EQ(info.m_currentCode, 1);
    EXPECT_EQ(info.m_arrivalCode, 1);
    EXPECT_EQ(info.m_eventKind, 0);

    info.m_currentCode = 4;
    info.m_arrivalCode = 9;
    info.m_eventKind = 3;
    info.m_keyCode = 77;
    info.m_name.AssignCText("Amount");
    // Clear resets the codes, the kind and the name but not the key code, so 77 must not be read
    // as belonging to a new event.
    info.Clear();
    EXPECT_EQ(info.m_currentCode, 1);
    EXPECT_EQ(info.m_eventKind, 0);
    EXPECT_TRUE(info.m_name.IsEmpty());
    EXPECT_EQ(info.m_keyCode, 77u); // kept

    MethodRunState& run = RunState();
    info.m_currentCode = 4;
    info.m_arrivalCode = 9;
    // The arrival code is taken from the record's current code, 4, and its own 9 is dropped. The
    // key code is derived from the event item, so the 77 is not carried over either.
    run.SetCurrentEventInfo(info);
    EXPECT_EQ(run.eventInfo.m_arrivalCode, 4);
    EXPECT_EQ(run.eventInfo.m_keyCode, 0u); // no event item: no key

    // The record takes over the action. Here 12 is the command and 65 its first value, which
    // becomes the key code.
    info.SetEventItem(std::make_unique<CommandAction>(12, 65));
    run.SetCurrentEventInfo(info);
    EXPECT_EQ(run.eventInfo.m_keyCode, 65u); // a command action's first value
    // The event information is shared through the run state, so it is cleared for the tests that
    // follow.
    run.eventInfo.Clear();
}

TEST(EventInformation, ACopyOwnsItsOwnEventItem) {
    EventInfo copy;
    {
        EventInfo source;
        source.m_fieldNumber = 6;
        source.SetEventItem(std::make_unique<CommandAction>(30, 1, 2));
        // The source dies at the end of this block together with its event item. The checks after
        // it therefore work only if Assign cloned the item instead of sharing the pointer.
        copy.Assign(source);
        EXPECT_NE(copy.EventItem(), source.EventItem());
    }
    ASSERT_NE(copy.EventItem(), nullptr);
    EXPECT_EQ(copy.EventItem()->Kind(), PendingActionCommand);
    EXPECT_EQ(static_cast<CommandAction*>(copy.EventItem())->Value2(), 2);
    EXPECT_EQ(copy.m_fieldNumber, 6);
}

TEST(EventInformation, ARecordActionMakesItsRecordCurrent) {
    auto action = std::make_unique<EventRecordAction>();
    action->Info().m_currentCode = 28;
    action->Info().m_eventKind = 5;
    std::unique_ptr<PendingAction> clone = action->Clone();
    EXPECT_EQ(clone->Kind(), PendingActionEventRecord);
    // The original goes away before the clone runs, so the clone must carry its own event record.
    action.reset();
    clone->Run();
    EXPECT_EQ(RunState().eventInfo.m_currentCode, 28);
    // The action set no arrival code; 28 appears here because the current code is copied into it
    // when the record becomes current.
    EXPECT_EQ(RunState().eventInfo.m_arrivalCode, 28);
    EXPECT_EQ(RunState().eventInfo.m_eventKind, 5);
    RunState().eventInfo.Clear();
}

} // namespace
