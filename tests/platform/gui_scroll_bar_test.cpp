// The "Scrollbar" control: its values, and the tracking loop that a press
// starts, seen through the messages its parent gets.
#include "platform/gui/scroll_bar.h"

#include "gui_test_support.h"

namespace {

using namespace gui_test;

struct Scroll {
    UINT message;
    uint32_t code;
    int32_t position;
};

class ScrollBarTest : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        ASSERT_NE(RegisterScrollBarClass(), 0);
        // 16 x 160: arrows of 16, a track of 128 from y 16 to 144.
        bar = CreateWindowEx(0, ScrollBarClassName, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 100, 2, 16, 160,
                             doc1, reinterpret_cast<HMENU>(7), nullptr, nullptr);
        ASSERT_NE(bar, nullptr);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = 100;
        info.nPage = 10;
        info.nPos = 0;
        SetScrollInfo(bar, SB_CTL, &info, true);
        Pump();
        Log().clear();
    }
    void TearDown() override {
        SetHeadlessIdleHandler(nullptr);
        Scene::TearDown();
    }

    // The scroll messages that doc1 got from the bar, in order.
    std::vector<Scroll> Scrolls(HWND from) const {
        std::vector<Scroll> found;
        for (const Noted& n : Log())
            if (n.window == doc1 && (n.message == WM_VSCROLL || n.message == WM_HSCROLL) &&
                reinterpret_cast<HWND>(n.lParam) == from)
                found.push_back(Scroll{n.message, LOWORD(n.wParam), static_cast<int16_t>(HIWORD(n.wParam))});
        return found;
    }
    std::vector<uint32_t> Codes(HWND from) const {
        std::vector<uint32_t> codes;
        for (const Scroll& s : Scrolls(from))
            codes.push_back(s.code);
        return codes;
    }
    // The parent answers line and page steps and thumb tracking as a
    // program does: by moving the position.
    void ParentFollows() {
        Reactions()[doc1] = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
            if (message != WM_VSCROLL && message != WM_HSCROLL)
                return false;
            HWND from = reinterpret_cast<HWND>(lParam);
            int32_t pos = GetScrollPos(from, SB_CTL);
            switch (LOWORD(wParam)) {
            case SB_LINEUP:
                pos -= 1;
                break;
            case SB_LINEDOWN:
                pos += 1;
                break;
            case SB_PAGEUP:
                pos -= 10;
                break;
            case SB_PAGEDOWN:
                pos += 10;
                break;
            case SB_THUMBTRACK:
                pos = static_cast<int16_t>(HIWORD(wParam));
                break;
            default:
                break;
            }
            SetScrollPos(from, SB_CTL, pos, true);
            result = 0;
            return true;
        };
    }
    POINT BarPoint(int x, int y) const { return Screen(bar, x, y); }
    static void Press(POINT p) {
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MouseLeft, true, p.x, p.y);
    }
    static void Release(POINT p) { InjectMouseButton(MouseLeft, false, p.x, p.y); }

    HWND bar = nullptr;
};

TEST_F(ScrollBarTest, ValuesAreKeptWithinTheRangeAndPage) {
    struct Case {
        int32_t min, max;
        uint32_t page;
        int32_t pos;
        uint32_t wantPage;
        int32_t wantPos;
    };
    for (Case c : {Case{0, 100, 10, 50, 10, 50}, Case{0, 100, 10, 95, 10, 91}, Case{0, 100, 0, 100, 0, 100},
                   Case{0, 9, 50, 3, 10, 0}, Case{10, 20, 1, -5, 1, 10}, Case{5, 2, 0, 4, 0, 5}}) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = c.min;
        info.nMax = c.max;
        info.nPage = c.page;
        info.nPos = c.pos;
        EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, true), c.wantPos);
        SCROLLINFO out;
        out.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
        EXPECT_EQ(out.nPage, c.wantPage) << c.min << ".." << c.max;
        EXPECT_EQ(out.nPos, c.wantPos) << c.min << ".." << c.max;
        EXPECT_EQ(out.nMax, std::max(c.max, c.min));
    }
    ASSERT_TRUE(SetScrollRange(bar, SB_CTL, 0, 1000, true));
    int32_t low = -1, high = -1;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1000);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 700, true), 5);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 700);
    // A window's own bars keep what is set; a bad bar or window is refused.
    EXPECT_EQ(SetScrollPos(doc2, SB_VERT, 0, false), 0);
    ASSERT_TRUE(SetScrollRange(doc2, SB_VERT, 0, 40, false));
    SetScrollPos(doc2, SB_VERT, 30, false);
    EXPECT_EQ(GetScrollPos(doc2, SB_VERT), 30);
    EXPECT_FALSE(SetScrollRange(doc2, 7, 0, 40, false));
    EXPECT_FALSE(SetScrollRange(doc2, SB_CTL, 0, 40, false));
    DestroyWindow(bar);
    EXPECT_FALSE(GetScrollRange(bar, SB_CTL, &low, &high));
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenEnds) {
    ParentFollows();
    // The thumb of page 10 in 0..100 is 12 pixels long at the track's top.
    // Each time the loop waits, the next step of the drag comes.
    static std::vector<POINT> steps;
    POINT grab = BarPoint(8, 22);
    steps = {POINT{grab.x, grab.y + 30}, POINT{grab.x, grab.y + 58}};
    SetHeadlessIdleHandler([] {
        if (steps.empty())
            return false;
        POINT next = steps.front();
        steps.erase(steps.begin());
        InjectMouseMove(next.x, next.y);
        if (steps.empty())
            Release(next);
        return true;
    });
    Press(grab);
    Pump();
    std::vector<Scroll> got = Scrolls(bar);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].code, SB_THUMBTRACK);
    EXPECT_EQ(got[1].code, SB_THUMBTRACK);
    EXPECT_LT(got[0].position, got[1].position);
    EXPECT_EQ(got[1].position, 46); // 58 of 116 pixels of room over 91 positions
    EXPECT_EQ(got[2].code, SB_THUMBPOSITION);
    EXPECT_EQ(got[2].position, 46);
    EXPECT_EQ(got[3].code, SB_ENDSCROLL);
    for (const Scroll& s : got)
        EXPECT_EQ(s.message, WM_VSCROLL);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 46);
    EXPECT_EQ(GetCapture(), nullptr);
    // The thumb now shows halfway down: button face there, track colour at
    // its old place.
    EXPECT_EQ(Pixel(BarPoint(8, 80)), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(BarPoint(8, 22)), GetSysColor(COLOR_SCROLLBAR));
}

TEST_F(ScrollBarTest, ClicksOnTheTrackPageAndOnTheArrowsStep) {
    ParentFollows();
    SetScrollPos(bar, SB_CTL, 40, true);
    Pump();
    Log().clear();
    struct Case {
        int y;
        uint32_t code;
        int32_t after;
    };
    // Thumb at 40 lies from y 66 to 78.
    for (Case c : {Case{120, SB_PAGEDOWN, 50}, Case{30, SB_PAGEUP, 40}, Case{4, SB_LINEUP, 39},
                   Case{156, SB_LINEDOWN, 40}}) {
        Log().clear();
        Click(BarPoint(8, c.y));
        Pump();
        EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{c.code, SB_ENDSCROLL})) << "at y " << c.y;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.after) << "at y " << c.y;
    }
    // A horizontal bar reports to the same parent with WM_HSCROLL.
    HWND across = CreateWindowEx(0, ScrollBarClassName, "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 130, 10, 120,
                                 16, doc1, nullptr, nullptr, nullptr);
    SetScrollRange(across, SB_CTL, 0, 10, true);
    Pump();
    Log().clear();
    Click(Screen(across, 115, 8));
    Pump();
    std::vector<Scroll> got = Scrolls(across);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_HSCROLL);
    EXPECT_EQ(got[0].code, SB_LINERIGHT);
    EXPECT_EQ(GetScrollPos(across, SB_CTL), 1);
}

TEST_F(ScrollBarTest, AHeldPressRepeatsUntilTheThumbReachesTheCursor) {
    ParentFollows();
    static int ticks;
    static POINT where;
    ticks = 0;
    where = BarPoint(8, 120); // under the thumb once the position is 80
    // While the press is held, the clock moves on in steps of 50 ms; after
    // a second the button is let go.
    SetHeadlessIdleHandler([] {
        if (++ticks > 20)
            return false;
        AdvanceDisplayClock(50);
        if (ticks == 20)
            Release(where);
        return true;
    });
    Press(where);
    Pump();
    std::vector<uint32_t> codes = Codes(bar);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    codes.pop_back();
    for (uint32_t code : codes)
        EXPECT_EQ(code, SB_PAGEDOWN);
    // Pages stop once the thumb lies under the cursor: y 120 is reached at
    // position 80 (thumb 117 to 129).
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 80);
    EXPECT_EQ(codes.size(), 8u);
}

TEST_F(ScrollBarTest, CancelModeAndDisabledArrowsEndOrRefuseTracking) {
    static HWND control;
    control = bar;
    SetHeadlessIdleHandler([] {
        SendMessage(control, WM_CANCELMODE, 0, 0);
        return true;
    });
    Press(BarPoint(8, 120));
    Pump();
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetCapture(), nullptr);
    SetHeadlessIdleHandler(nullptr);
    InjectMouseButton(MouseLeft, false, 0, 0);
    Pump();

    // A press handed over by SendMessage with no button held is one step.
    Log().clear();
    SendMessage(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(8, 120));
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetCapture(), nullptr);

    ASSERT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP));
    EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP));
    Log().clear();
    Click(BarPoint(8, 4));
    Pump();
    EXPECT_TRUE(Codes(bar).empty());
    // Disabling both arrows takes the thumb away; a disabled window ignores
    // presses altogether.
    EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH);
    Pump();
    EXPECT_EQ(Pixel(BarPoint(8, 22)), GetSysColor(COLOR_SCROLLBAR));
    EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH);
    EnableWindow(bar, false);
    Click(BarPoint(8, 120));
    Pump();
    EXPECT_TRUE(Codes(bar).empty());
}

} // namespace

namespace {

// The bars a window has by its styles lie in its frame and report to the
// window itself.
TEST_F(ScrollBarTest, AWindowsOwnBarTracksAndReportsToTheWindow) {
    ASSERT_TRUE(ShowScrollBar(doc2, SB_VERT, true));
    RECT client;
    GetClientRect(doc2, &client);
    SetScrollRange(doc2, SB_VERT, 0, 50, true);
    SetScrollPos(doc2, SB_VERT, 25, true);
    Pump();
    Log().clear();
    // The down arrow sits below the client area's right edge.
    Click(Screen(doc2, client.right + 8, client.bottom - 8));
    Pump();
    std::vector<uint32_t> codes;
    for (const Noted& n : Log())
        if (n.window == doc2 && n.message == WM_VSCROLL) {
            EXPECT_EQ(n.lParam, 0);
            codes.push_back(LOWORD(n.wParam));
        }
    EXPECT_EQ(codes, (std::vector<uint32_t>{SB_LINEDOWN, SB_ENDSCROLL}));
    // The thumb shows halfway down the bar.
    EXPECT_EQ(Pixel(Screen(doc2, client.right + 8, client.bottom / 2)), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(Screen(doc2, client.right + 8, 24)), GetSysColor(COLOR_SCROLLBAR));
    ASSERT_TRUE(ShowScrollBar(doc2, SB_VERT, false));
    RECT without;
    GetClientRect(doc2, &without);
    EXPECT_EQ(without.right - client.right, GetSystemMetrics(SM_CXVSCROLL));
}

} // namespace

namespace {

// A fatal error unwinding out of the parent's procedure leaves no capture
// and no timer behind, and the next press tracks as usual.
TEST_F(ScrollBarTest, AnUnwindThroughTheTrackingLoopLeavesNothingBehind) {
    struct Fatal {};
    Reactions()[doc1] = [](HWND, UINT message, WPARAM, LPARAM, LRESULT&) -> bool {
        if (message == WM_VSCROLL)
            throw Fatal{};
        return false;
    };
    Press(BarPoint(8, 120));
    EXPECT_THROW(Pump(), Fatal);
    Reactions().clear();
    EXPECT_EQ(GetCapture(), nullptr);
    Release(BarPoint(8, 120));
    Pump();
    Log().clear();
    AdvanceDisplayClock(1000);
    Pump();
    EXPECT_TRUE(Codes(bar).empty()); // no repeat timer is left
    Click(BarPoint(8, 120));
    Pump();
    EXPECT_EQ(Codes(bar), (std::vector<uint32_t>{SB_PAGEDOWN, SB_ENDSCROLL}));
}

} // namespace
