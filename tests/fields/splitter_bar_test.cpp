// The splitter bar on the headless display: a drag by injected press, moves
// and release follows the pointer within the limits and leaves the screen
// as it was; limits out of order are ignored; a press raises a click.
#include <gtest/gtest.h>

#include <vector>

#include "core/host/action_result.h"
#include "fields/splitter_bar.h"
#include "platform/display/display.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/event_object.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

class SplitterBarTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
        bar = new SplitterBar(7, content, Rect::Make(10, 100, 380, 104), true);
        content->Realise();
        window->BringToFront(true);
        Pump();
    }
    // Injects the press on the bar, the moves (offsets along y) and the
    // release at the last, then tracks.
    int16_t Drag(std::vector<int> moves) {
        // The release of the drag before is handled, and the press is no
        // double click.
        Pump();
        AdvanceDisplayClock(1000);
        POINT at{100, 102};
        ClientToScreen(window->m_window, &at);
        InjectMouseButton(MouseLeft, true, at.x, at.y);
        int last = 0;
        for (int dy : moves) {
            InjectMouseMove(at.x, at.y + dy);
            last = dy;
        }
        InjectMouseButton(MouseLeft, false, at.x, at.y + last);
        return bar->Track();
    }
    static std::vector<uint32_t> Screen() {
        Framebuffer& fb = ScreenFramebuffer();
        return std::vector<uint32_t>(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    SplitterBar* bar = nullptr;
};

TEST_F(SplitterBarTest, ADragFollowsThePointerWithinTheLimits) {
    bar->SetLimits(60, -50);
    std::vector<uint32_t> before = Screen();
    EXPECT_EQ(Drag({5, 20, 35}), 35);
    EXPECT_EQ(bar->TrackingRect().top, 135);
    // Past the largest offset the line stays at the largest.
    EXPECT_EQ(Drag({30, 100, 140}), 60);
    EXPECT_EQ(bar->TrackingRect().top, 160);
    EXPECT_EQ(Drag({-20, -90}), -50);
    // Released where it started: 0, even after moving.
    EXPECT_EQ(Drag({}), 0);
    EXPECT_EQ(Drag({10, 0}), 0);
    // Each line drawn was drawn again: the screen is as it was.
    EXPECT_TRUE(Screen() == before);
}

TEST_F(SplitterBarTest, TheTrackingLineDrawnTwiceRestoresTheScreen) {
    bar->SetLimits(60, -50);
    std::vector<uint32_t> before = Screen();
    bar->MoveTo(Point{0, 0}); // from the start point of construction
    bar->DrawTrackLine();
    std::vector<uint32_t> during = Screen();
    EXPECT_FALSE(during == before);
    bar->EraseTrackLine();
    EXPECT_TRUE(Screen() == before);
}

TEST_F(SplitterBarTest, LimitsOutOfOrderAreIgnored) {
    bar->SetLimits(40, -10);
    bar->SetLimits(5, 5);
    bar->SetLimits(-20, 30);
    EXPECT_EQ(bar->Largest(), 40);
    EXPECT_EQ(bar->Smallest(), -10);
}

TEST_F(SplitterBarTest, APressRaisesAClickForTheOwner) {
    ActionResult result;
    bar->TrackMouse(3, Point{100, 102}, 0, 0, 0x40000, false, result);
    auto* event = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventField);
    EXPECT_EQ(event->SubType(), FieldEventClick);
    EXPECT_EQ(event->Value2(), 0x40000u);
    EXPECT_EQ(bar->m_kindCode, ObjectKindSplitterBar);
    EXPECT_NE(bar->m_noFocus, 0);
}

} // namespace
