// Following the mouse over a window object, driven by injected input on
// the headless display: the phases a press, its moves and its release are
// told in, the scrolling of a list when the pointer leaves it, the presses
// that never reach the tracking (scroll bars, context presses, a press the
// program made), the scrolling while a drag hovers below a list, and the
// base hit test and cursor of an object.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/system_sources.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "platform/display/display.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/focus.h"
#include "shell/app/main_loop.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

namespace {

using namespace platform;

// One phase as the object heard it.
struct Heard {
    int16_t phase;
    int32_t column;
    int32_t row;
    bool operator==(const Heard& other) const {
        return phase == other.phase && column == other.column && row == other.row;
    }
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << "{" << heard.phase << " at " << heard.column << "," << heard.row << "}";
}

// A list of rows 10 pixels tall (one pixel a column), rows 0 to 99, shown
// through one view; it notes every phase and context press.
class TrackedList : public VisualObject {
public:
    TrackedList(ContainerObject& window, Rect rect) : VisualObject(1, 1, nullptr, rect) {
        window.LinkChild(this, nullptr);
        m_verticalStep = 10;
        m_verticalPage = 10;
        m_verticalMinimum = 0;
        m_verticalMaximum = 99;
        m_verticalScrollable = 1;
        SetRect(rect);
        new ScrollView(this, 0, 0, rect);
    }
    void TrackMouse(int16_t phase, Point, int32_t column, int32_t row, uint32_t, bool,
                    ActionResult&) override {
        heard.push_back(Heard{phase, column, row});
        dragFlagWhileHeard.push_back(m_tracking != 0);
    }
    void ContextPressOnContents(VisualObject*, const ViewCursor&, Point, int32_t, int32_t, uint32_t,
                                ActionResult&) override {
        ++contentPresses;
    }
    void ContextPressOnFrame(const ViewCursor&, Point, uint32_t, ActionResult&) override { ++framePresses; }
    // The rule every object shares, which tracks a click on the object.
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        HandleObjectEvent(*this, action, result);
    }
    void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                        int16_t& verticalUnit) const override {
        horizontalStep = m_horizontalStep;
        verticalStep = m_verticalStep;
        horizontalUnit = verticalUnit = 1;
    }
    void GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const override {
        minimum = vertical ? m_verticalMinimum : m_horizontalMinimum;
        maximum = vertical ? m_verticalMaximum : m_horizontalMaximum;
    }
    int32_t Position() const { return FirstScrollView()->Offset(true); }

    std::vector<bool> dragFlagWhileHeard;
    std::vector<Heard> heard;
    int contentPresses = 0;
    int framePresses = 0;
};

// What the test does at each turn of a loop, just before the loop asks
// whether the button is still held. Past the last step the button is
// released, so that a loop that asks more often than the test expects
// still ends.
struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int asked = 0;
};
Script& TheScript() {
    static Script script;
    return script;
}

Point g_lastScreenPoint{0, 0};

bool ScriptedButtonTest(Point& point, bool primary) {
    Script& script = TheScript();
    ++script.asked;
    if (script.next < script.steps.size())
        script.steps[script.next++]();
    else
        InjectMouseButton(primary ? MouseLeft : MouseRight, false, g_lastScreenPoint.x, g_lastScreenPoint.y);
    return IsMouseButtonStillDown(point, primary);
}

// What the test does each time the message queue runs dry while a loop
// waits for a message; past the last step the wait gives up.
std::vector<std::function<void()>>& IdleSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
size_t g_nextIdleStep = 0;

bool RunIdleStep() {
    if (g_nextIdleStep >= IdleSteps().size())
        return false;
    IdleSteps()[g_nextIdleStep++]();
    return true;
}

int64_t DisplayClock() {
    return static_cast<int64_t>(DisplayTicks());
}

class MouseTrackingTest : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        ResetCursorShapeState();
        savedButtonTest = MainLoopValues().isMouseButtonStillDown.Installation();
        MainLoopValues().isMouseButtonStillDown = ScriptedButtonTest;
        savedClock = SystemSources().time;
        SystemSources().time.milliseconds = DisplayClock;
        TheScript() = Script{};
        IdleSteps().clear();
        g_nextIdleStep = 0;
        savedMethods = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMethods, &methods);
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 320), native_test::DocumentKind, true);
        window->BringToFront(true);
        Pump();
    }
    void TearDown() override {
        SetHeadlessIdleHandler(nullptr);
        GraphicsSettings().threeDLook = false;
        InjectMouseButton(MouseLeft, false, 0, 0);
        InjectMouseButton(MouseRight, false, 0, 0);
        Pump();
        SetTrackingInProgress(false);
        SetTrackedObject(nullptr);
        MouseTracking() = MouseTrackingState{};
        MainLoopValues().isMouseButtonStillDown = savedButtonTest;
        SystemSources().time = savedClock;
        NativeWindowTest::TearDown();
        methods.DeleteAll();
        SetQueueEntry(QueueEntryMethods, savedMethods);
        ResetCursorShapeState();
    }
    // A list at (10,10)-(210,110) of the window, realised in it.
    TrackedList* MakeList(bool scrollable = true, bool verticalBar = false) {
        auto* list = new TrackedList(*content, Rect::Make(10, 10, 210, 110));
        list->m_nativeWindow = window;
        if (verticalBar) {
            list->m_verticalScrollBar = 1;
            list->m_verticalBarStyle = 2;
        }
        list->Realise();
        if (list->m_verticalBars)
            list->m_verticalBars->UpdateRanges();
        list->m_verticalScrollable = scrollable ? 1 : 0;
        Pump();
        return list;
    }
    // The framebuffer point of a point of the window.
    POINT OnScreen(Point inWindow) const {
        Point inMain = inWindow;
        content->m_port.PointToMainWindow(inMain);
        POINT p{inMain.x, inMain.y};
        ClientToScreen(main, &p);
        return p;
    }
    void MoveTo(Point inWindow) {
        POINT p = OnScreen(inWindow);
        g_lastScreenPoint.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
        InjectMouseMove(p.x, p.y);
    }
    void Button(Point inWindow, bool down, int button = MouseLeft) {
        POINT p = OnScreen(inWindow);
        g_lastScreenPoint.Set(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
        InjectMouseButton(button, down, p.x, p.y);
    }
    // The mouse goes to the point and the button goes down there; the press
    // is taken from the queue, as the window's procedure took it before the
    // press reached the object.
    void PressAt(Point inWindow, int button = MouseLeft) {
        MoveTo(inWindow);
        Button(inWindow, true, button);
        MSG message;
        while (PeekMessage(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }
    void Steps(std::vector<std::function<void()>> steps) { TheScript().steps = std::move(steps); }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    bool (*savedButtonTest)(Point&, bool) = nullptr;
    TimeSourceServices savedClock;
    ActionQueue methods;
    ActionQueue* savedMethods = nullptr;
};

// The object's tracking flag tells that a drag of it is in progress; a press
// loop leaves it clear, so that a control told the phases acts on them (a
// button that saw the flag would only redraw its face).
TEST_F(MouseTrackingTest, APressLoopIsNoDragOfTheObject) {
    TrackedList* list = MakeList();
    Point press{60, 45};
    PressAt(press);
    Steps({[&] { MoveTo(Point{62, 47}); }, [&] { Button(Point{62, 47}, false); }});
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, press, 0, result);
    ASSERT_GE(list->heard.size(), 2u);
    EXPECT_EQ(list->heard.back().phase, TrackReleasedInside);
    EXPECT_EQ(list->dragFlagWhileHeard, std::vector<bool>(list->heard.size(), false));
}

TEST_F(MouseTrackingTest, AButtonReleasedAtOnceIsHeardAsAPressAndARelease) {
    TrackedList* list = MakeList();
    Point press{60, 45}; // column 50, row 3
    PressAt(press);
    Steps({[&] { Button(press, false); }});
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, press, 0, result);
    EXPECT_EQ(list->heard, (std::vector<Heard>{{TrackPressed, 50, 3}, {TrackReleasedInside, 50, 3}}));
    EXPECT_FALSE(list->m_tracking);
    EXPECT_TRUE(MouseTracking().insideAtRelease);
    EXPECT_EQ(TrackedObject(), content) << "the parent of the object whose loop ended";
}

TEST_F(MouseTrackingTest, APressThroughTheWindowIsFollowedUntilTheRelease) {
    TrackedList* list = MakeList();
    Point press{60, 45};
    MoveTo(press);
    Button(press, true);
    Steps({[&] { MoveTo(Point{60, 75}); }, [&] { Button(Point{60, 75}, false); }});
    SetFocus(window->m_window);
    Pump();
    EXPECT_EQ(
        list->heard,
        (std::vector<Heard>{{TrackPressed, 50, 3}, {TrackMovedInside, 50, 6}, {TrackReleasedInside, 50, 6}}));
}

TEST_F(MouseTrackingTest, MovesInsideAndOutsideAreHeardAndShiftExtends) {
    TrackedList* list = MakeList(false);
    Point press{60, 45};
    PressAt(press);
    Steps({[&] {
               MoveTo(Point{80, 65});
           },
           [&] {},
           [&] {
               MoveTo(Point{250, 65});
           },
           [&] {
               Button(Point{250, 65}, false);
           }});
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, press, KeyShiftBit, result);
    // The pointer standing still inside is not told again; outside it is
    // held at the last column.
    EXPECT_EQ(list->heard, (std::vector<Heard>{{TrackPressedExtending, 50, 3},
                                               {TrackMovedInside, 70, 5},
                                               {TrackMovedOutside, 199, 5},
                                               {TrackReleasedOutside, 199, 5}}));
    EXPECT_FALSE(MouseTracking().insideAtRelease);
}

TEST_F(MouseTrackingTest, DraggingBelowAListScrollsItByWholePagesOrHoldsThePointerAtItsLastRow) {
    struct Case {
        const char* name;
        bool scrollable;
        std::vector<Heard> heard;
        int32_t position;
    };
    // The pointer goes 20 pixels below the list (less than a page: one page
    // at a time), stays there for one more turn, comes back to row 4 of the
    // view and is released there.
    const Case cases[] = {
        {"a list that scrolls moves a page of 10 rows at each turn outside",
         true,
         {{TrackPressed, 50, 3},
          {TrackMovedOutside, 50, 19},
          {TrackMovedOutside, 50, 29},
          {TrackMovedInside, 50, 24},
          {TrackReleasedInside, 50, 24}},
         20},
        {"a list that cannot scroll only gets the pointer held at its last row",
         false,
         {{TrackPressed, 50, 3},
          {TrackMovedOutside, 50, 9},
          {TrackMovedOutside, 50, 9},
          {TrackMovedInside, 50, 4},
          {TrackReleasedInside, 50, 4}},
         0},
    };
    for (const Case& c : cases) {
        TrackedList* list = MakeList(c.scrollable);
        TheScript() = Script{};
        Point press{60, 45};
        PressAt(press);
        Steps({[&] {
                   MoveTo(Point{60, 130});
               },
               [&] {},
               [&] {
                   MoveTo(Point{60, 55});
               },
               [&] {
                   Button(Point{60, 55}, false);
               }});
        ActionResult result;
        list->ModalTrackingLoop(TrackingModePress, press, 0, result);
        EXPECT_EQ(list->heard, c.heard) << c.name;
        EXPECT_EQ(list->Position(), c.position) << c.name;
        delete list;
        Pump();
    }
}

TEST_F(MouseTrackingTest, APressTheProgramMadeAtTheLastMousePointIsHeardAtTheCentreWithoutALoop) {
    TrackedList* list = MakeList();
    list->FirstScrollView()->ScrollTo(0, 30, false, true, false);
    Point point{60, 45};
    RecordMousePoint(point);
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, point, KeyQueuedBit, result);
    // The view is 200 by 100: the centre is column 100, row 5 of the view.
    EXPECT_EQ(list->heard,
              (std::vector<Heard>{{TrackPressedExtending, 100, 35}, {TrackReleasedInside, 100, 35}}));
    EXPECT_EQ(TheScript().asked, 0) << "the button is never asked";
    // A press of the user's at the same point is followed as ever.
    list->heard.clear();
    PressAt(point);
    Steps({[&] { Button(point, false); }});
    list->ModalTrackingLoop(TrackingModePress, point, 0, result);
    EXPECT_EQ(list->heard, (std::vector<Heard>{{TrackPressed, 50, 33}, {TrackReleasedInside, 50, 33}}));
}

TEST_F(MouseTrackingTest, AContextPressGoesToTheContentsOrTheFrameAndIsNeverTracked) {
    TrackedList* list = MakeList();
    // A one-pixel frame around the view.
    list->FirstScrollView()->SetViewRect(Rect::Make(11, 11, 209, 109));
    ActionResult result;
    PressAt(Point{60, 45}, MouseRight);
    list->ModalTrackingLoop(TrackingModeContextPress, Point{60, 45}, KeyAltBit, result);
    Button(Point{60, 45}, false, MouseRight);
    PressAt(Point{10, 45}, MouseRight);
    list->ModalTrackingLoop(TrackingModeContextPress, Point{10, 45}, KeyAltBit, result);
    EXPECT_EQ(list->contentPresses, 1);
    EXPECT_EQ(list->framePresses, 1);
    EXPECT_TRUE(list->heard.empty());
    EXPECT_EQ(TheScript().asked, 0);
}

TEST_F(MouseTrackingTest, APressOnTheScrollBarGoesToTheBarSetAndNeverToTrackMouse) {
    TrackedList* list = MakeList(true, true);
    ASSERT_NE(list->m_verticalBars, nullptr);
    Rect bar = list->m_verticalBars->BarArea();
    // Near the bottom of the bar.
    Point arrow{static_cast<int16_t>((bar.left + bar.right) / 2), static_cast<int16_t>(bar.bottom - 3)};
    ASSERT_EQ(list->HitScrollBar(arrow), list->m_verticalBars.get());
    PressAt(arrow);
    Button(arrow, false);
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, arrow, 0, result);
    EXPECT_TRUE(list->heard.empty());
    EXPECT_GT(list->Position(), 0) << "the bar scrolled the list";
}

TEST_F(MouseTrackingTest, ADropDownsListIsFollowedAfterTheReleaseUntilASecondPress) {
    // The drop-down of a combo-like control in the 3-D look: its tracking
    // is in progress when the list's loop starts.
    GraphicsSettings().threeDLook = true;
    TrackedList* list = MakeList(true, true);
    Rect bar = list->m_verticalBars->BarArea();
    Point onBar{static_cast<int16_t>((bar.left + bar.right) / 2), static_cast<int16_t>(bar.bottom - 3)};
    Point press{60, 45};
    PressAt(press);
    Steps({[&] { Button(press, false); }});
    IdleSteps() = {[&] {
                       MoveTo(Point{60, 75});
                   },
                   [&] { Button(onBar, true); }, [&] { Button(onBar, false); },
                   [&] {
                       Button(Point{60, 55}, true);
                   }};
    SetHeadlessIdleHandler(RunIdleStep);
    SetTrackingInProgress(true);
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, press, 0, result);
    // The press on the bar scrolled the list and did not end the tracking;
    // the press inside the list ended it as a release there.
    int32_t scrolled = list->Position();
    EXPECT_GT(scrolled, 0);
    // The 3-D frame takes the view a pixel further in.
    int32_t column = press.x - list->FirstScrollView()->m_rect.left;
    EXPECT_EQ(list->heard, (std::vector<Heard>{{TrackPressed, column, 3},
                                               {TrackMovedInside, column, 6},
                                               {TrackReleasedInside, column, 4 + scrolled}}));
    EXPECT_FALSE(TrackingInProgress());
    EXPECT_EQ(g_nextIdleStep, IdleSteps().size());
}

TEST_F(MouseTrackingTest, APressElsewhereEndsTheDropDownsTrackingAndActsWhereItWasMade) {
    GraphicsSettings().threeDLook = true;
    TrackedList* list = MakeList();
    Point press{60, 45};
    PressAt(press);
    Steps({[&] { Button(press, false); }});
    Point elsewhere{300, 200};
    IdleSteps() = {[&] { Button(elsewhere, true); }};
    SetHeadlessIdleHandler(RunIdleStep);
    SetTrackingInProgress(true);
    ActionResult result;
    list->ModalTrackingLoop(TrackingModePress, press, 0, result);
    EXPECT_EQ(list->heard, (std::vector<Heard>{{TrackPressed, 50, 3}, {TrackReleasedOutside, 199, 9}}));
    EXPECT_FALSE(MouseTracking().insideAtRelease);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
        << "the press is left for the window it was made in";
    EXPECT_EQ(message.hwnd, window->m_window);
}

TEST_F(MouseTrackingTest, ADragAndDropCarriesTheValueAndScrollsTheListBelowWhichItHovers) {
    TrackedList* list = MakeList(true, true);
    list->m_dragMode = DragKindDropOn;
    Rect view = list->FirstScrollView()->m_rect;
    Point press{60, 45};
    Point below{60, static_cast<int16_t>(view.bottom + 3)};
    PressAt(press);
    int32_t carried = 0;
    bool dragActive = false;
    Steps({[&] {
               dragActive = DragState::Current() != nullptr;
               carried = dragActive ? DragState::Current()->Value() : 0;
               MoveTo(below);
           },
           [&] { AdvanceDisplayClock(200); }, [&] { Button(below, false); }});
    ActionResult result;
    list->RunDragAndDrop(press, 0, result, 77, nullptr, 0);
    EXPECT_TRUE(dragActive);
    EXPECT_EQ(carried, 77);
    EXPECT_EQ(list->Position(), 1);
    EXPECT_EQ(DragState::Current(), nullptr) << "the drag ended with the release";
    EXPECT_FALSE(list->m_tracking);
    EXPECT_TRUE(list->heard.empty());
}

TEST_F(MouseTrackingTest, ADragBelowAListScrollsItOnlyAfterTenTicks) {
    TrackedList* list = MakeList(true, true);
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    ASSERT_TRUE(list->FindPieceAtPoint(Point{60, 45}, cursor, column, row));
    Rect view = list->FirstScrollView()->m_rect;
    // Three pixels below the view: in the zone of 6 pixels.
    Point below{60, static_cast<int16_t>(view.bottom + 3)};
    PressAt(below);
    std::vector<int32_t> positions;
    Steps({[&] {
               positions.push_back(list->Position());
               AdvanceDisplayClock(100); // 6 ticks
           },
           [&] {
               positions.push_back(list->Position());
               AdvanceDisplayClock(100); // 12 ticks
           },
           [&] {
               positions.push_back(list->Position());
               Button(below, false);
           }});
    list->AutoScrollWhileDragging(cursor, below, 0);
    // A step aims at 12 pixels: one row of 10.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(list->Position(), 1);
}

TEST_F(MouseTrackingTest, NoScrollingWhileTheDragIsInsideOrBeyondTheZone) {
    TrackedList* list = MakeList(true, true);
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    ASSERT_TRUE(list->FindPieceAtPoint(Point{60, 45}, cursor, column, row));
    Rect view = list->FirstScrollView()->m_rect;
    for (Point at : {Point{60, 45}, Point{60, static_cast<int16_t>(view.bottom + 7)}}) {
        PressAt(at);
        AdvanceDisplayClock(1000);
        list->AutoScrollWhileDragging(cursor, at, 0);
        Button(at, false);
        Pump();
    }
    EXPECT_EQ(list->Position(), 0);
    EXPECT_EQ(TheScript().asked, 0);
}

TEST_F(MouseTrackingTest, TheBaseHitTestAnswersByUse) {
    struct Case {
        const char* name;
        bool visible, disabled, enterable, noClick;
        int16_t use;
        bool found;
    };
    const Case cases[] = {
        {"a press finds an enterable object", true, false, true, false, HitUse::Press, true},
        {"a double click likewise", true, false, true, false, HitUse::DoublePress, true},
        {"a press does not find a no-click object", true, false, true, true, HitUse::Press, false},
        {"a press does not find an object that cannot be entered", true, false, false, false, HitUse::Press,
         false},
        {"a press does not find a hidden object", false, false, true, false, HitUse::Press, false},
        {"a press on what cannot be entered finds a disabled object", true, true, true, false,
         HitUse::PressNotEnterable, true},
        {"and one that cannot be entered", true, false, false, false, HitUse::DoublePressNotEnterable, true},
        {"but not an enabled enterable one", true, false, true, false, HitUse::PressNotEnterable, false},
        {"any object finds a hidden one", false, true, false, true, HitUse::AnyObject, true},
        {"the pointer's object is any visible one", true, true, false, true, HitUse::UnderPointer, true},
        {"but not a hidden one", false, false, true, false, HitUse::UnderPointer, false},
        {"the context press finds a visible object", true, false, true, false, HitUse::ContextPress, true},
        {"uses above 13 find nothing", true, false, true, false, 14, false},
    };
    for (const Case& c : cases) {
        VisualObject object(1, 1, nullptr, Rect::Make(0, 0, 50, 20));
        object.m_visible = c.visible;
        object.m_disabled = c.disabled;
        object.m_enterable = c.enterable;
        object.m_noClick = c.noClick;
        EXPECT_EQ(object.FindTargetByUse(Point{5, 5}, c.use), c.found ? &object : nullptr) << c.name;
    }
}

TEST_F(MouseTrackingTest, TheCursorShowsTheHandleTheScrollBarOrTheArrow) {
    TrackedList* list = MakeList(true, true);
    Rect bar = list->m_verticalBars->BarArea();
    Point onBar{static_cast<int16_t>((bar.left + bar.right) / 2),
                static_cast<int16_t>((bar.top + bar.bottom) / 2)};
    list->UpdateCursor(onBar);
    EXPECT_EQ(CurrentCursorShape(), TrackingCursor::VerticalBar);
    list->UpdateCursor(Point{60, 45});
    EXPECT_EQ(CurrentCursorShape(), TrackingCursor::Arrow);
    list->m_selectionHandle = 2;
    list->UpdateCursor(Point{60, 45});
    EXPECT_EQ(CurrentCursorShape(), TrackingCursor::SelectionHandle);
}

} // namespace
