// The window manager's state goes with the display: closing the display
// leaves an empty desktop, while what the program registered stays; and the
// child walks visit in z-order and stop when asked.
#include <cstdlib>
#include <vector>

#include "gui_test_support.h"
#include "platform/gui/child_walk.h"
#include "platform/gui/window_manager_state.h"

namespace gui_test {
namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

void OpenHeadless() {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
}

// Whether the class is there, registered now or by an earlier test.
bool RegisterPlainClass() {
    WNDCLASS info;
    info.lpfnWndProc = PlainProc;
    info.lpszClassName = "GuiStateTestPlain";
    if (RegisterClass(&info) != 0)
        return true;
    WNDCLASSEX known;
    known.cbSize = WndClassExSize;
    return GetClassInfoEx(nullptr, "GuiStateTestPlain", &known);
}

TEST(WindowManagerStateTest, ClosingTheDisplayEmptiesTheDesktopAndKeepsTheProgramsRegistrations) {
    OpenHeadless();
    ASSERT_TRUE(RegisterPlainClass());
    UINT message = RegisterWindowMessage("GuiStateTestMessage");
    HWND top = CreateWindowEx(0, "GuiStateTestPlain", "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                              150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindowEx(0, "GuiStateTestPlain", "Child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top,
                                nullptr, nullptr, nullptr);
    SetFocus(child);
    SetCapture(top);
    ASSERT_NE(SetTimer(top, 7, 100, nullptr), 0u);
    PostMessage(top, WM_USER, 0, 0);
    ASSERT_EQ(GetFocus(), child);

    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(gui::WindowManager().timers.timers.size(), 0u);
    MSG posted;
    EXPECT_FALSE(PeekMessage(&posted, nullptr, 0, 0, PM_REMOVE));

    // The class, its window count and the message numbers stay; handles are
    // not given again.
    EXPECT_EQ(RegisterWindowMessage("GuiStateTestMessage"), message);
    HWND again = CreateWindowEx(0, "GuiStateTestPlain", "Again", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, top);
    EXPECT_NE(again, child);
    DestroyWindow(again);
    EXPECT_TRUE(UnregisterClass("GuiStateTestPlain", nullptr));
    CloseDisplay();
}

TEST(ChildWalkTest, VisitsInZOrderAndStopsWhenAsked) {
    OpenHeadless();
    ASSERT_TRUE(RegisterPlainClass());
    HWND top = CreateWindowEx(0, "GuiStateTestPlain", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                              nullptr, nullptr, nullptr);
    std::vector<HWND> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(CreateWindowEx(0, "GuiStateTestPlain", "c", WS_CHILD, 0, 0, 10, 10, top,
                                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(i + 1)), nullptr,
                                      nullptr));
    HWND grandchild =
        CreateWindowEx(0, "GuiStateTestPlain", "g", WS_CHILD, 0, 0, 5, 5, made[0], nullptr, nullptr, nullptr);
    const gui::Window* parent = gui::FindWindow(top);
    ASSERT_NE(parent, nullptr);

    // A new child goes in front: the last made is visited first.
    std::vector<HWND> seen;
    EXPECT_TRUE(gui::ForEachChild(parent, [&](gui::Window* w) { seen.push_back(w->handle); }));
    EXPECT_EQ(seen, (std::vector<HWND>{made[2], made[1], made[0]}));

    seen.clear();
    EXPECT_TRUE(gui::ForEachChildBackToFront(parent, [&](gui::Window* w) { seen.push_back(w->handle); }));
    EXPECT_EQ(seen, (std::vector<HWND>{made[0], made[1], made[2]}));

    seen.clear();
    EXPECT_FALSE(gui::ForEachChild(parent, [&](gui::Window* w) {
        seen.push_back(w->handle);
        return w->handle != made[1];
    }));
    EXPECT_EQ(seen, (std::vector<HWND>{made[2], made[1]}));

    seen.clear();
    EXPECT_TRUE(gui::ForEachDescendant(parent, [&](gui::Window* w) { seen.push_back(w->handle); }));
    EXPECT_EQ(seen, (std::vector<HWND>{made[2], made[1], made[0], grandchild}));

    // The walk by handle lets a visit destroy a child that comes later.
    seen.clear();
    EXPECT_TRUE(gui::ForEachChildHandle(parent, [&](HWND w) {
        seen.push_back(w);
        if (w == made[2])
            DestroyWindow(made[1]);
    }));
    EXPECT_EQ(seen, (std::vector<HWND>{made[2], made[0]}));
    DestroyWindow(top);
    CloseDisplay();
}

} // namespace
} // namespace gui_test
