// The scroll-bar control on the headless display: its bar's direction
// follows the control's shape, and the line, page and thumb commands move
// the position within the range, a change reported as a click.
#include <gtest/gtest.h>

#include "fields/scroll_bar_control.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/native_windows/scroll_bars.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

class ScrollBarControlTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 260), native_test::DocumentKind, true);
    }
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(ScrollBarControlTest, TheBarIsVerticalWhenTheControlIsTallerThanWide) {
    auto* tall = new ScrollBarControl(1, content, Rect::Make(10, 10, 40, 110));
    auto* wide = new ScrollBarControl(2, content, Rect::Make(60, 10, 160, 40));
    content->Realise();
    Pump();
    for (ScrollBarControl* control : {tall, wide}) {
        ASSERT_NE(control->Bar(), nullptr);
        ASSERT_NE(control->Bar()->Bar(), nullptr);
        bool vertical = (GetWindowLongPtr(control->Bar()->Bar(), GWL_STYLE) & SBS_VERT) != 0;
        EXPECT_EQ(vertical, control == tall);
        EXPECT_EQ(control->IsVertical(), control == tall);
    }
}

TEST_F(ScrollBarControlTest, CommandsMoveThePositionWithinTheRange) {
    auto* control = new ScrollBarControl(1, content, Rect::Make(10, 10, 30, 200));
    content->Realise();
    Pump();
    struct Step {
        int16_t command;
        int32_t position;
    };
    const Step steps[] = {
        {ScrollEventLineUp, 0}, // at the minimum nothing moves
        {ScrollEventLineDown, 1},  {ScrollEventPageDown, 11},
        {ScrollEventPageUp, 1},    {ScrollEventPageUp, 0}, // limited to the minimum
        {ScrollEventPageDown, 10},
    };
    for (const Step& step : steps) {
        control->HandleScrollCommand(step.command);
        EXPECT_EQ(control->Position(), step.position) << step.command;
        EXPECT_EQ(control->Bar()->GetPosition(), step.position) << step.command;
    }
    // The native bar stops a page before the maximum (its page is 10).
    control->SetPosition(99);
    EXPECT_EQ(control->Position(), 90);
    control->HandleScrollCommand(ScrollEventLineDown);
    EXPECT_EQ(control->Position(), 90);
    control->HandleScrollCommand(ScrollEventPageDown);
    EXPECT_EQ(control->Position(), 90);
    control->SetPosition(-5);
    EXPECT_EQ(control->Position(), 0);
    // The thumb: the bar's own position is taken.
    SetScrollPos(control->Bar()->Bar(), SB_CTL, 40, true);
    control->HandleScrollCommand(ScrollEventThumb);
    EXPECT_EQ(control->Position(), 40);
}

} // namespace
