// The scroll bars of window objects on the headless display: ranges, pages
// and divisors; the plain-range calls; splitting into two panes; the part of
// a bar that shows when its owner is partly out of view; presses handed to
// the control through the document window and the scrolling they cause;
// the single bar of a scroll-bar field; and a document window with a split
// bar against its reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "native_window_fixture.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "reference_picture.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_services.h"

namespace native_test {
namespace {

// Checks that scroll bars turn an owner's content range into control positions, split into panes
// and send presses back as scrolling. A test owner supplies steps, ranges, views and visible
// pieces, and its views note the calls they get. The fixture puts this owner into a native window;
// a bar set built on it reads those values, and injected mouse input comes back through the window
// and the owner's HandleEvent. Values have to be set before the bar set is built or its ranges are
// updated. The last tests cover a field's single bar and a picture.
struct ScrollCall {
    int32_t horizontal, vertical;
    int16_t flags;
};

// A view that notes what it is asked to do.
class RecordingView : public ScrollView {
public:
    using ScrollView::ScrollView;
    void ScrollTo(int32_t horizontal, int32_t vertical, int16_t flags) override {
        // The arguments are noted first and then passed on, so the view scrolls as it would
        // without the recording.
        scrolls.push_back(ScrollCall{horizontal, vertical, flags});
        ScrollView::ScrollTo(horizontal, vertical, flags);
    }
    // Commands are noted but not passed on: a press on an arrow leaves the view where it is, and
    // the test reads the command from the list.
    void ScrollByCommand(int16_t command) override { commands.push_back(command); }

    std::vector<ScrollCall> scrolls;
    std::vector<int16_t> commands;
};

// A scrolling window object: steps, units and ranges as the test sets
// them, recording views, optional visible pieces, and its two bars, which
// it hands its presses and paints.
class ScrollingContent : public VisualObject {
public:
    // One view exists from the start and is the primary one. The fixture and DeleteScrollView rely
    // on this, so the list has to hold at least one view.
    ScrollingContent() {
        m_kindCode = 1;
        views.push_back(std::make_unique<RecordingView>(this));
        primary = views.front().get();
    }
    // Both bar sets are built on this object, so they are destroyed while its views and its base
    // part are still whole.
    ~ScrollingContent() override {
        vertical.reset();
        horizontal.reset();
    }
    void GetScrollSteps(int16_t& hStep, int16_t& vStep, int16_t& hUnit, int16_t& vUnit) const override {
        hStep = stepH, vStep = stepV, hUnit = unitH, vUnit = unitV;
    }
    void GetScrollRange(bool isVertical, int32_t& minimum, int32_t& maximum) const override {
        minimum = isVertical ? minV : minH;
        maximum = isVertical ? maxV : maxH;
    }
    ScrollView* FirstScrollView() const override { return views.empty() ? nullptr : views.front().get(); }
    ScrollView* NextScrollView(ScrollView* view) const override {
        // The bound is written as i + 1 so that an empty list does not wrap the unsigned size. The
        // last view and an unknown one both end the walk with null.
        for (size_t i = 0; i + 1 < views.size(); ++i)
            if (views[i].get() == view)
                return views[i + 1].get();
        return nullptr;
    }
    ScrollView* PrimaryScrollView() const override { return primary; }
    void SetPrimaryScrollView(ScrollView* view) override { primary = view; }
    // The new view starts with the rectangle, offsets and panes of the given one and goes to the
    // end of the list, so View(0) remains the original. The returned pointer survives later
    // additions, since a growing vector moves the owning pointers and not the views.
    ScrollView* MakeScrollView(ScrollView* from) override {
        auto made = std::make_unique<RecordingView>(this);
        made->m_rect = from->m_rect;
        made->m_offset[0] = from->m_offset[0];
        made->m_offset[1] = from->m_offset[1];
        made->m_pane[0] = from->m_pane[0];
        made->m_pane[1] = from->m_pane[1];
        views.push_back(std::move(made));
        return views.back().get();
    }
    void DeleteScrollView(ScrollView* view) override {
        if (primary == view)
            primary = views.front().get();
        // Erasing destroys the view, because the list owns it; a pointer that is not in the list
        // removes nothing.
        views.erase(std::remove_if(views.begin(), views.end(), [&](auto& v) { return v.get() == view; }),
                    views.end());
    }
    void Invalidate(bool, bool) override { ++invalidations; }
    // Walks the test's pieces with the caller's cursor, which has to start at 0: with one piece
    // the first call hands it out and moves the cursor to 1, and the second returns false. An
    // empty list leaves the answer to the base class.
    bool NextVisiblePiece(int32_t& cursor, Point& origin, Rect& rect) const override {
        if (pieces.empty())
            return VisualObject::NextVisiblePiece(cursor, origin, rect);
        if (cursor >= static_cast<int32_t>(pieces.size()))
            return false;
        origin.Set(0, 0);
        rect = pieces[static_cast<size_t>(cursor++)];
        return true;
    }
    void HandleEvent(PendingAction& pending, ActionResult&) override {
        auto& action = static_cast<WindowMessageAction&>(pending);
        if (action.Code() != WindowEventButtonDown)
            return;
        // The vertical set is asked first, and the set that takes the press ends the search.
        // Either may be missing, as in the tests that build one bar alone.
        for (ScrollBarSet* set : {vertical.get(), horizontal.get()})
            if (set != nullptr && set->HandleMouseDown(action.GetPoint(), action.KeyCodeValue()))
                return;
    }
    void RepaintArea(Rect) override {
        if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
            return;
        HDC dc = m_nativeWindow->m_deviceState->m_dc;
        RECT all{m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Stripes 8 pixels high start at 10, 30, 50 and so on and end 30 pixels before the right
        // edge, which keeps them clear of a bar 16 pixels wide.
        for (int y = 10; y < m_rect.bottom; y += 20) {
            RECT line{10, y, m_rect.right - 30, y + 8};
            HBRUSH brush = CreateSolidBrush(RGB(120, 160, 220));
            FillRect(dc, &line, brush);
            DeleteObject(brush);
        }
    }
    // The cast holds because the constructor and MakeScrollView, the two places where views are
    // made, both create a RecordingView.
    RecordingView* View(size_t i) const { return static_cast<RecordingView*>(views[i].get()); }

    int16_t stepH = 10, stepV = 10, unitH = 1, unitV = 1;
    int32_t minH = 0, maxH = 1000, minV = 0, maxV = 1000;
    std::vector<std::unique_ptr<ScrollView>> views;
    ScrollView* primary = nullptr;
    std::vector<Rect> pieces;
    std::unique_ptr<ScrollBarSet> vertical, horizontal;
    int invalidations = 0;
};

class ScrollBarTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        // Both switches are global and changed by tests, so they are put at a known value here and
        // again in TearDown.
        SetHasScrollInfo(true);
        SetLiveScrollingOff(false);
        content = new ScrollingContent();
        window = new NativeWindow(content, Rect::Make(20, 20, 420, 320), DocumentKind, true);
        window->SetOwner(content, false);
        window->BringToFront(true);
        Pump();
        RECT client;
        // The owner takes the client area and not the rectangle the window was made with. Bars and
        // expected places are reckoned from this width and height.
        GetClientRect(window->m_window, &client);
        content->SetRect(Rect::FromRECT(client));
        width = static_cast<int16_t>(client.right);
        height = static_cast<int16_t>(client.bottom);
        content->primary->m_rect = content->m_rect;
    }
    void TearDown() override {
        SetHeadlessIdleHandler(nullptr);
        SetHasScrollInfo(true);
        SetLiveScrollingOff(false);
        NativeWindowTest::TearDown();
    }
    // The vertical bar along the right edge, bottom at the given length.
    Rect VerticalArea(int16_t length) const { return Rect::Make(width - 16, 0, width, length); }
    static SCROLLINFO Info(HWND bar) {
        SCROLLINFO info;
        // The mask has to name the wanted values before the call; SIF_ALL asks for range, page and
        // positions together.
        info.fMask = SIF_ALL;
        EXPECT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
        return info;
    }
    // Whether a bar's arrows are enabled: disabling them again changes
    // nothing when they already are disabled.
    static bool Enabled(HWND bar) {
        bool changed = EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH);
        // A bar found enabled is switched on again, so the question leaves the control as it was.
        if (changed)
            EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH);
        return changed;
    }
    POINT ScreenOf(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(window->m_window, &p);
        return p;
    }
    static RECT InParent(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        // The window rectangle comes in screen coordinates, so both corners are converted to the
        // parent's client area. The parent of a bar is its holder, and a bar cut off at the top
        // therefore has a negative top here.
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(GetParent(child), &corners[0]);
        ScreenToClient(GetParent(child), &corners[1]);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }

    ScrollingContent* content = nullptr;
    NativeWindow* window = nullptr;
    int16_t width = 0, height = 0;
};

TEST_F(ScrollBarTest, RangesPagesAndDivisorsFollowTheOwnersStepsAndUnits) {
    struct Case {
        int16_t unit, step;
        int32_t minimum, maximum;
        int16_t length;
        int32_t divisor, nMin, nMax;
        uint32_t nPage;
        bool enabled;
    };
    // The farthest position of a control is nMax - (nPage - 1): in the second case 66 - 18 = 48,
    // which times the divisor 10 is an offset of 480. Where nPage equals nMax - nMin + 1, as 19
    // does for 0 to 18, nothing is left to scroll.
    Case cases[] = {
        // A million with unit 1: divisor 251, positions up to 3984.
        {1, 100, 0, 1000000, 150, 251, 0, 3984, 1, true},
        {10, 10, 0, 500, 200, 10, 0, 18 + 48, 19, true},
        {5, 5, 100, 2000, 100, 5, 20, 18 + 396, 19, true},
        // The page covers the range: the bar is disabled.
        {1, 10, 0, 10, 200, 1, 0, 18, 19, false},
        // A pane shorter than 50 pixels gets an empty range.
        {1, 10, 0, 1000, 40, 1, 0, 2, 3, false},
        // No unit and no step: offsets undivided, no step fits.
        {0, 0, 0, 500, 200, 1, 0, 500, 1, true},
    };
    for (const Case& c : cases) {
        content->unitV = c.unit;
        content->stepV = c.step;
        content->minV = c.minimum;
        content->maxV = c.maximum;
        // The owner's values are in place before the set is built, since its ranges are read back
        // without an update in between.
        ScrollBarSet set(content, true, false, VerticalArea(c.length));
        ASSERT_NE(set.FirstBar(), nullptr);
        SCROLLINFO info = Info(set.FirstBar());
        EXPECT_EQ(set.Divisor(), c.divisor) << c.maximum << " in " << c.length;
        EXPECT_EQ(info.nMin, c.nMin) << c.maximum << " in " << c.length;
        EXPECT_EQ(info.nMax, c.nMax) << c.maximum << " in " << c.length;
        EXPECT_EQ(info.nPage, c.nPage) << c.maximum << " in " << c.length;
        EXPECT_EQ(Enabled(set.FirstBar()), c.enabled) << c.maximum << " in " << c.length;
        // The control and its holder carry the bar's data block.
        LockedBarData data(set.FirstBar());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->owner, &set);
        EXPECT_EQ(GetDlgCtrlID(GetParent(set.FirstBar())), GetDlgCtrlID(set.FirstBar()));
        // The holder lacks the visible style although its bar is drawn; later tests check that it
        // is back in this state after a redraw and after a press.
        EXPECT_FALSE(GetWindowLongPtr(GetParent(set.FirstBar()), GWL_STYLE) & WS_VISIBLE);
        EXPECT_TRUE(GetWindowLongPtr(GetParent(set.FirstBar()), GWL_STYLE) & WS_DISABLED);
    }
}

TEST_F(ScrollBarTest, WithoutScrollInfoThePlainRangeIsSet) {
    SetHasScrollInfo(false);
    // A plain range has no page, so its upper end is itself the farthest position. For 100 in a
    // length of 200 this is 82, less by the 18 that a page of 19 took in the test above; a pane
    // that is too short gets 0 to 0.
    struct Case {
        int16_t length;
        int32_t low, high;
    } cases[] = {{200, 0, 82}, {40, 0, 0}};
    content->maxV = 100;
    for (Case c : cases) {
        ScrollBarSet set(content, true, false, VerticalArea(c.length));
        int32_t low = -1, high = -1;
        ASSERT_TRUE(GetScrollRange(set.FirstBar(), SB_CTL, &low, &high));
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST_F(ScrollBarTest, SplitBoxesNearTheStartUnsplitAndShortPanesGrowToFifty) {
    ScrollBarSet set(content, true, true, VerticalArea(250));
    auto boxAt = [&](int16_t top) { return Rect::Make(width - 16, top, width, top + SplitBoxLength); };
    EXPECT_EQ(set.SplitBox().top, 0);
    int16_t start, end;
    // Unsplit, pane 1 is the whole bar: it starts at 7, below the split box, and runs to the full
    // length of 250.
    set.PaneExtent(1, start, end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 250);

    set.ApplySplit(boxAt(5));
    EXPECT_FALSE(set.IsSplit());
    EXPECT_EQ(content->views.size(), 1u);

    set.ApplySplit(boxAt(20));
    ASSERT_TRUE(set.IsSplit());
    EXPECT_EQ(set.SplitBox().top, 50);
    ASSERT_EQ(content->views.size(), 2u);
    // Pane 1 is the lower one and keeps the original view; the view made by the split is pane 2
    // above it. The order in the list is thus the reverse of the order on the screen.
    EXPECT_EQ(content->View(0)->Pane(true), 1);
    EXPECT_EQ(content->View(1)->Pane(true), 2);
    // The views leave 50 to 58 free for the split box, while the bars reach one pixel further, to
    // 51 from above and from 57 below.
    EXPECT_EQ(content->View(1)->m_rect.bottom, 50);
    EXPECT_EQ(content->View(0)->m_rect.top, 58);
    set.PaneExtent(2, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 51);
    set.PaneExtent(1, start, end);
    EXPECT_EQ(start, 57);
    EXPECT_GE(content->invalidations, 1);
    // The holder is fetched while the bar is split, because the check after the unsplit needs its
    // handle to see that the window is gone.
    HWND secondHolder = GetParent(set.SecondBar());

    // Too near the end: moved back so that pane 1 keeps 50 pixels.
    set.ApplySplit(boxAt(230));
    // 250 less the 50 pixels that pane 1 keeps gives 200 as the lowest edge of the box.
    EXPECT_EQ(set.SplitBox().bottom, 200);

    set.ApplySplit(boxAt(3));
    EXPECT_FALSE(set.IsSplit());
    EXPECT_FALSE(IsWindow(secondHolder));
    ASSERT_EQ(content->views.size(), 1u);
    EXPECT_EQ(content->View(0)->m_rect.top, content->m_rect.top);
    EXPECT_EQ(content->View(0)->m_rect.bottom, content->m_rect.bottom);

    // Split positions from the owner's properties.
    struct Case {
        int16_t given, taken;
        bool recreated, split;
    } cases[] = {{-5, -1, true, false}, {3, 0, true, false}, {20, 50, false, true}, {120, 120, false, true}};
    // SetSplit corrects the position in place: -5 becomes -1, 3 becomes 0 and 20 grows to 50,
    // while 120 is taken as it is. The last case leaves the bar split at 120, which the steps
    // below build on.
    for (Case c : cases) {
        int16_t position = c.given;
        bool recreated = false;
        set.SetSplit(position, recreated);
        EXPECT_EQ(position, c.taken) << c.given;
        EXPECT_EQ(recreated, c.recreated) << c.given;
        EXPECT_EQ(set.IsSplit(), c.split) << c.given;
        EXPECT_NE(set.FirstBar(), nullptr);
    }
    EXPECT_EQ(set.SplitBox().top, 120);

    // The owner grows: the split keeps its place in proportion.
    set.SetScrollUnits(VerticalArea(500));
    EXPECT_TRUE(set.IsSplit());
    // The length doubles from 250 to 500 and the box goes with it: 120 * 500 / 250 = 240.
    EXPECT_EQ(set.SplitBox().top, 240);
    set.PaneExtent(1, start, end);
    EXPECT_EQ(end, 500);
    LockedBarData data(set.FirstBar());
    // The data block keeps the bar's whole extent, 247 to 500, although the window was made 300
    // pixels high; the cut is made in the holder.
    EXPECT_EQ(data.BarRect().top, 247);
    EXPECT_EQ(data.BarRect().bottom, 500);
    // Only what lies inside the owner shows.
    RECT held = InParent(GetParent(set.FirstBar()));
    EXPECT_EQ(held.top, 247);
    EXPECT_EQ(held.bottom, height);
}

TEST_F(ScrollBarTest, DraggingTheSplitBoxSplitsAndStoresThePosition) {
    content->vertical = std::make_unique<ScrollBarSet>(content, true, true, VerticalArea(250));
    Pump();
    // 3 lies inside the split box, which begins at 0. The move from 3 to 103 carries the box by
    // 100, so its top and not the pointer's place ends at 100.
    POINT grab = ScreenOf(width - 8, 3);
    POINT drop = ScreenOf(width - 8, 103);
    InjectMouseMove(grab.x, grab.y);
    InjectMouseButton(MouseLeft, true, grab.x, grab.y);
    InjectMouseMove(grab.x, grab.y + 40);
    InjectMouseMove(drop.x, drop.y);
    InjectMouseButton(MouseLeft, false, drop.x, drop.y);
    Pump();
    ASSERT_TRUE(content->vertical->IsSplit());
    EXPECT_EQ(content->vertical->SplitBox().top, 100);
    // The position also ends up in the owner's own field, not in the bar set alone.
    EXPECT_EQ(content->m_verticalSplit, 100);
}

TEST_F(ScrollBarTest, ABarOfAnOwnerPartlyOutOfViewShowsOnlyItsVisiblePart) {
    content->vertical = std::make_unique<ScrollBarSet>(content, true, false, VerticalArea(height));
    HWND bar = content->vertical->FirstBar();
    HWND holder = GetParent(bar);
    // Only the lower part of the owner shows.
    content->pieces = {Rect::Make(0, 100, width, height)};
    // The pieces changed after the set was built, so it has to be made to ask for them again.
    content->vertical->UpdateRanges();
    RECT held = InParent(holder);
    EXPECT_EQ(held.left, width - 16);
    EXPECT_EQ(held.top, 100);
    EXPECT_EQ(held.bottom, height);
    RECT inside = InParent(bar);
    EXPECT_EQ(inside.left, 0);
    // The bar keeps its whole length and is moved up inside the holder: the holder's 100 and the
    // bar's -100 add up to 0, where the uncut bar begins.
    EXPECT_EQ(inside.top, -100);
    EXPECT_EQ(inside.bottom, height - 100);
    // The holder's redraw is off again, and the bar's pixels stay.
    EXPECT_FALSE(GetWindowLongPtr(holder, GWL_STYLE) & WS_VISIBLE);
    POINT arrow = ScreenOf(width - 8, height - 8);
    POINT hidden = ScreenOf(width - 8, 8);
    EXPECT_NE(ScreenPixel(arrow.x, arrow.y) & 0xFFFFFF, ScreenPixel(hidden.x, hidden.y) & 0xFFFFFF);
}

TEST_F(ScrollBarTest, PressesReachTheControlThroughTheDocumentWindowAndScrollThePane) {
    content->maxV = 2000;
    content->vertical = std::make_unique<ScrollBarSet>(content, true, false, VerticalArea(250));
    content->vertical->UpdateRanges();
    Pump();
    RecordingView* view = content->View(0);

    // A click on the down arrow steps the pane's view one line.
    POINT down = ScreenOf(width - 8, 250 - 8);
    InjectMouseMove(down.x, down.y);
    // Press and release follow each other without a pump between them, so the arrow is not held
    // long enough to repeat and one command is expected.
    InjectMouseButton(MouseLeft, true, down.x, down.y);
    InjectMouseButton(MouseLeft, false, down.x, down.y);
    Pump();
    EXPECT_EQ(view->commands, (std::vector<int16_t>{ScrollLineDown}));
    EXPECT_FALSE(GetWindowLongPtr(GetParent(content->vertical->FirstBar()), GWL_STYLE) & WS_VISIBLE);

    // A thumb drag with live scrolling moves the content at each position.
    for (bool liveOff : {false, true}) {
        SetLiveScrollingOff(liveOff);
        view->scrolls.clear();
        AdvanceDisplayClock(1000); // no double click
        // Both rounds start with the thumb at position 0, since the grab point near the top has to
        // lie on it.
        SetScrollPos(content->vertical->FirstBar(), SB_CTL, 0, true);
        // The handler captures nothing, and a static variable can be reached without a capture. It
        // is filled anew in both rounds.
        static std::vector<POINT> steps;
        POINT grab = ScreenOf(width - 8, 19);
        steps = {POINT{grab.x, grab.y + 30}, POINT{grab.x, grab.y + 60}};
        // The moves come from the idle handler, so they arrive while the pressed thumb is being
        // followed. A call makes one move, and the last one lets the button go as well; false
        // tells that nothing is left to inject.
        SetHeadlessIdleHandler([] {
            if (steps.empty())
                return false;
            POINT next = steps.front();
            steps.erase(steps.begin());
            InjectMouseMove(next.x, next.y);
            if (steps.empty())
                InjectMouseButton(MouseLeft, false, next.x, next.y);
            return true;
        });
        InjectMouseMove(grab.x, grab.y);
        InjectMouseButton(MouseLeft, true, grab.x, grab.y);
        Pump();
        SetHeadlessIdleHandler(nullptr);
        // The control counts in divided positions, so its position times the divisor is the offset
        // the view should have been given.
        int32_t final = GetScrollPos(content->vertical->FirstBar(), SB_CTL) * content->vertical->Divisor();
        ASSERT_FALSE(view->scrolls.empty()) << "live off " << liveOff;
        // With live scrolling the two moves make two calls and the release adds none. With it off
        // the view is asked once, for the final place.
        if (!liveOff) {
            ASSERT_EQ(view->scrolls.size(), 2u);
            EXPECT_LT(view->scrolls[0].vertical, view->scrolls[1].vertical);
            EXPECT_GT(view->scrolls[0].vertical, 0);
        } else {
            EXPECT_EQ(view->scrolls.size(), 1u);
        }
        EXPECT_EQ(view->scrolls.back().vertical, final);
        EXPECT_EQ(view->scrolls.back().flags, ScrollFollowsThumb);
    }
}

// A field that notes the scroll events of its bar.
class ScrollFieldContent : public ScrollingContent {
public:
    void HandleScrollEvent(int16_t event) override { events.push_back(event); }
    std::vector<int16_t> events;
};

TEST_F(ScrollBarTest, AFieldsBarHandsItsEventsToTheFieldAndHidesByItsStyleBit) {
    auto* field = new ScrollFieldContent();
    NativeWindow* fieldWindow = new NativeWindow(field, Rect::Make(440, 20, 700, 320), DocumentKind, true);
    fieldWindow->SetOwner(field, false);
    Pump();
    Rect rect = Rect::Make(10, 10, 26, 200);
    // Create takes the rectangle as two packed corners, left or right in the low half and top or
    // bottom in the high half: 10 and 10 give 10 + 10 * 65536 = 655370. The cast to 16 bits keeps
    // the sign of a negative coordinate out of the other half.
    uint32_t first =
        static_cast<uint16_t>(rect.left) | (static_cast<uint32_t>(static_cast<uint16_t>(rect.top)) << 16);
    uint32_t second =
        static_cast<uint16_t>(rect.right) | (static_cast<uint32_t>(static_cast<uint16_t>(rect.bottom)) << 16);
    ScrollBar bar;
    bar.Create(field, first, second, true, 0, 10000, 600);
    ASSERT_NE(bar.Bar(), nullptr);
    // With the divisor 3 the position 600 is held as 200 and comes back whole.
    EXPECT_EQ(bar.Divisor(), 3);
    EXPECT_EQ(bar.GetPosition(), 600);
    EXPECT_TRUE(GetWindowLongPtr(bar.Bar(), GWL_STYLE) & SBS_VERT);

    LONG_PTR style = GetWindowLongPtr(bar.Bar(), GWL_STYLE);
    ASSERT_TRUE(style & WS_VISIBLE);
    bar.SetVisible(false);
    // Comparing the whole style shows that the visible bit is the one thing hiding changes.
    EXPECT_EQ(GetWindowLongPtr(bar.Bar(), GWL_STYLE), style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    bar.SetVisible(true);

    HWND host = fieldWindow->m_window;
    // A scroll message carries the handle of its control in lParam, so the window can tell which
    // bar it comes from.
    auto lp = reinterpret_cast<LPARAM>(bar.Bar());
    for (uint32_t code : {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_ENDSCROLL})
        SendMessage(host, WM_VSCROLL, MAKEWPARAM(code, 0), lp);
    SendMessage(host, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 700), lp);
    // Seven messages were sent and five events are expected: one for each of the four line and
    // page codes and a single one for the thumb.
    EXPECT_EQ(field->events, (std::vector<int16_t>{ScrollEventLineUp, ScrollEventLineDown, ScrollEventPageUp,
                                                   ScrollEventPageDown, ScrollEventThumb}));
    EXPECT_EQ(GetScrollPos(bar.Bar(), SB_CTL), 700);

    bar.SetRange(0, 100000);
    EXPECT_EQ(bar.Divisor(), 26);
    // Position 700 under the divisor 3 stands for 2100. Under 26 this is held as 80, so 2080 comes
    // back and the remaining 20 are lost.
    EXPECT_EQ(bar.GetPosition(), 2100 / 26 * 26);
    bar.Destroy();
    EXPECT_EQ(bar.Bar(), nullptr);
}

TEST_F(ScrollBarTest, ADocumentWindowWithASplitBarAndAHorizontalBarMatchesItsReference) {
    content->maxV = 2000;
    content->maxH = 1200;
    // The vertical bar stops 16 pixels above the bottom and the horizontal one 16 before the right
    // edge, which leaves the corner between them free.
    content->vertical = std::make_unique<ScrollBarSet>(content, true, true, VerticalArea(height - 16));
    content->horizontal =
        std::make_unique<ScrollBarSet>(content, false, false, Rect::Make(0, height - 16, width - 16, height));
    int16_t position = 110;
    bool recreated = false;
    content->vertical->SetSplit(position, recreated);
    // UpdateWindow paints the content at once, and both bar sets are redrawn after it, so the
    // white ground and the stripes do not cover them in the picture.
    InvalidateRect(window->m_window, nullptr, true);
    UpdateWindow(window->m_window);
    Point origin;
    origin.Set(0, 0);
    content->vertical->RedrawScrollBarsInRect(origin, content->m_rect);
    content->horizontal->RedrawScrollBarsInRect(origin, content->m_rect);
    Pump();
    RECT frame;
    GetWindowRect(window->m_window, &frame);
    reference_picture::ExpectScreenMatches("split_scroll_bars", frame.left, frame.top, frame.right,
                                           frame.bottom);
}

} // namespace
} // namespace native_test
