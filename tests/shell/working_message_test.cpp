// The working message: its text, count and busy sign, and its cancel
// button as the pump of long operations sees it.
#include <gtest/gtest.h>

#include <string>

#include "core/host/system_sources.h"
#include "core/text/tick_count.h"
#include "fields/text_button_control.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/working_message.h"
#include "shell/native_windows/native_window.h"
#include "shell_scene_fixture.h"

namespace shell_scene {
namespace {

// Copies by the stored length and not up to a terminator, so padding blanks are part of what the
// tests compare.
std::string TextOf(VisualObject* field) {
    String255 text;
    field->GetText(text);
    return std::string(text.Text(), text.Text() + text.Length());
}

// A clock the test moves by hand, in milliseconds.
int64_t& Now() {
    // Static, so that the clock lambda installed in SetUp can read it without capturing anything.
    static int64_t now = 0;
    return now;
}

// Sets the clock to the first millisecond of a tick of 1/60 second. Adding 59 rounds the division
// up: tick 1049 becomes 17484 ms, and 17484 * 60 / 1000 is 1049 again, whereas rounding down would
// give 17483 ms, which still belongs to tick 1048.
void AtTick(int32_t tick) {
    Now() = (static_cast<int64_t>(tick) * 1000 + 59) / 60;
}

// Replaces the system's time source with the hand-moved clock for the length of a test, so the
// busy sign moves only when a test moves the time. Each test starts at tick 1000.
class WorkingMessageTest : public ShellSceneTest {
protected:
    void SetUp() override {
        ShellSceneTest::SetUp();
        AtTick(1000);
        // Kept before the next line overwrites the millisecond routine; TearDown puts the whole
        // set of time services back.
        m_previousClock = SystemSources().time;
        SystemSources().time.milliseconds = [] { return Now(); };
    }
    void TearDown() override {
        SystemSources().time = m_previousClock;
        ShellSceneTest::TearDown();
    }
    // The window's outer rectangle in screen coordinates; comparing it with a client area needs a
    // conversion first.
    RECT FrameOf(WorkingMessage* message) {
        RECT frame;
        GetWindowRect(message->Window()->m_window, &frame);
        return frame;
    }
    TimeSourceServices m_previousClock;
};

TEST_F(WorkingMessageTest, TheCountShowsRightAlignedInNineCharacters) {
    WorkingMessage* message = ShowWorkingMessage(nullptr, true, true, false, true, 0, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(TextOf(message->CountField()), "         "); // blank while 0
    // The result is the first argument handed back; the second goes to the count, and true adds it
    // to what is there. Two calls with 5 therefore show 10.
    EXPECT_EQ(SetWorkingMessageProgress(7, 5, true), 7);
    SetWorkingMessageProgress(0, 5, true);
    EXPECT_EQ(TextOf(message->CountField()), "       10");
    // With false the number replaces the count. Added to the 10 it would end in 234567900.
    SetWorkingMessageProgress(0, 1234567890, false);
    EXPECT_EQ(TextOf(message->CountField()), "234567890"); // the last 9 digits
    CloseWorkingMessage();
    EXPECT_FALSE(IsWorkingMessageShown());
    EXPECT_EQ(SetWorkingMessageProgress(3, 5, true), 3); // nothing to show it in
}

TEST_F(WorkingMessageTest, TheBusySignMovesAfterFiftyTicks) {
    WorkingMessage* message = ShowWorkingMessage(nullptr, false, false, true, true, 0, nullptr);
    ASSERT_NE(message, nullptr);
    Pump();
    ASSERT_TRUE(message->Shown());
    EXPECT_EQ(message->Window()->m_windowKind, WorkingMessageWindowKind);
    EXPECT_EQ(FrameTypeOf(message->Window()->GetKindWord()), FrameToolNoMenu);
    // Read before the time moves, as the value that all three later checks compare with.
    uint8_t phase = message->SignPhase();
    AtTick(1049);
    RefreshWorkingMessage();
    EXPECT_EQ(message->SignPhase(), phase);
    // Exactly 50 ticks after the message was shown at tick 1000, the first moment at which the
    // sign may move.
    AtTick(1050);
    RefreshWorkingMessage();
    EXPECT_NE(message->SignPhase(), phase);
    AtTick(1099);
    RefreshWorkingMessage();
    EXPECT_NE(message->SignPhase(), phase); // 49 ticks after the last change
}

TEST_F(WorkingMessageTest, AClickOnTheButtonStopsTheOperation) {
    MainLoopHookServices& hooks = MainLoopHooks();
    // These two hooks lead the pump of long operations to the working message: one finds the
    // cancel button, the other handles a click on it.
    hooks.frontCancelTarget = FrontWorkingMessageCancelTarget;
    hooks.clickOnCancelButton = ClickOnWorkingMessageButton;
    WorkingMessage* message = ShowWorkingMessage(nullptr, true, true, true, false, 0, nullptr);
    ASSERT_NE(message, nullptr);
    Pump();
    ASSERT_NE(WorkingMessageCancelTarget(), nullptr);
    EXPECT_EQ(WorkingMessageCancelTarget()->m_fieldId, WorkingMessageCancelButton);
    // Nothing has been clicked yet, so the poll must not report a cancel.
    EXPECT_FALSE(PollForCancel(false));
    // A click beside the button does not stop it; one on it does.
    Rect button;
    WorkingMessageCancelTarget()->GetRect(button);
    // Both points start from the button's rectangle in the message window's client coordinates.
    // They are converted because the clicks are given in screen coordinates.
    POINT beside{button.left - 40, button.top + 5}, on{button.left + 10, button.top + 10};
    ClientToScreen(message->Window()->m_window, &beside);
    ClientToScreen(message->Window()->m_window, &on);
    dialog_test::ClickAt(beside);
    bool stopped = false;
    // One poll need not get through every message that a click leaves behind, so up to ten are
    // made, ending early once a cancel is reported.
    for (int i = 0; i < 10 && !stopped; ++i)
        stopped = PollForCancel(false);
    EXPECT_FALSE(stopped);
    dialog_test::ClickAt(on);
    for (int i = 0; i < 10 && !stopped; ++i)
        stopped = PollForCancel(false);
    EXPECT_TRUE(stopped);
}

TEST_F(WorkingMessageTest, TheWindowShowsItsTextCountSignAndButton) {
    String255 text("Sorting the records of Orders//by their dates");
    WorkingMessage* message = ShowWorkingMessage(nullptr, false, false, true, true, 0, &text);
    ASSERT_NE(message, nullptr);
    SetWorkingMessageProgress(0, 4711, false);
    Pump();
    // The // in the text given comes out as a line break, stored as a carriage return.
    EXPECT_EQ(TextOf(message->TextField()), "Sorting the records of Orders\rby their dates");
    RECT frame = FrameOf(message);
    RECT client;
    GetClientRect(m_main, &client);
    // The frame is in screen coordinates, so its lower edge is converted to the main window's
    // client area before the gap is measured.
    POINT bottom{frame.left, frame.bottom};
    ScreenToClient(m_main, &bottom);
    EXPECT_EQ(bottom.y, client.bottom - WorkingMessageBottomGap);
    ExpectLikeReference("working_message", frame);
}

// Uses no fixture, so there is no main window: the message gets no window of its own, yet its
// number and count are kept and can be changed.
TEST(WorkingMessageWithoutWindowTest, ItKeepsItsStateWithoutAMainWindow) {
    WorkingMessage* message = ShowWorkingMessage(nullptr, true, true, true, true, 1500, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Window(), nullptr);
    EXPECT_EQ(CurrentWorkingMessage()->number, 1500);
    SetWorkingMessageProgress(0, 3, true);
    EXPECT_EQ(CurrentWorkingMessage()->count, 3);
    EXPECT_EQ(FrontWorkingMessageCancelTarget(), nullptr); // nothing to click
    // The current message is state shared by the whole process, so it is closed here and not left
    // to the next test.
    CloseWorkingMessage();
    EXPECT_EQ(CurrentWorkingMessage(), nullptr);
}

} // namespace
} // namespace shell_scene
