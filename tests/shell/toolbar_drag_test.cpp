// Dragging toolbars against a toolbar host with dock areas: moving within
// the own dock, floating, docking a floating toolbar elsewhere; the outline
// on the screen; the cursor clip; the hover timer; and button image masks.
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

namespace native_test {
namespace {

struct Docking {
    ToolbarDock* dock;
    VisualObject* toolbar;
    Rect rect;
};

// A host with dock areas at given rectangles of the main client area. Its
// outline is the start rectangle moved with the mouse, 1 pixel thick over a
// dock area and 3 elsewhere.
class FakeToolbarHost : public ToolbarHostBase {
public:
    struct Area {
        Rect rect;
        ToolbarDock dock;
    };
    ToolbarDock* AddArea(Rect rect, int16_t kind) {
        auto area = std::make_unique<Area>();
        area->rect = rect;
        area->dock.m_kind = kind;
        areas.push_back(std::move(area));
        return &areas.back()->dock;
    }
    void DragOutlineRect(VisualObject*, Rect& out, Point point, Rect start, int16_t dx, int16_t dy,
                         int16_t& thickness) override {
        out = start;
        out.Offset(dx, dy);
        thickness = DockAreaAt(point) != nullptr ? 1 : 3;
        ++outlines;
    }
    ToolbarDock* DockAreaAt(Point point) override {
        for (auto& area : areas)
            if (area->rect.ContainsPoint(point))
                return &area->dock;
        return nullptr;
    }
    void DockToolbar(ToolbarDock* dock, VisualObject* toolbar, Rect rect) override {
        dockings.push_back(Docking{dock, toolbar, rect});
        place = dock;
    }
    void AddFloatingWindow(ToolbarDock* frame) override { added.push_back(frame); }
    void RemoveFloatingWindow(ToolbarDock* frame) override { removed.push_back(frame); }
    void CheckHover() override { ++hoverChecks; }
    ToolbarDock* PlaceOf(VisualObject*) override { return place; }
    ToolbarDock* MakeFloatingFrame(VisualObject*, Rect rect) override {
        auto frame = std::make_unique<ToolbarDock>();
        frame->m_state = FloatingFrameState;
        frames.push_back(std::move(frame));
        framesMadeAt.push_back(rect);
        return frames.back().get();
    }
    void SetFloatingRect(VisualObject*, Rect rect) override { floatingRects.push_back(rect); }

    std::vector<std::unique_ptr<Area>> areas;
    std::vector<std::unique_ptr<ToolbarDock>> frames;
    std::vector<Rect> framesMadeAt, floatingRects;
    std::vector<Docking> dockings;
    std::vector<ToolbarDock*> added, removed;
    ToolbarDock* place = nullptr;
    int outlines = 0;
    int hoverChecks = 0;
};

// A toolbar whose mouse handling starts the drag at a press.
class DraggedToolbar : public RecordingContent {
public:
    void HandleEvent(PendingAction& pending, ActionResult& result) override {
        auto& action = static_cast<WindowMessageAction&>(pending);
        RecordingContent::HandleEvent(pending, result);
        if (action.Code() == WindowEventButtonDown)
            TrackRubberBand(this);
    }
};

class ToolbarDragTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        host = std::make_unique<FakeToolbarHost>();
        InstallToolbarHost(host.get());
        top = host->AddArea(Rect::Make(0, 0, 780, 30), DockTop);
        left = host->AddArea(Rect::Make(0, 30, 30, 500), DockLeft);
        // The toolbar is the content of a window that the host counts as
        // docked at the top; it lies below the dock area, so that the moves
        // of a drag pass over client areas only.
        toolbar = new DraggedToolbar();
        toolbarWindow = new NativeWindow(toolbar, Rect::Make(100, 100, 300, 160), DocumentKind, true);
        toolbarWindow->SetOwner(toolbar, false);
        toolbarWindow->BringToFront(true);
        RECT client;
        GetClientRect(toolbarWindow->m_window, &client);
        toolbar->SetRect(Rect::FromRECT(client));
        host->place = top;
        Pump();
    }
    void TearDown() override {
        InstallToolbarHost(nullptr);
        host.reset();
        NativeWindowTest::TearDown();
    }
    POINT OnScreen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(main, &p);
        return p;
    }
    // Drags from one point of the main client area to another; the press
    // lands on the toolbar (or its floating frame), which starts the drag.
    // direct: the drag is started here, the press waiting in the queue.
    void Drag(POINT from, POINT to, bool direct = false) {
        POINT a = OnScreen(from.x, from.y), b = OnScreen(to.x, to.y);
        InjectMouseMove(a.x, a.y);
        Pump();
        InjectMouseButton(MouseLeft, true, a.x, a.y);
        InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
        InjectMouseMove(b.x, b.y);
        InjectMouseButton(MouseLeft, false, b.x, b.y);
        if (direct)
            TrackRubberBand(toolbar);
        Pump();
    }
    Rect ToolbarInMain() const {
        Rect rect;
        toolbar->GetRect(rect);
        toolbar->m_port.RectToMainWindow(rect);
        return rect;
    }

    std::unique_ptr<FakeToolbarHost> host;
    ToolbarDock* top = nullptr;
    ToolbarDock* left = nullptr;
    NativeWindow* toolbarWindow = nullptr;
    DraggedToolbar* toolbar = nullptr;
};

TEST_F(ToolbarDragTest, ReleasedOverItsOwnDockAToolbarMovesWithinItAndTheCursorClipComesBack) {
    RECT before{5, 5, 700, 500};
    ClipCursor(&before);
    Rect start = ToolbarInMain();
    POINT grab{start.left + 20, start.top + 10};
    Drag(grab, POINT{grab.x + 100, 14});
    EXPECT_GT(host->outlines, 0);
    EXPECT_TRUE(host->dockings.empty());
    EXPECT_TRUE(host->framesMadeAt.empty());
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
    ClipCursor(nullptr);
}

TEST_F(ToolbarDragTest, ReleasedOverNoDockADockedToolbarFloatsAtTheOutline) {
    Rect start = ToolbarInMain();
    POINT grab{start.left + 20, start.top + 10};
    Drag(grab, POINT{grab.x + 300, grab.y + 300});
    ASSERT_EQ(host->framesMadeAt.size(), 1u);
    Rect expected = start;
    expected.Offset(300, 300);
    EXPECT_TRUE(host->framesMadeAt[0].Equals(expected));
    ASSERT_EQ(host->dockings.size(), 1u);
    EXPECT_EQ(host->dockings[0].dock, host->frames[0].get());
    EXPECT_TRUE(host->dockings[0].rect.Equals(expected));
    ASSERT_EQ(host->added.size(), 1u);
    EXPECT_EQ(host->added[0], host->frames[0].get());
}

TEST_F(ToolbarDragTest, AFloatingToolbarDroppedOnAnotherDockDocksThereAndItsFrameGoes) {
    ToolbarDock frame;
    frame.m_state = FloatingFrameState;
    frame.m_window = Make(Rect::Make(300, 200, 500, 240), PaletteKind, false);
    host->place = &frame;
    Rect bounds;
    frame.m_window->GetWindowBounds(bounds);
    Drag(POINT{bounds.left + 20, bounds.top + 10}, POINT{15, 200}, true);
    ASSERT_EQ(host->dockings.size(), 1u);
    EXPECT_EQ(host->dockings[0].dock, left);
    ASSERT_EQ(host->removed.size(), 1u);
    EXPECT_EQ(host->removed[0], &frame);
    EXPECT_FALSE(NativeWindow::Exists(frame.m_window));
}

TEST_F(ToolbarDragTest, TheOutlineDrawnTwiceLeavesTheScreenAsItWas) {
    Framebuffer& fb = ScreenFramebuffer();
    std::vector<uint32_t> before(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    DrawRubberBand(Rect::Make(50, 60, 250, 160), 3);
    std::vector<uint32_t> drawn(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    EXPECT_NE(drawn, before);
    POINT edge = OnScreen(50, 100);
    POINT inside = OnScreen(150, 100);
    EXPECT_NE(ScreenPixel(edge.x, edge.y), before[static_cast<size_t>(edge.y) * fb.stride + edge.x]);
    EXPECT_EQ(ScreenPixel(inside.x, inside.y), before[static_cast<size_t>(inside.y) * fb.stride + inside.x]);
    DrawRubberBand(Rect::Make(50, 60, 250, 160), 3);
    std::vector<uint32_t> after(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    EXPECT_EQ(after, before);

    // Nothing is drawn outside the main window.
    RECT frame;
    GetWindowRect(main, &frame);
    DrawRubberBand(Rect::Make(700, 100, 900, 200), 1);
    POINT outside = OnScreen(700, 100);
    outside.x = frame.right + 20;
    EXPECT_EQ(ScreenPixel(outside.x, outside.y),
              before[static_cast<size_t>(outside.y) * fb.stride + outside.x]);
    POINT inside2 = OnScreen(750, 100);
    EXPECT_NE(ScreenPixel(inside2.x, inside2.y),
              before[static_cast<size_t>(inside2.y) * fb.stride + inside2.x]);
    DrawRubberBand(Rect::Make(700, 100, 900, 200), 1);
}

TEST_F(ToolbarDragTest, OneHoverTimerRunsOnTheHoverObjectsWindowAndItsTicksReachTheHost) {
    RecordingContent* other = nullptr;
    Make(Rect::Make(400, 200, 600, 300), DocumentKind, true, &other);
    host->m_hoverObject = toolbar;
    StartHoverTimer();
    ASSERT_TRUE(IsHoverTimerRunning());
    host->m_hoverObject = other;
    StartHoverTimer(); // one runs already: nothing happens
    toolbar->Clear();
    other->Clear();
    AdvanceDisplayClock(HoverTimerInterval);
    Pump();
    // The tick comes to the first window, which is no longer the hover
    // object's: it is an ordinary timer event there.
    EXPECT_EQ(host->hoverChecks, 0);
    EXPECT_GE(toolbar->Count(WindowEventTimer), 1);
    EXPECT_EQ(other->Count(WindowEventTimer), 0);

    host->m_hoverObject = toolbar;
    toolbar->Clear();
    AdvanceDisplayClock(HoverTimerInterval);
    Pump();
    EXPECT_GE(host->hoverChecks, 1);
    EXPECT_EQ(toolbar->Count(WindowEventTimer), 0);

    // The host's end stops the timer.
    InstallToolbarHost(nullptr);
    host.reset();
    EXPECT_FALSE(IsHoverTimerRunning());
}

TEST_F(ToolbarDragTest, AnImageOnWhiteDrawnThroughItsMaskKeepsTheScreenUnderItsWhitePixels) {
    OffscreenBitmap image(16, 16);
    HDC colour = image.SelectInto(false);
    RECT all{0, 0, 16, 16};
    FillRect(colour, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(0x0000FF);
    RECT middle{4, 4, 12, 12};
    FillRect(colour, &middle, red);
    DeleteObject(red);
    image.DeselectFrom();

    HDC screen = CreateScreenDC();
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    RECT area{600, 500, 640, 540};
    FillRect(screen, &area, blue);
    DeleteObject(blue);
    DrawingPort port(screen);
    BuildImageMask(port, image.m_bounds, &image, nullptr, false);
    port.DrawOffscreen(&image, Rect::Make(610, 510, 626, 526), false, true, false);
    EXPECT_EQ(GetPixel(screen, 611, 511), 0xFF0000u); // white: the screen shows
    EXPECT_EQ(GetPixel(screen, 618, 518), 0x0000FFu); // the image
    DeleteDC(screen);
}

} // namespace
} // namespace native_test
