// The help bar follows the pointer over a window: each pointer move names
// the object under it through the object's parent, and a move over nothing
// empties the bar; only while the bar shows and the window is visible and
// holds the focus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "platform/gui/focus.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/window_events.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/windows/counting_field.h"
#include "windows/container_object.h"

namespace {

using navigation_test::CountingField;

// A window's content that notes the objects it is asked to name.
class HelpNotingContent : public ContainerObject {
public:
    HelpNotingContent() : ContainerObject(1) {}
    void ShowHelpAtPoint(VisualObject* target, Point) override { named.push_back(target); }
    std::vector<VisualObject*> named;
};

HelpBar*& TestBar() {
    static HelpBar* bar = nullptr;
    return bar;
}
HelpBar* AnswerTestBar() {
    return TestBar();
}

class PointerHelp : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        savedBar = ProgramState().application.helpBar.Installation();
        bar = std::make_unique<HelpBar>();
        TestBar() = bar.get();
        ProgramState().application.helpBar = &AnswerTestBar;
        bar->SetEnabled(true);
        bar->ShowStrip();
        content = new HelpNotingContent();
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 220), native_test::DocumentKind, true);
        field = new CountingField(1, *content, Rect::Make(10, 10, 90, 40));
        content->Realise();
        window->BringToFront(true);
        platform::SetFocus(window->m_window);
        Pump();
    }
    void TearDown() override {
        SetHoveredField(nullptr);
        NativeWindowTest::TearDown();
        ProgramState().application.helpBar = savedBar;
        TestBar() = nullptr;
        bar.reset();
    }
    void Move(Point point) {
        WindowMessageAction move(WindowEventMouseMove, window, point, 0);
        ActionResult result;
        content->HandleMessage(move, result);
    }

    HelpBar* (*savedBar)() = nullptr;
    std::unique_ptr<HelpBar> bar;
    HelpNotingContent* content = nullptr;
    NativeWindow* window = nullptr;
    CountingField* field = nullptr;
};

TEST_F(PointerHelp, AMoveNamesTheObjectUnderThePointerOrEmptiesTheBar) {
    // A field is named by its parent; the window's content, which has no
    // parent, names itself.
    Move(Point{20, 20});
    Move(Point{200, 150});
    EXPECT_EQ(content->named, (std::vector<VisualObject*>{field, nullptr}));
    // With no object under the pointer (the content hidden) the bar is
    // emptied.
    bar->SetText("a field");
    content->m_visible = 0;
    Move(Point{200, 150});
    content->m_visible = 1;
    EXPECT_EQ(bar->ShownText(), "");
    EXPECT_EQ(content->named.size(), 2u);
}

TEST_F(PointerHelp, NothingIsReportedWhileTheBarIsHiddenOrTheWindowHasNoFocus) {
    bar->SetText("kept");
    bar->HideStrip();
    Move(Point{20, 20});
    Move(Point{200, 150});
    EXPECT_TRUE(content->named.empty());
    EXPECT_EQ(bar->ShownText(), "kept");
    bar->ShowStrip();
    platform::SetFocus(nullptr);
    Pump();
    Move(Point{20, 20});
    Move(Point{200, 150});
    EXPECT_TRUE(content->named.empty());
    EXPECT_EQ(bar->ShownText(), "kept");
}

} // namespace
