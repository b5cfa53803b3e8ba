// The document window procedure and the main window procedure with input
// injected on the headless display: which codes reach a window's owner.
#include "core/host/system_sources.h"
#include "native_window_fixture.h"

#include <cstring>

#include "core/text/key_code.h"
#include "core/text/keyboard_queries.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "shell/app/application_record.h"
#include "shell/app/command_host_installer.h"
#include "shell/app/document_window.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_services.h"

namespace native_test {
namespace {

// The high bit of the answer means the key is down; the low bit is the toggle state and has to be
// masked off. GetKeyState follows the messages already taken from the queue, so an injected key
// counts here only after a Pump.
bool KeyDown(uint16_t key) {
    return (GetKeyState(key) & 0x8000) != 0;
}
// Same mask as KeyDown, but GetAsyncKeyState answers for the moment of the call and does not wait
// for the key's message to be taken.
bool KeyDownNow(uint16_t key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// Holds one document window whose content records what it is told. Tests inject input or send
// messages, then compare the codes in owner->events and the points recorded beside them.
class DocumentWindowTest : public NativeWindowTest {
protected:
    // The keyboard queries are saved and replaced before the base fixture starts, so any window
    // made from then on already asks the window manager for its key states.
    void SetUp() override {
        // The key states come from the window manager.
        previousQueries = SystemSources().keyboard;
        SystemSources().keyboard.isKeyDown = KeyDown;
        SystemSources().keyboard.isKeyDownNow = KeyDownNow;
        NativeWindowTest::SetUp();
        window = Make(Rect::Make(20, 20, 320, 220), DocumentKind, true, &owner);
        Pump();
        // Making and showing the window may record events of its own; dropping them lets the tests
        // count from zero.
        owner->Clear();
    }
    // Screen point of a client point of the window.
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(window->m_window, &p);
        return p;
    }
    // Takes client coordinates and turns them into screen points, which is what the injection
    // calls expect. The pointer is moved first so that press and release land on the window, and
    // one Pump then delivers all three inputs in order.
    void Click(int button, int x, int y) {
        POINT p = Screen(x, y);
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(button, true, p.x, p.y);
        InjectMouseButton(button, false, p.x, p.y);
        Pump();
    }
    // Pumps after each single key change, so a modifier pressed by one call is already seen as
    // down when the next key arrives. The key stays down until a second call with down set to
    // false.
    void Key(int virtualKey, int scanCode, bool down) {
        InjectKey(virtualKey, scanCode, down);
        Pump();
    }
    // Keeps the button codes in the order they came and drops the rest, such as moves and paints.
    // The range test relies on the button codes lying together between WindowEventButtonDown and
    // WindowEventDoubleClick.
    std::vector<int32_t> Buttons() const {
        std::vector<int32_t> codes;
        for (int32_t c : owner->events)
            if (c >= WindowEventButtonDown && c <= WindowEventDoubleClick)
                codes.push_back(c);
        return codes;
    }

    // The reverse order of SetUp: the base fixture finishes first, while the window manager's key
    // queries are still installed, and only then do the saved ones return.
    void TearDown() override {
        NativeWindowTest::TearDown();
        SystemSources().keyboard = previousQueries;
    }

    // The keyboard's answers before the test, put back after it.
    KeyboardSourceServices previousQueries;
    RecordingContent* owner = nullptr;
    NativeWindow* window = nullptr;
};

// The left click serves as the pattern: its codes are first checked against a press and a release,
// then the right click must give the same list. Clearing the owner in between keeps the two clicks
// apart.
TEST_F(DocumentWindowTest, ARightClickGivesTheCodesOfALeftClick) {
    Click(MouseLeft, 50, 40);
    std::vector<int32_t> left = Buttons();
    EXPECT_EQ(left, (std::vector<int32_t>{WindowEventButtonDown, WindowEventButtonUp}));
    ASSERT_FALSE(owner->points.empty());
    owner->Clear();
    AdvanceDisplayClock(2000); // no double click
    Click(MouseRight, 50, 40);
    EXPECT_EQ(Buttons(), left);
}

// Injects a real click, so the message order is the display's own; Alt is let go at the end
// because an injected key does not come up by itself.
TEST_F(DocumentWindowTest, NoClickEventWhileAltIsHeld) {
    Key(VK_MENU, 0x38, true);
    Click(MouseLeft, 60, 50);
    EXPECT_TRUE(Buttons().empty());
    Key(VK_MENU, 0x38, false);
}

TEST_F(DocumentWindowTest, CtrlF4ClosesAWindowWithASystemMenuButNotAToolFrameTemplate) {
    RecordingContent* frameOwner = nullptr;
    NativeWindow* frame = Make(Rect::Make(340, 20, 600, 220), DocumentKind, false, &frameOwner);
    // The template number is set by hand after the window is made, since the key handling looks at
    // it when Ctrl+F4 arrives and not at creation.
    frame->m_template = 672;
    // Both windows get the same keystrokes. Checking the focus first shows that the keys really go
    // to the window meant, and releasing Ctrl within the pass lets the second window start without
    // a modifier.
    for (NativeWindow* w : {window, frame}) {
        SetFocus(w->m_window);
        Pump();
        EXPECT_EQ(GetFocus(), w->m_window);
        Key(VK_CONTROL, 0x1D, true);
        Key(VK_F4, 0x3E, true);
        Key(VK_F4, 0x3E, false);
        Key(VK_CONTROL, 0x1D, false);
    }
    EXPECT_EQ(owner->Count(WindowEventClose), 1);
    EXPECT_EQ(frameOwner->Count(WindowEventClose), 0);
    // There the key is an ordinary key press.
    EXPECT_GE(frameOwner->Count(WindowEventKey), 1);
}

// Walks one window through maximise, restore, minimise and restore. The steps depend on each
// other, because what a restore reports depends on the state the window was in before; the owner
// is cleared after each step so that every count covers one step only.
TEST_F(DocumentWindowTest, SystemCommandsAndTheSizeChangesAfterThem) {
    SendMessage(window->m_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Pump();
    EXPECT_EQ(owner->Count(WindowEventMaximizeCommand), 1);
    EXPECT_EQ(owner->Count(WindowEventMaximized), 1);
    owner->Clear();
    // Restore from maximised: 53 at the command, 63 at the size change.
    SendMessage(window->m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_EQ(owner->Count(WindowEventRestoreCommand), 1);
    EXPECT_EQ(owner->Count(WindowEventRestoredFromMaximized), 1);
    owner->Clear();
    SendMessage(window->m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    EXPECT_EQ(owner->Count(WindowEventMinimized), 1);
    EXPECT_TRUE(window->m_minimised);
    owner->Clear();
    // Restore from minimised: 61, and no 53.
    SendMessage(window->m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_EQ(owner->Count(WindowEventRestoredFromMinimized), 1);
    EXPECT_EQ(owner->Count(WindowEventRestoreCommand), 0);
    EXPECT_FALSE(window->m_minimised);
    // The remembered system command must be used up by the size change it belongs to, or the plain
    // size change below could be taken for part of a restore.
    EXPECT_EQ(window->m_pendingSystemCommand, 0);
    // A plain size change is code 27, with the change of the content's size.
    owner->Clear();
    // Gives the content a known old size of 100 by 100, so the change reported with the event can
    // be worked out. With a client width of 246, for example, the expected x is 246 - 100 + 2 =
    // 148.
    owner->m_rect = Rect::Make(0, 0, 100, 100);
    MoveWindow(window->m_window, 20, 20, 250, 150, true);
    Pump();
    ASSERT_EQ(owner->Count(WindowEventResized), 1);
    RECT client;
    GetClientRect(window->m_window, &client);
    // Events and points are recorded side by side, so the index of the code is also the index of
    // its point. The loop has no bound of its own; the assertion above guarantees that there is
    // one such event to find.
    size_t at = 0;
    while (owner->events[at] != WindowEventResized)
        ++at;
    EXPECT_EQ(owner->points[at].x, client.right - 100 + 2);
    EXPECT_EQ(owner->points[at].y, client.bottom - 100 + 2);
}

// Each guard holds for its block only. Inside the first, closing is swallowed by both windows
// while painting still works; after it the same close message gets through, which shows that the
// guard and nothing else held it back.
TEST_F(DocumentWindowTest, DuringADdeCallDocumentsAnswerOnlyPaintAndTheMainWindowKeepsOpen) {
    // The count of commands run so far is the baseline: the main window's close must not have
    // queued one by the time the guard is gone.
    size_t commands = QueuedCommandsRun().size();
    {
        InDdeCallGuard dde;
        EXPECT_EQ(SendMessage(main, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(SendMessage(window->m_window, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(owner->Count(WindowEventClose), 0);
        int repaints = owner->repaints;
        InvalidateRect(window->m_window, nullptr, true);
        // UpdateWindow sends the paint message directly, so the repaint can be checked at once
        // without a Pump.
        UpdateWindow(window->m_window);
        EXPECT_EQ(owner->repaints, repaints + 1);
        EXPECT_EQ(owner->Count(WindowEventPaint), 1);
    }
    EXPECT_EQ(QueuedCommandsRun().size(), commands);
    SendMessage(window->m_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(owner->Count(WindowEventClose), 1);
    {
        // The printer escape guard blocks closing as well, so the count stays at the 1 reached
        // just before.
        InPrinterEscapeGuard band;
        SendMessage(window->m_window, WM_CLOSE, 0, 0);
        EXPECT_EQ(owner->Count(WindowEventClose), 1);
    }
}

// The title has 300 characters and the buffer is filled with 'x' beforehand. With a limit of 255
// the name takes places 0 to 254, the zero is at 255, and place 256 must still hold its 'x'.
TEST_F(DocumentWindowTest, TheHooksNameQueryCopiesAtMost255Characters) {
    SetEventHooksOn(true);
    UINT query = EventHookNameQueryMessage();
    // Message number 0 is WM_NULL; with it the sends below would ask for nothing.
    ASSERT_NE(query, 0u);
    std::string longTitle(300, 'T');
    SetWindowText(window->m_window, longTitle.c_str());
    std::vector<char> buffer(400, 'x');
    EXPECT_EQ(SendMessage(window->m_window, query, 0, reinterpret_cast<LPARAM>(buffer.data())), 1);
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(HookWindowNameLimit));
    EXPECT_EQ(buffer[256], 'x'); // nothing written past the zero
    // A window without a name answers with its number.
    SetWindowText(window->m_window, "");
    EXPECT_EQ(SendMessage(window->m_window, query, 0, reinterpret_cast<LPARAM>(buffer.data())), 1);
    // The buffer still holds the long title from the first query, so equality also shows that the
    // shorter answer was ended with its own zero.
    EXPECT_EQ(std::string(buffer.data()), "K7_Window_" + std::to_string(window->m_serial));
    // No buffer, no answer.
    EXPECT_EQ(SendMessage(window->m_window, query, 0, 0), 0);
    SetEventHooksOn(false);
}

// The mouse position in a non-client message is given in screen coordinates. The event must carry
// it in the client coordinates of the main window, not of the document window, which is why main
// is used for the conversion below.
TEST_F(DocumentWindowTest, NonClientMessagesCarryMainWindowPoints) {
    RECT frame;
    GetWindowRect(window->m_window, &frame);
    LPARAM onCaption = MAKELPARAM(frame.left + 40, frame.top + 5);
    SendMessage(window->m_window, WM_NCMOUSEMOVE, HTCAPTION, onCaption);
    ASSERT_EQ(owner->Count(WindowEventNcMouseMove), 1);
    POINT expected{frame.left + 40, frame.top + 5};
    ScreenToClient(main, &expected);
    EXPECT_EQ(owner->points.back().x, expected.x);
    // The recorded point is read from the back of the list, as the move was the last message sent.
    EXPECT_EQ(owner->points.back().y, expected.y);
}

// A maximised document window starts at -1,-1 and is 2 larger than the main window's client area
// each way. For a client width of 800 that makes 802, running from -1 to 801, so the frame falls
// just outside on both sides.
TEST_F(DocumentWindowTest, TheMinMaxInfoKeepsTheOnePixelFrameOutsideTheArea) {
    MINMAXINFO info{};
    // Stands in for the values the window manager fills in before it sends this message; the
    // remaining fields start at zero.
    info.ptMaxTrackSize = POINT{2000, 2000};
    SendMessage(window->m_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(info.ptMaxPosition.x, -1);
    EXPECT_EQ(info.ptMaxPosition.y, -1);
    EXPECT_EQ(info.ptMaxSize.x, client.right + 2);
    EXPECT_EQ(info.ptMaxSize.y, client.bottom + 2);
    Rect minimum;
    window->MinimumWindowSize(minimum);
    EXPECT_EQ(info.ptMinTrackSize.x, minimum.Width());
}

// Reuses the document window as the front window, but here the messages and the focus go to the
// main window, and the owner shows what was passed on.
class MainWindowTest : public DocumentWindowTest {};

TEST_F(MainWindowTest, ActivationReachesTheFrontWindow) {
    SendMessage(main, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessage(main, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(owner->Count(WindowEventDeactivate), 1);
    EXPECT_EQ(owner->Count(WindowEventActivate), 1);
}

// The low word of the parameter is the item and the high word its flags. The same item 1201 is
// sent with and without the mouse flag to get the two different codes. SystemEventsRun is a
// running total, so everything is measured against the value taken first.
TEST_F(MainWindowTest, MenuSelectionsBecomeSystemEvents) {
    int32_t before = SystemEventsRun();
    SendMessage(main, WM_MENUSELECT, MAKEWPARAM(1201, MF_MOUSESELECT), 0);
    EXPECT_EQ(SystemEventsRun(), before + 1);
    EXPECT_EQ(LastSystemEventCode(), WindowEventMenuSelectMouse);
    SendMessage(main, WM_MENUSELECT, MAKEWPARAM(1201, 0), 0);
    EXPECT_EQ(LastSystemEventCode(), WindowEventMenuSelectKey);
    // A popup, a system-menu item and items numbered 199 * 256 and up make none.
    SendMessage(main, WM_MENUSELECT, MAKEWPARAM(3, MF_POPUP), 0);
    SendMessage(main, WM_MENUSELECT, MAKEWPARAM(SC_CLOSE, MF_SYSMENU), 0);
    // 199 * 256 is 50944, the lowest item number that is refused. The total of before + 2 covers
    // all three refused messages at once.
    SendMessage(main, WM_MENUSELECT, MAKEWPARAM(199 * 256, 0), 0);
    EXPECT_EQ(SystemEventsRun(), before + 2);
}

TEST_F(MainWindowTest, CtrlF4GoesToAMinimisedFrontWindow) {
    // Only the flag is set; the window itself is not minimised. With the focus on the main window,
    // the key reaches the main window procedure, which has to pass the close on to the front
    // window. The flag is put back at the end so that teardown meets a normal window.
    window->m_minimised = 1;
    SetFocus(main);
    Pump();
    owner->Clear();
    Key(VK_CONTROL, 0x1D, true);
    Key(VK_F4, 0x3E, true);
    Key(VK_F4, 0x3E, false);
    Key(VK_CONTROL, 0x1D, false);
    EXPECT_EQ(owner->Count(WindowEventClose), 1);
    window->m_minimised = 0;
}

TEST_F(MainWindowTest, FocusBackFromAChildMakesTheFrontWindowsOwnerCurrent) {
    // Starting from no current window means that the final check can only hold if the focus
    // changes set one.
    SetCurrentWindow(nullptr);
    SetFocus(window->m_window);
    Pump();
    SetFocus(main);
    Pump();
    EXPECT_EQ(CurrentWindow(), owner);
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

class DocumentWindowSizeBoxTest : public NativeWindowTest {};

// Tries the hit test without and with scroll bars in both looks. The point lies 3 pixels inside
// the bottom right corner of the client area and is converted because WM_NCHITTEST takes screen
// coordinates.
TEST_F(DocumentWindowSizeBoxTest, TheScrollBarCornerAnswersTheSizingHitInTheThreeDLook) {
    for (bool threeD : {true, false}) {
        GraphicsSettings().threeDLook = threeD;
        RecordingContent* content = nullptr;
        NativeWindow* window = Make(Rect::Make(20, 20, 320, 220), DocumentKind, true, &content);
        content->AttachNativeWindow(window, true);
        RECT client;
        GetClientRect(window->m_window, &client);
        POINT corner{client.right - 3, client.bottom - 3};
        ClientToScreen(window->m_window, &corner);
        LPARAM at = MAKELPARAM(corner.x, corner.y);
        EXPECT_NE(SendMessage(window->m_window, WM_NCHITTEST, 0, at), HTBOTTOMRIGHT);
        // The two fields are simply marked as set; no real scroll bars are made, as the hit test
        // only needs to find them present.
        content->m_horizontalScrollBar = content->m_verticalScrollBar = 1;
        // Comparing with threeD covers both rounds: the sizing answer is required in the first and
        // forbidden in the second.
        EXPECT_EQ(SendMessage(window->m_window, WM_NCHITTEST, 0, at) == HTBOTTOMRIGHT, threeD);
        POINT inside{client.right / 2, client.bottom / 2};
        ClientToScreen(window->m_window, &inside);
        EXPECT_EQ(SendMessage(window->m_window, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
        // The second round makes its window at the same place, so the first one has to go before
        // that.
        DestroyAndRelease(window);
    }
}

TEST_F(DocumentWindowSizeBoxTest, TheSizeGripIsDrawnOnlyForASizableWindowWithBothScrollBars) {
    GraphicsSettings().threeDLook = true;
    RecordingContent* content = nullptr;
    NativeWindow* window = Make(Rect::Make(20, 20, 320, 220), DocumentKind, true, &content);
    content->AttachNativeWindow(window, true);
    // Lets the first painting finish, so that a late paint cannot change the corner between the
    // samples.
    Pump();
    RECT client;
    GetClientRect(window->m_window, &client);
    // Reads 12 by 12 pixels, those 4 to 15 in from the right and bottom edges of the client area,
    // straight from the screen. The lists are compared whole, so a single changed pixel is enough
    // to tell.
    auto cornerPixels = [&]() {
        std::vector<uint32_t> pixels;
        for (int dy = 4; dy < 16; ++dy)
            for (int dx = 4; dx < 16; ++dx) {
                POINT p{client.right - dx, client.bottom - dy};
                ClientToScreen(window->m_window, &p);
                pixels.push_back(ScreenPixel(p.x, p.y));
            }
        return pixels;
    };
    std::vector<uint32_t> before = cornerPixels();
    // Without scroll bars the call must leave the corner as it was; the identical call after both
    // fields are set must change it.
    DrawSizeBox(content, Rect::Make(0, 0, 0, 0), false, nullptr);
    EXPECT_EQ(cornerPixels(), before);
    content->m_horizontalScrollBar = content->m_verticalScrollBar = 1;
    DrawSizeBox(content, Rect::Make(0, 0, 0, 0), false, nullptr);
    EXPECT_NE(cornerPixels(), before);
}

// Asked about the main window, the function finds the document window in it; asked about the
// document window, which has no window inside, it answers null.
TEST_F(DocumentWindowSizeBoxTest, TopChildOrIconicOwner) {
    NativeWindow* window = Make(Rect::Make(20, 20, 320, 220));
    EXPECT_EQ(TopChildOrIconicOwner(main), window->m_window);
    EXPECT_EQ(TopChildOrIconicOwner(window->m_window), nullptr);
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

// The four messages are sent directly, so no timing decides whether a double click arises. The
// whole event list is compared, so pressing and releasing Alt must not add an event of its own
// either.
TEST_F(DocumentWindowTest, AltKeepsPressReleaseAndMovesButNotTheDoubleClick) {
    Key(VK_MENU, 0x38, true);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK})
        SendMessage(window->m_window, message, 0, MAKELPARAM(30, 30));
    Key(VK_MENU, 0x38, false);
    EXPECT_EQ(owner->events, (std::vector<int32_t>{WindowEventDoubleClick}));
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

class SystemMenuTest : public NativeWindowTest {};

TEST_F(SystemMenuTest, TheThreeDSystemMenuGreysWhatTheFrameLacks) {
    GraphicsSettings().threeDLook = true;
    struct Case {
        uint16_t kindWord;
        bool size, minimize, maximize;
    };
    // The three cases go from a full document frame, through a system menu with a sizing frame
    // only, to a bare system menu. Size, minimise and maximise are greyed according to the frame,
    // while move and close stay available in each case.
    for (Case c :
         {Case{DocumentKind, true, true, true}, Case{KindSystemMenu | KindSizingFrame, true, false, false},
          Case{KindSystemMenu, false, false, false}}) {
        NativeWindow* window = Make(Rect::Make(20, 20, 320, 220), c.kindWord, true);
        // With this mark set, the next press on the non-client area opens the system menu;
        // handling the press must also take the mark away.
        window->m_systemMenuPending = 1;
        ASSERT_EQ(NativeWindow::FrontWindow(), window);
        // Escape is queued before the menu opens and is deliberately not pumped here. The menu
        // runs its own message loop inside HandleEvent and finds the key there, which closes it;
        // without it the loop would wait for input and the test would hang.
        InjectKey(VK_ESCAPE, 0x01, true);
        InjectKey(VK_ESCAPE, 0x01, false);
        WindowMessageAction press(WindowEventNcButtonDown, window, Point{40, 25}, 0);
        ActionResult result;
        window->HandleEvent(press, result);
        EXPECT_TRUE(result.IsHandled());
        EXPECT_FALSE(window->m_systemMenuPending);
        // The false asks for the window's own menu as it stands; true would reset it to the
        // default and lose the greying to be checked.
        HMENU menu = GetSystemMenu(window->m_window, false);
        // For an item the menu does not have, GetMenuState answers with all bits set, so a missing
        // item counts as greyed too.
        auto greyed = [menu](uint32_t item) {
            return (GetMenuState(menu, item, MF_BYCOMMAND) & MF_GRAYED) != 0;
        };
        EXPECT_TRUE(greyed(SC_RESTORE)) << std::hex << c.kindWord; // the window is at its normal place
        EXPECT_FALSE(greyed(SC_MOVE)) << std::hex << c.kindWord;
        EXPECT_EQ(greyed(SC_SIZE), !c.size) << std::hex << c.kindWord;
        EXPECT_EQ(greyed(SC_MINIMIZE), !c.minimize) << std::hex << c.kindWord;
        EXPECT_EQ(greyed(SC_MAXIMIZE), !c.maximize) << std::hex << c.kindWord;
        EXPECT_FALSE(greyed(SC_CLOSE)) << std::hex << c.kindWord;
        DestroyAndRelease(window);
        Pump();
    }
}

// The window is hidden first and then shown twice by the same call. The mark makes the first
// showing fail and is used up by it, so the second succeeds although the test never resets the
// mark.
TEST_F(SystemMenuTest, AfterASentRestoreTheNextShowingStaysHidden) {
    NativeWindow* window = Make(Rect::Make(20, 20, 320, 220));
    window->Show(false);
    window->m_restoredBySend = 1;
    SetWindowPos(window->m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_FALSE(window->IsVisible());
    SetWindowPos(window->m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_TRUE(window->IsVisible());
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

// The guard lasts for the whole test, so both the making and the destruction happen during the
// call. The wrapper must be found through its handle, although the window's other messages are
// held back.
TEST_F(DocumentWindowTest, WindowsAreStillMadeAndFreedDuringADdeCall) {
    InDdeCallGuard dde;
    NativeWindow* made = Make(Rect::Make(340, 20, 600, 220));
    EXPECT_TRUE(made->IsInLayer());
    EXPECT_EQ(NativeWindowFromHandle(made->m_window, true), made);
    // The window manager destroys it: the wrapper goes with it.
    DestroyWindow(made->m_window);
    // The wrapper is gone by now, so the pointer serves only as an address to look up and must not
    // be followed.
    EXPECT_FALSE(NativeWindow::Exists(made));
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

// A menu bar object in menu mode inside a container.
class MenuBarObject : public RecordingContent {
public:
    MenuBarObject() : RecordingContent(ObjectKindMenuBar) {}
    bool IsInMenuMode() const override { return inMenuMode; }
    // The cast is valid only while every action passed in is a window message action. Any code
    // other than the idle one is counted as a key, so a new kind of event sent here would show up
    // as an extra entry in keys.
    void HandleEvent(PendingAction& pending, ActionResult& result) override {
        auto& action = static_cast<WindowMessageAction&>(pending);
        RecordingContent::HandleEvent(pending, result);
        if (action.Code() == WindowEventMenuIdle)
            ++idles;
        else
            keys.push_back(action.KeyCodeValue());
    }
    bool inMenuMode = true;
    std::vector<uint32_t> keys;
    int idles = 0;
};

class ContainerContent : public RecordingContent {
public:
    // Null asks for the first child, and any other argument ends the walk, so the menu bar is the
    // only child. It is a member and lives exactly as long as its container, and the const_cast is
    // needed because the walk is const but hands out a changeable object.
    VisualObject* NextChild(VisualObject* after) const override {
        return after == nullptr ? const_cast<MenuBarObject*>(&menuBar) : nullptr;
    }
    MenuBarObject menuBar;
};

class MenuIdleTest : public NativeWindowTest {};

// The idle message is run three times: with Left down in menu mode, with Right down outside it,
// and in menu mode with no arrow down. Only the first gives a key; the first and third reach the
// object as idle messages, which makes 2 in all.
TEST_F(MenuIdleTest, AnArrowKeyDuringTheMenuLoopGoesToTheMenuBarObject) {
    auto* content = new ContainerContent();
    auto* window = new NativeWindow(content, Rect::Make(20, 20, 320, 220), DocumentKind, true);
    window->SetOwner(content, false);
    // The search looks at the object itself as well as its children: kind 1 is found at the
    // container, and a kind that nobody has gives null.
    EXPECT_EQ(FindObjectOfKind(content, ObjectKindMenuBar), &content->menuBar);
    EXPECT_EQ(FindObjectOfKind(content, 1), content);
    EXPECT_EQ(FindObjectOfKind(content, 999), nullptr);
    uint8_t keys[256] = {};
    // The high bit marks a key as down. The call below replaces the whole table of 256 keys, so
    // Left is the only one held.
    keys[VK_LEFT] = 0x80;
    SetKeyboardState(keys);
    WindowMessageAction idle(WindowEventMenuIdle, window);
    idle.Run();
    // The object hears the idle message itself (the pointer moved), then
    // the arrow key.
    EXPECT_EQ(content->menuBar.idles, 1);
    ASSERT_EQ(content->menuBar.keys.size(), 1u);
    KeyCode left{};
    left.code = content->menuBar.keys[0];
    EXPECT_EQ(left.KeyNumber(), 19);
    GetKeyboardState(keys);
    // Running the action must also clear the arrow in the key table; otherwise the next idle
    // message would deliver the same press again.
    EXPECT_EQ(keys[VK_LEFT] & 0x80, 0);
    // Out of menu mode, or with no arrow down, the object hears nothing.
    content->menuBar.inMenuMode = false;
    // The table was read back just above with Left already cleared, so Right is the only arrow
    // down for this run.
    keys[VK_RIGHT] = 0x80;
    SetKeyboardState(keys);
    idle.Run();
    content->menuBar.inMenuMode = true;
    keys[VK_RIGHT] = 0;
    SetKeyboardState(keys);
    idle.Run();
    EXPECT_EQ(content->menuBar.keys.size(), 1u);
    EXPECT_EQ(content->menuBar.idles, 2) << "out of menu mode the idle message is not passed on";
}

} // namespace
} // namespace native_test
