// The drawing port in real windows of the window manager: the clip it takes
// from SetClipRect, the device state that objects in a window share, a
// minimised owner, and the overlaps left out of the clip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

// An object whose one visible piece is a fixed rectangle.
class PieceObject : public VisualObject {
public:
    explicit PieceObject(Rect piece) : m_piece(piece) {}
    // The cursor counts the pieces already handed out: a walk starting at 0 gets the rectangle
    // once and leaves the cursor at 1, and the next call ends the walk without touching origin or
    // rect.
    bool NextVisiblePiece(int32_t& cursor, Point& origin, Rect& rect) const override {
        if (cursor > 0)
            return false;
        ++cursor;
        origin.Set(0, 0);
        rect = m_piece;
        return true;
    }

private:
    Rect m_piece;
};

// Every test gets a reopened headless display with a 400 by 300 main window and a 100 by 80 child
// at (50, 40). The port under test draws in the child, so its coordinates are the child's.
class PortWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before OpenDisplay runs. CloseDisplay comes first because
        // TearDown leaves the display open for the next test to replace.
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        OpenDisplay();
        GraphicsSettings() = DrawingSettings();
        // The flag outlives each fixture, so the class is registered once per process although the
        // display is reopened for every test.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "PortTestWindow";
            RegisterClass(&wc);
        }
        main = CreateWindowEx(0, "PortTestWindow", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
        child = CreateWindowEx(0, "PortTestWindow", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 50, 40, 100,
                               80, main, nullptr, nullptr, nullptr);
        // A failed assertion here skips the test body but not TearDown.
        ASSERT_NE(child, nullptr);
        // Messages left by window creation are dispatched first, so a test starts with an empty
        // queue.
        Pump();
        window.m_window = child;
        // The window is its own owner, whereas an object's port names this window as its owner.
        window.m_owner = &window;
    }
    void TearDown() override {
        // The port's state is freed while the child still exists; destroying the main window takes
        // the child with it.
        window.FreeContextState();
        DestroyWindow(main);
        Pump();
    }
    static void Pump() {
        MSG msg;
        // PeekMessage does not wait, so the loop ends as soon as the queue is empty.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // The screen pixel at a point of the child's client area.
    uint32_t Child(int x, int y) {
        POINT p{x, y};
        ClientToScreen(child, &p);
        return ScreenPixel(p.x, p.y);
    }
    HWND main = nullptr;
    HWND child = nullptr;
    NativeWindow window;
};

TEST_F(PortWindowTest, SetClipRectDrawsOnlyInsideTheRectangle) {
    window.SetClipRect(Rect::Make(10, 10, 30, 30));
    // The fill covers the whole child, so the clip alone decides which pixels change.
    window.FillRect(Rect::Make(0, 0, 100, 80), 0x0000FF, 0, 0, 0);
    Rect clip;
    window.GetClipRect(clip);
    EXPECT_TRUE(clip.Equals(Rect::Make(10, 10, 30, 30)));
    // The clip shrinks to the overlap of both rectangles, 20 to 30 each way, so green replaces red
    // there and (10, 10) stays red.
    window.IntersectClip(Rect::Make(20, 20, 60, 60), false);
    window.FillRect(Rect::Make(0, 0, 100, 80), 0x00FF00, 0, 0, 0);
    window.ReleaseContext();
    EXPECT_EQ(window.m_deviceState, nullptr);
    EXPECT_EQ(Child(10, 10), 0xFF0000u); // the screen is 0x00RRGGBB
    EXPECT_EQ(Child(25, 25), 0x00FF00u);
    // Right and bottom edges are exclusive: 30 is the first coordinate outside.
    EXPECT_NE(Child(30, 30), 0x00FF00u);
    EXPECT_NE(Child(9, 9), 0xFF0000u);
}

TEST_F(PortWindowTest, ObjectsShareTheWindowsContextAndKeepTheirOwnClip) {
    window.SetClipRect(Rect::Make(0, 0, 100, 80));
    VisualObject object;
    object.m_port.m_window = child;
    object.m_port.m_owner = &window;
    object.m_port.SetClipRect(Rect::Make(40, 40, 50, 50));
    // Two ports on one window get the same device context, so a clip set through one affects the
    // other.
    EXPECT_EQ(object.m_port.ContextDc(), window.ContextDc());
    object.m_port.FillRect(Rect::Make(0, 0, 100, 80), 0x0000FF, 0, 0, 0);
    object.m_port.ReleaseContext();
    // The object's clip of 40 to 50 is still in force in the shared context; unless the window's
    // own clip is put back, the next fill at 0 to 5 would draw nothing.
    window.RestoreClip();
    window.FillRect(Rect::Make(0, 0, 5, 5), 0x00FF00, 0, 0, 0);
    window.ReleaseContext();
    EXPECT_EQ(Child(45, 45), 0xFF0000u);
    EXPECT_NE(Child(39, 39), 0xFF0000u);
    EXPECT_EQ(Child(2, 2), 0x00FF00u);
}

TEST_F(PortWindowTest, AMinimisedOwnerShowsNothing) {
    // Only the port's flag is set. The real window stays on screen, so a fill that got through
    // would show in the pixel.
    window.m_minimised = 1;
    window.SetClipRect(Rect::Make(0, 0, 100, 80));
    window.FillRect(Rect::Make(0, 0, 100, 80), 0x0000FF, 0, 0, 0);
    window.ReleaseContext();
    EXPECT_NE(Child(50, 40), 0xFF0000u);
}

TEST_F(PortWindowTest, OverlapsAreLeftOutOfTheClip) {
    PieceObject overlap(Rect::Make(0, 0, 20, 20));
    // The object and the flag are both in place before SetClipRect, which works out the clip
    // without the overlap's 0 to 20 square.
    window.m_overlapObject = &overlap;
    window.m_excludeOverlaps = 1;
    window.SetClipRect(Rect::Make(0, 0, 100, 80));
    window.FillRect(Rect::Make(0, 0, 100, 80), 0x0000FF, 0, 0, 0);
    window.ReleaseContext();
    EXPECT_NE(Child(5, 5), 0xFF0000u);
    EXPECT_EQ(Child(25, 25), 0xFF0000u);
}

// The port's questions about the update region, and a scroll that moves the
// pixels and carries what was waiting to be painted along with them.
TEST_F(PortWindowTest, UpdateRegionQueriesAndScrollingCarryThePendingPaint) {
    EXPECT_FALSE(window.IsRectInUpdateRegion(Rect::Make(0, 0, 100, 80)));
    window.InvalidateRect(Rect::Make(10, 10, 20, 20));
    EXPECT_TRUE(window.IsRectInUpdateRegion(Rect::Make(15, 15, 30, 30)));
    // The pending area ends at 20 exclusive, so a rectangle starting at 20 only touches it.
    EXPECT_FALSE(window.IsRectInUpdateRegion(Rect::Make(20, 20, 40, 40)));
    // This region shares the single pixel (10, 10) with the pending area, and that is enough.
    EXPECT_TRUE(window.RegionNeedsUpdate(Region::FromRect(Rect::Make(0, 0, 11, 11))));
    EXPECT_FALSE(window.RegionNeedsUpdate(Region::FromRect(Rect::Make(30, 0, 40, 10))));
    window.ValidateRect(Rect::Make(10, 10, 20, 20));
    EXPECT_FALSE(window.IsRectInUpdateRegion(Rect::Make(0, 0, 100, 80)));
    // This area stays pending on purpose, for the scroll below to carry.
    window.InvalidateRegion(Region::FromRect(Rect::Make(60, 50, 70, 60)));
    EXPECT_TRUE(window.IsRectInUpdateRegion(Rect::Make(60, 50, 61, 51)));

    window.SetClipRect(Rect::Make(0, 0, 100, 80));
    window.FillRect(Rect::Make(0, 0, 10, 10), 0x0000FF, 0, 0, 0);
    window.ReleaseContext();
    // Everything moves 20 to the right: the red square from 0..10 to 20..30, the pending area from
    // 60..70 to 80..90, and the strip 0..20 is left without content.
    window.ScrollRect(20, 0, Rect::Make(0, 0, 100, 80), Rect::Make(0, 0, 100, 80));
    EXPECT_EQ(Child(25, 5), 0xFF0000u);                                   // moved with the scroll
    EXPECT_TRUE(window.IsRectInUpdateRegion(Rect::Make(0, 0, 20, 80)));   // came free
    EXPECT_TRUE(window.IsRectInUpdateRegion(Rect::Make(80, 50, 90, 60))); // the pending part, moved
    EXPECT_FALSE(window.IsRectInUpdateRegion(Rect::Make(20, 0, 60, 40)));
}

// Points and rectangles between the main window's client area and the
// port's window.
TEST_F(PortWindowTest, CoordinatesBetweenTheMainWindowAndThePortsWindow) {
    POINT origin{0, 0};
    // The child's offset is asked of the window manager, not written as 50 and 40, so the
    // expectations follow the real placement.
    MapWindowPoints(child, main, &origin, 1);
    Point p{static_cast<int16_t>(origin.x + 5), static_cast<int16_t>(origin.y + 7)};
    window.PointFromMainWindow(p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);
    window.PointToMainWindow(p);
    EXPECT_EQ(p.x, origin.x + 5);
    // With the child at (50, 40) this becomes (51, 42, 53, 44) and then returns to its start.
    Rect r = Rect::Make(1, 2, 3, 4);
    window.RectToMainWindow(r);
    EXPECT_TRUE(r.Equals(Rect::Make(origin.x + 1, origin.y + 2, origin.x + 3, origin.y + 4)));
    window.RectFromMainWindow(r);
    EXPECT_TRUE(r.Equals(Rect::Make(1, 2, 3, 4)));
}

TEST_F(PortWindowTest, RestoreClipWithoutOwnerChangesNothing) {
    DrawingPort port;
    port.m_window = child;
    port.SetClipRect(Rect::Make(0, 0, 10, 10));
    // The stored full clip differs from the current one, so a restore that went ahead without an
    // owner would show in GetClipRect.
    port.m_deviceState->m_fullClip = Rect::Make(0, 0, 50, 50);
    port.RestoreClip();
    Rect clip;
    port.GetClipRect(clip);
    EXPECT_FALSE(clip.Equals(Rect::Make(0, 0, 50, 50)));
    // TearDown frees only the fixture's port, so this local one has to release its own context.
    port.ReleaseContext();
}

} // namespace
