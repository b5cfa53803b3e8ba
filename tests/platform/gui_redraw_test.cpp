// Switching a window's redraw off and on (WM_SETREDRAW as DefWindowProc
// answers it).
#include "gui_test_support.h"

namespace gui_test {
namespace {

using RedrawTest = Scene;

TEST_F(RedrawTest, AWindowWithRedrawOffIsNotPaintedUntilRedrawIsOnAgain) {
    HWND child = CreateWindowEx(0, "GuiTestChild", "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 60, doc1,
                                reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ValidateEverything();
    POINT inside = Screen(child, 50, 30);
    COLORREF before = Pixel(inside);

    SendMessage(child, WM_SETREDRAW, 0, 0);
    // The style is gone, the pixels stay and nothing under it is uncovered.
    EXPECT_FALSE(GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(Pixel(inside), before);
    InvalidateRect(child, nullptr, true);
    UpdateWindow(child);
    Pump();
    EXPECT_EQ(Count(child, WM_PAINT), 0);
    EXPECT_EQ(Count(doc1, WM_PAINT), 0);

    // Redraw on paints nothing by itself; the next invalidation paints once.
    SendMessage(child, WM_SETREDRAW, 1, 0);
    EXPECT_TRUE(GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE);
    Pump();
    EXPECT_EQ(Count(child, WM_PAINT), 0);
    InvalidateRect(child, nullptr, true);
    UpdateWindow(child);
    Pump();
    EXPECT_EQ(Count(child, WM_PAINT), 1);
    DestroyWindow(child);
}

} // namespace
} // namespace gui_test
