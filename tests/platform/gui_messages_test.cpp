// The message queue: its order, range filters, timers on the virtual clock,
// keyboard translation and key state, the wheel and focus.
#include "gui_test_support.h"
#include "platform/gui/window_manager_state.h"

namespace gui_test {
namespace {

using QueueTest = Scene;

// Nothing is due until the test moves the clock. At 350 all three timers are ready, and they come
// by due time, 100, 200 and 300, not in the order they were set.
TEST_F(QueueTest, TimersComeInOrderOfDueTimeOnTheVirtualClock) {
    SetTimer(doc1, 1, 300, nullptr);
    SetTimer(doc2, 2, 100, nullptr);
    SetTimer(doc1, 3, 200, nullptr);
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    AdvanceDisplayClock(350);
    std::vector<uintptr_t> order;
    while (PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        order.push_back(message.wParam);
    EXPECT_EQ(order, (std::vector<uintptr_t>{2, 3, 1}));
    // Each interval starts again when its message is taken: no backlog.
    AdvanceDisplayClock(100);
    // The messages were taken at 350, so the next due times are 450, 550 and 650. At 450 only
    // timer 2 is ready.
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_EQ(message.hwnd, doc2);
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_TRUE(KillTimer(doc2, 2));
    // The first call removed the timer, so a second one finds nothing and reports false.
    EXPECT_FALSE(KillTimer(doc2, 2));
    // The clock reaches 1450, several intervals past 550 and 650, yet each remaining timer gives a
    // single message.
    AdvanceDisplayClock(1000);
    order.clear();
    while (PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        order.push_back(message.wParam);
    EXPECT_EQ(order, (std::vector<uintptr_t>{3, 1}));
}

TEST_F(QueueTest, SettingATimerAgainRestartsItAndDestroyingTheWindowEndsIt) {
    SetTimer(doc1, 31, 500, nullptr);
    AdvanceDisplayClock(400);
    // Set again at 400, the timer is now due at 900 instead of 500. That is why the peek at 800
    // finds nothing and the one at 900 finds exactly one message.
    SetTimer(doc1, 31, 500, nullptr); // the second start makes no second timer
    AdvanceDisplayClock(400);
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    AdvanceDisplayClock(100);
    EXPECT_TRUE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // The timer would be due again at 1400. The 5000 that follow pass it several times over, so
    // silence shows that the timer went with its window.
    DestroyWindow(doc1);
    AdvanceDisplayClock(5000);
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// TimerCallback is a plain function and cannot capture, so it leaves the id here for the test to
// read.
uintptr_t g_callbackId = 0;
void TimerCallback(HWND, UINT, uintptr_t id, uint32_t) {
    g_callbackId = id;
}

TEST_F(QueueTest, AProgramTimerWithACallbackIsCalledByDispatch) {
    // With no window the id passed in does not count: SetTimer picks one and returns it. That
    // value is what the callback receives and what KillTimer needs.
    uintptr_t id = SetTimer(nullptr, 0, 50, TimerCallback);
    ASSERT_NE(id, 0u);
    AdvanceDisplayClock(50);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.hwnd, nullptr);
    // Peeking only hands over the message. The callback runs here, found through the message
    // although there is no window to dispatch to.
    DispatchMessage(&message);
    EXPECT_EQ(g_callbackId, id);
    // No window owns this timer, so no DestroyWindow would end it; it has to be killed by its id.
    KillTimer(nullptr, id);
}

TEST_F(QueueTest, RangeFiltersApplyToPaintAndTimersToo) {
    // Clearing every pending paint first makes the one invalidated on doc1 below the only WM_PAINT
    // that can turn up.
    ValidateEverything();
    InvalidateRect(doc1, nullptr, true);
    SetTimer(doc2, 5, 10, nullptr);
    AdvanceDisplayClock(10);
    PostMessage(doc1, WM_USER + 1, 0, 0);
    PostMessage(doc2, WM_USER + 5, 0, 0);
    MSG message;
    // A posted message further back in the queue.
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(message.hwnd, doc2);
    // The timer, though paint and a posted message wait before it.
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(message.wParam, 5u);
    // A window filter: doc2 has neither paint nor posted messages now.
    EXPECT_FALSE(PeekMessage(&message, doc2, 0, 0, PM_NOREMOVE));
    // A range that ends below WM_PAINT takes none of the later kinds.
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_NULL + 1, WM_PAINT - 1, PM_REMOVE));
    // PM_REMOVE does not use up a paint: the window stays invalid until it is validated, so the
    // same WM_PAINT comes back in the last peek of this test.
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(message.hwnd, doc1);
    // With no filter the posted message comes before the paint that is still pending.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
    // The main window's filter covers its children.
    ASSERT_TRUE(PeekMessage(&message, main, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_EQ(message.hwnd, doc1);
    // The timer repeats, so it is stopped here rather than left running on doc2.
    KillTimer(doc2, 5);
}

// The button press is injected first but lies outside the key range. The filtered peek passes over
// it without dropping it, and the next unfiltered one returns it.
TEST_F(QueueTest, InputWaitsWhileAFilterSkipsIt) {
    Pump();
    SetFocus(doc1);
    POINT p = Screen(doc1, 5, 5);
    InjectMouseButton(MouseLeft, true, p.x, p.y);
    InjectKey('Q', 0x10, true);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>('Q'));
    // Bits 16 to 23 of lParam hold the scan code, here the 0x10 given to InjectKey.
    EXPECT_EQ((message.lParam >> 16) & 0xFF, 0x10);
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_LBUTTONDOWN);
    EXPECT_EQ(message.hwnd, doc1);
    // The button and the key are let go and the queue is emptied, so that neither stays down in
    // the input state.
    InjectMouseButton(MouseLeft, false, p.x, p.y);
    InjectKey('Q', 0x10, false);
    Pump();
}

// The take of the cancel poll: the first range whole (posted, then input),
// then the second; what lies between the ranges stays for the next peek.
TEST_F(QueueTest, APeekOverTwoRangesTakesTheFirstRangeFirstAndLeavesTheGapWaiting) {
    Pump();
    ValidateEverything();
    SetFocus(doc1);
    POINT p = Screen(doc1, 5, 5);
    InjectMouseButton(MouseRight, true, p.x, p.y);
    PostMessage(doc1, WM_USER, 0, 0);
    InjectKey('Q', 0x10, true);
    PostMessage(doc1, WM_USER + 1, 0, 0);
    PostMessage(doc1, WM_COMMAND, 7, 0);
    // Zero stands for an empty result and ends the loop below. That works because no WM_NULL is
    // posted here.
    auto take = [] {
        MSG message{};
        return PeekMessageInEither(&message, nullptr, 0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, 0xFFFF, PM_REMOVE)
                   ? message.message
                   : UINT{0};
    };
    std::vector<UINT> taken;
    for (UINT message = take(); message != 0; message = take())
        taken.push_back(message);
    // WM_COMMAND (0x111) and WM_KEYDOWN (0x100) fall in the first range, which ends at
    // WM_LBUTTONDOWN (0x201). WM_COMMAND was posted last, yet it comes first, because the whole
    // first range goes before the second and posted messages go before input. The two WM_USER
    // messages (0x400 and 0x401) follow in the order they were posted.
    EXPECT_EQ(taken, (std::vector<UINT>{WM_COMMAND, WM_KEYDOWN, WM_USER, WM_USER + 1}));
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    // WM_RBUTTONDOWN is 0x204, between 0x201 and WM_MBUTTONDOWN at 0x207, so neither range covers
    // it and it is still waiting.
    EXPECT_EQ(message.message, WM_RBUTTONDOWN);
    InjectMouseButton(MouseRight, false, p.x, p.y);
    InjectKey('Q', 0x10, false);
    Pump();
}

TEST_F(QueueTest, QuitComesOncePostedMessagesAreGoneAndBeforePaint) {
    ValidateEverything();
    InvalidateRect(doc1, nullptr, true);
    // Quit is asked for before WM_USER is posted, and still the posted message comes out first.
    PostQuitMessage(3);
    PostMessage(doc1, WM_USER, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    // GetMessage returns 0 for WM_QUIT alone, which is what ends a message loop. Taking it uses it
    // up, so the next peek gets to the paint.
    ASSERT_EQ(GetMessage(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
}

TEST_F(QueueTest, GetMessageGivesUpWhenTheHeadlessDisplayCanDeliverNothing) {
    Pump();
    MSG message;
    // With an empty queue and no input to come, waiting would never end; -1 tells the caller so.
    EXPECT_EQ(GetMessage(&message, nullptr, 0, 0), -1);
    // A test can feed it instead.
    SetHeadlessIdleHandler([] {
        // One call moves the clock past the 700 of the timer set below, so GetMessage finds a
        // WM_TIMER instead of giving up.
        AdvanceDisplayClock(1000);
        return true;
    });
    SetTimer(doc1, 8, 700, nullptr);
    ASSERT_EQ(GetMessage(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    KillTimer(doc1, 8);
}

// Key presses, as the display reports them, and what the queue makes of
// them.
struct KeyCase {
    // Also becomes the last part of the test's name, with spaces turned into underscores, so it
    // must differ from case to case.
    const char* name;
    std::vector<int> held; // keys pressed before and released after
    int key;
    // The message expected for the press itself: WM_SYSKEYDOWN with Alt held and for F10,
    // WM_KEYDOWN in the other cases.
    UINT keyMessage;
    UINT charMessage; // 0: no character
    // The wParam of the character message; it is not looked at when charMessage is 0.
    WPARAM character;
};

// Named in test output by its name, not by its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

// Scene is already a fixture, so the parameter is added through WithParamInterface; TestWithParam
// would bring in a second fixture base.
class TranslateTest : public Scene, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TranslateTest, KeysMakeTheFixedLayoutsCharacters) {
    const KeyCase& c = GetParam();
    SetFocus(doc1);
    Pump();
    Log().clear();
    for (int held : c.held)
        InjectKey(held, 0, true);
    InjectKey(c.key, 0x1E, true);
    InjectKey(c.key, 0x1E, false);
    for (int held : c.held)
        InjectKey(held, 0, false);
    // By now every key is up again. The shifted cases still give shifted characters, because
    // translation goes by the key state as of the message being taken, not by the keys as they are
    // at this moment.
    Pump();
    std::vector<Noted> keys;
    // The held keys log key messages of their own, so the match is on the key as well as on the
    // message.
    for (const Noted& n : Log())
        if (n.message == c.keyMessage && n.wParam == static_cast<WPARAM>(c.key))
            keys.push_back(n);
    // An ASSERT, since the next line reads keys[0].
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].window, doc1);
    std::vector<Noted> characters;
    // Characters count from any window and any key, so a stray one made by a held Shift or Ctrl
    // would fail the case too.
    for (const Noted& n : Log())
        if (n.message == WM_CHAR || n.message == WM_SYSCHAR)
            characters.push_back(n);
    if (c.charMessage == 0) {
        EXPECT_TRUE(characters.empty()) << c.name;
    } else {
        ASSERT_EQ(characters.size(), 1u) << c.name;
        EXPECT_EQ(characters[0].message, c.charMessage) << c.name;
        EXPECT_EQ(characters[0].wParam, c.character) << c.name;
    }
}

// Ctrl with a letter gives its place in the alphabet, so Ctrl+C gives 3. Alt+F gives a small 'f'
// because Shift is up. Ctrl and Alt together give an ordinary WM_KEYDOWN and no character.
INSTANTIATE_TEST_SUITE_P(
    Layout, TranslateTest,
    ::testing::Values(KeyCase{"letter", {}, 'A', WM_KEYDOWN, WM_CHAR, 'a'},
                      KeyCase{"shifted letter", {VK_SHIFT}, 'A', WM_KEYDOWN, WM_CHAR, 'A'},
                      KeyCase{"shifted digit", {VK_SHIFT}, '8', WM_KEYDOWN, WM_CHAR, '*'},
                      KeyCase{"ctrl letter", {VK_CONTROL}, 'C', WM_KEYDOWN, WM_CHAR, 3},
                      KeyCase{"return", {}, VK_RETURN, WM_KEYDOWN, WM_CHAR, 13},
                      KeyCase{"backspace", {}, VK_BACK, WM_KEYDOWN, WM_CHAR, 8},
                      KeyCase{"escape", {}, VK_ESCAPE, WM_KEYDOWN, WM_CHAR, 27},
                      KeyCase{
                          "punctuation", {VK_SHIFT}, static_cast<int>(VK_OEM_1), WM_KEYDOWN, WM_CHAR, ':'},
                      KeyCase{"alt letter", {VK_MENU}, 'F', WM_SYSKEYDOWN, WM_SYSCHAR, 'f'},
                      KeyCase{"function key", {}, VK_F2, WM_KEYDOWN, 0, 0},
                      KeyCase{"F10", {}, VK_F10, WM_SYSKEYDOWN, 0, 0},
                      KeyCase{"ctrl alt letter", {VK_CONTROL, VK_MENU}, 'E', WM_KEYDOWN, 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // Test names cannot hold spaces, so "shifted letter" is registered as shifted_letter.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// The 'a' is left out because its key press already makes that character; reporting it here too
// would double it. The layout has no key for the other two bytes, so they arrive as WM_CHAR.
TEST_F(QueueTest, TextInputGivesOnlyTheCharactersTheLayoutCannotMake) {
    SetFocus(doc1);
    Pump();
    Log().clear();
    InjectText("a\xE9\x80");
    Pump();
    std::vector<WPARAM> characters;
    for (const Noted& n : Log())
        if (n.message == WM_CHAR && n.window == doc1)
            characters.push_back(n.wParam);
    // The bytes must arrive as 0xE9 and 0x80. Where char is signed, widening them without a cast
    // to unsigned would set all the upper bits of the WPARAM.
    EXPECT_EQ(characters, (std::vector<WPARAM>{0xE9, 0x80}));
}

TEST_F(QueueTest, KeyStateFollowsTheMessagesAndTheAsyncStateTheKeys) {
    SetFocus(doc1);
    Pump();
    InjectKey(VK_SHIFT, 0x2A, true);
    // The top bit of the 16-bit result means "down", so a pressed key reads as negative. The async
    // state changes on injection, the other only when the message is taken from the queue.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // The program may clear keys from the state it sees.
    uint8_t state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0x80);
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
    // The key has not been released yet: only the state the program sees was changed.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    InjectKey(VK_SHIFT, 0x2A, false);
    Pump();
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
    // Caps Lock toggles with every press.
    int16_t before = GetKeyState(VK_CAPITAL) & 1;
    InjectKey(VK_CAPITAL, 0x3A, true);
    InjectKey(VK_CAPITAL, 0x3A, false);
    Pump();
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before);
    // A second press turns the toggle back, so the test leaves Caps Lock as it found it.
    InjectKey(VK_CAPITAL, 0x3A, true);
    InjectKey(VK_CAPITAL, 0x3A, false);
    Pump();
}

// The key data in lParam: the repeat count 1, the scan code in bits 16 to
// 23, the extended bit 24 for the 0xE0 keys, the context bit 29 while Alt
// is down, the previous state in bit 30 and the transition in bit 31.
TEST_F(QueueTest, KeyDataCarriesTheScanCodeTheExtendedBitAndTheTransitions) {
    SetFocus(doc1);
    Pump();
    Log().clear();
    // 0x14B is scan code 0x4B with bit 8 marking an extended key. Shifted up by 16, that mark
    // lands on bit 24, and with the repeat count the result is 0x014B0001.
    InjectKey(VK_LEFT, 0x14B, true);
    InjectKey(VK_LEFT, 0x14B, true, true); // held: the auto-repeat
    InjectKey(VK_LEFT, 0x14B, false);
    InjectKey('A', 0x1E, true);
    InjectKey('A', 0x1E, false);
    InjectKey(VK_MENU, 0x38, true);
    InjectKey('F', 0x21, true);
    InjectKey('F', 0x21, false);
    InjectKey(VK_MENU, 0x38, false);
    Pump();
    // The repeat adds bit 30, giving 0x414B0001, and the release adds bits 30 and 31, giving
    // 0xC14B0001. The F released under Alt carries bits 29, 30 and 31, hence 0xE0210001. Alt's own
    // release is still WM_SYSKEYUP but lacks bit 29, as Alt is no longer down.
    struct Expected {
        UINT message;
        WPARAM key;
        uint32_t data;
    } expected[] = {
        {WM_KEYDOWN, VK_LEFT, 0x014B0001u},  {WM_KEYDOWN, VK_LEFT, 0x414B0001u},
        {WM_KEYUP, VK_LEFT, 0xC14B0001u},    {WM_KEYDOWN, 'A', 0x001E0001u},
        {WM_KEYUP, 'A', 0xC01E0001u},        {WM_SYSKEYDOWN, VK_MENU, 0x20380001u},
        {WM_SYSKEYDOWN, 'F', 0x20210001u},   {WM_SYSKEYUP, 'F', 0xE0210001u},
        {WM_SYSKEYUP, VK_MENU, 0xC0380001u},
    };
    std::vector<Noted> keys;
    // WM_CHAR and WM_DEADCHAR lie numerically between WM_KEYDOWN and WM_SYSKEYUP, so the range
    // alone would let them in.
    for (const Noted& n : Log())
        if (n.window == doc1 && n.message >= WM_KEYDOWN && n.message <= WM_SYSKEYUP && n.message != WM_CHAR &&
            n.message != WM_SYSCHAR && n.message != WM_DEADCHAR && n.message != WM_SYSDEADCHAR)
            keys.push_back(n);
    // The loop indexes both lists together, so a difference in length has to stop the test here.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].message, expected[i].message) << i;
        EXPECT_EQ(keys[i].wParam, expected[i].key) << i;
        // LPARAM is signed and may be wider than 32 bits; the cast leaves just the 32 bits that
        // carry key data, bit 31 included.
        EXPECT_EQ(static_cast<uint32_t>(keys[i].lParam), expected[i].data) << std::hex << i;
    }
}

TEST_F(QueueTest, AltF4BecomesScClose) {
    SetFocus(doc1);
    Pump();
    // Returning true takes the message over, with result as its answer; false lets it go on to the
    // usual handling. WM_SYSCOMMAND therefore passes through and becomes the WM_CLOSE that stops
    // here.
    Reactions()[main] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE; // the main window stays for the test
    };
    Log().clear();
    InjectKey(VK_MENU, 0x38, true);
    InjectKey(VK_F4, 0x3E, true);
    InjectKey(VK_F4, 0x3E, false);
    InjectKey(VK_MENU, 0x38, false);
    Pump();
    bool close = false;
    // The keys go to doc1, which has the focus, but the command must arrive at the main window.
    for (const Noted& n : Log())
        close = close || (n.window == main && n.message == WM_SYSCOMMAND && n.wParam == SC_CLOSE);
    EXPECT_TRUE(close);
    // Exactly one: the release of F4 must not ask for a second close.
    EXPECT_EQ(Count(main, WM_CLOSE), 1);
}

TEST_F(QueueTest, TheWheelArrivesAsTheRegisteredMessageAtTheMainWindow) {
    UINT wheel = RegisterWindowMessage("MSWHEEL_ROLLMSG");
    // Registered messages are numbered from 0xC000 up, clear of the WM_USER range. The name is
    // matched without regard to case, so the second call returns the same number.
    EXPECT_GE(wheel, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("mswheel_rollmsg"), wheel);
    EXPECT_NE(RegisterWindowMessage("commdlg_FileNameOK"), wheel);
    POINT p = Screen(doc1, 10, 10);
    InjectMouseWheel(-1, p.x, p.y);
    Pump();
    // Without this flag the loop would pass even if no wheel message had arrived.
    bool seen = false;
    for (const Noted& n : Log())
        if (n.message == wheel) {
            EXPECT_EQ(n.window, main);
            // One notch is 120, so -1 gives -120. HIWORD is unsigned and would read 65416, hence
            // the cast.
            EXPECT_EQ(static_cast<int16_t>(HIWORD(n.wParam)), -120);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(QueueTest, TwoQuickClicksMakeADoubleClickAndSlowOnesDoNot) {
    POINT p = Screen(doc1, 12, 12);
    Click(p);
    // One short of the limit still counts as a double click. The second press then arrives as
    // WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, so each is counted once.
    AdvanceDisplayClock(GetDoubleClickTime() - 1);
    Click(p);
    Pump();
    EXPECT_EQ(Count(doc1, WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Count(doc1, WM_LBUTTONDBLCLK), 1);
    Log().clear();
    // A long pause keeps the next click from pairing with the last one above.
    AdvanceDisplayClock(2000);
    Click(p);
    AdvanceDisplayClock(GetDoubleClickTime() + 1);
    Click(p);
    Pump();
    EXPECT_EQ(Count(doc1, WM_LBUTTONDOWN), 2);
    EXPECT_EQ(Count(doc1, WM_LBUTTONDBLCLK), 0);
}

TEST_F(QueueTest, FocusMovesWithKillAndSetFocusAndLeavesADestroyedChildForItsParent) {
    Pump();
    Log().clear();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(doc1), main);
    EXPECT_EQ(GetFocus(), doc1);
    SetFocus(doc2);
    EXPECT_EQ(MessagesOf(doc1, {WM_SETFOCUS, WM_KILLFOCUS}), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
    for (const Noted& n : Log()) {
        if (n.window == doc2 && n.message == WM_SETFOCUS) {
            // The wParam of WM_SETFOCUS names the window that lost the focus.
            EXPECT_EQ(reinterpret_cast<HWND>(n.wParam), doc1);
        }
    }
    // doc2 has the focus when it goes, so the focus passes to its parent and the keys below reach
    // the main window.
    DestroyWindow(doc2);
    EXPECT_EQ(GetFocus(), main);
    // Keys go to the focus.
    Log().clear();
    InjectKey('K', 0x25, true);
    InjectKey('K', 0x25, false);
    Pump();
    EXPECT_EQ(Count(main, WM_KEYDOWN), 1);
}

// Activation moves between top-level windows only: the one losing it gets
// WM_NCACTIVATE 0 and WM_ACTIVATE with WA_INACTIVE naming the other, then
// the one gaining it WM_NCACTIVATE 1 and WM_ACTIVATE. The desktop taking the
// program's focus away and giving it back adds WM_ACTIVATEAPP.
TEST_F(QueueTest, ActivationMovesBetweenTopLevelWindowsAndFollowsTheDesktop) {
    ASSERT_EQ(GetActiveWindow(), main);
    // Collects one window's activation messages with their wParams in the order they were logged,
    // so comparing with a list checks the sequence as well as the content.
    auto activations = [&](HWND window) {
        std::vector<std::pair<UINT, WPARAM>> found;
        for (const Noted& n : Log())
            if (n.window == window &&
                (n.message == WM_ACTIVATEAPP || n.message == WM_NCACTIVATE || n.message == WM_ACTIVATE))
                found.emplace_back(n.message, n.wParam);
        return found;
    };
    using Seen = std::vector<std::pair<UINT, WPARAM>>;
    Log().clear();
    // Created without WS_VISIBLE, so the activation happens at ShowWindow. The main window is its
    // owner, not its parent, which keeps the popup a top-level window.
    HWND popup = CreateWindowEx(0, "GuiTestMain", "Popup", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 200,
                                100, main, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetFocus(), popup);
    EXPECT_EQ(activations(main), (Seen{{WM_NCACTIVATE, 0}, {WM_ACTIVATE, WA_INACTIVE}}));
    EXPECT_EQ(activations(popup), (Seen{{WM_NCACTIVATE, 1}, {WM_ACTIVATE, WA_ACTIVE}}));
    for (const Noted& n : Log())
        if (n.message == WM_ACTIVATE && n.window == main) {
            // The lParam of WM_ACTIVATE names the window on the other side of the change.
            EXPECT_EQ(reinterpret_cast<HWND>(n.lParam), popup);
        }
    EXPECT_EQ(GetLastActivePopup(main), popup);
    // No child window is activated on the way.
    for (HWND child : {doc1, doc2, tool})
        EXPECT_TRUE(activations(child).empty());

    Log().clear();
    EXPECT_TRUE(SetForegroundWindow(main));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(activations(popup), (Seen{{WM_NCACTIVATE, 0}, {WM_ACTIVATE, WA_INACTIVE}}));

    Log().clear();
    ActivateNothing();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // On the way out WM_ACTIVATEAPP comes last, on the way back first. The popup was not active,
    // so it hears only that the program was left.
    EXPECT_EQ(activations(main), (Seen{{WM_NCACTIVATE, 0}, {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, 0}}));
    EXPECT_EQ(activations(popup), (Seen{{WM_ACTIVATEAPP, 0}}));
    Log().clear();
    DisplayEvent gained;
    gained.kind = DisplayEventKind::FocusGained;
    InjectDisplayEvent(gained);
    Pump();
    // The event above was injected directly, so the scene's own flag is cleared by hand.
    deactivated = false;
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(activations(main), (Seen{{WM_ACTIVATEAPP, 1}, {WM_NCACTIVATE, 1}, {WM_ACTIVATE, WA_ACTIVE}}));

    // Destroying the active popup gives the activation back to its owner.
    SetForegroundWindow(popup);
    EXPECT_EQ(GetActiveWindow(), popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), main);
}

// Every way the activation moves leaves GetActiveWindow answering the window
// the focus names while that window is there, and null once it has gone.
// The ways run in turn on one scene; each names the window it leaves active.
TEST_F(QueueTest, TheActiveWindowIsTheOneActivatedWhileItIsThere) {
    HWND popup = nullptr;
    HWND lone = nullptr;
    auto showPopup = [&] {
        // WS_VISIBLE makes creation itself show and activate the popup, with no call to
        // ShowWindow.
        popup = CreateWindowEx(0, "GuiTestMain", "Popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200,
                               100, main, nullptr, nullptr, nullptr);
    };
    auto gainActivation = [&] {
        DisplayEvent gained;
        gained.kind = DisplayEventKind::FocusGained;
        InjectDisplayEvent(gained);
        Pump();
        deactivated = false;
    };
    struct Way {
        const char* name;
        std::function<void()> change;
        // A function, not a handle: popup is still null when the table is built and is assigned
        // only when a change runs.
        std::function<HWND()> active;
    };
    const Way ways[] = {
        {"an owned popup shown", showPopup, [&] { return popup; }},
        {"the owner activated", [&] { SetActiveWindow(main); }, [&] { return main; }},
        {"the popup brought to the front", [&] { SetForegroundWindow(popup); }, [&] { return popup; }},
        {"the active popup hidden", [&] { ShowWindow(popup, SW_HIDE); }, [&] { return main; }},
        {"the popup shown and activated again",
         [&] {
             ShowWindow(popup, SW_SHOW);
             SetActiveWindow(popup);
         },
         [&] { return popup; }},
        {"the desktop takes the program's activation", [&] { ActivateNothing(); }, [] { return HWND{}; }},
        {"the desktop gives it back", gainActivation, [&] { return popup; }},
        {"the active popup destroyed", [&] { DestroyWindow(popup); }, [&] { return main; }},
        {"the window active before the desktop took the activation destroyed meanwhile",
         [&] {
             showPopup();
             ActivateNothing();
             // The popup dies while the program is inactive. When the activation returns, the
             // window that had it is gone, so it goes to the main window.
             DestroyWindow(popup);
             gainActivation();
         },
         [&] { return main; }},
        {"a window destroyed by its own procedure as it is activated",
         [&] {
             // Left invisible so that creation does not activate it: the reaction is stored under
             // the window's handle and must be in place before SetActiveWindow runs.
             lone = CreateWindowEx(0, "GuiTestMain", "Lone", WS_OVERLAPPEDWINDOW, 40, 40, 200, 100, nullptr,
                                   nullptr, nullptr, nullptr);
             // A failed ASSERT in here leaves only this lambda; the loop goes on to the next way.
             ASSERT_NE(lone, nullptr);
             Reactions()[lone] = [](HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
                 if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
                     DestroyWindow(window);
                 return false;
             };
             SetActiveWindow(lone);
         },
         [&] { return main; }},
        {"a window that takes the activation back as it is destroyed",
         [&] {
             HWND clinging = CreateWindowEx(0, "GuiTestMain", "Clinging", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                            60, 60, 200, 100, nullptr, nullptr, nullptr, nullptr);
             ASSERT_EQ(GetActiveWindow(), clinging);
             // The reaction keeps taken between calls, which is why the lambda is mutable. It
             // claims the activation back once; without the flag, each later deactivation would
             // claim it again.
             Reactions()[clinging] = [taken = false](HWND window, UINT message, WPARAM wParam, LPARAM,
                                                     LRESULT&) mutable {
                 if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && !taken) {
                     taken = true;
                     SetActiveWindow(window);
                 }
                 return false;
             };
             DestroyWindow(clinging);
             // Taking the activation back must not keep the window alive, nor leave its dead
             // handle as the active window.
             EXPECT_FALSE(IsWindow(clinging));
         },
         [] { return HWND{}; }},
        {"the owner activated once nothing is", [&] { SetActiveWindow(main); }, [&] { return main; }},
        {"the last top-level window destroyed", [&] { DestroyWindow(main); }, [] { return HWND{}; }},
    };
    for (const Way& way : ways) {
        way.change();
        HWND named = gui::WindowManager().focus.active;
        // The first check ties the answer to the handle in the manager's state, which may outlive
        // its window; the second ties it to the window this way should leave active.
        EXPECT_EQ(GetActiveWindow(), IsWindow(named) ? named : nullptr) << way.name;
        EXPECT_EQ(GetActiveWindow(), way.active()) << way.name;
    }
    EXPECT_FALSE(IsWindow(lone));
}

TEST_F(QueueTest, CaptureSendsTheMouseToOneWindowInItsCoordinates) {
    SetCapture(doc1);
    // The point is given from doc1's corner and lies outside doc1. With the capture the move still
    // goes there, as 500 and 400 in doc1's coordinates.
    POINT far = Screen(doc1, 500, 400); // over the main window, outside doc1
    InjectMouseMove(far.x, far.y);
    Pump();
    bool seen = false;
    for (const Noted& n : Log())
        if (n.window == doc1 && n.message == WM_MOUSEMOVE) {
            EXPECT_EQ(GET_X_LPARAM(n.lParam), 500);
            EXPECT_EQ(GET_Y_LPARAM(n.lParam), 400);
            seen = true;
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(Count(main, WM_MOUSEMOVE), 0);
    ReleaseCapture();
    // No Pump comes between: ReleaseCapture sends this message directly.
    EXPECT_EQ(Count(doc1, WM_CAPTURECHANGED), 1);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, far.x);
    EXPECT_EQ(cursor.y, far.y);
}

TEST_F(QueueTest, SendMessageCallsAtOnceAndPostMessageRefusesDeadWindows) {
    Log().clear();
    // The answer is the length of doc1's title. It comes back from the call itself, with nothing
    // queued or pumped.
    EXPECT_EQ(SendMessage(doc1, WM_GETTEXTLENGTH, 0, 0), 12);
    EXPECT_EQ(Count(doc1, WM_GETTEXTLENGTH), 1);
    HWND gone = doc2;
    DestroyWindow(doc2);
    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
    // Sending to a destroyed window calls nothing and answers 0.
    EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
    EXPECT_TRUE(PostMessage(nullptr, WM_USER + 3, 0, 0));
    MSG message;
    // A window filter of -1 picks only messages posted with no window, so nothing waiting for the
    // scene's windows can be taken instead.
    ASSERT_TRUE(PeekMessage(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 3u);
    EXPECT_EQ(message.hwnd, nullptr);
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

TEST_F(QueueTest, CtrlPauseIsCtrlBreak) {
    SetFocus(doc1);
    Pump();
    Log().clear();
    InjectKey(VK_CONTROL, 0x1D, true);
    InjectKey(VK_PAUSE, 0x45, true);
    MSG message;
    // Ctrl has to be taken on its own first, so that the key state shows it down when Pause is
    // read.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)); // Ctrl
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.wParam, VK_CANCEL);
    EXPECT_LT(GetKeyState(VK_CANCEL), 0);
    // Translation adds the WM_CHAR to the queue, where the next peek finds it. Its character is 3,
    // the same as for Ctrl+C.
    EXPECT_TRUE(TranslateMessage(&message));
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CHAR);
    EXPECT_EQ(message.wParam, 3u);
    // Pause is let go while Ctrl is still down, and VK_CANCEL must be up again once both releases
    // are taken.
    InjectKey(VK_PAUSE, 0x45, false);
    InjectKey(VK_CONTROL, 0x1D, false);
    Pump();
    EXPECT_GE(GetKeyState(VK_CANCEL), 0);
}

} // namespace
} // namespace gui_test
