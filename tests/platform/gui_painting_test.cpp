// Update regions, scrolling, cursors and the desktop's requests to the main
// window.
#include <filesystem>
#include <string>

#include "gui_test_support.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "platform/draw/region.h"
#include "platform/gui/cursors.h"
#include "platform/gui/system_menu_state.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace gui_test {
namespace {

using PaintingTest = Scene;

// Each test drives the shared windows main, doc1, doc2 and tool of the Scene fixture, by direct
// calls or by injected display events. What happened is read back from the update regions, the
// screen's pixels, the cursor state or the log of messages that Count searches. Injected events
// take effect only once Pump has run, so the checks follow it. ValidateEverything comes before
// steps that need empty update regions, and Log().clear() before steps that need a fresh count.
TEST_F(PaintingTest, UpdateRegionsGrowAndShrinkInClientCoordinates) {
    ValidateEverything();
    RECT a{0, 0, 20, 20};
    RECT b{50, 50, 60, 70};
    InvalidateRect(doc1, &a, false);
    InvalidateRect(doc1, &b, false);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetUpdateRgn fills a region that must already exist, hence the empty one made above. Two
    // rectangles that do not touch make it complex; once a is validated only b is left, a simple
    // region.
    EXPECT_EQ(GetUpdateRgn(doc1, region, false), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(region, 55, 60));
    // The point lies inside the bounding box 0,0 to 60,70 but in neither rectangle, so the region
    // must not be kept as its box.
    EXPECT_FALSE(PtInRegion(region, 30, 30));
    ValidateRect(doc1, &a);
    EXPECT_EQ(GetUpdateRgn(doc1, region, false), SIMPLEREGION);
    RECT box;
    GetUpdateRect(doc1, &box, false);
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.bottom, 70);
    // The rectangle b goes away through a region this time, which leaves nothing to update.
    HRGN rest = CreateRectRgn(50, 50, 60, 70);
    ValidateRgn(doc1, rest);
    EXPECT_EQ(GetUpdateRgn(doc1, region, false), NULLREGION);
    EXPECT_FALSE(GetUpdateRect(doc1, nullptr, false));
    DeleteObject(reinterpret_cast<HGDIOBJ>(rest));
    DeleteObject(reinterpret_cast<HGDIOBJ>(region));
}

TEST_F(PaintingTest, UpdateWindowPaintsAtOnceAndRedrawWindowCanReachTheChildren) {
    ValidateEverything();
    InvalidateRect(doc1, nullptr, true);
    // UpdateWindow sends WM_PAINT straight to the procedure, so no Pump is needed before counting.
    // The erase follows from the true passed to InvalidateRect.
    UpdateWindow(doc1);
    EXPECT_EQ(Count(doc1, WM_PAINT), 1);
    EXPECT_EQ(Count(doc1, WM_ERASEBKGND), 1);
    EXPECT_FALSE(GetUpdateRect(doc1, nullptr, false));
    Log().clear();
    // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN carries the invalidation
    // down to both documents and the tool window.
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(Count(main, WM_PAINT), 1);
    EXPECT_EQ(Count(doc1, WM_PAINT), 1);
    EXPECT_EQ(Count(doc2, WM_PAINT), 1);
    EXPECT_EQ(Count(tool, WM_PAINT), 1);
    // Without RDW_ALLCHILDREN only the window itself.
    Log().clear();
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Count(main, WM_PAINT), 1);
    EXPECT_EQ(Count(doc1, WM_PAINT), 0);
    // RDW_FRAME draws the frame again.
    Log().clear();
    RedrawWindow(doc1, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_EQ(Count(doc1, WM_NCPAINT), 1);
}

TEST_F(PaintingTest, APaintContextDrawsOnlyOnTheWindowsVisiblePart) {
    ValidateEverything();
    // doc1's client area lies partly under doc2: drawing all of it through
    // doc1's context leaves doc2 alone.
    HDC dc = GetDC(doc1);
    // Chosen larger than the client area, so that only the context's own clipping limits the fill.
    RECT all{0, 0, 1000, 1000};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    ReleaseDC(doc1, dc);
    EXPECT_EQ(Pixel(Screen(doc1, 5, 5)), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(Screen(doc2, 5, 5)), DocumentColour());
    // Nor does it reach the frame or the main window around it.
    RECT r = WindowRect(doc1);
    // One pixel in from the corner is still frame. The right edge of a window rectangle is
    // exclusive, so right + 2 is already outside doc1.
    EXPECT_NE(Pixel(POINT{r.left + 1, r.top + 1}), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(POINT{r.right + 2, r.top + 5}), WorkspaceColour());
    DeleteObject(reinterpret_cast<HGDIOBJ>(red));
}

TEST_F(PaintingTest, ScrollWindowMovesPixelsAndInvalidatesWhatComesFree) {
    // Restacking can invalidate areas, so it comes before ValidateEverything. With doc2 raised,
    // the documents no longer hide pixels the scroll has to copy.
    BringWindowToTop(doc2);
    ValidateEverything();
    HDC dc = GetDC(doc2);
    RECT stripe{0, 20, 100, 30};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &stripe, blue);
    ReleaseDC(doc2, dc);
    RECT scroll{0, 0, 200, 150};
    // Moving down by 40 takes the stripe from rows 20-30 to rows 60-70, so row 65 is blue. Rows
    // 0-40 of the 200 wide area come free and become the update rectangle.
    ScrollWindow(doc2, 0, 40, &scroll, &scroll);
    EXPECT_EQ(Pixel(Screen(doc2, 10, 65)), RGB(0, 0, 255));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(doc2, &update, false));
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 40);
    EXPECT_EQ(update.right, 200);
    // What came free is painted; the moved stripe is not painted over.
    Pump();
    // Row 25 showed the old stripe and lies in the freed band, so painting replaces it; row 65
    // lies below the band and keeps its blue.
    EXPECT_EQ(Pixel(Screen(doc2, 10, 25)), DocumentColour());
    EXPECT_EQ(Pixel(Screen(doc2, 10, 65)), RGB(0, 0, 255));
    DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
}

TEST_F(PaintingTest, TheCursorFollowsTheHitCodeUnderTheMouse) {
    RECT r = WindowRect(doc1);
    // A screen point and the standard shape expected there.
    struct Case {
        POINT point;
        uintptr_t shape;
    };
    // The points are taken from the window's edges: one pixel in is frame, 60 pixels along an edge
    // is clear of the corners, and 12 below the top is caption.
    const Case cases[] = {
        {{r.left + 1, r.top + 60}, IDC_SIZEWE},  {{r.left + 60, r.bottom - 1}, IDC_SIZENS},
        {{r.left + 1, r.top + 1}, IDC_SIZENWSE}, {{r.right - 1, r.top + 1}, IDC_SIZENESW},
        {{r.left + 60, r.top + 12}, IDC_ARROW},
    };
    for (const Case& c : cases) {
        // The cursor is chosen when the mouse message is handled, so it is read only after Pump.
        InjectMouseMove(c.point.x, c.point.y);
        Pump();
        EXPECT_EQ(StandardCursorShape(GetCursor()), c.shape) << c.point.x << "," << c.point.y;
    }
    // Loading a standard cursor again gives the same handle, and an unknown number gives null
    // instead of some default shape.
    EXPECT_EQ(LoadCursor(nullptr, IDC_IBEAM), LoadCursor(nullptr, IDC_IBEAM));
    EXPECT_EQ(LoadCursor(nullptr, 12345), nullptr);

    // A cursor of the resource library: loaded once, with its hot spot, and
    // shown by SetCursor, which answers the one shown before.
    std::string library = test_support::ResourceLibraryPath();
    HMODULE resources = LoadLibrary(library.c_str());
    ASSERT_NE(resources, nullptr) << library;
    auto instance = reinterpret_cast<HINSTANCE>(resources);
    HCURSOR cursor = LoadCursor(instance, 3);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursor(instance, 3), cursor);
    // Shape 0 marks a cursor that is not one of the standard ones.
    EXPECT_EQ(StandardCursorShape(cursor), 0u);
    ASSERT_NE(IconPixels(cursor), nullptr);
    EXPECT_EQ(IconPixels(cursor)->hotspotX, 8);
    EXPECT_EQ(IconPixels(cursor)->hotspotY, 8);
    EXPECT_EQ(LoadCursor(instance, 5), nullptr);
    HCURSOR before = GetCursor();
    EXPECT_EQ(SetCursor(cursor), before);
    EXPECT_EQ(GetCursor(), cursor);
    // The cursor shown before is put back, so the library's cursor does not stay selected after
    // the test.
    SetCursor(before);
}

TEST_F(PaintingTest, ClipCursorKeepsTheMouseInside) {
    RECT box{100, 100, 200, 200};
    ClipCursor(&box);
    InjectMouseMove(500, 20);
    Pump();
    POINT p;
    GetCursorPos(&p);
    // The box's right edge is exclusive: x 500 is held at 199, and y 20 is raised to the top edge
    // at 100.
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    // Null lifts the limit, and the same move now gets through.
    ClipCursor(nullptr);
    InjectMouseMove(500, 20);
    Pump();
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);
}

TEST_F(PaintingTest, TheDesktopsCloseRequestBecomesScCloseUnlessItIsGreyed) {
    // Answering WM_CLOSE here keeps the default handling from destroying main, which the later
    // steps still need.
    Reactions()[main] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE;
    };
    DisplayEvent close;
    close.kind = DisplayEventKind::MainWindowCloseRequest;
    InjectDisplayEvent(close);
    Pump();
    EXPECT_EQ(Count(main, WM_CLOSE), 1);
    // The query answers whether a command is enabled. With SC_CLOSE refused, the request must stop
    // before it becomes either message.
    SetSystemCommandQuery([](HWND, UINT command) { return command != SC_CLOSE; });
    Log().clear();
    InjectDisplayEvent(close);
    Pump();
    EXPECT_EQ(Count(main, WM_SYSCOMMAND), 0);
    EXPECT_EQ(Count(main, WM_CLOSE), 0);
    // The query is set without naming a window, so it has to be taken back before other tests run.
    SetSystemCommandQuery(nullptr);
    // Minimising from the desktop arrives as the system command.
    DisplayEvent minimized;
    minimized.kind = DisplayEventKind::MainWindowMinimized;
    InjectDisplayEvent(minimized);
    Pump();
    EXPECT_TRUE(IsIconic(main));
    DisplayEvent restored;
    restored.kind = DisplayEventKind::MainWindowRestored;
    InjectDisplayEvent(restored);
    Pump();
    EXPECT_FALSE(IsIconic(main));
}

TEST_F(PaintingTest, DestroyingAWindowRepaintsWhatItCovered) {
    ValidateEverything();
    RECT r = WindowRect(doc2);
    // Taken while doc2 still exists; its lower right corner has only the main window beneath it.
    POINT underDoc2{r.right - 5, r.bottom - 5};
    DestroyWindow(doc2);
    Pump();
    EXPECT_EQ(Pixel(underDoc2), WorkspaceColour());
    EXPECT_GE(Count(main, WM_PAINT), 1);
    // doc1 painted only its part that doc2 had covered.
    EXPECT_GE(Count(doc1, WM_PAINT), 1);
}

} // namespace
} // namespace gui_test
