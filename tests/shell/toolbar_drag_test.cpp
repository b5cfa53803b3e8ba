// Dragging toolbars against the program's toolbar host and its dock parts:
// moving a panel within its own dock, floating it, docking a floating panel
// elsewhere; the outline on the screen; the cursor clip; the hover timer;
// and button image masks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "native_window_fixture.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/keyboard.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/toolbar_drag.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/window_events.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace native_test {
namespace {

// Runs toolbar drags from injected mouse input and checks what the toolbar host was asked to do
// and where the toolbar ended. The fixture shows a panel on the top dock, then installs a recorder
// in front of the real host, so the drag loop's calls are noted and still take effect. A drag puts
// its mouse events in the queue before the loop starts and lets the loop consume them. Other tests
// cover the outline, the hover timer and image masks directly. A Docking keeps the arguments of
// one docking call; its pointers are for comparison and own nothing.
struct Docking {
    ToolbarDock* dock;
    VisualObject* toolbar;
    Rect rect;
};

// Stands between the drag loop and the program's toolbar host: every call
// goes on to the real host, and the calls of a drag are written down.
class RecordingToolbarHost : public ToolbarHostBase {
public:
    // Copies the hover object once. After that the two hosts have separate ones, and a test must
    // set the recorder's, because that is the installed host.
    explicit RecordingToolbarHost(ToolbarHost& real) : m_real(real) { m_hoverObject = real.m_hoverObject; }

    void DragOutlineRect(VisualObject* toolbar, Rect& out, Point point, Rect start, int16_t dx, int16_t dy,
                         int16_t& thickness) override {
        m_real.DragOutlineRect(toolbar, out, point, start, dx, dy, thickness);
        // Noted after the real host has filled it in, so the last entry is the outline that the
        // drag loop got back.
        lastOutline = out;
        ++outlines;
    }
    ToolbarDock* DockAreaAt(Point point) override { return m_real.DockAreaAt(point); }
    void DockToolbar(ToolbarDock* dock, VisualObject* toolbar, Rect rect) override {
        dockings.push_back(Docking{dock, toolbar, rect});
        m_real.DockToolbar(dock, toolbar, rect);
    }
    void AddFloatingWindow(ToolbarDock* frame) override {
        added.push_back(frame);
        m_real.AddFloatingWindow(frame);
    }
    void RemoveFloatingWindow(ToolbarDock* frame) override {
        // The pointer is noted before the call, after which the frame may no longer exist. The
        // tests compare it and never follow it.
        removed.push_back(frame);
        m_real.RemoveFloatingWindow(frame);
    }
    void CheckHover() override {
        ++hoverChecks;
        m_real.CheckHover();
    }
    ToolbarDock* PlaceOf(VisualObject* toolbar) override { return m_real.PlaceOf(toolbar); }
    ToolbarDock* MakeFloatingFrame(VisualObject* toolbar, Rect rect) override {
        // The frame has to be made first, since the frame itself is what gets recorded. Its
        // rectangle goes into the parallel list, so frames[0] was made at framesMadeAt[0].
        ToolbarDock* frame = m_real.MakeFloatingFrame(toolbar, rect);
        frames.push_back(frame);
        framesMadeAt.push_back(rect);
        return frame;
    }
    void SetFloatingRect(VisualObject* toolbar, Rect rect) override {
        floatingRects.push_back(rect);
        m_real.SetFloatingRect(toolbar, rect);
    }
    // From here to the end of the methods the calls are passed on without a note, as no test asks
    // about them.
    int16_t TopToolbarHeight() const override { return m_real.TopToolbarHeight(); }
    int16_t LeftToolbarWidth() const override { return m_real.LeftToolbarWidth(); }
    void ExcludeToolbars(Rect& rect) const override { m_real.ExcludeToolbars(rect); }
    void ShrinkByDocks(Rect& rect) const override { m_real.ShrinkByDocks(rect); }
    bool AnyDockedWindowShown() const override { return m_real.AnyDockedWindowShown(); }
    bool IsDockedWindow(platform::HWND window) const override { return m_real.IsDockedWindow(window); }
    void PlaceDocks() override { m_real.PlaceDocks(); }
    void MainWindowSized(bool minimised) override { m_real.MainWindowSized(minimised); }
    void RemoveLibraryToolbars(Library* library) override { m_real.RemoveLibraryToolbars(library); }

    std::vector<ToolbarDock*> frames;
    std::vector<Rect> framesMadeAt, floatingRects;
    std::vector<Docking> dockings;
    std::vector<ToolbarDock*> added, removed;
    Rect lastOutline{0, 0, 0, 0};
    int outlines = 0;
    int hoverChecks = 0;

private:
    // A reference to a host owned elsewhere, so the recorder has to be gone before the toolbar
    // globals are destroyed.
    ToolbarHost& m_real;
};

ToolbarItem Button(const char* name) {
    ToolbarItem item;
    item.InitAs(ToolbarPushButton, 0);
    item.name.AssignCText(name);
    return item;
}

class ToolbarDragTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        CreateToolbarGlobals();
        // The program's host is asked for after the globals are created, and the docks are shown
        // before their parts are fetched.
        real = ProgramToolbarHost();
        real->ShowToolbar(DockTop);
        real->ShowToolbar(DockLeft);
        top = real->ToolbarAt(DockTop);
        left = real->ToolbarAt(DockLeft);
        // A toolbar class of two buttons that can float, shown on the top
        // dock; the drag loop talks to the host through the recorder.
        auto items = std::make_unique<ToolbarItemList>(false);
        items->WriteItem(0, Button("A"));
        items->WriteItem(0, Button("B"));
        ToolbarClassHead head;
        head.number = DockTop;
        head.name.AssignCText("Bar");
        head.canFloat = 1;
        // The item list is handed over here, so items is empty afterwards.
        toolbar = real->ShowToolbarClass(head, std::move(items), nullptr, 0);
        ASSERT_NE(toolbar, nullptr);
        host = std::make_unique<RecordingToolbarHost>(*real);
        // Installed after the toolbar is shown, so the recorded lists start without the calls of
        // the set-up.
        InstallToolbarHost(host.get());
        Pump();
    }
    void TearDown() override {
        // The real host goes back in before the recorder is freed, so the installed pointer never
        // refers to a dead object. The hover timer test has destroyed the globals itself and left
        // real null, and then no host is installed.
        InstallToolbarHost(real != nullptr ? static_cast<ToolbarHostBase*>(real) : nullptr);
        host.reset();
        DestroyToolbarGlobals();
        NativeWindowTest::TearDown();
    }
    POINT OnScreen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(main, &p);
        return p;
    }
    // Drags from one point of the main client area to another, the drag
    // loop started here with the press waiting in the queue.
    void Drag(POINT from, POINT to) {
        POINT a = OnScreen(from.x, from.y), b = OnScreen(to.x, to.y);
        InjectMouseMove(a.x, a.y);
        // The pointer's arrival is handled before the press, so it is not taken for part of the
        // drag.
        Pump();
        InjectMouseButton(MouseLeft, true, a.x, a.y);
        InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
        InjectMouseMove(b.x, b.y);
        // Even the release is queued in advance: the loop reads the queue itself, and the test
        // gets no turn to inject anything until it returns.
        InjectMouseButton(MouseLeft, false, b.x, b.y);
        TrackRubberBand(toolbar);
        Pump();
    }
    // The panel gives its rectangle in its own port's coordinates; the conversion makes it usable
    // as a start or end point for Drag.
    Rect ToolbarInMain() const {
        Rect rect;
        toolbar->GetRect(rect);
        toolbar->m_port.RectToMainWindow(rect);
        return rect;
    }

    ToolbarHost* real = nullptr;
    std::unique_ptr<RecordingToolbarHost> host;
    ToolbarPart* top = nullptr;
    ToolbarPart* left = nullptr;
    ToolbarPanel* toolbar = nullptr;
};

TEST_F(ToolbarDragTest, ReleasedOverItsOwnDockAToolbarMovesWithinItAndTheCursorClipComesBack) {
    // A clip the test can recognise afterwards. The drag may change the clip while it runs, but
    // must leave exactly this one behind.
    RECT before{5, 5, 700, 500};
    ClipCursor(&before);
    Rect start = ToolbarInMain();
    POINT grab{start.left + 2, start.top + 2};
    // Moves 100 across and 4 down. The toolbar stays over its dock, so the 100 must appear in its
    // left edge and the 4 must be dropped.
    Drag(grab, POINT{grab.x + 100, grab.y + 4});
    EXPECT_GT(host->outlines, 0);
    EXPECT_TRUE(host->dockings.empty());
    EXPECT_TRUE(host->framesMadeAt.empty());
    EXPECT_EQ(toolbar->CurrentPart(), top);
    Rect now = ToolbarInMain();
    EXPECT_EQ(now.left, start.left + 100);
    EXPECT_EQ(now.top, start.top); // a horizontal dock keeps the top and bottom
    EXPECT_EQ(now.Width(), start.Width());
    RECT after{};
    GetClipCursor(&after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // The clip belongs to the whole screen, so it is lifted again for the tests that follow.
    ClipCursor(nullptr);
}

TEST_F(ToolbarDragTest, ReleasedOverNoDockADockedToolbarFloatsAtTheOutline) {
    Rect start = ToolbarInMain();
    POINT grab{start.left + 2, start.top + 2};
    // The floating outline is the panel moved with the mouse, grown by the
    // small caption above it.
    Point to;
    to.Set(static_cast<int16_t>(grab.x + 300), static_cast<int16_t>(grab.y + 300));
    // Worked out before the drag from the same start and the same movement of 300 by 300, because
    // the toolbar has a different place afterwards.
    Rect expected = toolbar->DockFeedbackRect(to, start, 300, 300, nullptr);
    Drag(grab, POINT{grab.x + 300, grab.y + 300});
    // A fatal check, since the lines below read the first entry of these lists.
    ASSERT_EQ(host->framesMadeAt.size(), 1u);
    EXPECT_EQ(expected.left, start.left + 300);
    EXPECT_EQ(expected.bottom, start.bottom + 300);
    EXPECT_TRUE(host->lastOutline.Equals(expected));
    EXPECT_TRUE(host->framesMadeAt[0].Equals(expected));
    ASSERT_EQ(host->dockings.size(), 1u);
    // Floating is also a docking: the panel is docked into the frame just made for it, which is
    // then added to the floating windows.
    EXPECT_EQ(host->dockings[0].dock, host->frames[0]);
    EXPECT_TRUE(host->dockings[0].rect.Equals(expected));
    ASSERT_EQ(host->added.size(), 1u);
    EXPECT_EQ(host->added[0], host->frames[0]);
    EXPECT_TRUE(toolbar->IsFloating());
    ASSERT_EQ(real->FloatingCount(), 1);
    // Floating windows are numbered from 1. The cast brings the part to the type that the recorder
    // stored.
    EXPECT_EQ(static_cast<ToolbarDock*>(real->FloatingAt(1)), host->frames[0]);
}

TEST_F(ToolbarDragTest, AFloatingToolbarDroppedOnAnotherDockDocksThereAndItsFrameGoes) {
    FloatToolbarAt(toolbar, Rect::Make(300, 200, 500, 240));
    Pump();
    ASSERT_TRUE(toolbar->IsFloating());
    ToolbarPart* frame = toolbar->CurrentPart();
    NativeWindow* frameWindow = frame->m_window;
    // Forgets the docking made by floating the toolbar, so that only the drop counts below.
    host->dockings.clear();
    Rect bounds;
    frameWindow->GetWindowBounds(bounds);
    Rect leftWindow;
    left->m_window->GetWindowBounds(leftWindow);
    // Grabs the frame 4 pixels inside its corner and lets go 10 across and 60 down inside the left
    // dock's window.
    Drag(POINT{bounds.left + 4, bounds.top + 4}, POINT{leftWindow.left + 10, leftWindow.top + 60});
    ASSERT_EQ(host->dockings.size(), 1u);
    EXPECT_EQ(host->dockings[0].dock, left);
    ASSERT_EQ(host->removed.size(), 1u);
    EXPECT_EQ(host->removed[0], static_cast<ToolbarDock*>(frame));
    // The window should be gone, so its old address is only looked up among the existing windows
    // and not used.
    EXPECT_FALSE(NativeWindow::Exists(frameWindow));
    EXPECT_EQ(toolbar->CurrentPart(), left);
    EXPECT_EQ(real->FloatingCount(), 0);
}

TEST_F(ToolbarDragTest, TheOutlineDrawnTwiceLeavesTheScreenAsItWas) {
    Framebuffer& fb = ScreenFramebuffer();
    // Copies the whole framebuffer. A row takes stride pixels, so the pixel at x, y is at y *
    // stride + x, as the lookups below use it.
    std::vector<uint32_t> before(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    DrawRubberBand(Rect::Make(50, 60, 250, 160), 3);
    std::vector<uint32_t> drawn(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    EXPECT_NE(drawn, before);
    // The first point lies on the left edge of the rectangle and the second in its middle, so one
    // must change and the other must not. Both are client points turned into screen points.
    POINT edge = OnScreen(50, 100);
    POINT inside = OnScreen(150, 100);
    EXPECT_NE(ScreenPixel(edge.x, edge.y), before[static_cast<size_t>(edge.y) * fb.stride + edge.x]);
    EXPECT_EQ(ScreenPixel(inside.x, inside.y), before[static_cast<size_t>(inside.y) * fb.stride + inside.x]);
    // The same rectangle and thickness must be given again; the second drawing undoes the first,
    // which lets a drag move its outline without saving the screen.
    DrawRubberBand(Rect::Make(50, 60, 250, 160), 3);
    std::vector<uint32_t> after(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    EXPECT_EQ(after, before);

    // Nothing is drawn outside the main window.
    RECT frame;
    GetWindowRect(main, &frame);
    DrawRubberBand(Rect::Make(700, 100, 900, 200), 1);
    POINT outside = OnScreen(700, 100);
    // Keeps the screen row of the outline's top edge but moves 20 pixels past the right side of
    // the main window.
    outside.x = frame.right + 20;
    EXPECT_EQ(ScreenPixel(outside.x, outside.y),
              before[static_cast<size_t>(outside.y) * fb.stride + outside.x]);
    POINT inside2 = OnScreen(750, 100);
    EXPECT_NE(ScreenPixel(inside2.x, inside2.y),
              before[static_cast<size_t>(inside2.y) * fb.stride + inside2.x]);
    // Drawn once more to take the outline off the screen again.
    DrawRubberBand(Rect::Make(700, 100, 900, 200), 1);
}

TEST_F(ToolbarDragTest, OneHoverTimerRunsOnTheHoverObjectsWindowAndItsTicksReachTheHost) {
    RecordingContent* first = nullptr;
    RecordingContent* other = nullptr;
    Make(Rect::Make(100, 100, 300, 160), DocumentKind, true, &first);
    Make(Rect::Make(400, 200, 600, 300), DocumentKind, true, &other);
    // Stops a timer that may be running already, so the one started next is sure to belong to the
    // first window.
    StopHoverTimer();
    host->m_hoverObject = first;
    StartHoverTimer();
    ASSERT_TRUE(IsHoverTimerRunning());
    host->m_hoverObject = other;
    StartHoverTimer(); // one runs already: nothing happens
    first->Clear();
    other->Clear();
    // The display's clock is moved on by one interval, so the tick falls due without real waiting.
    AdvanceDisplayClock(HoverTimerInterval);
    Pump();
    // The tick comes to the first window, which is no longer the hover
    // object's: it is an ordinary timer event there.
    EXPECT_EQ(host->hoverChecks, 0);
    EXPECT_GE(first->Count(WindowEventTimer), 1);
    EXPECT_EQ(other->Count(WindowEventTimer), 0);

    // With the hover object back on the timer's window, the same tick goes to the host instead,
    // and the window no longer sees it as an event.
    host->m_hoverObject = first;
    first->Clear();
    AdvanceDisplayClock(HoverTimerInterval);
    Pump();
    EXPECT_GE(host->hoverChecks, 1);
    EXPECT_EQ(first->Count(WindowEventTimer), 0);

    // The host's end stops the timer.
    DestroyToolbarGlobals();
    // The real host went with the globals, so the tear-down must not install it again.
    real = nullptr;
    EXPECT_FALSE(IsHoverTimerRunning());
    // The recorder still refers to the destroyed host, so it is uninstalled before it is freed.
    InstallToolbarHost(nullptr);
    host.reset();
}

TEST_F(ToolbarDragTest, AnImageOnWhiteDrawnThroughItsMaskKeepsTheScreenUnderItsWhitePixels) {
    // A red square of 8 by 8 in the middle of a white image, which leaves a white margin of 4
    // pixels.
    OffscreenBitmap image(16, 16);
    HDC colour = image.SelectInto(false);
    RECT all{0, 0, 16, 16};
    FillRect(colour, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(0x0000FF);
    RECT middle{4, 4, 12, 12};
    FillRect(colour, &middle, red);
    DeleteObject(red);
    // The image must be out of its context before the mask is built from it, as a bitmap can be
    // selected into one context at a time.
    image.DeselectFrom();

    HDC screen = CreateScreenDC();
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    RECT area{600, 500, 640, 540};
    FillRect(screen, &area, blue);
    DeleteObject(blue);
    DrawingPort port(screen);
    BuildImageMask(port, image.m_bounds, &image, nullptr, false);
    // The image lands with its corner at 610, 510 inside the blue area. Screen pixel 611, 511 is
    // its white pixel 1, 1, and 618, 518 is its red pixel 8, 8.
    port.DrawOffscreen(&image, Rect::Make(610, 510, 626, 526), false, true, false);
    EXPECT_EQ(GetPixel(screen, 611, 511), 0xFF0000u); // white: the screen shows
    EXPECT_EQ(GetPixel(screen, 618, 518), 0x0000FFu); // the image
    DeleteDC(screen);
}

} // namespace
} // namespace native_test
