// Window classes, the window tree, window longs and text, geometry and the
// user library's lookups.
#include <cstring>

#include "gui_test_support.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/system_version.h"
#include "platform/gui/user_library.h"
#include "platform/modules/modules.h"

namespace gui_test {
namespace {

using WindowsTest = Scene;

// Hands each message straight to DefWindowProc without noting it, so a window of a class with this
// procedure adds nothing to Log() and takes no Reaction.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// The class registered here stays registered when the test ends, because the one attempt to remove
// it is made while a window still uses it and has to fail.
TEST_F(WindowsTest, ClassesAreFoundByNameWithoutCaseAndRegisteredOnce) {
    WNDCLASSEX info;
    info.cbSize = WndClassExSize;
    info.style = CS_DBLCLKS | CS_SAVEBITS;
    info.lpfnWndProc = PlainProc;
    info.cbWndExtra = 34;
    info.lpszClassName = "GuiTestDialogLike";
    ATOM atom = RegisterClassEx(&info);
    if (atom == 0) { // registered by an earlier run of this test in the process
        ASSERT_TRUE(GetClassInfoEx(nullptr, "GuiTestDialogLike", &info));
    }
    EXPECT_EQ(RegisterClassEx(&info), 0);
    // The copy keeps a valid procedure and gets a fresh name, so the wrong cbSize is the only
    // reason left to refuse it.
    WNDCLASSEX bad = info;
    bad.cbSize = 12;
    bad.lpszClassName = "GuiTestBadSize";
    EXPECT_EQ(RegisterClassEx(&bad), 0);
    WNDCLASS noProc;
    noProc.lpszClassName = "GuiTestNoProc";
    EXPECT_EQ(RegisterClass(&noProc), 0);

    // The class name is given in lower case on purpose: creation has to find the class whatever
    // the case, while GetClassName below still answers the spelling used at registration.
    HWND window =
        CreateWindowEx(0, "guitestdialoglike", "x", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    char name[64];
    // The answer counts the characters without the closing zero: 17 for the full name. With room
    // for 5, four characters and the zero fit, which gives "GuiT" and the answer 4.
    EXPECT_EQ(GetClassName(window, name, sizeof name), 17);
    EXPECT_STREQ(name, "GuiTestDialogLike");
    EXPECT_EQ(GetClassName(window, name, 5), 4);
    EXPECT_STREQ(name, "GuiT");
    EXPECT_EQ(GetClassLongPtr(window, GCL_STYLE), CS_DBLCLKS | CS_SAVEBITS);
    EXPECT_FALSE(UnregisterClass("GuiTestDialogLike", nullptr)); // a window still uses it
    // Pointers fit in the window longs, also at byte 30 of 34.
    int object = 0;
    // The class asked for 34 extra bytes. Where a pointer takes 8 bytes, one stored at byte 30
    // would end at 38, so the window has to keep the whole value although the offsets still count
    // in the old four-byte steps: 30 + 4 = 34 is the last offset that fits, and 31 is refused. The
    // value at byte 0 must survive the write at byte 30.
    SetWindowLongPtr(window, 30, reinterpret_cast<LONG_PTR>(&object));
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(&name));
    EXPECT_EQ(GetWindowLongPtr(window, 30), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtr(window, 0), reinterpret_cast<LONG_PTR>(&name));
    EXPECT_EQ(SetWindowLongPtr(window, 31, 5), 0); // past the extra bytes
    EXPECT_EQ(GetWindowLongPtr(window, 31), 0);
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(window));
    // A destroyed window's handle answers 0, although a pointer was stored at this offset before.
    EXPECT_EQ(GetWindowLongPtr(window, 0), 0);
}

TEST_F(WindowsTest, TheCreationParameterAndAPointerSizedChildIdArrive) {
    // A lambda converts to a plain window procedure only when it captures nothing, so what
    // WM_CREATE brings is passed out through statics.
    static void* seenParameter = nullptr;
    static HWND seenParent = nullptr;
    WNDCLASS info;
    info.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE) {
            auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
            // CreateWindowEx hands its last argument over untouched in lpCreateParams. WM_CREATE
            // is sent before CreateWindowEx returns, so both statics can be checked right after
            // the call.
            seenParameter = create->lpCreateParams;
            seenParent = create->hwndParent;
        }
        return DefWindowProc(window, message, wParam, lParam);
    };
    info.lpszClassName = "GuiTestCreation";
    RegisterClass(&info);
    int payload = 0;
    uintptr_t id = reinterpret_cast<uintptr_t>(&payload); // a pointer as the child id
    HWND child = CreateWindowEx(0, "GuiTestCreation", "", WS_CHILD | WS_VISIBLE, 1, 2, 3, 4, doc1,
                                reinterpret_cast<HMENU>(id), nullptr, &payload);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(seenParameter, &payload);
    EXPECT_EQ(seenParent, doc1);
    // The id must keep its full pointer width on the way in and out. An address above 4 GB that
    // was cut to 32 bits would match neither here nor in GetDlgItem.
    EXPECT_EQ(GetDlgCtrlID(child), id);
    EXPECT_EQ(GetDlgItem(doc1, id), child);
    EXPECT_EQ(GetParent(child), doc1);
    // IsChild looks through every level: the new window is a child of doc1 and so also a
    // descendant of main, but it has nothing to do with its sibling doc2.
    EXPECT_TRUE(IsChild(main, child));
    EXPECT_FALSE(IsChild(doc2, child));
    EXPECT_EQ(
        CreateWindowEx(0, "GuiTestNoSuchClass", "", WS_CHILD, 0, 0, 1, 1, main, nullptr, nullptr, nullptr),
        nullptr);
    // The class exists this time; creation fails because a WS_CHILD window needs a parent.
    EXPECT_EQ(
        CreateWindowEx(0, "GuiTestCreation", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(WindowsTest, ACreateAnswerOfMinusOneDestroysTheWindowAgain) {
    WNDCLASS info;
    info.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE)
            return -1;
        return DefWindowProc(window, message, wParam, lParam);
    };
    info.lpszClassName = "GuiTestRefuses";
    RegisterClass(&info);
    EXPECT_EQ(CreateWindowEx(0, "GuiTestRefuses", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, main, nullptr,
                             nullptr, nullptr),
              nullptr);
    // A new child goes to the front of its siblings, so a window left over from the refused
    // creation would be found here instead of tool.
    EXPECT_EQ(GetWindow(main, GW_CHILD), tool);
}

TEST_F(WindowsTest, DestroyTellsParentsFirstAndChildrenLastAndForgetsTheHandle) {
    HWND inner = MakeChild("inner", WS_CHILD | WS_VISIBLE, 0, RECT{5, 5, 50, 50}, 7);
    // MakeChild creates every window under main, so the nesting needed here is made afterwards.
    // The log is cleared next to keep the messages of this preparation out of it.
    SetParent(inner, doc1);
    Log().clear();
    DestroyWindow(doc1);
    std::vector<std::pair<HWND, UINT>> order;
    for (const Noted& n : Log())
        if (n.message == WM_DESTROY || n.message == WM_NCDESTROY)
            order.push_back({n.window, n.message});
    // WM_DESTROY travels down, the parent while its children still exist, and WM_NCDESTROY travels
    // back up, so a parent's last message comes after those of its children.
    EXPECT_EQ(order,
              (std::vector<std::pair<HWND, UINT>>{
                  {doc1, WM_DESTROY}, {inner, WM_DESTROY}, {inner, WM_NCDESTROY}, {doc1, WM_NCDESTROY}}));
    // Destroying a window of the scene in a test is allowed: TearDown asks IsWindow before it
    // destroys each one.
    EXPECT_FALSE(IsWindow(doc1));
    EXPECT_FALSE(IsWindow(inner));
    // A handle is never handed out again.
    HWND next = MakeChild("next", WS_CHILD, 0, RECT{0, 0, 5, 5}, 8);
    EXPECT_NE(next, doc1);
    EXPECT_NE(next, inner);
    DestroyWindow(next);
}

TEST_F(WindowsTest, RelationsAndEnumerationFollowTheZOrder) {
    // SetUp creates doc1, doc2 and tool in that order and each goes in front of the earlier ones,
    // so from front to back the order is tool, doc2, doc1. GW_HWNDNEXT steps towards the back and
    // GW_HWNDPREV towards the front.
    EXPECT_EQ(GetWindow(main, GW_CHILD), tool);
    EXPECT_EQ(GetWindow(tool, GW_HWNDLAST), doc1);
    EXPECT_EQ(GetWindow(doc1, GW_HWNDFIRST), tool);
    EXPECT_EQ(GetWindow(doc1, GW_HWNDPREV), doc2);
    EXPECT_EQ(GetWindow(doc1, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetParent(main), nullptr);
    std::vector<HWND> seen;
    // The callback cannot capture, so the list travels through the LPARAM. Its answer of 1 keeps
    // the enumeration going; 0 would stop it after the first window.
    EnumChildWindows(
        main,
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return 1;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{tool, doc2, doc1}));
    // The order becomes doc2, doc1, tool. The second call then puts tool directly behind doc2,
    // which gives doc2, tool, doc1.
    SetWindowPos(tool, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(main, GW_CHILD), doc2);
    SetWindowPos(tool, doc2, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(doc2, GW_HWNDNEXT), tool);
}

TEST_F(WindowsTest, OwnedPopupsStayInFrontOfTheirOwnerAndAreItsLastActivePopup) {
    HWND popup = CreateWindowEx(0, "GuiTestMain", "popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200,
                                100, doc1, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), main); // the owner is the top-level window
    EXPECT_EQ(GetParent(popup), main);
    // Creating the popup with WS_VISIBLE has already activated it; no call to SetActiveWindow was
    // needed.
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetLastActivePopup(main), popup);
    SetActiveWindow(main);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetTopWindow(nullptr), popup);   // the owner raised, its popup still in front
    EXPECT_EQ(GetLastActivePopup(main), main); // the owner was active last
    SetActiveWindow(popup);
    EXPECT_EQ(GetLastActivePopup(main), popup);
    // The popup is the active window when it goes, so this also checks that activation returns to
    // its owner.
    DestroyWindow(popup);
    EXPECT_EQ(GetLastActivePopup(main), main);
    EXPECT_EQ(GetActiveWindow(), main);
}

TEST_F(WindowsTest, DestroyingTheMainWindowDestroysWhatItOwns) {
    HWND popup = CreateWindowEx(0, "GuiTestMain", "popup", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, main,
                                nullptr, nullptr, nullptr);
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(IsWindow(doc1));
    // With the main window and everything under it or owned by it gone, no window is left to take
    // the activation or the focus.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowsTest, TextGoesThroughTheMessagesAndIsCutToTheBuffer) {
    EXPECT_TRUE(SetWindowText(doc1, "Invoices 1995"));
    // SetUp clears the log as its last step, so the count covers this test alone.
    EXPECT_EQ(Count(doc1, WM_SETTEXT), 1);
    char text[8];
    // Eight bytes hold seven characters and the closing zero, so "Invoices 1995" is cut to
    // "Invoice". The length query still answers the full 13.
    EXPECT_EQ(GetWindowText(doc1, text, sizeof text), 7);
    EXPECT_STREQ(text, "Invoice");
    EXPECT_EQ(GetWindowTextLength(doc1), 13);
    // With a size of 0 there is no room even for the closing zero, and nothing counts as copied.
    EXPECT_EQ(GetWindowText(doc1, text, 0), 0);
}

TEST_F(WindowsTest, RectanglesAgreeWithAdjustWindowRectEx) {
    uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(doc1, GWL_STYLE));
    uint32_t exStyle = static_cast<uint32_t>(GetWindowLongPtr(doc1, GWL_EXSTYLE));
    RECT client;
    GetClientRect(doc1, &client);
    EXPECT_EQ(client.left, 0);
    // This runs the calculation the other way, from the client area out to the window, with false
    // for no menu bar. The result starts at negative coordinates, because the frame and caption
    // are added around a client area at 0, 0, so only widths and heights are compared with the
    // real window.
    AdjustWindowRectEx(&client, style, false, exStyle);
    RECT window = WindowRect(doc1);
    EXPECT_EQ(client.right - client.left, window.right - window.left);
    EXPECT_EQ(client.bottom - client.top, window.bottom - window.top);
    // The tool window has the small caption.
    RECT toolClient;
    GetClientRect(tool, &toolClient);
    RECT toolWindow = WindowRect(tool);
    int dialogFrame = GetSystemMetrics(SM_CYDLGFRAME);
    // A client rectangle starts at 0, so its bottom is its height. What remains of the window's
    // height is one dialog frame above, one below and the small caption.
    EXPECT_EQ((toolWindow.bottom - toolWindow.top) - toolClient.bottom,
              2 * dialogFrame + GetSystemMetrics(SM_CYSMCAPTION));
}

TEST_F(WindowsTest, PointsMapBetweenWindowsAndTheScreen) {
    POINT p{0, 0};
    ClientToScreen(doc1, &p);
    POINT q = p;
    ScreenToClient(main, &q);
    RECT r = WindowRect(doc1);
    RECT mainClientOnScreen;
    GetClientRect(main, &mainClientOnScreen);
    POINT mainOrigin{0, 0};
    ClientToScreen(main, &mainOrigin);
    // A child's position counts from its parent's client origin, so doc1 lies at the 10, 10 it was
    // created with, whatever frame and caption main has.
    EXPECT_EQ(r.left - mainOrigin.x, 10);
    EXPECT_EQ(r.top - mainOrigin.y, 10);
    POINT points[2] = {{1, 2}, {3, 4}};
    // The same shift is added to every point. Both documents have the same frame, so it is the
    // difference of their positions: 10 - 150 = -140 across and 10 - 100 = -90 down, which takes
    // 1, 2 to -139, -88. The answer packs the shift into two 16-bit halves, and GET_X_LPARAM reads
    // the low one with its sign.
    int32_t offset = MapWindowPoints(doc1, doc2, points, 2);
    POINT doc1Origin = Screen(doc1, 0, 0);
    POINT doc2Origin = Screen(doc2, 0, 0);
    EXPECT_EQ(points[0].x, 1 + doc1Origin.x - doc2Origin.x);
    EXPECT_EQ(points[1].y, 4 + doc1Origin.y - doc2Origin.y);
    EXPECT_EQ(GET_X_LPARAM(offset), doc1Origin.x - doc2Origin.x);
    EXPECT_EQ(q.x, p.x - mainOrigin.x);
    EXPECT_EQ(WindowFromPoint(Screen(doc2, 5, 5)), doc2);
    // The point 160, 110 lies inside both documents, and doc2 wins because it is in front. At 500,
    // 500 there is no child at all, so the parent itself is the answer.
    EXPECT_EQ(ChildWindowFromPoint(main, POINT{160, 110}), doc2);
    EXPECT_EQ(ChildWindowFromPoint(main, POINT{500, 500}), main);
    // The point is inside doc2 but right of and below doc1, which ends at 310, 210, and left of
    // tool, which starts at 560. Once doc2 is hidden, only main is left under it. It is worked out
    // before hiding, while doc2 is still on show.
    POINT beyondDoc1 = Screen(doc2, 250, 150);
    ShowWindow(doc2, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(beyondDoc1), main);
    EXPECT_FALSE(IsWindowVisible(doc2));
    // ShowWindow answers the earlier state: false here, because doc2 was hidden when the call was
    // made.
    EXPECT_TRUE(ShowWindow(doc2, SW_SHOWNOACTIVATE) == false);
    EXPECT_TRUE(IsWindowVisible(doc2));
}

TEST_F(WindowsTest, SetParentMovesAWindowUnderAnotherOne) {
    EXPECT_EQ(SetParent(tool, doc1), main);
    EXPECT_EQ(GetParent(tool), doc1);
    EXPECT_EQ(GetWindow(doc1, GW_CHILD), tool);
    // SetParent answers the former parent, or null when it refuses. Accepting this would make a
    // loop in the tree; the next call still finds doc1 as the parent of tool, so the refusal
    // changed nothing.
    EXPECT_EQ(SetParent(doc1, tool), nullptr); // not into its own child
    EXPECT_EQ(SetParent(tool, main), doc1);
}

// Placing a window tells it: the change is asked with WM_WINDOWPOSCHANGING,
// the client area with WM_NCCALCSIZE, and DefWindowProc turns the change
// into WM_MOVE (the client origin in the parent) and WM_SIZE (the client
// size and how it was sized).
TEST_F(WindowsTest, MovingShowingAndSizingTellTheWindow) {
    // Only these messages are compared, so painting and other traffic cannot disturb the expected
    // lists. The list is also a check on absence: a WM_SHOWWINDOW or an activation that should not
    // come would show up in it.
    auto sequence = [&] {
        return MessagesOf(doc1, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE,
                                 WM_SHOWWINDOW, WM_ACTIVATE, WM_NCACTIVATE});
    };
    // Answers the latest matching message, since one step may send several. When there is none the
    // result is all zeros, which a check against a zero value such as SIZE_RESTORED cannot tell
    // from a real message.
    auto last = [&](UINT message) {
        Noted found{};
        for (const Noted& n : Log())
            if (n.window == doc1 && n.message == message)
                found = n;
        return found;
    };
    Log().clear();
    MoveWindow(doc1, 20, 30, 200, 150, true);
    EXPECT_EQ(sequence(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED,
                                             WM_MOVE, WM_SIZE}));
    RECT client;
    GetClientRect(doc1, &client);
    POINT origin{0, 0};
    MapWindowPoints(doc1, main, &origin, 1);
    EXPECT_EQ(last(WM_MOVE).lParam, MAKELPARAM(origin.x, origin.y));
    EXPECT_EQ(last(WM_SIZE).wParam, SIZE_RESTORED);
    EXPECT_EQ(last(WM_SIZE).lParam, MAKELPARAM(client.right, client.bottom));
    // Kept as the reference for the rest of the test: each restore below has to bring back exactly
    // this rectangle.
    RECT placed = WindowRect(doc1);
    EXPECT_EQ(placed.right - placed.left, 200);

    // Hiding and showing through SetWindowPos keeps place and z-order.
    HWND below = GetWindow(doc1, GW_HWNDNEXT);
    Log().clear();
    SetWindowPos(doc1, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    EXPECT_FALSE(IsWindowVisible(doc1));
    // With place and size unchanged there is no WM_NCCALCSIZE, WM_MOVE or WM_SIZE, and no
    // WM_SHOWWINDOW either, as that one belongs to ShowWindow.
    EXPECT_EQ(sequence(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    SetWindowPos(doc1, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(doc1));
    EXPECT_EQ(GetWindow(doc1, GW_HWNDNEXT), below);

    // ShowWindow answers whether the window was visible; SW_SHOWNA shows a
    // child without activating or raising it.
    Log().clear();
    EXPECT_TRUE(ShowWindow(doc1, SW_HIDE));
    EXPECT_FALSE(ShowWindow(doc1, SW_HIDE));
    EXPECT_FALSE(ShowWindow(doc1, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(doc1));
    EXPECT_EQ(GetWindow(doc1, GW_HWNDNEXT), below);
    std::vector<UINT> shown = MessagesOf(doc1, {WM_SHOWWINDOW, WM_ACTIVATE, WM_NCACTIVATE});
    // Three calls bring two messages, one for the first hide and one for the show. Hiding a window
    // that is already hidden sends nothing.
    EXPECT_EQ(shown, (std::vector<UINT>{WM_SHOWWINDOW, WM_SHOWWINDOW}));

    // Maximised, minimised and restored through ShowWindow.
    ShowWindow(doc1, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(doc1));
    EXPECT_EQ(last(WM_SIZE).wParam, SIZE_MAXIMIZED);
    ShowWindow(doc1, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(doc1));
    EXPECT_TRUE(SameRect(WindowRect(doc1), placed));
    for (int command : {SW_MINIMIZE, SW_SHOWMINNOACTIVE}) {
        // Cleared for each command, so that the counts and the last WM_SIZE come from this round
        // and not from the one before.
        Log().clear();
        ShowWindow(doc1, command);
        EXPECT_TRUE(IsIconic(doc1)) << command;
        EXPECT_EQ(last(WM_SIZE).wParam, SIZE_MINIMIZED) << command;
        EXPECT_EQ(Count(doc1, WM_ACTIVATE), 0) << command;
        ShowWindow(doc1, SW_RESTORE);
        EXPECT_FALSE(IsIconic(doc1)) << command;
        EXPECT_TRUE(SameRect(WindowRect(doc1), placed)) << command;
        EXPECT_EQ(last(WM_SIZE).wParam, SIZE_RESTORED) << command;
    }

    // A procedure that answers WM_NCCALCSIZE itself sets the client area.
    Reactions()[doc1] = [](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        // Only with a nonzero wParam does lParam point to NCCALCSIZE_PARAMS; otherwise it is a
        // single rectangle, and that case is left to DefWindowProc.
        if (message != WM_NCCALCSIZE || !wParam)
            return false;
        auto* parameters = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        // The first rectangle comes in as the window's new rectangle and goes out as its client
        // area, so shrinking it by 5 on each side leaves a plain border without a caption.
        InflateRect(&parameters->rgrc[0], -5, -5);
        result = 0;
        return true;
    };
    // Neither place nor size changes, so SWP_FRAMECHANGED is what makes the window manager send
    // WM_NCCALCSIZE again and take up the new client area.
    SetWindowPos(doc1, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(doc1, &client);
    // 200 - 2 * 5 = 190 across and 150 - 2 * 5 = 140 down.
    EXPECT_EQ(client.right, 190);
    EXPECT_EQ(client.bottom, 140);
    POINT inside{0, 0};
    ClientToScreen(doc1, &inside);
    EXPECT_EQ(inside.x, placed.left + 5);
    EXPECT_EQ(inside.y, placed.top + 5);
    Reactions().erase(doc1);
}

TEST_F(WindowsTest, IconsAreKeptAndQueried) {
    auto icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x1234));
    // WM_SETICON answers the icon that was set before for that size. Nothing has been set yet, so
    // this and the next call answer 0.
    EXPECT_EQ(SendMessage(doc1, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(nullptr)), 0);
    EXPECT_EQ(SendMessage(doc1, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    // The drag icon is the big one. Setting the big icon to null afterwards hands back the one
    // being replaced.
    EXPECT_EQ(SendMessage(doc1, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(SendMessage(doc1, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
}

TEST(UserLibraryTest, TheEntriesTheProgramLooksUpAreThere) {
    EXPECT_EQ(FindUserLibraryEntry("RegisterClassEx"), reinterpret_cast<void*>(&RegisterClassEx));
    EXPECT_NE(FindUserLibraryEntry("LoadImage"), nullptr);
    // Both scroll-information entries are there, so the newer look stays on.
    EXPECT_EQ(FindUserLibraryEntry("GetScrollInfo"), reinterpret_cast<void*>(&GetScrollInfo));
    EXPECT_EQ(FindUserLibraryEntry("SetScrollInfo"), reinterpret_cast<void*>(&SetScrollInfo));
    EXPECT_EQ(FindUserLibraryEntry("NoSuchEntry"), nullptr);
    // The entry stays in the table after the test, so it points to a static and not to a local
    // that would be gone. The lookup that follows spells the name in lower case to show that case
    // does not matter.
    static int added = 0;
    RegisterUserLibraryEntry("GuiTestAddedEntry", &added);
    EXPECT_EQ(FindUserLibraryEntry("guitestaddedentry"), &added);
    // Loaded by name, as the program does, the library is there without a
    // file and answers the same entries.
    HMODULE user = LoadLibrary(UserLibraryName);
    ASSERT_NE(user, nullptr);
    // The file name leads to the same module and adds a second reference to the first load.
    // GetModuleHandle on the next line adds none.
    EXPECT_EQ(LoadLibrary("user32.dll"), user);
    EXPECT_EQ(GetModuleHandle(UserLibraryName), user);
    EXPECT_EQ(GetProcAddress(user, "RegisterClassEx"), reinterpret_cast<void*>(&RegisterClassEx));
    EXPECT_EQ(GetProcAddress(user, "GuiTestAddedEntry"), &added);
    EXPECT_EQ(GetProcAddress(user, "NoSuchEntry"), nullptr);
    // Two loads need two frees: after the first the module is still loaded, after the second it is
    // not, and a third has nothing left to release and fails.
    EXPECT_TRUE(FreeLibrary(user));
    EXPECT_TRUE(IsModuleLoaded(user));
    EXPECT_TRUE(FreeLibrary(user));
    EXPECT_FALSE(IsModuleLoaded(user));
    EXPECT_FALSE(FreeLibrary(user));
}

TEST(SystemVersionTest, AnswersFourPointZeroNotNt) {
    uint32_t version = GetVersion();
    // The lowest byte holds the major version and the next one the minor, so 4.0 reads as 4 and 0.
    // The top bit is set on systems outside the NT family.
    EXPECT_EQ(version & 0xFF, 4u);
    EXPECT_EQ((version >> 8) & 0xFF, 0u);
    EXPECT_NE(version & 0x80000000u, 0u);
}

TEST(MessageNumbersTest, HaveTheirCustomaryValues) {
    EXPECT_EQ(WM_PAINT, 0x0Fu);
    EXPECT_EQ(WM_TIMER, 0x113u);
    EXPECT_EQ(WM_NCLBUTTONDOWN, 0xA1u);
    // WM_USER is 0x400, or 1024, so the two sums come to 1424 and 1124.
    EXPECT_EQ(WM_USER + 400, 1424u);
    EXPECT_EQ(WM_USER + 100, 1124u);
    EXPECT_EQ(SC_CONTEXTHELP, 0xF180u);
    EXPECT_EQ(WS_EX_CONTEXTHELP, 0x400u);
    EXPECT_EQ(WS_CHILD | WS_CLIPSIBLINGS, 0x44000000u);
    EXPECT_EQ(HTBOTTOMRIGHT, 17);
    EXPECT_EQ(VK_F10, 0x79u);
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// Room that a window's own WM_NCCALCSIZE keeps inside its frame is no part
// of the frame: DefWindowProc answers HTNOWHERE there, so that the window's
// WM_NCHITTEST can answer for it.
TEST_F(WindowsTest, RoomAWindowKeepsBelowItsClientAreaIsNoPartOfTheFrame) {
    Reactions()[doc1] = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != WM_NCCALCSIZE || !wParam)
            return false;
        // The default calculation has to run first: it turns the rectangle from the whole window
        // into the usual client area, and only then does taking 20 off the bottom leave a strip
        // between client area and frame.
        result = DefWindowProc(window, message, wParam, lParam);
        reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0].bottom -= 20;
        return true;
    };
    SetWindowPos(doc1, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT client;
    GetClientRect(doc1, &client);
    // The strip is 20 high, so 10 below the client area is its middle, clear of the frame, and 2
    // above the edge is still client area. Half the width keeps both points away from the sides
    // and corners.
    POINT kept{client.right / 2, client.bottom + 10};
    POINT inside{client.right / 2, client.bottom - 2};
    ClientToScreen(doc1, &kept);
    ClientToScreen(doc1, &inside);
    // WM_NCHITTEST takes screen coordinates, hence the conversion above. The reaction returns
    // false for this message, so DefWindowProc gives the answer.
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(kept.x, kept.y)), HTNOWHERE);
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
    Reactions().erase(doc1);
}

} // namespace
} // namespace gui_test
