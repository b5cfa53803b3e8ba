// Window timers on the headless desktop's clock: every timer its own id,
// messages to its window at its interval, and none after it stopped.
#include "shell/native_windows/window_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/timers.h"
#include "tests/shell/shell_scene_fixture.h"

namespace {

using namespace platform;

// Moves the desktop's clock by hand, so a test decides to the millisecond which timers are due,
// then drains the main window's queue to see whose ids arrived.
class WindowTimerTest : public shell_scene::ShellSceneTest {
protected:
    // The ids of the timer messages waiting for the main window.
    std::vector<uintptr_t> TakeTimerMessages() {
        std::vector<uintptr_t> ids;
        MSG message;
        // PM_REMOVE takes the messages out, so each check sees just those that came since the one
        // before. For WM_TIMER, wParam carries the timer's id.
        while (PeekMessage(&message, m_main, WM_TIMER, WM_TIMER, PM_REMOVE))
            ids.push_back(message.wParam);
        return ids;
    }
};

TEST_F(WindowTimerTest, EveryTimerHasItsOwnIdAndStopsWhenStoppedOrDestroyed) {
    WindowTimer first;
    auto second = std::make_unique<WindowTimer>();
    first.Start(m_main, 6000);
    second->Start(m_main, 100000);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second->Started());
    EXPECT_EQ(second->TimerId(), first.TimerId() + 1);
    EXPECT_EQ(first.Elapse(), 6000);
    // 100000 is more than a timer accepts, so the interval is cut to the longest one.
    EXPECT_EQ(second->Elapse(), WindowTimer::LongestElapse);
    EXPECT_EQ(first.Window(), m_main);

    AdvanceDisplayClock(5999);
    EXPECT_TRUE(TakeTimerMessages().empty());
    AdvanceDisplayClock(1);
    EXPECT_EQ(TakeTimerMessages(), (std::vector<uintptr_t>{first.TimerId()}));
    AdvanceDisplayClock(6000);
    EXPECT_EQ(TakeTimerMessages(), (std::vector<uintptr_t>{first.TimerId()}));
    first.Stop();
    EXPECT_FALSE(first.Started());
    // The clock stands at 5999 + 1 + 6000 = 12000, so this step ends 65535 ms after the start,
    // when the second timer is first due. The first would have been due again at 18000, so its
    // missing id shows that Stop worked.
    AdvanceDisplayClock(65535 - 12000);
    EXPECT_EQ(TakeTimerMessages(), (std::vector<uintptr_t>{second->TimerId()}));

    second.reset();
    // Longer than three periods of 65535 ms, so a timer that outlived its object would show up
    // here.
    AdvanceDisplayClock(200000);
    EXPECT_TRUE(TakeTimerMessages().empty());

    // Starting again takes a new id.
    uint32_t previous = first.TimerId();
    first.Start(m_main, 50);
    EXPECT_GT(first.TimerId(), previous);
    AdvanceDisplayClock(50);
    EXPECT_EQ(TakeTimerMessages(), (std::vector<uintptr_t>{first.TimerId()}));
}

TEST_F(WindowTimerTest, ATimerOfAWindowThatDoesNotExistIsNotStarted) {
    HWND gone = CreateWindowEx(0, MainWindowClassName, "gone", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    // The handle was valid a moment ago but names no window by the time Start gets it.
    DestroyWindow(gone);
    WindowTimer timer;
    timer.Start(gone, 100);
    EXPECT_FALSE(timer.Started());
    timer.Stop();
}

} // namespace
