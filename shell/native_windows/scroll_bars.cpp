/*
 * Creates and runs the system scroll-bar controls of window objects, either as a set with an
 * optional split box and two panes or as a single bar. Each control's identifier is the handle of
 * a memory block that names its owner, and RouteScrollMessage follows it to the owner's
 * HandleScroll. The bars of a set sit in holder windows that are kept invisible and are switched
 * on just long enough to draw the parts the owner shows, or to follow a press. Offsets are divided
 * by a divisor on their way to a control and multiplied by it on their way back. After a change of
 * geometry the views are resized first, then the bars are placed, then the ranges are updated.
 */
#include "shell/native_windows/scroll_bars.h"

#include <algorithm>
#include <vector>

#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/memory/fatal_error.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// What the scroll bars share: the bar whose thumb is being dragged (at most
// one) and whether SetScrollInfo is there.
struct ScrollBarState {
    HWND draggedBar = nullptr;
    bool hasScrollInfo = true;
};

ScrollBarState& State() {
    static ScrollBarState state;
    return state;
}

// The grip lines of a split box, across it.
constexpr ColourValue GripColour = LightGrey;
// The mask SetScrollInfo gets: range, page, position, disable-no-scroll.
constexpr uint32_t PageInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;

// The identifier is the only link from a control to its data. Other controls have identifiers too,
// so the result is not proof of a block until LockedBarData has compared its size.
HGLOBAL BlockOf(HWND bar) {
    return bar != nullptr ? reinterpret_cast<HGLOBAL>(GetDlgCtrlID(bar)) : nullptr;
}

// The block comes back unlocked and belongs to the caller, who frees it once the windows that
// carry its handle are gone. Zeroed memory means that no pane view is set yet.
HGLOBAL AllocateBarData(ScrollBarOwner* owner, Rect rect, bool shown) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ScrollBarData));
    if (block == nullptr)
        FatalOutOfMemory();
    auto* data = static_cast<ScrollBarData*>(GlobalLock(block));
    if (data == nullptr)
        FatalOutOfMemory();
    data->owner = owner;
    data->left = rect.left;
    data->top = rect.top;
    data->right = rect.right;
    data->bottom = rect.bottom;
    data->shown = shown ? 1 : 0;
    GlobalUnlock(block);
    return block;
}

// The default handling of WM_SETREDRAW clears or sets the window's visible style without
// repainting. The set uses this to hide a holder while the pixels it drew stay on the screen.
void SetRedraw(HWND window, bool on) {
    SendMessage(window, WM_SETREDRAW, on ? 1 : 0, 0);
}

bool HasVisibleStyle(HWND window) {
    return (GetWindowLongPtr(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The system stops the thumb at nMax - nPage + 1, so the page is added to the top of the range to
// make the last position equal range.maximum. With visible 9 and maximum 40 the page is 10 and
// nMax 49, and the thumb stops at 49 - 10 + 1 = 40.
void FillScrollInfo(SCROLLINFO& info, const ScrollBarSet::Range& range, int32_t position) {
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = PageInfoMask;
    info.nMin = range.minimum;
    info.nPage = static_cast<uint32_t>(range.visible + 1);
    info.nMax = range.visible + range.maximum;
    info.nPos = position;
}

// The scroll info of a bar, with the arrows enabled while the page does not
// cover the range.
void ScrollPageInfo(HWND bar, const ScrollBarSet::Range& range, int32_t position) {
    SCROLLINFO info;
    FillScrollInfo(info, range, position);
    SetScrollInfo(bar, SB_CTL, &info, true);
    // With minimum 0, maximum 0 and visible 9, the page of 10 covers the 10 positions from 0 to 9
    // and the arrows are disabled. The 64-bit types keep the unsigned page and the signed limits
    // comparable.
    bool scrolls = static_cast<int64_t>(info.nPage) < static_cast<int64_t>(info.nMax) - info.nMin + 1;
    EnableScrollBar(bar, SB_CTL, scrolls ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

} // namespace

// --- The bar data block ---

LockedBarData::LockedBarData(HWND bar) : m_block(BlockOf(bar)) {
    // A control whose identifier is no bar's data block has none.
    if (m_block != nullptr && GlobalSize(m_block) == sizeof(ScrollBarData))
        m_data = static_cast<ScrollBarData*>(GlobalLock(m_block));
}

// A block that was not accepted was not locked either, so there is nothing to undo.
LockedBarData::~LockedBarData() {
    if (m_data != nullptr)
        GlobalUnlock(m_block);
}

// The caller must have made sure that the block was found; the data is read without a test.
Rect LockedBarData::BarRect() const {
    return Rect::Make(m_data->left, m_data->top, m_data->right, m_data->bottom);
}

void LockedBarData::SetBarRect(Rect rect) {
    m_data->left = rect.left;
    m_data->top = rect.top;
    m_data->right = rect.right;
    m_data->bottom = rect.bottom;
}

// Returns false for a control that carries no bar block, so that the caller can treat the message
// in another way.
bool RouteScrollMessage(HWND control, WPARAM wParam) {
    ScrollBarOwner* owner = nullptr;
    {
        // The lock ends with this scope, before the owner is called, because handling the scroll
        // can destroy the bar and free its block.
        LockedBarData data(control);
        if (!data)
            return false;
        owner = data->owner;
    }
    if (owner == nullptr)
        return false;
    // The message carries the thumb position in 16 bits, which is why long ranges are divided
    // before they reach a control.
    owner->HandleScroll(control, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
    return true;
}

bool HasScrollInfo() {
    return State().hasScrollInfo;
}

void SetHasScrollInfo(bool available) {
    State().hasScrollInfo = available;
}

// --- ScrollBarSet ---

ScrollBarSet::ScrollBarSet(VisualObject* owner, bool vertical, bool splittable, Rect barRect)
    : m_owner(owner), m_vertical(vertical ? 1 : 0), m_splittable(splittable ? 1 : 0), m_barRect(barRect) {
    // The box starts out at the very beginning of the bar, which stands for no split.
    if (m_splittable) {
        int16_t start = AxisStart(m_barRect);
        m_splitBox = AlongAxis(start, static_cast<int16_t>(start + SplitBoxLength));
    }
    // Without a native window the set keeps its geometry but has no controls; the other methods
    // pass over null bars.
    if (OwnerWindow() == nullptr)
        return;
    m_firstBar = CreateBar(1, true);
    if (ScrollView* primary = m_owner->PrimaryScrollView())
        primary->SetPane(IsVertical(), 1);
}

ScrollBarSet::~ScrollBarSet() {
    DestroyAll();
}

HWND ScrollBarSet::OwnerWindow() const {
    if (m_owner == nullptr || m_owner->m_nativeWindow == nullptr)
        return nullptr;
    return m_owner->m_nativeWindow->m_window;
}

// Replaces the extent along the bar and keeps the one across it. For a vertical bar 300, 0, 316,
// 200, the span 20 to 50 gives 300, 20, 316, 50.
Rect ScrollBarSet::AlongAxis(int16_t start, int16_t end) const {
    Rect rect = m_barRect;
    if (m_vertical) {
        rect.top = start;
        rect.bottom = end;
    } else {
        rect.left = start;
        rect.right = end;
    }
    return rect;
}

// A second pane without a bar has no length, whatever the split box says.
void ScrollBarSet::PaneExtent(int16_t pane, int16_t& start, int16_t& end) const {
    if (pane == 2 && m_secondBar == nullptr) {
        start = end = 0;
        return;
    }
    Rect rect = PaneBarRect(pane);
    start = AxisStart(rect);
    end = AxisEnd(rect);
}

// The second pane lies before the split box and the first one after it. Each reaches one pixel
// into the box so that their edges share a line: on a bar from 0 to 200 with a box from 80 to 86,
// pane 2 covers 0 to 81 and pane 1 covers 85 to 200.
Rect ScrollBarSet::PaneBarRect(int16_t pane) const {
    int16_t areaStart = AxisStart(m_barRect), areaEnd = AxisEnd(m_barRect);
    if (pane == 2)
        return AlongAxis(areaStart, static_cast<int16_t>(AxisStart(m_splitBox) + 1));
    return AlongAxis(m_splittable ? static_cast<int16_t>(AxisEnd(m_splitBox) - 1) : areaStart, areaEnd);
}

// Works out the control's range for a pane of the given length. The divisor depends on the unit
// and the maximum but not on the length, so the bars of both panes can share m_divisor.
ScrollBarSet::Range ScrollBarSet::ComputeRange(int32_t length) const {
    int16_t hStep = 0, vStep = 0, hUnit = 0, vUnit = 0;
    m_owner->GetScrollSteps(hStep, vStep, hUnit, vUnit);
    int32_t step = m_vertical ? vStep : hStep;
    int32_t unit = m_vertical ? vUnit : hUnit;
    int32_t minimum = 0, maximum = 0;
    m_owner->GetScrollRange(IsVertical(), minimum, maximum);
    Range range{};
    // A unit of 0 leaves the offsets undivided.
    range.divisor = unit > 0 ? unit * (maximum / (unit * PositionLimit) + 1) : 1;
    // A negative maximum can bring the product to 0 or below, and the divisions that follow need a
    // positive divisor.
    if (range.divisor <= 0)
        range.divisor = 1;
    range.minimum = minimum / range.divisor;
    // A length of 200 with a step of 16 gives (200 - 17) / 16 = 11.
    range.visible = step > 0 ? (length - step - 1) / step : 0;
    if (range.visible < 0)
        range.visible = 0;
    range.maximum = std::max(range.minimum, (maximum - range.visible) / range.divisor);
    // A pane this short gets an empty range, so its bar cannot scroll.
    if (length < MinimumPaneLength)
        range.maximum = range.minimum;
    return range;
}

// Sets range and position together and keeps the divisor for later conversions. With SetScrollInfo
// the onlyWhenChanged flag has no effect; without it, the flag saves a redraw for a range that
// stays the same.
void ScrollBarSet::SetBarRange(HWND bar, int32_t length, int32_t offset, bool onlyWhenChanged) {
    Range range = ComputeRange(length);
    m_divisor = range.divisor;
    int32_t position = offset / m_divisor;
    if (HasScrollInfo()) {
        ScrollPageInfo(bar, range, position);
        return;
    }
    int32_t low = 0, high = 0;
    if (!onlyWhenChanged || !GetScrollRange(bar, SB_CTL, &low, &high) || low != range.minimum ||
        high != range.maximum)
        SetScrollRange(bar, SB_CTL, range.minimum, range.maximum, true);
    SetScrollPos(bar, SB_CTL, position, true);
}

// Several views can share a pane. The primary view is preferred when it is in the pane, then the
// first one in the owner's order. Pane 1 falls back to the primary view even if that carries
// another pane number; pane 2 gives null.
ScrollView* ScrollBarSet::PaneView(int16_t pane) const {
    ScrollView* primary = m_owner->PrimaryScrollView();
    if (primary != nullptr && primary->Pane(IsVertical()) == pane)
        return primary;
    for (ScrollView* view = m_owner->FirstScrollView(); view != nullptr; view = m_owner->NextScrollView(view))
        if (view->Pane(IsVertical()) == pane)
            return view;
    return pane == 1 ? primary : nullptr;
}

int32_t ScrollBarSet::PanePosition(int16_t pane) const {
    ScrollView* view = PaneView(pane);
    return view != nullptr ? view->Offset(IsVertical()) : 0;
}

// Builds a holder and the control inside it, both with the same block as identifier. The pane's
// rectangle is derived from the split box, so m_splitBox must be set before the second bar is
// made.
HWND ScrollBarSet::CreateBar(int16_t pane, bool disabledHolder) {
    Rect rect = PaneBarRect(pane);
    HWND parent = OwnerWindow();
    HGLOBAL block = AllocateBarData(this, rect, m_owner->IsShowing());
    auto id = reinterpret_cast<HMENU>(block);
    // The holder starts without the visible style while the control inside has it, so switching
    // the holder alone shows or hides both.
    uint32_t holderStyle = WS_CHILD | (disabledHolder ? WS_DISABLED : 0);
    HWND holder = CreateWindowEx(0, ScrollWindowClassName, "", holderStyle, rect.left, rect.top, rect.Width(),
                                 rect.Height(), parent, id, nullptr, nullptr);
    if (holder == nullptr) {
        GlobalFree(block);
        FatalOutOfMemory();
    }
    uint32_t style = WS_CHILD | WS_VISIBLE | (m_vertical ? SBS_VERT : SBS_HORZ);
    // The system's control classes are registered on first use.
    RegisterScrollBarClass();
    HWND control = CreateWindowEx(0, ScrollBarClassName, "", style, 0, 0, rect.Width(), rect.Height(), holder,
                                  id, nullptr, nullptr);
    if (control == nullptr) {
        // The holder goes before the block, since its identifier still names the block.
        DestroyWindow(holder);
        GlobalFree(block);
        FatalOutOfMemory();
    }
    SetBarRange(control, m_vertical ? rect.Height() : rect.Width(), PanePosition(pane), false);
    // Comes after the range and position are set, and leaves the holder hidden until ShowBarPiece
    // or PressBar turns it on.
    SetRedraw(holder, false);
    return control;
}

// Takes the set's own member by reference and clears it. A null bar is allowed.
void ScrollBarSet::DestroyBar(HWND& bar) {
    if (bar == nullptr)
        return;
    if (State().draggedBar == bar)
        State().draggedBar = nullptr;
    // The block and the holder are looked up first, because a destroyed window can no longer tell
    // them.
    HGLOBAL block = BlockOf(bar);
    HWND holder = GetParent(bar);
    // Cleared before the windows go, so that a message sent during their destruction finds no bar
    // in the set.
    bar = nullptr;
    if (holder != nullptr && IsWindow(holder))
        DestroyWindow(holder);
    // Freed last, when no window carries the handle any more.
    if (block != nullptr)
        GlobalFree(block);
}

void ScrollBarSet::DestroyAll() {
    DestroyBar(m_secondBar);
    DestroyBar(m_firstBar);
}

// Changes just the flag in the blocks and draws nothing. ShowBarPiece and HandleMouseDown pass
// over a bar whose flag is 0.
void ScrollBarSet::SetEnabledFlag(bool shown) {
    for (HWND bar : {m_firstBar, m_secondBar})
        if (LockedBarData data{bar})
            data->shown = shown ? 1 : 0;
}

// Draws the part of a bar that lies in the clip. The holder is shrunk to that part and the
// full-size control is shifted inside it, so the holder does the clipping. A bar 300, 0, 316, 200
// with a clip from 50 to 120 down gives a holder at 300, 50 of 16 by 70, and the control at 0, -50
// inside it.
void ScrollBarSet::ShowBarPiece(HWND bar, Rect clip, const Rect* update) {
    if (bar == nullptr)
        return;
    HWND holder = GetParent(bar);
    Rect barRect;
    {
        LockedBarData data(bar);
        // A holder that is visible already is in use, as during a press, and moving it would
        // disturb the control that follows the mouse.
        if (!data || !data->shown || HasVisibleStyle(holder))
            return;
        barRect = data.BarRect();
    }
    Rect shown = barRect;
    if (!shown.Intersect(clip))
        return;
    MoveWindow(holder, shown.left, shown.top, shown.Width(), shown.Height(), false);
    MoveWindow(bar, barRect.left - shown.left, barRect.top - shown.top, barRect.Width(), barRect.Height(),
               false);
    SetRedraw(holder, true);
    // The control is redrawn with its holder.
    UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN;
    if (update != nullptr) {
        // The update part comes in window coordinates and is turned into the holder's.
        RECT part{update->left - shown.left, update->top - shown.top, update->right - shown.left,
                  update->bottom - shown.top};
        RedrawWindow(holder, &part, nullptr, flags);
    } else {
        RedrawWindow(holder, nullptr, nullptr, flags);
    }
    // Painting has to happen at once: the holder is hidden again just below, and a hidden window
    // gets no paint later.
    UpdateWindow(holder);
    UpdateWindow(bar);
    SetRedraw(holder, false);
    HWND dragged = State().draggedBar;
    // If another bar is being dragged, the window that holds it is repainted at once as well. The
    // control's parent is its holder, and the holder's parent is the owner's window.
    if (dragged != nullptr && dragged != bar && IsWindow(dragged)) {
        HWND holding = GetParent(GetParent(dragged));
        InvalidateRect(holding, nullptr, true);
        UpdateWindow(holding);
    }
}

// Draws the bar once for each visible piece of the owner. If the owner reports none, its whole
// rectangle serves as the clip.
void ScrollBarSet::ShowEveryPiece(HWND bar) {
    Rect area;
    m_owner->GetRect(area);
    int32_t cursor = 0;
    m_owner->StartPieceCursor(cursor);
    Point origin;
    Rect piece;
    bool any = false;
    while (m_owner->NextVisiblePiece(cursor, origin, piece)) {
        any = true;
        ShowBarPiece(bar, piece, nullptr);
    }
    if (!any)
        ShowBarPiece(bar, area, nullptr);
}

void ScrollBarSet::UpdateRanges() {
    for (int16_t pane : {int16_t(1), int16_t(2)}) {
        HWND bar = pane == 1 ? m_firstBar : m_secondBar;
        if (bar == nullptr)
            continue;
        int16_t start, end;
        PaneExtent(pane, start, end);
        // The position is taken from the pane's view again, so the bar follows the view even if
        // the divisor has changed.
        SetBarRange(bar, end - start, PanePosition(pane), true);
        // The holder is hidden, so the control's own redraw does not reach the screen and the
        // pieces have to be shown.
        ShowEveryPiece(bar);
    }
}

void ScrollBarSet::SetPosition(int16_t pane, int32_t offset) {
    HWND bar = pane == 2 ? m_secondBar : m_firstBar;
    if (bar == nullptr)
        return;
    // Offsets that fall on the same position cost no redraw: with a divisor of 24, both 100 and
    // 110 give 4. CreateBar has set the divisor by the time a bar exists.
    int32_t position = offset / m_divisor;
    if (position == GetScrollPos(bar, SB_CTL))
        return;
    SetScrollPos(bar, SB_CTL, position, true);
    ShowEveryPiece(bar);
}

void ScrollBarSet::PaintSplitBox(Rect clip) {
    if (!m_splittable || !m_owner->IsShowing())
        return;
    Rect box = m_splitBox;
    if (!box.Intersects(clip))
        return;
    DrawingPort& port = m_owner->m_port;
    m_savedPortOwner = port.m_owner;
    // The clip opens a context on the owner's port, which ReleaseContext below gives back.
    port.SetClipRect(clip);
    port.FillRect(box, Black, Black, PatternSolidFore, 0);
    if (IsSplit()) {
        // Two short grip lines across the box, a third of the way in from
        // each side.
        PenSpec pen;
        pen.Set(1, 1, PenSolid);
        int16_t across = m_vertical ? box.Width() : box.Height();
        // The inset is a quarter of the width: a box 16 across gets lines from 4 to 12.
        int16_t inset = static_cast<int16_t>(across / 4);
        for (int16_t line :
             {static_cast<int16_t>(AxisStart(box) + 2), static_cast<int16_t>(AxisEnd(box) - 3)}) {
            if (m_vertical)
                port.DrawLine(static_cast<int16_t>(box.left + inset), line,
                              static_cast<int16_t>(box.right - inset), line, GripColour, pen, 0);
            else
                port.DrawLine(line, static_cast<int16_t>(box.top + inset), line,
                              static_cast<int16_t>(box.bottom - inset), GripColour, pen, 0);
        }
    }
    port.ReleaseContext();
    m_savedPortOwner = nullptr;
}

// The rectangle is relative to the origin, while the stored bar rectangles and the split box are
// in window coordinates, so it is moved before any comparison.
void ScrollBarSet::RedrawScrollBarsInRect(Point origin, Rect rect) {
    Rect inWindow = rect;
    inWindow.Offset(origin.x, origin.y);
    for (HWND bar : {m_firstBar, m_secondBar}) {
        if (bar == nullptr)
            continue;
        Rect barRect;
        {
            LockedBarData data(bar);
            if (!data || !data->shown)
                continue;
            barRect = data.BarRect();
        }
        if (barRect.Intersects(inWindow))
            ShowBarPiece(bar, inWindow, nullptr);
    }
    PaintSplitBox(inWindow);
}

// Brings the owner's window up to date before the next scroll moves its content. The end of a
// scroll sets the flag, which makes the next call here do nothing, once.
void ScrollBarSet::UpdateHoldingWindow(HWND bar) {
    if (m_skipNextUpdate) {
        m_skipNextUpdate = 0;
        return;
    }
    UpdateWindow(GetParent(GetParent(bar)));
}

// The view scrolls on both axes in one call, so its present offset on the other axis is passed
// along unchanged.
void ScrollBarSet::ScrollAlongAxis(ScrollView* view, int32_t offset, int16_t flags) {
    if (view == nullptr)
        return;
    if (m_vertical)
        view->ScrollTo(view->Offset(false), offset, flags);
    else
        view->ScrollTo(offset, view->Offset(true), flags);
}

// Turns a control's scroll code into scrolling of the pane's view.
void ScrollBarSet::HandleScroll(HWND bar, uint32_t code, int32_t position) {
    ScrollView* view = nullptr;
    {
        LockedBarData data(bar);
        if (data)
            view = data->paneView;
    }
    // PressBar leaves the view in the block, so a whole press acts on the same view. For a bar
    // without one, the view is looked up by its pane.
    if (view == nullptr)
        view = PaneView(bar == m_secondBar ? 2 : 1);
    NativeWindow* window = m_owner->m_nativeWindow;
    switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
    case SB_PAGEUP:
    case SB_PAGEDOWN: {
        // Both tables are indexed by the scroll code itself, as the four codes run from 0 to 3 in
        // this order.
        static constexpr int16_t vertical[] = {ScrollLineUp, ScrollLineDown, ScrollPageUp, ScrollPageDown};
        static constexpr int16_t horizontal[] = {ScrollLineLeft, ScrollLineRight, ScrollPageLeft,
                                                 ScrollPageRight};
        UpdateHoldingWindow(bar);
        if (view != nullptr)
            view->ScrollByCommand(m_vertical ? vertical[code] : horizontal[code]);
        break;
    }
    case SB_THUMBTRACK: {
        m_thumbMoved = 1;
        bool live = !IsLiveScrollingOff(window);
        State().draggedBar = bar;
        // The control does not keep a tracked position by itself; without this call the thumb
        // would jump back on release.
        SetScrollPos(bar, SB_CTL, position, true);
        if (live) {
            UpdateHoldingWindow(bar);
            // The control reports divided positions: 10 with a divisor of 24 scrolls to offset
            // 240.
            ScrollAlongAxis(view, position * m_divisor, ScrollFollowsThumb);
        }
        break;
    }
    case SB_ENDSCROLL: {
        State().draggedBar = nullptr;
        m_skipNextUpdate = 1;
        // With live scrolling off the drag has moved the thumb alone, and the view catches up
        // here. A scroll by the arrows leaves m_thumbMoved at 0 and is not repeated.
        if (m_thumbMoved && IsLiveScrollingOff(window))
            ScrollAlongAxis(view, GetScrollPos(bar, SB_CTL) * m_divisor, ScrollFollowsThumb);
        m_thumbMoved = 0;
        SetRedraw(GetParent(bar), false);
        // The window is looked up again before use, since it may no longer exist when the scroll
        // ends.
        if (NativeWindow::Exists(window))
            window->Update();
        break;
    }
    default:
        break;
    }
}

// Hands a press on a bar over to the control. The caller has made sure that the bar has its block.
void ScrollBarSet::PressBar(HWND bar, Point point) {
    HWND holder = GetParent(bar);
    Rect barRect;
    {
        LockedBarData data(bar);
        barRect = data.BarRect();
    }
    ScrollView* view = PaneView(bar == m_secondBar ? 2 : 1);
    // The pane's view becomes the primary one even if its bar is disabled and the press goes no
    // further.
    if (view != nullptr)
        m_owner->SetPrimaryScrollView(view);
    // This asks for the control, not the holder: the first bar's holder is created disabled in any
    // case.
    if (!IsWindowEnabled(bar))
        return;
    SetCursorShape(CursorCode::Arrow);
    {
        LockedBarData data(bar);
        // HandleScroll reads this view for each message of the press.
        data->paneView = view;
    }
    // The holder is put over the whole bar (as far as the owner reaches) and
    // drawn; the control then follows the mouse itself and reports.
    Rect area;
    m_owner->GetRect(area);
    Rect shown = barRect;
    if (!shown.Intersect(area))
        shown = barRect;
    MoveWindow(holder, shown.left, shown.top, shown.Width(), shown.Height(), false);
    MoveWindow(bar, barRect.left - shown.left, barRect.top - shown.top, barRect.Width(), barRect.Height(),
               false);
    SetRedraw(holder, true);
    RedrawWindow(holder, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // A press at 305, 60 on a bar that starts at 300, 0 is sent as 5, 60.
    int32_t x = point.x - barRect.left, y = point.y - barRect.top;
    // The system control follows the mouse inside this call and returns after the release; its
    // scroll messages reach HandleScroll meanwhile.
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Scrolling can have destroyed the bar, and perhaps the set with it, so no member is touched
    // after this test fails.
    if (!IsWindow(bar))
        return;
    SetRedraw(holder, false);
    // The holder covered the bar beyond the owner's visible pieces during the press, so the bar is
    // drawn once more, piece by piece.
    ShowEveryPiece(bar);
}

// Returns whether the press was used. With the Alt bit set it is left to the caller.
bool ScrollBarSet::HandleMouseDown(Point point, uint32_t keyCode) {
    if (keyCode & KeyAltBit)
        return false;
    // The box is tested before the bars, because each pane's bar overlaps it by a pixel.
    if (m_splittable && m_splitBox.ContainsPoint(point)) {
        DragSplitLine(point);
        return true;
    }
    for (HWND bar : {m_firstBar, m_secondBar}) {
        if (bar == nullptr)
            continue;
        bool hit = false;
        {
            LockedBarData data(bar);
            hit = data && data->shown && data.BarRect().ContainsPoint(point);
        }
        if (hit) {
            PressBar(bar, point);
            return true;
        }
    }
    return false;
}

// Drags an outline of the split box and applies the split after the release. The content does not
// follow during the drag.
void ScrollBarSet::DragSplitLine(Point start) {
    DrawingPort& port = m_owner->m_port;
    Rect box = m_splitBox;
    int16_t areaStart = AxisStart(m_barRect), areaEnd = AxisEnd(m_barRect);
    int16_t grab = m_vertical ? start.y : start.x;
    // The distance from the box's start to the grabbed point is kept, so the box does not jump to
    // the pointer.
    int16_t boxOffset = static_cast<int16_t>(grab - AxisStart(box));
    // Inverts a frame one pixel wide, clipped to the bar. A second call with the same rectangle
    // takes it off again, so the calls have to come in pairs.
    auto outline = [&](Rect at) {
        Region frame = Region::FromRect(at);
        Rect inner = at;
        inner.Inset(1, 1);
        Region hole = Region::FromRect(inner);
        frame.Subtract(hole);
        port.SetClipRect(m_barRect);
        port.InvertRegion(frame);
        port.ReleaseContext();
    };
    outline(box);
    Point mouse;
    while (MainLoopValues().isMouseButtonStillDown(mouse, true)) {
        port.PointFromMainWindow(mouse);
        int16_t along = static_cast<int16_t>((m_vertical ? mouse.y : mouse.x) - boxOffset);
        // On a bar from 0 to 200 with a box length of 6, the start stays within 0 to 194. The bar
        // must be at least as long as the box for these limits to be in order.
        along = std::clamp<int16_t>(along, areaStart, static_cast<int16_t>(areaEnd - SplitBoxLength));
        if (along == AxisStart(box))
            continue;
        outline(box);
        box = AlongAxis(along, static_cast<int16_t>(along + SplitBoxLength));
        outline(box);
    }
    // The last outline is taken off before ApplySplit moves the bars beneath it.
    outline(box);
    ApplySplit(box);
    // Read from m_splitBox, since ApplySplit may have settled on another place than the released
    // one. The owner keeps the distance from the bar's start, with 0 for no split.
    int16_t split = IsSplit() ? static_cast<int16_t>(AxisStart(m_splitBox) - areaStart) : 0;
    if (m_vertical)
        m_owner->m_verticalSplit = split;
    else
        m_owner->m_horizontalSplit = split;
}

// Gives each block and its windows the pane's present rectangle. Both must change together,
// because drawing and hit tests read the block. Nothing is repainted; the callers go on to
// UpdateRanges, which shows the bars.
void ScrollBarSet::PlaceBars() {
    for (int16_t pane : {int16_t(1), int16_t(2)}) {
        HWND bar = pane == 1 ? m_firstBar : m_secondBar;
        if (bar == nullptr)
            continue;
        Rect rect = PaneBarRect(pane);
        {
            LockedBarData data(bar);
            data.SetBarRect(rect);
        }
        HWND holder = GetParent(bar);
        MoveWindow(holder, rect.left, rect.top, rect.Width(), rect.Height(), false);
        MoveWindow(bar, 0, 0, rect.Width(), rect.Height(), false);
    }
}

// Fits each view to its pane: views of pane 2 end where the split box starts, the others start
// where it ends. Without a split a view gets the owner's full extent along this axis; the other
// axis is kept.
void ScrollBarSet::ResizePaneViews() {
    Rect area;
    m_owner->GetRect(area);
    bool vertical = IsVertical();
    int16_t areaStart = vertical ? area.top : area.left, areaEnd = vertical ? area.bottom : area.right;
    for (ScrollView* view = m_owner->FirstScrollView(); view != nullptr;
         view = m_owner->NextScrollView(view)) {
        Rect rect = view->m_rect;
        int16_t start = areaStart, end = areaEnd;
        if (IsSplit()) {
            if (view->Pane(vertical) == 2)
                end = AxisStart(m_splitBox);
            else
                start = AxisEnd(m_splitBox);
        }
        if (vertical) {
            rect.top = start;
            rect.bottom = end;
        } else {
            rect.left = start;
            rect.right = end;
        }
        view->SetViewRect(rect);
    }
}

// Settles where the box may stand and then makes, removes or just moves the split. Supposing a box
// of 6, a minimum pane of 30 and a bar from 0 to 200, an offset of 3 becomes 0 and removes the
// split, 15 becomes 30, and 185 becomes 200 - 30 - 6 = 164.
void ScrollBarSet::ApplySplit(Rect splitBox) {
    if (!m_splittable || m_firstBar == nullptr)
        return;
    int16_t areaStart = AxisStart(m_barRect), areaEnd = AxisEnd(m_barRect);
    int32_t start = AxisStart(splitBox);
    int32_t offset = start - areaStart;
    if (offset < SplitBoxLength)
        start = areaStart;
    else if (offset < MinimumPaneLength)
        start = areaStart + MinimumPaneLength;
    if (start != areaStart && areaEnd - (start + SplitBoxLength) < MinimumPaneLength)
        start = areaEnd - MinimumPaneLength - SplitBoxLength;
    // On a bar too short for the box and a pane, the line above can land before the bar; it is
    // then left unsplit.
    if (start < areaStart)
        start = areaStart;
    bool split = start != areaStart;
    Rect box = AlongAxis(static_cast<int16_t>(start), static_cast<int16_t>(start + SplitBoxLength));
    bool vertical = IsVertical();
    if (!IsSplit() && split) {
        // Set before CreateBar, which takes the new pane's rectangle from it.
        m_splitBox = box;
        m_secondBar = CreateBar(2, false);
        // The views are collected first, because MakeScrollView adds to the list being walked.
        std::vector<ScrollView*> firstPane;
        for (ScrollView* view = m_owner->FirstScrollView(); view != nullptr;
             view = m_owner->NextScrollView(view))
            if (view->Pane(vertical) == 1)
                firstPane.push_back(view);
        for (ScrollView* view : firstPane) {
            int16_t oldStart = vertical ? view->m_rect.top : view->m_rect.left;
            ScrollView* second = m_owner->MakeScrollView(view);
            if (second != nullptr) {
                second->SetPane(vertical, 2);
                // The new view starts at the same offset as the one it was made from, so both show
                // the same content at first.
                ScrollAlongAxis(second, view->Offset(vertical), 0);
            }
            ResizePaneViews();
            // The first pane's content stays where it was on the screen.
            int16_t newStart = vertical ? view->m_rect.top : view->m_rect.left;
            // If the view's start moves from 0 to 86, an offset of 40 becomes 126, which makes up
            // for the shift.
            ScrollAlongAxis(view, view->Offset(vertical) + (newStart - oldStart), 0);
        }
        PlaceBars();
        // The views have scrolled since the second bar was created, so the positions are taken
        // from them again.
        SetPosition(1, PanePosition(1));
        SetPosition(2, PanePosition(2));
        UpdateRanges();
        m_owner->Invalidate(true, false);
    } else if (IsSplit() && !split) {
        m_splitBox = box;
        DestroyBar(m_secondBar);
        // Collected first here too, since DeleteScrollView changes the list.
        std::vector<ScrollView*> secondPane;
        for (ScrollView* view = m_owner->FirstScrollView(); view != nullptr;
             view = m_owner->NextScrollView(view))
            if (view->Pane(vertical) == 2)
                secondPane.push_back(view);
        for (ScrollView* view : secondPane)
            m_owner->DeleteScrollView(view);
        ResizePaneViews();
        PlaceBars();
        UpdateRanges();
        m_owner->Invalidate(true, false);
    } else {
        // Whether there is a split does not change, so views and bars are kept and just fitted to
        // the new box.
        m_splitBox = box;
        ResizePaneViews();
        PlaceBars();
        UpdateRanges();
    }
}

// A negative position means no split box, 0 a box without a split, and a larger one the split's
// distance from the bar's start. The caller's value is normalised in place: supposing a box of 6
// and a minimum of 30, -5 becomes -1, 3 becomes 0 and 12 becomes 30.
void ScrollBarSet::SetSplit(int16_t& position, bool& recreated) {
    recreated = false;
    if (position < 0)
        position = -1;
    else if (position < SplitBoxLength)
        position = 0;
    else if (position < MinimumPaneLength)
        position = MinimumPaneLength;
    bool wantsBox = position >= 0;
    if (wantsBox != (m_splittable != 0)) {
        // Gaining or losing the box changes the first bar's rectangle, so the bars are built anew
        // and the caller is told through recreated.
        DestroyAll();
        m_splittable = wantsBox ? 1 : 0;
        int16_t start = AxisStart(m_barRect);
        m_splitBox =
            wantsBox ? AlongAxis(start, static_cast<int16_t>(start + SplitBoxLength)) : Rect{0, 0, 0, 0};
        if (OwnerWindow() != nullptr)
            m_firstBar = CreateBar(1, true);
        recreated = true;
    }
    if (!wantsBox)
        return;
    int16_t areaStart = AxisStart(m_barRect), areaEnd = AxisEnd(m_barRect);
    int32_t start = areaStart + position;
    // A split too near the far end is moved back to leave the first pane its minimum length.
    if (position > 0 && areaEnd - (start + SplitBoxLength) < MinimumPaneLength)
        start = areaEnd - MinimumPaneLength - SplitBoxLength;
    ApplySplit(AlongAxis(static_cast<int16_t>(start), static_cast<int16_t>(start + SplitBoxLength)));
}

// Takes over a new bar rectangle and keeps the split in proportion: an offset of 80 on a bar of
// 200 becomes 120 on one of 300.
void ScrollBarSet::SetScrollUnits(Rect barRect) {
    int32_t oldLength = AxisEnd(m_barRect) - AxisStart(m_barRect);
    // Measured before m_barRect is replaced, as the box still belongs to the old rectangle.
    int32_t offset = AxisStart(m_splitBox) - AxisStart(m_barRect);
    m_barRect = barRect;
    int32_t newLength = AxisEnd(m_barRect) - AxisStart(m_barRect);
    // An old length of 0 offers no proportion and would divide by zero.
    if (IsSplit() && oldLength > 0)
        offset = offset * newLength / oldLength;
    else
        offset = 0;
    int16_t start = static_cast<int16_t>(AxisStart(m_barRect) + offset);
    Rect box = AlongAxis(start, static_cast<int16_t>(start + SplitBoxLength));
    if (!m_splittable) {
        PlaceBars();
        UpdateRanges();
        return;
    }
    m_splitBox = box;
    // The scaled place is checked against the minimum pane lengths again and may move.
    ApplySplit(box);
}

// --- ScrollBar ---

void ScrollBar::Create(VisualObject* owner, uint32_t rectFirst, uint32_t rectSecond, bool vertical,
                       int32_t minimum, int32_t maximum, int32_t position) {
    // The fields are set even if there is no window to create the control in.
    m_owner = owner;
    m_vertical = vertical;
    m_rect = Rect::FromPacked(rectFirst, rectSecond);
    m_divisor = 1;
    if (m_owner == nullptr || m_owner->m_nativeWindow == nullptr ||
        m_owner->m_nativeWindow->m_window == nullptr)
        return;
    // Supposing a limit of 1000, a maximum of 2500 gives 3, and the largest position is 833.
    m_divisor = maximum / PositionLimit + 1;
    HGLOBAL block = AllocateBarData(this, m_rect, m_owner->IsShowing());
    uint32_t style = WS_CHILD | (IsVertical() ? SBS_VERT : SBS_HORZ);
    RegisterScrollBarClass();
    // This control is a direct child of the owner's window, without a holder. It is created hidden
    // and shown after its range and position are set.
    m_bar = CreateWindowEx(0, ScrollBarClassName, "", style, m_rect.left, m_rect.top, m_rect.Width(),
                           m_rect.Height(), m_owner->m_nativeWindow->m_window, reinterpret_cast<HMENU>(block),
                           nullptr, nullptr);
    if (m_bar == nullptr) {
        GlobalFree(block);
        FatalOutOfMemory();
    }
    ApplyRange(minimum, maximum);
    SetScrollPos(m_bar, SB_CTL, position / m_divisor, true);
    if (m_owner->IsShowing())
        ShowWindow(m_bar, SW_SHOW);
}

// Relies on m_divisor having been set for this maximum already.
void ScrollBar::ApplyRange(int32_t minimum, int32_t maximum) {
    if (HasScrollInfo()) {
        int16_t hStep = 0, vStep = 0, hUnit = 0, vUnit = 0;
        m_owner->GetScrollSteps(hStep, vStep, hUnit, vUnit);
        int32_t unit = IsVertical() ? vUnit : hUnit;
        int32_t length = IsVertical() ? m_rect.Height() : m_rect.Width();
        SCROLLINFO info;
        info.cbSize = sizeof(SCROLLINFO);
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = minimum / m_divisor;
        info.nMax = maximum / m_divisor;
        // A length of 200 with a unit of 20 gives a page of 10; the same number serves when there
        // is no unit to divide by.
        info.nPage = static_cast<uint32_t>(unit != 0 ? length / unit : 10);
        SetScrollInfo(m_bar, SB_CTL, &info, true);
        return;
    }
    SetScrollRange(m_bar, SB_CTL, minimum / m_divisor, maximum / m_divisor, true);
}

void ScrollBar::Destroy() {
    if (m_bar == nullptr)
        return;
    // The handle is read while the window still exists, and the block is freed after the window
    // has gone.
    HGLOBAL block = BlockOf(m_bar);
    if (IsWindow(m_bar))
        DestroyWindow(m_bar);
    if (block != nullptr)
        GlobalFree(block);
    m_bar = nullptr;
}

// Changes the style bit alone, so the system repaints nothing; drawing the change is up to the
// caller.
void ScrollBar::SetVisible(bool visible) {
    if (m_bar == nullptr)
        return;
    LONG_PTR style = GetWindowLongPtr(m_bar, GWL_STYLE);
    style = visible ? (style | WS_VISIBLE) : (style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    SetWindowLongPtr(m_bar, GWL_STYLE, style);
}

void ScrollBar::SetPosition(int32_t value) {
    if (m_owner != nullptr && m_bar != nullptr)
        SetScrollPos(m_bar, SB_CTL, value / m_divisor, true);
}

// The division loses the remainder: with a divisor of 24, a value of 100 is stored as 4 and read
// back as 96.
int32_t ScrollBar::GetPosition() const {
    return m_bar != nullptr ? GetScrollPos(m_bar, SB_CTL) * m_divisor : 0;
}

void ScrollBar::SetRange(int32_t minimum, int32_t maximum) {
    if (m_owner == nullptr || m_bar == nullptr)
        return;
    // Read with the old divisor, before it changes below. A kept value of 96 at position 4 goes to
    // position 12 when the divisor drops from 24 to 8.
    int32_t kept = GetPosition();
    m_divisor = maximum / PositionLimit + 1;
    int32_t low = 0, high = 0;
    if (HasScrollInfo()) {
        SCROLLINFO info;
        info.cbSize = sizeof(SCROLLINFO);
        info.fMask = SIF_RANGE;
        GetScrollInfo(m_bar, SB_CTL, &info);
        low = info.nMin;
        high = info.nMax;
    } else {
        GetScrollRange(m_bar, SB_CTL, &low, &high);
    }
    // An unchanged range is not set again, which saves a redraw of the control.
    if (low != minimum / m_divisor || high != maximum / m_divisor)
        ApplyRange(minimum, maximum);
    // Set even if the range stayed the same, because the divisor may have changed.
    SetScrollPos(m_bar, SB_CTL, kept / m_divisor, true);
}

// The bar's own rectangle is moved by the origin, and just the copy in the block changes. Without
// a control there is no block and nothing happens.
void ScrollBar::StoreRect(Point origin) {
    if (LockedBarData data{m_bar}) {
        Rect rect = m_rect;
        rect.Offset(origin.x, origin.y);
        data.SetBarRect(rect);
    }
}

// Opens the owner's port clipped to the bar and, if there is a visible piece, to the first one.
// EndDraw must follow to release the context.
void ScrollBar::BeginDraw() {
    if (m_owner == nullptr)
        return;
    Rect clip = m_rect;
    int32_t cursor = 0;
    m_owner->StartPieceCursor(cursor);
    Point origin;
    Rect piece;
    if (m_owner->NextVisiblePiece(cursor, origin, piece))
        clip.Intersect(piece);
    m_owner->m_port.SetClipRect(clip);
}

void ScrollBar::EndDraw() {
    if (m_owner != nullptr)
        m_owner->m_port.ReleaseContext();
}

// Passes the scroll on to the owner as an event and leaves the scrolling to it; other codes, the
// end of a scroll among them, are ignored.
void ScrollBar::HandleScroll(HWND bar, uint32_t code, int32_t position) {
    if (m_owner == nullptr)
        return;
    switch (code) {
    case SB_LINEUP:
        m_owner->HandleScrollEvent(ScrollEventLineUp);
        break;
    case SB_LINEDOWN:
        m_owner->HandleScrollEvent(ScrollEventLineDown);
        break;
    case SB_PAGEUP:
        m_owner->HandleScrollEvent(ScrollEventPageUp);
        break;
    case SB_PAGEDOWN:
        m_owner->HandleScrollEvent(ScrollEventPageDown);
        break;
    case SB_THUMBTRACK:
        // The thumb is moved before the owner hears of it, so GetPosition gives the new value
        // during the event.
        SetScrollPos(bar, SB_CTL, position, true);
        m_owner->HandleScrollEvent(ScrollEventThumb);
        break;
    default:
        break;
    }
}
