// The main loop, the cancel poll, type-ahead and the main window's timer on
// the headless display.
#include <gtest/gtest.h>

#include "method/debugger.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "method/method_queue.h"
#include "platform/display/display.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/program_message_box.h"
#include "shell/drawing/geometry.h"

namespace {

using namespace platform;

// What happened, in order: queue items, system events, characters.
std::vector<std::string>& Trace() {
    // One list for the whole process, filled by queue items, hooks and window procedures alike, so
    // a test can check the order between them.
    static std::vector<std::string> trace;
    return trace;
}

// A queue item that records its name when it runs. The tests put it in the action queue and in the
// method queue, so its place in the trace shows which queue was served first.
class NamedAction : public PendingAction {
public:
    NamedAction(std::string name, std::function<void()> work = {})
        : PendingAction(PendingActionMethod), m_name(std::move(name)), m_work(std::move(work)) {}
    void Run() override {
        // The name is recorded before the work, so it stands ahead of whatever a nested loop adds
        // and is kept even when the work ends in a fatal error.
        Trace().push_back(m_name);
        if (m_work)
            m_work();
    }

private:
    std::string m_name;
    std::function<void()> m_work;
};

// System events end the loop when the test says so.
int16_t g_quitOnEvent = 0;
// Records each system event and posts a quit on the chosen one. SetUp chooses the idle event, so
// an outermost loop ends by itself once it has run out of work.
void NoteSystemEvent(int16_t code) {
    Trace().push_back("event " + std::to_string(code));
    if (code == g_quitOnEvent)
        PostQuitMessage(0);
}

HWND g_document = nullptr;
bool IsTheDocument(HWND window) {
    return window == g_document;
}

// Both window procedures record this message, each with its own text, so the trace tells which
// window received it.
constexpr UINT TestMessage = WM_USER + 1;

// Offers timer ticks to the main loop's handler first and stops there if it takes them. A close is
// recorded and then passed on, and the default handling destroys the window.
LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && HandleMainWindowTimer(wParam))
        return 0;
    if (message == WM_CLOSE)
        Trace().push_back("close");
    if (message == TestMessage)
        Trace().push_back("test message");
    return DefWindowProc(window, message, wParam, lParam);
}

// Records what reaches the document. A paint still goes on to DefWindowProc, which validates the
// window; without that the paint would keep coming back.
LRESULT DocumentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR)
        Trace().push_back(std::string("char ") + static_cast<char>(wParam));
    if (message == WM_PAINT)
        Trace().push_back("document paint");
    if (message == TestMessage)
        Trace().push_back("document test message");
    return DefWindowProc(window, message, wParam, lParam);
}

// Gives each test a main window with a focused document child, two empty queues and hooks that
// write to the trace. The loop's state, the hooks and the display are global, so SetUp starts them
// afresh and TearDown resets the loop and empties the message queue.
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        // Closes a display left by an earlier test, so that the next call opens a new one with the
        // setting just made.
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        static bool registered = false;
        // Window classes last for the whole process, and a name can be registered only once, so
        // later tests skip this.
        if (!registered) {
            WNDCLASS main;
            main.lpfnWndProc = MainProc;
            main.lpszClassName = "LoopTestMain";
            RegisterClass(&main);
            WNDCLASS document;
            document.lpfnWndProc = DocumentProc;
            document.lpszClassName = "LoopTestDocument";
            RegisterClass(&document);
            registered = true;
        }
        ResetMainLoopState();
        Trace().clear();
        g_quitOnEvent = SystemEventIdle;
        main = CreateWindowEx(0, "LoopTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
        g_document = CreateWindowEx(0, "LoopTestDocument", "Doc", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200,
                                    main, nullptr, nullptr, nullptr);
        ASSERT_NE(g_document, nullptr);
        SetMainLoopWindow(main);
        SetMainLoopQueues(&actions, &methods);
        // The defaults go in first, so a hook replaced by one test does not reach the next; then
        // the two hooks that the tests rely on are set.
        InstallMainLoopHookDefaults();
        MainLoopHookServices& hooks = MainLoopHooks();
        hooks.deliverSystemEvent = NoteSystemEvent;
        hooks.isDocumentWindow = IsTheDocument;
        SetFocus(g_document);
        // Creating and focusing the windows leaves messages behind. They are dispatched and their
        // traces dropped, so a test starts with an empty trace.
        Drain();
        Trace().clear();
    }
    void TearDown() override {
        ResetMainLoopState();
        DestroyWindow(main);
        g_document = nullptr;
        Drain();
        // Drain stops at a quit message. One still waiting is taken here, because it would end the
        // next test's loop at once.
        int code;
        TakeQuitMessage(code);
    }
    // Dispatches whatever waits, outside the loop under test.
    static void Drain() {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    // Drops the entries that begin with the prefix. "event 4" drops events 44 and 46 but keeps 64,
    // while "event" drops all system events.
    std::vector<std::string> TraceWithout(const std::string& prefix) const {
        std::vector<std::string> kept;
        for (const std::string& item : Trace())
            if (item.rfind(prefix, 0) != 0)
                kept.push_back(item);
        return kept;
    }
    void PressCtrlBreak() {
        InjectKey(VK_CONTROL, 0x1D, true);
        InjectKey(VK_CANCEL, 0x146, true);
        InjectKey(VK_CANCEL, 0x146, false);
        InjectKey(VK_CONTROL, 0x1D, false);
    }
    // Polls until the queue is empty; answers whether a poll cancelled.
    static bool PollAll(bool quiet) {
        bool cancelled = false;
        // Stops at the first cancel, so messages behind it may still be queued. The limit of 200
        // ends the polling when nothing cancels.
        for (int i = 0; i < 200 && !cancelled; ++i)
            cancelled = PollForCancel(quiet);
        return cancelled;
    }

    HWND main = nullptr;
    ActionQueue actions;
    MethodQueue methods;
};

TEST_F(MainLoopTest, ActionsRunBeforeMethodsAndIdleComesLast) {
    methods.PushBack(std::make_unique<NamedAction>("method"));
    actions.PushBack(std::make_unique<NamedAction>("action 1"));
    actions.PushBack(std::make_unique<NamedAction>("action 2"));
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    // The method was queued first and still runs after both actions. Event 44, the idle event,
    // comes when both queues are empty, and its quit ends the loop.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"action 1", "action 2", "method", "event 44"}));
    EXPECT_TRUE(IsQuitFlagSet());
}

TEST_F(MainLoopTest, NestedLoopReturnsAsSoonAsMethodsAreDue) {
    auto awaited = std::make_unique<NamedAction>("awaited");
    // The queue takes ownership of the item, so the plain pointer is kept to name it. The test
    // does not read through it, which matters once the item has run.
    const PendingAction* awaitedItem = awaited.get();
    methods.PushBack(std::move(awaited));
    actions.PushBack(std::make_unique<NamedAction>("action"));
    // The nested loop runs the action and then returns with the awaited method still queued,
    // leaving it to the outermost loop.
    EXPECT_EQ(RunMainLoop(awaitedItem), MainLoopReturned);
    EXPECT_EQ(Trace(), std::vector<std::string>{"action"}); // the method did not run
    EXPECT_TRUE(methods.Contains(awaitedItem));

    // The outermost loop runs it; a nested loop inside it, whose item is
    // gone, returns at once.
    methods.PushBack(std::make_unique<NamedAction>("outer", [&] {
        EXPECT_EQ(RunMainLoop(awaitedItem), MainLoopReturned);
        Trace().push_back("nested returned");
    }));
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    // The trace was not cleared in between, so "action" from the first loop still stands at its
    // head.
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"action", "awaited", "outer", "nested returned", "event 44"}));
}

TEST_F(MainLoopTest, FatalErrorReturnsToTheRecoveryPointAndTheLoopGoesOn) {
    actions.PushBack(std::make_unique<NamedAction>("fails", [] {
        FatalError(ErrorOutOfMemory, nullptr);
        Trace().push_back("after the error");
    }));
    actions.PushBack(std::make_unique<NamedAction>("next"));
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    // "after the error" is missing because FatalError does not return to the item that called it,
    // yet the item behind it in the queue still runs.
    EXPECT_EQ(TraceWithout("event 4"), (std::vector<std::string>{"fails", "next"}));
    EXPECT_FALSE(IsRecoveryPointArmed());
}

TEST_F(MainLoopTest, TypedCharactersAreKeptDuringAPollAndReplayedInOrder) {
    // Letters typed as keys: their characters come from translating the keys.
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        // Key codes are the capital letters and wrap after Z, so key 26 is A again. Shift is not
        // down, so the characters come out in lower case.
        int key = 'A' + i % 26;
        typed += static_cast<char>('a' + i % 26);
        InjectKey(key, 0x1E, true);
        InjectKey(key, 0x1E, false);
    }
    EXPECT_FALSE(PollAll(false));
    EXPECT_TRUE(IsKeyboardEchoOn());
    // The 40 letters fill the buffer. Those past its capacity are dropped, and only the first ones
    // are expected back below.
    EXPECT_EQ(TypeAheadCount(), TypeAheadCapacity);
    EXPECT_TRUE(Trace() == std::vector<std::string>{"event 46"}); // nothing reached the document

    // The outermost loop replays the kept characters to the document and switches the keyboard
    // echo off again.
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    std::vector<std::string> expected;
    for (int i = 0; i < TypeAheadCapacity; ++i)
        expected.push_back(std::string("char ") + typed[i]);
    EXPECT_EQ(TraceWithout("event"), expected);
    EXPECT_FALSE(IsKeyboardEchoOn());
    EXPECT_EQ(TypeAheadCount(), 0);
}

TEST_F(MainLoopTest, CtrlBreakCancelsOnlyWithATargetOrAQuietPoll) {
    PressCtrlBreak();
    // Not quiet and without a target, the poll answers false and only remembers the break.
    EXPECT_FALSE(PollAll(false));
    EXPECT_TRUE(IsBreakPending());
    PumpOneMessage(false, false); // the next pump clears it
    EXPECT_FALSE(IsBreakPending());

    PressCtrlBreak();
    EXPECT_TRUE(PollAll(true));

    MainLoopHookServices& hooks = MainLoopHooks();
    // Static, so that the lambda can reach it without a capture.
    static int target;
    hooks.frontCancelTarget = [] { return reinterpret_cast<VisualObject*>(&target); };
    PressCtrlBreak();
    EXPECT_TRUE(PollAll(false));

    // Break without Ctrl cancels nothing.
    InjectKey(VK_CANCEL, 0x146, true);
    InjectKey(VK_CANCEL, 0x146, false);
    // The poll is quiet and a target is installed, either of which was enough above, so only the
    // missing Ctrl explains the answer.
    EXPECT_FALSE(PollAll(true));
}

TEST_F(MainLoopTest, PollDispatchesPaintAndOtherWindowsButKeepsDocumentsAndTheMainCloseAway) {
    // Has the same window class as the main window, so the different treatment of their closes
    // depends on the window and not on its procedure.
    HWND other = CreateWindowEx(0, "LoopTestMain", "Other", WS_CHILD | WS_VISIBLE, 400, 10, 100, 100, main,
                                nullptr, nullptr, nullptr);
    struct Case {
        std::function<void()> cause;
        std::vector<std::string> seen;
    };
    // The order matters at the end: the last case destroys the other window, so no case that posts
    // to it can follow.
    const Case cases[] = {
        {[&] { PostMessage(main, WM_CLOSE, 0, 0); }, {}},
        {[&] { PostMessage(other, TestMessage, 0, 0); }, {"test message"}},
        {[&] { PostMessage(g_document, TestMessage, 0, 0); }, {}},
        {[&] { InvalidateRect(g_document, nullptr, true); }, {"document paint"}},
        {[&] { PostMessage(other, WM_CLOSE, 0, 0); }, {"close"}}, // closes it
    };
    for (const Case& c : cases) {
        c.cause();
        // Cleared after the cause, so that only what the polls dispatch is compared.
        Trace().clear();
        EXPECT_FALSE(PollAll(false));
        EXPECT_EQ(TraceWithout("event"), c.seen);
    }
    // The close posted in the first case was taken off the queue without being dispatched, or the
    // window would be gone.
    EXPECT_TRUE(IsWindow(main));
}

// A close of the main window put off while an operation polls: every poll
// of the run answers stop, nested loops leave it alone, and the outermost
// loop posts it to the main window once; taken up, polls go on as before.
TEST_F(MainLoopTest, ADeferredCloseStopsEveryPollAndTheOutermostLoopPostsItOnce) {
    DeferMainWindowClose();
    for (bool quiet : {false, true})
        EXPECT_TRUE(PollForCancel(quiet)) << quiet;
    auto awaited = std::make_unique<NamedAction>("awaited");
    const PendingAction* awaitedItem = awaited.get();
    methods.PushBack(std::move(awaited));
    // The nested loop returns because its method is due and does not post the close; the empty
    // trace after draining shows that.
    EXPECT_EQ(RunMainLoop(awaitedItem), MainLoopReturned);
    Drain();
    EXPECT_EQ(Trace(), std::vector<std::string>{});
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    EXPECT_EQ(TraceWithout("event"), (std::vector<std::string>{"awaited", "close"}));
    // Posting does not clear the mark. Until it is cleared, polls would go on answering stop.
    EXPECT_TRUE(IsMainWindowCloseDeferred()); // until the main window takes it
    ClearDeferredMainWindowClose();
    EXPECT_FALSE(PollForCancel(false));
}

// Kept outside the test because the hook's lambda has no captures.
POINT g_clickSeen{-1, -1};

TEST_F(MainLoopTest, ClickOnTheCancelButtonCancelsAndOtherClicksAreIgnored) {
    MainLoopHookServices& hooks = MainLoopHooks();
    static int target;
    hooks.frontCancelTarget = [] { return reinterpret_cast<VisualObject*>(&target); };
    // The cancel button: main-window client x from 0 to 99.
    hooks.clickOnCancelButton = [](VisualObject* object, POINT point) {
        EXPECT_EQ(object, reinterpret_cast<VisualObject*>(&target));
        g_clickSeen = point;
        return point.x < 100;
    };
    // At 50 the click falls inside the first 100 client pixels and cancels; at 250 it is seen by
    // the hook but does not cancel.
    for (auto [x, cancels] : {std::pair<int, bool>{50, true}, {250, false}}) {
        InjectMouseButton(MouseLeft, true, x, 80);
        InjectMouseButton(MouseLeft, false, x, 80);
        EXPECT_EQ(PollAll(false), cancels) << x;
        // The hook is given main-window client coordinates, so the injected screen point is
        // converted before comparing.
        POINT expected{x, 80};
        ScreenToClient(main, &expected);
        EXPECT_EQ(g_clickSeen.x, expected.x);
        EXPECT_EQ(g_clickSeen.y, expected.y);
        // A cancel ends the polling early, so the rest of the click may still be queued and would
        // disturb the next round.
        Drain();
    }
}

TEST_F(MainLoopTest, NestedPollAndCancelRequest) {
    SetKeyboardEcho(true); // switching it on clears a request
    SetCancelRequested(true);
    EXPECT_TRUE(PollForCancel(false));
    EXPECT_FALSE(PollForCancel(false)); // reported once
    MainLoopHookServices& hooks = MainLoopHooks();
    // This hook runs inside the poll, so its own call is a nested one. That call answers false
    // although a request has just been set.
    hooks.updateAllWindows = [] {
        SetCancelRequested(true);
        Trace().push_back(PollForCancel(false) ? "nested true" : "nested false");
        EXPECT_TRUE(IsPollRunning());
    };
    // The outer poll answers false too, and the request made while it ran is still there to be
    // taken.
    EXPECT_FALSE(PollForCancel(false));
    EXPECT_TRUE(TakeCancelRequest()); // the nested call left the request alone
    EXPECT_EQ(Trace().back(), "nested false");
    EXPECT_FALSE(IsPollRunning());
}

TEST_F(MainLoopTest, MainWindowTimerTicksBecomeEvent64WhenSwitchedOn) {
    auto ticksOver = [](uint32_t milliseconds) {
        Trace().clear();
        // The clock moves in steps of 100 ms and is drained after each, because ticks left waiting
        // together would merge into one message.
        for (uint32_t passed = 0; passed < milliseconds; passed += 100) {
            AdvanceDisplayClock(100);
            Drain();
        }
        int count = 0;
        for (const std::string& item : Trace())
            count += item == "event 64";
        return count;
    };
    EXPECT_EQ(ticksOver(1000), 0);
    SetMainWindowTimer(true);
    SetMainWindowTimer(true); // one timer only
    EXPECT_TRUE(IsMainWindowTimerOn());
    // Four ticks in 2000 ms make one every 500 ms. A second timer from the repeated call would
    // have given more.
    EXPECT_EQ(ticksOver(2000), 4);
    SetMessageBoxShowing(true);
    // Two ticks would be due in these 1000 ms; the message box flag keeps both from becoming
    // events.
    EXPECT_EQ(ticksOver(1000), 0);
    SetMessageBoxShowing(false);
    EXPECT_EQ(ticksOver(500), 1);
    SetMainWindowTimer(false);
    EXPECT_FALSE(IsMainWindowTimerOn());
    EXPECT_EQ(ticksOver(1000), 0);
}

TEST_F(MainLoopTest, TicksAreDroppedWhileAMessageBoxShows) {
    auto ticksOver = [](uint32_t milliseconds) {
        Trace().clear();
        AdvanceDisplayClock(milliseconds);
        Drain();
        int count = 0;
        for (const std::string& item : Trace())
            count += item == "event 64";
        return count;
    };
    SetMainWindowTimer(true);
    String255 insert;
    insert.SetText("A message");
    int depth = 0;
    std::vector<int> ticksInside;
    SetMessageBoxResponder([&](int32_t, const CountedString&) {
        ++depth;
        // Only the first call opens another box. The inner box calls the responder again with
        // depth 2, which opens nothing, so the nesting ends there.
        if (depth == 1) {
            ShowMessageBox(false, false, MessageBoxOk, false, 1126, &insert);
            // The inner box has ended; the outer one still shows.
            EXPECT_TRUE(IsMessageBoxShowing());
        }
        // One tick falls due within 600 ms. The inner box adds its count first, then the outer
        // one.
        ticksInside.push_back(ticksOver(600));
        return false;
    });
    ShowMessageBox(false, false, MessageBoxOk, false, 1126, &insert);
    // The responder refers to local variables, so it is removed before they go away.
    SetMessageBoxResponder(nullptr);
    EXPECT_EQ(ticksInside, (std::vector<int>{0, 0}));
    EXPECT_FALSE(IsMessageBoxShowing());
    EXPECT_EQ(ticksOver(600), 1);
}

TEST_F(MainLoopTest, PollDropsTheMainWindowTick) {
    SetMainWindowTimer(true);
    // Past the 500 ms period, so one tick is waiting when the polling starts. Had it been
    // dispatched, "event 64" would be left in the trace.
    AdvanceDisplayClock(600);
    Trace().clear();
    PollAll(false);
    EXPECT_EQ(TraceWithout("event 46"), std::vector<std::string>{});
}

TEST_F(MainLoopTest, BreakKeysForTheDebuggerNeedCtrlAndShift) {
    struct Case {
        bool shift;
        bool alt;
        int32_t answer;
    };
    // Shift with Ctrl is the break; without Shift it is not, and Alt added to both spoils it.
    for (Case c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
        InjectKey(VK_CONTROL, 0x1D, true);
        if (c.shift)
            InjectKey(VK_SHIFT, 0x2A, true);
        if (c.alt)
            InjectKey(VK_MENU, 0x38, true);
        InjectKey(VK_CANCEL, 0x146, true);
        MSG message;
        // Stays -1 if no key-down of Break is found, so a lost key cannot pass for the answer 0.
        int32_t answer = -1;
        // Messages are taken off one by one and the question is asked right at the key-down, while
        // the modifier keys still have the state they had when it was pressed.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message == WM_KEYDOWN && message.wParam == VK_CANCEL)
                answer = IsUserBreakMessage(message, true);
        EXPECT_EQ(answer, c.answer) << c.shift << c.alt;
        InjectKey(VK_CANCEL, 0x146, false);
        // All three are released whether or not the case pressed them, so the next case starts
        // with no modifier down.
        for (int key : {VK_MENU, VK_SHIFT, VK_CONTROL})
            InjectKey(key, 0, false);
        Drain();
    }
}

TEST_F(MainLoopTest, TheDebuggersPollRemovesTheMainCloseAndTakesTheBreakKeysOnlyWhileOn) {
    PostMessage(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(PollDebuggerBreak(), 0);
    MSG message;
    // The poll took the close off the queue although it answered 0, so a 0 does not mean that
    // nothing was removed.
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_TRUE(TraceWithout("event").empty()); // removed, not dispatched

    // Ctrl+Shift+Break is the debugger's break: taken only while it is on.
    auto pressBreakKeys = [] {
        InjectKey(VK_CONTROL, 0x1D, true);
        InjectKey(VK_SHIFT, 0x2A, true);
        InjectKey(VK_CANCEL, 0x146, true);
    };
    auto release = [] {
        InjectKey(VK_CANCEL, 0x146, false);
        InjectKey(VK_SHIFT, 0, false);
        InjectKey(VK_CONTROL, 0, false);
    };
    pressBreakKeys();
    // Only the key-down of Break is looked at: skip to it.
    while (PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE) &&
           !(message.message == WM_KEYDOWN && message.wParam == VK_CANCEL))
        PeekMessage(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(PollDebuggerBreak(), 0); // the debugger is off: the key stays
    EXPECT_TRUE(PeekMessage(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    SetDebuggerActive(true);
    // The same key-down that stayed queued while the debugger was off is now taken and answered
    // with 1.
    EXPECT_EQ(PollDebuggerBreak(), 1);
    SetDebuggerActive(false);
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    release();
    Drain();
}

TEST_F(MainLoopTest, SwappedButtonsAreSwappedBackAndTrackingFollowsThePrimary) {
    SwapMouseButton(true);
    // Detected after the swap, so that the loop picks up the new setting.
    DetectSwappedMouseButtons();
    EXPECT_TRUE(AreMouseButtonsSwapped());
    // The user presses the button on the right, the primary one.
    InjectMouseButton(MouseRight, true, 40, 60);
    Drain();
    Point point;
    // True asks for the primary button, which is the right one while swapped. The other button,
    // asked for with false, is up.
    EXPECT_TRUE(IsMouseButtonStillDown(point, true));
    EXPECT_FALSE(IsMouseButtonDown(false));
    InjectMouseButton(MouseRight, false, 40, 60);
    Drain();
    EXPECT_FALSE(IsMouseButtonDown(true));
    // The swap is a setting of the display and not of this test, so it is put back.
    SwapMouseButton(false);
}

TEST_F(MainLoopTest, QuitDuringTrackingWithoutRecoveryPointAnswersButtonUp) {
    InjectMouseButton(MouseLeft, true, 50, 50);
    Drain();
    PostQuitMessage(3);
    Point point;
    // The button is still held, but the waiting quit makes the answer false, so a caller that
    // tracks until release stops. The quit is kept with its exit code of 3.
    EXPECT_FALSE(IsMouseButtonStillDown(point, true));
    EXPECT_TRUE(IsQuitFlagSet());
    EXPECT_EQ(QuitExitCode(), 3);
    // Releases the button so that it is not left held after the test.
    InjectMouseButton(MouseLeft, false, 50, 50);
}

TEST_F(MainLoopTest, TrackingFollowsTheButton) {
    InjectMouseButton(MouseLeft, true, 40, 60);
    Drain();
    InjectMouseMove(45, 70);
    Point point;
    EXPECT_TRUE(IsMouseButtonStillDown(point, true));
    // The tracked point is in client coordinates of the main window, so the screen position of the
    // last move is converted for the comparison.
    POINT client{45, 70};
    ScreenToClient(main, &client);
    EXPECT_EQ(point.x, client.x);
    EXPECT_EQ(point.y, client.y);
    InjectMouseButton(MouseLeft, false, 45, 70);
    // Nothing was drained after the release, so the tracking call finds the button-up itself and
    // leaves it for its window.
    EXPECT_FALSE(IsMouseButtonStillDown(point, true));
    // The release went back to its window for the normal handler.
    MSG message;
    EXPECT_TRUE(PeekMessage(&message, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
}

} // namespace
