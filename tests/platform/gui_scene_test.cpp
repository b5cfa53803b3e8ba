// The window manager on a scene of a main window, two document windows and a
// tool window, driven by input injected into the headless display.
#include <cairo.h>

#include <string>
#include <utility>
#include <vector>

#include "gui_test_support.h"
#include "platform/display/display_backend.h"
#include "platform/gui/caret.h"

namespace gui_test {
namespace {

using SceneTest = Scene;

// Mouse and keyboard input is injected into the display's queue and takes effect when Pump, or a
// modal loop started by a system command, takes it out. The tests then check window rectangles,
// stacking, pixels and the log of messages. An entry in Reactions sees a window's messages first:
// returning true answers the message with result, false leaves it to the usual handling. Blinking
// and double clicks depend on the display's clock, which the tests advance by hand. The
// SdlSceneTest cases open a real window instead and also check what the desktop shows and reports.
TEST_F(SceneTest, AClickReachesTheChildWithoutActivatingOrRaisingIt) {
    ASSERT_EQ(GetActiveWindow(), main);
    ASSERT_EQ(GetWindow(main, GW_CHILD), tool);
    // doc1 lies behind doc2; click its visible part.
    Click(Screen(doc1, 20, 20));
    Pump();
    // The activation and focus messages are in the filter only to prove that none arrives.
    std::vector<UINT> got = MessagesOf(doc1, {WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_ACTIVATE,
                                              WM_NCACTIVATE, WM_MOUSEACTIVATE, WM_SETFOCUS});
    // One WM_SETCURSOR comes before the press and one before the release; the first one belongs to
    // neither button message.
    EXPECT_EQ(got,
              (std::vector<UINT>{WM_SETCURSOR, WM_SETCURSOR, WM_LBUTTONDOWN, WM_SETCURSOR, WM_LBUTTONUP}));
    EXPECT_EQ(Count(main, WM_ACTIVATE), 0);
    // The z-order is the program's own business.
    EXPECT_EQ(GetWindow(main, GW_CHILD), tool);
    EXPECT_EQ(GetWindow(tool, GW_HWNDNEXT), doc2);
    EXPECT_EQ(GetWindow(doc2, GW_HWNDNEXT), doc1);
    for (const Noted& n : Log())
        if (n.window == doc1 && n.message == WM_LBUTTONDOWN) {
            // The click was injected in screen coordinates, but the message carries client
            // coordinates, so 20,20 comes back.
            EXPECT_EQ(GET_X_LPARAM(n.lParam), 20);
            EXPECT_EQ(GET_Y_LPARAM(n.lParam), 20);
            // The button going down is already counted in the key state of its own press.
            EXPECT_EQ(n.wParam, MK_LBUTTON);
        }
}

TEST_F(SceneTest, AClickIntoAnInactiveMainWindowActivatesOnlyTheMainWindow) {
    // With no window active, the click has activation to do. The log is cleared afterwards so that
    // losing the activation is not counted.
    ActivateNothing();
    ASSERT_EQ(GetActiveWindow(), nullptr);
    Log().clear();
    Click(Screen(doc2, 30, 30));
    Pump();
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(Count(doc2, WM_MOUSEACTIVATE), 1);
    EXPECT_EQ(Count(main, WM_MOUSEACTIVATE), 1); // passed up by the default handling
    EXPECT_EQ(Count(main, WM_ACTIVATE), 1);
    // Activation stops at the top-level window, so the clicked child hears nothing of it, yet the
    // click itself still arrives.
    EXPECT_EQ(Count(doc2, WM_ACTIVATE), 0);
    EXPECT_EQ(Count(doc2, WM_NCACTIVATE), 0);
    EXPECT_EQ(Count(doc2, WM_LBUTTONDOWN), 1);
}

TEST_F(SceneTest, BringWindowToTopRestacksAndRepaintsWhatComesIntoView) {
    // Emptied first, so that whatever is in an update region afterwards comes from the restacking
    // alone.
    ValidateEverything();
    BringWindowToTop(doc1);
    EXPECT_EQ(GetWindow(main, GW_CHILD), doc1);
    EXPECT_EQ(GetWindow(doc1, GW_HWNDNEXT), tool);
    EXPECT_EQ(Count(doc1, WM_ACTIVATE), 0);
    EXPECT_EQ(GetActiveWindow(), main);
    // Only the part doc2 covered is to be painted again.
    RECT update;
    ASSERT_TRUE(GetUpdateRect(doc1, &update, false));
    // The update rectangle is in doc1's client coordinates and must be turned into screen
    // coordinates to compare it with doc2's window rectangle.
    POINT corner = Screen(doc1, update.left, update.top);
    RECT doc2Rect = WindowRect(doc2);
    EXPECT_EQ(corner.x, doc2Rect.left);
    EXPECT_EQ(corner.y, doc2Rect.top);
    // Going behind another window exposes nothing, so doc2 has nothing to paint.
    EXPECT_FALSE(GetUpdateRect(doc2, nullptr, false));
    Pump();
    EXPECT_EQ(Pixel(Screen(doc1, 280, 180)), DocumentColour());
}

TEST_F(SceneTest, DraggingTheCaptionMovesTheWindowAndRepaintsWhatItUncovered) {
    RECT before = WindowRect(doc2);
    // Ten pixels below the window's top is caption, where a press starts a move.
    POINT grab = WindowPoint(doc2, 60, 10);
    // The move goes 100 left and 60 up, so a point 10 pixels inside the old lower right corner is
    // certain to be uncovered.
    POINT uncovered{before.right - 10, before.bottom - 10};
    ASSERT_EQ(WindowFromPoint(uncovered), doc2);
    ASSERT_EQ(Pixel(uncovered), DocumentColour());
    Drag(grab, POINT{grab.x - 100, grab.y - 60});
    Pump();
    RECT after = WindowRect(doc2);
    EXPECT_EQ(after.left, before.left - 100);
    EXPECT_EQ(after.top, before.top - 60);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_GE(Count(doc2, WM_MOVE), 1);
    EXPECT_GE(Count(doc2, WM_WINDOWPOSCHANGING), 1);
    // Only the position changed, so no size message may be sent.
    EXPECT_EQ(Count(doc2, WM_SIZE), 0);
    // The move loop captures the mouse and must have released it by its end.
    EXPECT_EQ(GetCapture(), nullptr);
    // The main window painted its workspace where doc2 was.
    EXPECT_EQ(WindowFromPoint(uncovered), main);
    EXPECT_EQ(Pixel(uncovered), WorkspaceColour());
    EXPECT_GE(Count(main, WM_PAINT), 1);
    // The moved window kept its pixels: its client area was not painted again.
    EXPECT_EQ(Pixel(Screen(doc2, 50, 50)), DocumentColour());
}

TEST_F(SceneTest, DraggingTheFrameResizesWithinTheTrackingSizes) {
    // The sizing loop asks the window for its limits through WM_GETMINMAXINFO. This reaction has
    // to be in place before the drag and allows 200 by 150 up to 400 by 330.
    Reactions()[doc1] = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_GETMINMAXINFO)
            return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT{200, 150};
        info->ptMaxTrackSize = POINT{400, 330};
        result = 0;
        return true;
    };
    // Raised first, because doc2 covers the lower right corner that is grabbed next.
    BringWindowToTop(doc1);
    Pump();
    RECT start = WindowRect(doc1);
    POINT corner{start.right - 2, start.bottom - 2};
    // The drag asks for 500 more in both directions and is stopped at 400 by 330, with the upper
    // left corner staying in place.
    Drag(corner, POINT{corner.x + 500, corner.y + 500});
    Pump();
    RECT grown = WindowRect(doc1);
    EXPECT_EQ(grown.left, start.left);
    EXPECT_EQ(grown.top, start.top);
    EXPECT_EQ(grown.right - grown.left, 400);
    EXPECT_EQ(grown.bottom - grown.top, 330);
    EXPECT_GE(Count(doc1, WM_SIZE), 1);

    // The left edge: the right edge stays, the width stops at the minimum.
    POINT left{grown.left + 1, (grown.top + grown.bottom) / 2};
    // Dragging the left edge 1000 to the right would take it past the right edge. The limit holds
    // it 200 short of that edge, and the height stays at 330.
    Drag(left, POINT{left.x + 1000, left.y});
    Pump();
    RECT shrunk = WindowRect(doc1);
    EXPECT_EQ(shrunk.right, grown.right);
    EXPECT_EQ(shrunk.right - shrunk.left, 200);
    EXPECT_EQ(shrunk.bottom - shrunk.top, 330);
}

TEST_F(SceneTest, MinimiseShowsAnIconAndRestoreBringsTheWindowBack) {
    RECT before = WindowRect(doc1);
    // Sent and not posted, so the window is already an icon when the call returns.
    SendMessage(doc1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(doc1));
    RECT icon = WindowRect(doc1);
    EXPECT_EQ(icon.right - icon.left, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon.bottom - icon.top, GetSystemMetrics(SM_CYICON));
    RECT mainClient;
    GetClientRect(main, &mainClient);
    POINT bottom{0, mainClient.bottom};
    ClientToScreen(main, &bottom);
    // The icon is placed at the bottom of the main window's client area: its lower edge may touch
    // that bottom but must lie less than 40 pixels above it.
    EXPECT_LE(icon.bottom, bottom.y);
    EXPECT_GT(icon.bottom, bottom.y - 40);
    bool sawMinimized = false;
    // Count looks at the message alone; the log is searched here because the reason in wParam
    // matters.
    for (const Noted& n : Log())
        sawMinimized =
            sawMinimized || (n.window == doc1 && n.message == WM_SIZE && n.wParam == SIZE_MINIMIZED);
    EXPECT_TRUE(sawMinimized);
    EXPECT_EQ(Count(doc1, WM_ACTIVATE), 0);

    // A double click on the icon restores it.
    Log().clear();
    POINT middle{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    // The clock does not advance between the two clicks, so they fall within the double click
    // time.
    Click(middle);
    Click(middle);
    Pump();
    EXPECT_FALSE(IsIconic(doc1));
    EXPECT_TRUE(SameRect(WindowRect(doc1), before));
    bool sawRestored = false;
    for (const Noted& n : Log())
        sawRestored = sawRestored || (n.window == doc1 && n.message == WM_SIZE && n.wParam == SIZE_RESTORED);
    EXPECT_TRUE(sawRestored);
}

TEST_F(SceneTest, MaximiseFillsTheParentWithTheFrameOutside) {
    SendMessage(doc2, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(doc2));
    RECT mainClient;
    GetClientRect(main, &mainClient);
    RECT rect = WindowRect(doc2);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    int frame = GetSystemMetrics(SM_CXFRAME);
    // The maximised window is one frame width larger than the client area on each side. The parent
    // clips the frame away and the document's inside fills the width.
    EXPECT_EQ(rect.left, origin.x - frame);
    EXPECT_EQ(rect.right, origin.x + mainClient.right + frame);
    SendMessage(doc2, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(doc2));
    // 150 is doc2's left edge within the main window before it was maximised.
    EXPECT_EQ(WindowRect(doc2).left, origin.x + 150);
}

// Two clicks on a caption make WM_NCLBUTTONDBLCLK, which maximises and
// restores; the first press's move loop ends on its release without moving.
TEST_F(SceneTest, ADoubleClickOnTheCaptionMaximisesAndRestores) {
    RECT before = WindowRect(doc2);
    POINT caption = WindowPoint(doc2, 60, 10);
    Click(caption);
    Click(caption);
    Pump();
    EXPECT_EQ(Count(doc2, WM_NCLBUTTONDBLCLK), 1);
    EXPECT_TRUE(IsZoomed(doc2));
    Log().clear();
    // Without this pause the next press could pair up with the clicks just made. One more than the
    // double click time is enough to keep them apart.
    AdvanceDisplayClock(GetDoubleClickTime() + 1);
    // The maximised window has moved, so the caption point has to be worked out again.
    caption = WindowPoint(doc2, 300, 10);
    Click(caption);
    Click(caption);
    Pump();
    EXPECT_FALSE(IsZoomed(doc2));
    EXPECT_TRUE(SameRect(WindowRect(doc2), before));
    // Slow clicks are two single ones: nothing changes.
    Log().clear();
    caption = WindowPoint(doc2, 60, 10);
    Click(caption);
    AdvanceDisplayClock(GetDoubleClickTime() + 1);
    Click(caption);
    Pump();
    EXPECT_EQ(Count(doc2, WM_NCLBUTTONDBLCLK), 0);
    EXPECT_FALSE(IsZoomed(doc2));
    EXPECT_TRUE(SameRect(WindowRect(doc2), before));
}

TEST_F(SceneTest, PaintComesOnlyForInvalidAreasAndOnlyAfterPostedMessages) {
    ValidateEverything();
    RECT part{10, 10, 40, 30};
    InvalidateRect(doc2, &part, true);
    // Posted after the invalidation and still taken out first: paint messages wait until no posted
    // message is left.
    PostMessage(doc1, WM_USER + 7, 1, 2);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 7u);
    EXPECT_EQ(message.hwnd, doc1);
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_EQ(message.hwnd, doc2);
    // WM_PAINT stays until the window is painted.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    // PM_REMOVE cannot take a paint message away, because it is made from the update region and
    // not stored in the queue.
    EXPECT_EQ(message.message, WM_PAINT);
    RECT painted{};
    Reactions()[doc2] = [&painted](HWND window, UINT m, WPARAM, LPARAM, LRESULT& result) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        // BeginPaint reports the invalid part in rcPaint and validates it. A procedure that
        // skipped it would be asked to paint again and again.
        BeginPaint(window, &paint);
        painted = paint.rcPaint;
        EndPaint(window, &paint);
        result = 0;
        return true;
    };
    // The message still holds the WM_PAINT for doc2 from the last peek. Once it is dispatched the
    // update region is empty and the queue has nothing more to give.
    DispatchMessage(&message);
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 10);
    EXPECT_EQ(painted.right, 40);
    EXPECT_EQ(painted.bottom, 30);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(SceneTest, TheCaretBlinksOnTheClockAndHidesWhilePainting) {
    ValidateEverything();
    BringWindowToTop(doc1);
    Pump();
    ASSERT_TRUE(CreateCaret(doc1, nullptr, 2, 14));
    SetCaretPos(40, 30);
    // The caret is 2 wide and 14 high at 40,30, so it covers rows 30 to 43 and this point lies
    // inside it.
    POINT inside = Screen(doc1, 40, 35);
    COLORREF plain = Pixel(inside);
    // A new caret starts hidden; this call draws it by inverting the pixels.
    ShowCaret(doc1);
    COLORREF inverted = Pixel(inside);
    EXPECT_NE(inverted, plain);
    // One blink time switches the caret off and the next switches it on again. Pump lets the
    // elapsed time take effect.
    AdvanceDisplayClock(GetCaretBlinkTime());
    Pump();
    EXPECT_EQ(Pixel(inside), plain);
    AdvanceDisplayClock(GetCaretBlinkTime());
    Pump();
    EXPECT_EQ(Pixel(inside), inverted);

    COLORREF duringPaint = 0;
    Reactions()[doc1] = [&](HWND window, UINT m, WPARAM, LPARAM, LRESULT& result) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        // Read between BeginPaint and EndPaint, where the caret must be off the screen so that
        // painting does not mix with its inverted pixels.
        duringPaint = Pixel(inside);
        EndPaint(window, &paint);
        result = 0;
        return true;
    };
    InvalidateRect(doc1, nullptr, true);
    Pump();
    EXPECT_EQ(duringPaint, plain);
    // EndPaint has put the caret back over the new contents.
    EXPECT_EQ(Pixel(inside), inverted);
    HideCaret(doc1);
    EXPECT_EQ(Pixel(inside), plain);
    DestroyCaret();
}

// The unwind of a fatal error, as the program throws it.
struct Unwind {
    // Lets the catching side tell that it received the very exception the procedure threw.
    int code;
};

TEST_F(SceneTest, AnExceptionFromAProcedureInsideAModalLoopReachesTheOuterCatch) {
    int moves = 0;
    Reactions()[doc2] = [&moves](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        // Only the first WM_MOVE throws, so that the second drag below can run to its end with the
        // same reaction installed.
        if (message == WM_MOVE && ++moves == 1)
            throw Unwind{7};
        return false;
    };
    POINT grab = WindowPoint(doc2, 60, 10);
    Drag(grab, POINT{grab.x + 40, grab.y + 40});
    bool caught = false;
    try {
        // The exception starts in doc2's procedure and passes through the move loop and the
        // message loop around it before it gets here.
        Pump();
    } catch (const Unwind& unwind) {
        caught = unwind.code == 7;
    }
    EXPECT_TRUE(caught);
    // The loop let go of the mouse without calling a procedure on the way.
    EXPECT_EQ(GetCapture(), nullptr);
    // The loop announced its start but not its end, since sending WM_EXITSIZEMOVE would have
    // called a procedure during the unwind.
    EXPECT_EQ(Count(doc2, WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(Count(doc2, WM_EXITSIZEMOVE), 0);
    // The manager goes on as before: the rest of the input is still taken,
    // and a new drag works.
    Pump();
    Log().clear();
    RECT before = WindowRect(doc2);
    // Worked out afresh, because the interrupted drag may have left the window in a new place.
    POINT again = WindowPoint(doc2, 60, 10);
    Drag(again, POINT{again.x + 30, again.y + 20});
    Pump();
    RECT after = WindowRect(doc2);
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top + 20);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SceneTest, TheCloseBoxClosesAndWhatTheWindowCoveredIsRepainted) {
    // Kept from before the click, because the window and its rectangle are gone afterwards.
    RECT rect = WindowRect(tool);
    // The tool window's small caption has only the close box at its right.
    POINT close{rect.right - GetSystemMetrics(SM_CXFRAME) - 6,
                rect.top + GetSystemMetrics(SM_CYDLGFRAME) + 6};
    // Makes sure that the point really is the close box, so that a failure further down is about
    // closing and not about aiming. Hit tests take screen coordinates.
    ASSERT_EQ(SendMessage(tool, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLOSE);
    Click(close);
    Pump();
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_EQ(Pixel(POINT{rect.left + 20, rect.top + 40}), WorkspaceColour());
}

TEST_F(SceneTest, HitTestsOfTheFrameAndCaption) {
    RECT r = WindowRect(doc1);
    // A screen point and the hit code WM_NCHITTEST should give for it.
    struct Case {
        POINT point;
        int32_t hit;
    };
    // Right and bottom edges are exclusive, so right - 1 is the last column of the frame, while
    // right + 5 is outside the window and hits nothing.
    const Case cases[] = {
        {{r.left + 1, r.top + 60}, HTLEFT},           {{r.right - 1, r.top + 60}, HTRIGHT},
        {{r.left + 60, r.bottom - 1}, HTBOTTOM},      {{r.left + 1, r.top + 1}, HTTOPLEFT},
        {{r.right - 1, r.bottom - 1}, HTBOTTOMRIGHT}, {{r.left + 60, r.top + 12}, HTCAPTION},
        {{r.left + 60, r.top + 80}, HTCLIENT},        {{r.right + 5, r.top + 80}, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.hit)
            << c.point.x << "," << c.point.y;
    // The caption buttons from the right: close, maximise, minimise.
    int frame = GetSystemMetrics(SM_CXFRAME);
    int y = r.top + frame + 8;
    // The buttons are found by their distance from the inside of the right frame: 8 for close, 28
    // for maximise and 44 for minimise. The system menu sits 8 inside the left frame.
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(r.right - frame - 8, y)), HTCLOSE);
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(r.right - frame - 28, y)), HTMAXBUTTON);
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(r.right - frame - 44, y)), HTMINBUTTON);
    EXPECT_EQ(SendMessage(doc1, WM_NCHITTEST, 0, MAKELPARAM(r.left + frame + 8, y)), HTSYSMENU);
}

TEST_F(SceneTest, TheContextHelpBoxGivesScContextHelp) {
    HWND dialog = MakeChild("Help", WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                            WS_EX_CONTEXTHELP, RECT{300, 320, 500, 420}, 9);
    Pump();
    RECT r = WindowRect(dialog);
    int frame = GetSystemMetrics(SM_CXDLGFRAME);
    // Without minimise and maximise boxes the help box takes the place next to the close box, 28
    // pixels in from the frame.
    POINT help{r.right - frame - 28, r.top + frame + 8};
    ASSERT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(help.x, help.y)), HTHELP);
    Log().clear();
    Click(help);
    Pump();
    bool sawHelp = false;
    for (const Noted& n : Log())
        sawHelp = sawHelp ||
                  (n.window == dialog && n.message == WM_SYSCOMMAND && (n.wParam & 0xFFF0) == SC_CONTEXTHELP);
    EXPECT_TRUE(sawHelp);
    DestroyWindow(dialog);
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST_F(SceneTest, TheSceneAsAHeadlessScreenshot) {
    SetFocus(doc2);
    BringWindowToTop(doc2);
    // Activation stays with the main window, so the captions of the child windows are switched to
    // active and inactive by hand.
    SendMessage(doc2, WM_NCACTIVATE, 1, 0);
    SendMessage(doc1, WM_NCACTIVATE, 0, 0);
    Pump();
    std::string path = ScreenshotFile("gui_scene_headless.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(SaveScreenshot(path.c_str()));
    // The active document's caption shows the active caption colour.
    EXPECT_EQ(Pixel(WindowPoint(doc2, 120, 8)), GetSysColor(COLOR_ACTIVECAPTION));
    // This point must be one that doc2, now on top, does not cover.
    EXPECT_EQ(Pixel(WindowPoint(doc1, 60, 8)), GetSysColor(COLOR_INACTIVECAPTION));
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// The same scene in a real SDL2 window, for a display server such as Xvfb:
// skipped where no display server can be opened.
class SdlSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty answer means the display was opened. Otherwise the skip leaves SetUp at once,
        // before any window class is registered.
        if (std::string why = OpenSdlDisplay(); !why.empty())
            GTEST_SKIP() << why;
        RegisterSceneClasses();
        Log().clear();
    }
    // Runs after a skipped SetUp as well, so it is also called when no display was opened.
    void TearDown() override { CloseSdlDisplay(); }
};

TEST_F(SdlSceneTest, TheSceneInARealWindowAsAScreenshot) {
    HWND main = CreateWindowEx(0, "GuiTestMain", "Scene", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 800,
                               600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
    // The rectangle gives edges, while CreateWindowEx wants a size: 150,100 to 450,300 becomes a
    // window 300 wide and 200 high at 150,100.
    auto child = [&](const char* title, uint32_t style, uint32_t exStyle, RECT r) {
        return CreateWindowEx(exStyle, "GuiTestChild", title, style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, main, nullptr, nullptr, nullptr);
    };
    constexpr uint32_t document = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                  WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
    HWND doc1 = child("Document one", document, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, RECT{10, 10, 310, 210});
    HWND doc2 =
        child("Document two", document, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, RECT{150, 100, 450, 300});
    HWND tool = child("Tools", WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                      WS_EX_TOOLWINDOW, RECT{560, 10, 700, 260});
    SendMessage(doc2, WM_NCACTIVATE, 1, 0);
    SendMessage(doc1, WM_NCACTIVATE, 0, 0);
    // Let the desktop place and show the window, painting as it asks.
    PumpWithDesktop(20);
    // Brings the window's surface up to date with the framebuffer before it is captured.
    PresentScreen();
    // The framebuffer is the window's inside: the desktop draws the frame.
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(ScreenFramebuffer().width, client.right);
    // What the window's surface holds, as the desktop shows it, not the
    // framebuffer behind it.
    std::string path = ScreenshotFile("gui_scene_sdl.png");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(SaveMainWindowCapture(path.c_str()));
    cairo_surface_t* capture = cairo_image_surface_create_from_png(path.c_str());
    // A file that could not be read still gives a surface object, only in an error state, so this
    // is checked before its pixels are used.
    ASSERT_EQ(cairo_surface_status(capture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(capture), client.right);
    EXPECT_EQ(cairo_image_surface_get_height(capture), client.bottom);
    // Rows are found by the stride, which counts bytes and may be longer than the pixels need. The
    // mask drops the top byte, which is not part of the colour.
    auto captured = [&](POINT p) -> uint32_t {
        cairo_surface_flush(capture);
        const unsigned char* row = cairo_image_surface_get_data(capture) +
                                   static_cast<size_t>(p.y) * cairo_image_surface_get_stride(capture);
        return reinterpret_cast<const uint32_t*>(row)[p.x] & 0xFFFFFF;
    };
    // A COLORREF keeps red in its lowest byte, the image keeps it in the third: RGB(255, 0, 0) is
    // 0x0000FF and becomes 0xFF0000.
    auto rgb = [](COLORREF colour) {
        return static_cast<uint32_t>(GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour));
    };
    // The workspace, the active and inactive captions and a client area, at
    // the places the window manager drew them.
    auto inMain = [&](HWND window, int x, int y) {
        // The capture begins at the main window's client area, so a point within a child window
        // goes from the screen into that client area before it can be looked up.
        RECT frame;
        GetWindowRect(window, &frame);
        POINT origin{frame.left, frame.top};
        MapWindowPoints(nullptr, main, &origin, 1);
        return POINT{origin.x + x, origin.y + y};
    };
    EXPECT_EQ(captured(POINT{client.right - 5, client.bottom - 5}), rgb(WorkspaceColour()));
    EXPECT_EQ(captured(inMain(doc2, 120, 8)), rgb(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(captured(inMain(doc1, 60, 8)), rgb(GetSysColor(COLOR_INACTIVECAPTION)));
    EXPECT_EQ(captured(inMain(tool, 60, 120)), rgb(GetSysColor(COLOR_WINDOW)));
    cairo_surface_destroy(capture);
    // Children go before their parent; destroying main first would take them along and leave their
    // handles stale.
    for (HWND window : {tool, doc2, doc1, main})
        DestroyWindow(window);
}

// The desktop draws the main window's frame: what the user does with it
// comes back as the desktop's events (the framebuffer already follows the
// new size, as the SDL window reports it), and reaches the main window as
// the messages of a move or a size. A move or size made by the program goes
// to the desktop window and the framebuffer at once.
TEST_F(SdlSceneTest, TheDesktopsMovesAndSizesReachTheMainWindow) {
    HWND main = CreateWindowEx(0, "GuiTestMain", "Desktop", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                               640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
    HWND doc = CreateWindowEx(0, "GuiTestChild", "Document", WS_CHILD | WS_CAPTION | WS_VISIBLE, 10, 10, 200,
                              100, main, nullptr, nullptr, nullptr);
    PumpWithDesktop(10);
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(ScreenFramebuffer().width, client.right);
    EXPECT_EQ(ScreenFramebuffer().height, client.bottom);

    // 700 by 520 is the size with the frame, so the framebuffer is compared with the client area
    // and not with these numbers. No message is pumped in between.
    MoveWindow(main, 60, 50, 700, 520, true);
    GetClientRect(main, &client);
    EXPECT_EQ(ScreenFramebuffer().width, client.right);
    EXPECT_EQ(ScreenFramebuffer().height, client.bottom);
    // Gives the desktop time to report the move back, which must not change the size a second
    // time.
    PumpWithDesktop(10);
    RECT settled;
    GetClientRect(main, &settled);
    EXPECT_EQ(settled.right, client.right); // the desktop's answer does not move it on
    EXPECT_EQ(settled.bottom, client.bottom);

    Log().clear();
    // An injected event does not touch the framebuffer, so its size, and below its origin, are set
    // by hand before the event is delivered.
    display_detail::ResizeFramebuffer(760, 560);
    DisplayEvent resized;
    resized.kind = DisplayEventKind::MainWindowResized;
    resized.width = 760;
    resized.height = 560;
    InjectDisplayEvent(resized);
    DisplayEvent moved;
    moved.kind = DisplayEventKind::MainWindowMoved;
    moved.x = 120;
    moved.y = 90;
    display_detail::SetFramebufferOrigin(moved.x, moved.y);
    InjectDisplayEvent(moved);
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    GetClientRect(main, &client);
    // The event carries the size of the inside, so it becomes the client size exactly, with no
    // frame taken off.
    EXPECT_EQ(client.right, 760);
    EXPECT_EQ(client.bottom, 560);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    // The position is likewise that of the client area and not that of the frame.
    EXPECT_EQ(origin.x, 120);
    EXPECT_EQ(origin.y, 90);
    bool sized = false, movedSeen = false;
    for (const Noted& n : Log()) {
        if (n.window != main)
            continue;
        // Width and height are packed into the low and high words of lParam. Earlier finds are
        // kept, so the message may stand anywhere in the log.
        sized = sized || (n.message == WM_SIZE && n.lParam == MAKELPARAM(760, 560));
        movedSeen = movedSeen || (n.message == WM_MOVE && n.lParam == MAKELPARAM(120, 90));
    }
    EXPECT_TRUE(sized);
    EXPECT_TRUE(movedSeen);
    // What the larger size shows is painted, the child where it was.
    EXPECT_EQ(ScreenPixel(755, 555) & 0xFFFFFF,
              static_cast<uint32_t>(GetRValue(WorkspaceColour()) << 16 | GetGValue(WorkspaceColour()) << 8 |
                                    GetBValue(WorkspaceColour())));
    // A point inside the child, mapped to the main window's client area, where the framebuffer
    // begins.
    POINT inDoc{20, 20};
    MapWindowPoints(doc, main, &inDoc, 1);
    EXPECT_EQ(ScreenPixel(inDoc.x, inDoc.y) & 0xFFFFFF,
              static_cast<uint32_t>(GetRValue(DocumentColour()) << 16 | GetGValue(DocumentColour()) << 8 |
                                    GetBValue(DocumentColour())));

    // Minimised and restored from the desktop: the window is told both, the
    // restore with its size although the size did not change.
    auto deliver = [&](DisplayEventKind kind) {
        // The event is handled completely before this returns, so the window's state can be
        // checked right after each call.
        DisplayEvent event;
        event.kind = kind;
        InjectDisplayEvent(event);
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    };
    Log().clear();
    deliver(DisplayEventKind::MainWindowMinimized);
    EXPECT_TRUE(IsIconic(main));
    deliver(DisplayEventKind::MainWindowRestored);
    EXPECT_FALSE(IsIconic(main));
    std::vector<std::pair<WPARAM, LPARAM>> sizes;
    for (const Noted& n : Log())
        if (n.window == main && n.message == WM_SIZE)
            sizes.emplace_back(n.wParam, n.lParam);
    // Comparing the whole list also rules out further size messages and a wrong order. Minimising
    // reports a size of 0, restoring the full 760 by 560.
    EXPECT_EQ(sizes, (std::vector<std::pair<WPARAM, LPARAM>>{{SIZE_MINIMIZED, 0},
                                                             {SIZE_RESTORED, MAKELPARAM(760, 560)}}));
    DestroyWindow(doc);
    DestroyWindow(main);
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST_F(SceneTest, AnUnwindOutOfPaintingEndsThePaintAndTheCaretComesBack) {
    ValidateEverything();
    BringWindowToTop(doc1);
    Pump();
    CreateCaret(doc1, nullptr, 2, 14);
    SetCaretPos(40, 30);
    ShowCaret(doc1);
    POINT inside = Screen(doc1, 40, 35);
    // Taken with the caret showing; the same colour must be back after the broken paint and after
    // the good one.
    COLORREF shown = Pixel(inside);
    Reactions()[doc1] = [](HWND window, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        throw Unwind{9}; // the fatal unwind leaves without EndPaint
    };
    InvalidateRect(doc1, nullptr, true);
    // The exception has to leave Pump, and on its way the open paint must be ended, or the caret
    // would stay hidden.
    EXPECT_THROW(Pump(), Unwind);
    EXPECT_EQ(Pixel(inside), shown);
    // Without this the next paint would throw again.
    Reactions().erase(doc1);
    InvalidateRect(doc1, nullptr, true);
    Pump();
    // The second paint ran to its end and validated the window, so the first one left nothing half
    // open.
    EXPECT_FALSE(GetUpdateRect(doc1, nullptr, false));
    EXPECT_EQ(Pixel(inside), shown);
    DestroyCaret();
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST_F(SceneTest, AMoveFromTheKeyboardFollowsTheArrowsAndEndsWithReturn) {
    SetFocus(doc1);
    Pump();
    RECT before = WindowRect(doc1);
    // The keys are queued beforehand because the SC_MOVE sent below does not return until the move
    // has ended. Return is what ends it.
    for (int key : {static_cast<int>(VK_RIGHT), static_cast<int>(VK_RIGHT), static_cast<int>(VK_DOWN),
                    static_cast<int>(VK_RETURN)}) {
        InjectKey(key, 0, true);
        InjectKey(key, 0, false);
    }
    SendMessage(doc1, WM_SYSCOMMAND, SC_MOVE, 0);
    RECT after = WindowRect(doc1);
    // An arrow key moves the window by 8 pixels: two to the right make 16, one down makes 8.
    EXPECT_EQ(after.left, before.left + 16);
    EXPECT_EQ(after.top, before.top + 8);
    EXPECT_EQ(GetCapture(), nullptr);
    // Escape puts it back.
    InjectKey(VK_LEFT, 0, true);
    // The queued left arrow moves the window first, then Escape restores the place it had when
    // this second move began.
    InjectKey(VK_ESCAPE, 0, true);
    SendMessage(doc1, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_EQ(WindowRect(doc1).left, after.left);
    // The second move ended with the press of Escape, so the releases are delivered afterwards and
    // no key is left down.
    InjectKey(VK_LEFT, 0, false);
    InjectKey(VK_ESCAPE, 0, false);
    Pump();
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST_F(SceneTest, CancelModeEndsADragWhereItGotTo) {
    // Cancels from within the drag: the first WM_MOVE sends WM_CANCELMODE while the move loop is
    // still running.
    Reactions()[doc2] = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_MOVE)
            SendMessage(window, WM_CANCELMODE, 0, 0);
        return false;
    };
    RECT before = WindowRect(doc2);
    POINT grab = WindowPoint(doc2, 60, 10);
    InjectMouseMove(grab.x, grab.y);
    InjectMouseButton(MouseLeft, true, grab.x, grab.y);
    InjectMouseMove(grab.x + 10, grab.y);
    InjectMouseButton(MouseLeft, false, grab.x + 10, grab.y); // keeps the stream whole
    // Shows that the drag is over: this move to +50 no longer takes the window along.
    InjectMouseMove(grab.x + 50, grab.y);
    Pump();
    // The step to +10 had been carried out before the cancelling and is kept, not undone as Escape
    // would do.
    EXPECT_EQ(WindowRect(doc2).left, before.left + 10);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SceneTest, DisablingAWindowTakesItsFocusButNotTheActivation) {
    // The focus has to be on doc1 first, or there would be none to take away.
    SetFocus(doc1);
    EnableWindow(doc1, false);
    EXPECT_FALSE(IsWindowEnabled(doc1));
    // The focus is not handed to another window, while the main window stays active.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), main);
    // A disabled window gets no clicks: they go to the window below.
    Log().clear();
    Click(Screen(doc1, 20, 20));
    Pump();
    EXPECT_EQ(Count(doc1, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(Count(main, WM_LBUTTONDOWN), 1);
    // The answer is whether the window was disabled before, so true is expected here.
    EXPECT_TRUE(EnableWindow(doc1, true));
}

} // namespace
} // namespace gui_test
