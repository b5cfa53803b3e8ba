/*
 * Keeps the scroll positions of one view of a window object and turns them into pixels. Step
 * commands and requests to show a Rect work out a wanted position and hand it to the five-argument
 * ScrollTo, which clamps and stores it, moves the pixels, brings bars and sharing views along, and
 * ends with a repaint or a scroll event. ComputePieceRect reads the same stored positions when it
 * climbs from an object through its ancestors' views to place and clip a piece. Linked views form
 * a list whose ends live in the owner, so creating or unlinking a view also changes the owner.
 */
#include "shell/native_windows/scroll_view.h"

#include <algorithm>

#include "method/run/event_info.h"
#include "method/run/run_state.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/ruler.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_layers.h"

namespace {

// Pins a value to the 16-bit range of Rect coordinates instead of letting it wrap: 32760 + 20
// gives 32767, not a negative coordinate.
int16_t Small(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The step of a direction in pixels (at least 1).
int32_t StepOf(const VisualObject& owner, bool vertical) {
    // VisibleUnits and ScrollIntoView divide by this result, so a stored step of 0 must not get
    // through.
    return std::max<int32_t>(1, vertical ? owner.m_verticalStep : owner.m_horizontalStep);
}

// The current event information of the run state, put back as it was when
// the guard goes (an unwind too): a scroll event run in the middle of other
// work leaves the work's event as it found it.
class SavedEventInfo {
public:
    SavedEventInfo() { m_saved.Assign(RunState().eventInfo); }
    ~SavedEventInfo() { RunState().SetCurrentEventInfo(m_saved); }
    SavedEventInfo(const SavedEventInfo&) = delete;
    SavedEventInfo& operator=(const SavedEventInfo&) = delete;

private:
    EventInfo m_saved;
};

// Whether the owner draws in the front window and that window shows a
// window instance: only there do methods hear of a scroll.
bool ReportsScrolls(const VisualObject& owner) {
    NativeWindow* window = owner.m_nativeWindow;
    // The pointer is followed only after Exists has confirmed it, hence the order of these tests
    // and the later read of m_ownerObject.
    if (window == nullptr || window != Layers().front || !NativeWindow::Exists(window))
        return false;
    VisualObject* instance = window->m_ownerObject;
    return instance != nullptr && instance->m_kindCode == ObjectKindWindowInstance;
}

// Runs the scroll event of the owner at once, direct to it: 56 when the horizontal
// position changed, 57 when only the vertical one did.
void ReportScroll(VisualObject& owner, bool horizontalChanged) {
    if (!ReportsScrolls(owner))
        return;
    // Declared before the event, so it is destroyed after it: the earlier event information comes
    // back once the event object is gone.
    SavedEventInfo saved;
    auto event = std::make_unique<EventObject>(
        horizontalChanged ? EventScrolledHorizontally : EventScrolledVertically, 0, 0, nullptr, nullptr);
    event->SetTarget(&owner, true);
    event->SetDirect(true);
    event->Run();
}

} // namespace

ScrollView::ScrollView(VisualObject* owner, int32_t horizontal, int32_t vertical, Rect rect)
    : m_owner(owner) {
    // Overrides the default bar numbers of 1. It must come before SetRect, which would otherwise
    // take the extents from the owner's bar sets instead of from the given Rect.
    m_pane[0] = m_pane[1] = 0;
    m_offset[0] = horizontal;
    m_offset[1] = vertical;
    SetRect(rect);
    m_previous = owner->m_lastView;
    if (m_previous != nullptr)
        m_previous->m_next = this;
    else
        owner->m_firstView = this;
    owner->m_lastView = this;
    m_linked = true;
}

ScrollView::~ScrollView() {
    Unlink();
}

void ScrollView::Unlink() {
    // Views made for a pane were never linked and stop here. The flag also makes a second call
    // harmless, such as the destructor's after an explicit Unlink.
    if (!m_linked)
        return;
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        m_owner->m_firstView = m_next;
    if (m_next != nullptr)
        m_next->m_previous = m_previous;
    else
        m_owner->m_lastView = m_previous;
    // The owner must not keep a pointer to a view that has left its list.
    if (m_owner->m_primaryView == this)
        m_owner->m_primaryView = nullptr;
    m_next = m_previous = nullptr;
    m_linked = false;
}

void ScrollView::SetRect(Rect rect) {
    // Only a view with its own bar number asks the bar set; the given edges serve as starting
    // values for PaneExtent. Margins come off afterwards, so they apply to the pane's extent as
    // well.
    if (m_pane[0] != 0 && m_owner->m_horizontalBars) {
        int16_t start = rect.left, end = rect.right;
        m_owner->m_horizontalBars->PaneExtent(m_pane[0], start, end);
        rect.left = start;
        rect.right = end;
    }
    if (m_pane[1] != 0 && m_owner->m_verticalBars) {
        int16_t start = rect.top, end = rect.bottom;
        m_owner->m_verticalBars->PaneExtent(m_pane[1], start, end);
        rect.top = start;
        rect.bottom = end;
    }
    rect.left = Small(rect.left + m_owner->m_marginLeft);
    rect.top = Small(rect.top + m_owner->m_marginTop);
    rect.right = Small(rect.right - m_owner->m_marginRight);
    rect.bottom = Small(rect.bottom - m_owner->m_marginBottom);
    m_rect = rect;
}

// Applies the same margins as SetRect but never asks the bar sets, so the caller passes the pane's
// final extent. With start 0, end 200 and margins 3 and 5 the direction becomes 3 to 195.
void ScrollView::SetExtent(bool vertical, int16_t start, int16_t end) {
    if (vertical) {
        m_rect.top = Small(start + m_owner->m_marginTop);
        m_rect.bottom = Small(end - m_owner->m_marginBottom);
    } else {
        m_rect.left = Small(start + m_owner->m_marginLeft);
        m_rect.right = Small(end - m_owner->m_marginRight);
    }
}

void ScrollView::ResetPositions(bool horizontal, bool vertical) {
    // Both bar numbers go, whichever directions were asked for. The positions are stored directly:
    // no pixels move, no bar is updated and no event runs.
    m_pane[0] = m_pane[1] = 0;
    if (horizontal)
        m_offset[0] = m_owner->m_horizontalMinimum;
    if (vertical)
        m_offset[1] = m_owner->m_verticalMinimum;
}

void ScrollView::GetBarNumbers(const ViewCursor& cursor, int16_t& horizontal, int16_t& vertical) {
    horizontal = vertical = 0;
    if (!cursor.ownRect && cursor.own != nullptr)
        cursor.own->GetBarNumbersDirect(horizontal, vertical);
}

int32_t ScrollView::GetRowMask(const ViewCursor& cursor) {
    if (!cursor.ownRect && cursor.own != nullptr && cursor.own->m_rowMask != 0)
        return cursor.own->m_rowMask;
    // The ancestor entries are used up to the first null one, and the first mask found there wins
    // over those further along.
    for (ScrollView* view : cursor.ancestors) {
        if (view == nullptr)
            break;
        if (view->m_rowMask != 0)
            return view->m_rowMask;
    }
    return 0;
}

int32_t ScrollView::VisibleUnits(bool vertical) const {
    Rect scrollable;
    m_owner->GetScrollableRect(scrollable, m_rect);
    int32_t length = vertical ? scrollable.Height() : scrollable.Width();
    // The division drops a partly visible unit: 105 pixels at a step of 10 count as 10 units. The
    // lower bound of 1 keeps the highest position in ScrollTo from passing the owner's maximum.
    return std::max<int32_t>(1, length / StepOf(*m_owner, vertical));
}

void ScrollView::ScrollTo(int32_t horizontal, int32_t vertical, bool updateBars, bool force, bool fromDrag) {
    VisualObject& owner = *m_owner;
    int32_t wanted[2] = {horizontal, vertical};
    const bool scrollable[2] = {owner.m_horizontalScrollable != 0, owner.m_verticalScrollable != 0};
    const bool sharedBar[2] = {owner.m_horizontalScrollBar != 0, owner.m_verticalScrollBar != 0};
    const int32_t minimum[2] = {owner.m_horizontalMinimum, owner.m_verticalMinimum};
    const int32_t maximum[2] = {owner.m_horizontalMaximum, owner.m_verticalMaximum};
    for (int d = 0; d < 2; ++d) {
        // A direction without a bar of its own follows the owner's shared bar
        // through another view, or does not scroll at all.
        if (!force && m_pane[d] == 0 && (!scrollable[d] || sharedBar[d]))
            wanted[d] = 0;
        if ((!force && !scrollable[d]) || wanted[d] == KeepScrollPosition) {
            wanted[d] = m_offset[d];
            continue;
        }
        // The last position still fills the view: with maximum 100 and 20 visible units it is 81,
        // showing 81 to 100. If the content is shorter than the view, this falls below the
        // minimum, and the next clamp lets the minimum win. 64 bits keep the subtraction from
        // overflowing.
        int64_t highest = static_cast<int64_t>(maximum[d]) - VisibleUnits(d == 1) + 1;
        int64_t position = std::min<int64_t>(wanted[d], highest);
        position = std::max<int64_t>(position, minimum[d]);
        // A one-pixel step moves by even amounts forward.
        int64_t change = position - m_offset[d];
        // From 10, a wanted 15 becomes 14, and a wanted 11 becomes 10, which is no scroll at all.
        // Backward moves keep their odd amounts.
        if (StepOf(owner, d == 1) == 1 && change > 0 && change % 2 != 0)
            --position;
        wanted[d] = static_cast<int32_t>(position);
    }
    // Without a change nothing is redrawn and no event runs. This also ends the call for a sharing
    // view that already stands at the position.
    if (wanted[0] == m_offset[0] && wanted[1] == m_offset[1])
        return;
    int32_t oldHorizontal = m_offset[0], oldVertical = m_offset[1];
    // Stored before MovePixels, which takes the distance as the new position minus the old one
    // passed to it.
    m_offset[0] = wanted[0];
    m_offset[1] = wanted[1];
    MovePixels(oldHorizontal, oldVertical);
    for (Ruler* ruler : {owner.m_horizontalRulerObject.get(), owner.m_verticalRulerObject.get()})
        if (ruler != nullptr)
            ruler->Redraw();
    if (updateBars) {
        for (int d = 0; d < 2; ++d) {
            // Only a direction that has its own bar and really moved needs its bar and sharing
            // views updated.
            if (m_pane[d] == 0 || m_offset[d] == (d == 0 ? oldHorizontal : oldVertical))
                continue;
            std::unique_ptr<ScrollBarSet>& bars = d == 0 ? owner.m_horizontalBars : owner.m_verticalBars;
            if (bars)
                bars->SetPosition(m_pane[d], m_offset[d]);
            // Views with the same bar number in this direction follow, each keeping its own
            // position in the other direction as its request. They are called without bar updates,
            // so they do not call back into this loop and recurse without end.
            for (ScrollView* other = owner.FirstScrollView(); other != nullptr;
                 other = owner.NextScrollView(other)) {
                if (other == this || other->m_pane[d] != m_pane[d])
                    continue;
                if (d == 0)
                    other->ScrollTo(m_offset[0], other->m_offset[1], false, false, false);
                else
                    other->ScrollTo(other->m_offset[0], m_offset[1], false, false, false);
            }
        }
    }
    // During a drag the window is painted now instead of when the message queue gets to it, so the
    // contents keep up with the thumb. This call then returns without running the scroll event.
    if (fromDrag) {
        if (owner.m_nativeWindow != nullptr && owner.m_nativeWindow->m_window != nullptr)
            platform::UpdateWindow(owner.m_nativeWindow->m_window);
        return;
    }
    // Comes last, when positions, pixels and bars already agree, because the event's code runs at
    // once and may look at them.
    ReportScroll(owner, m_offset[0] != oldHorizontal);
}

void ScrollView::MovePixels(int32_t oldHorizontal, int32_t oldVertical) {
    VisualObject& owner = *m_owner;
    NativeWindow* window = owner.m_nativeWindow;
    // With nothing on the screen there are no pixels to move; the stored positions are enough for
    // later piece calculations.
    if (window == nullptr || window->m_window == nullptr || !owner.IsShowing() || !owner.IsRealised())
        return;
    ViewCursor cursor;
    int32_t h = 0, v = 0;
    Rect piece;
    // One view can appear in several pieces, since each ancestor may show it through more than one
    // view of its own. Each piece made through this view is moved separately, by a distance in
    // scroll units, not pixels.
    while (owner.NextVisiblePiece(cursor, h, v, piece))
        if (!cursor.ownRect && cursor.own == this)
            owner.ScrollContents(cursor, piece, m_offset[0] - oldHorizontal, m_offset[1] - oldVertical);
}

void ScrollView::ScrollByCommand(int16_t command) {
    VisualObject& owner = *m_owner;
    int32_t h = m_offset[0], v = m_offset[1];
    // Line commands move by this many units, so an owner with a vertical page of 3 moves 3 units
    // per line. The lower bound of 1 also protects the division in wholePages.
    int32_t hPage = std::max<int32_t>(1, owner.m_horizontalPage);
    int32_t vPage = std::max<int32_t>(1, owner.m_verticalPage);
    // A page key moves by the visible units rounded down to whole pages.
    auto wholePages = [](int32_t visible, int32_t page) { return std::max(page, visible / page * page); };
    switch (command) {
    case ScrollLineUp:
        v -= vPage;
        break;
    case ScrollLineDown:
        v += vPage;
        break;
    case ScrollLineLeft:
        h -= hPage;
        break;
    case ScrollLineRight:
        h += hPage;
        break;
    case ScrollPageUp:
        // With 20 visible units and a page of 6 this moves 18. With only 4 visible it moves 6,
        // since a page command never moves by less than one page.
        v -= wholePages(VisibleUnits(true), vPage);
        break;
    case ScrollPageDown:
        v += wholePages(VisibleUnits(true), vPage);
        break;
    case ScrollPageLeft:
        h -= wholePages(VisibleUnits(false), hPage);
        break;
    case ScrollPageRight:
        h += wholePages(VisibleUnits(false), hPage);
        break;
    case ScrollHome:
        h = owner.m_horizontalMinimum;
        v = owner.m_verticalMinimum;
        break;
    case ScrollEnd:
        // The raw maximum is only a request; ScrollTo cuts it back to the last position that still
        // fills the view.
        h = owner.m_horizontalMaximum;
        v = owner.m_verticalMaximum;
        break;
    default:
        return;
    }
    if (h != m_offset[0] || v != m_offset[1])
        ScrollTo(h, v, true, false, false);
}

void ScrollView::ScrollBySteps(int32_t horizontal, int32_t vertical) {
    ScrollTo(horizontal * StepOf(*m_owner, false), vertical * StepOf(*m_owner, true), true, true, false);
}

void ScrollView::ScrollIntoView(int32_t left, int32_t top, int32_t right, int32_t bottom, bool climb) {
    VisualObject& owner = *m_owner;
    // An owner that is hidden or cannot scroll in either direction changes nothing itself and goes
    // straight on to its parent.
    if (owner.IsShowing() && (owner.m_horizontalScrollable || owner.m_verticalScrollable)) {
        Rect scrollable;
        owner.GetScrollableRect(scrollable, m_rect);
        int32_t wanted[2] = {m_offset[0], m_offset[1]};
        const int32_t lows[2] = {left, top};
        const int32_t highs[2] = {right, bottom};
        for (int d = 0; d < 2; ++d) {
            if (d == 0 && left == KeepScrollPosition)
                continue;
            int32_t step = StepOf(owner, d == 1);
            int32_t visible = VisibleUnits(d == 1);
            // The units between the view's edge and the scrollable area.
            int32_t shift =
                d == 0 ? (scrollable.left - m_rect.left) / step : (scrollable.top - m_rect.top) / step;
            int32_t low = lows[d] - shift, high = highs[d] - shift;
            // A Rect longer than the view is shown from its start. One that already fits leaves
            // the position alone, and any other is centred: with position 0, 20 visible units and
            // a Rect from 30 to 34, the position becomes (30 + 34 - 20) / 2 = 22, leaving 8 units
            // on either side.
            if (high - low > visible)
                wanted[d] = low;
            else if (low < m_offset[d] || high > m_offset[d] + visible)
                wanted[d] = (low + high - visible) / 2;
        }
        if (wanted[0] != m_offset[0] || wanted[1] != m_offset[1]) {
            // ScrollTo may clamp the request back to the old position. Only a real change ends the
            // work here; otherwise the parent gets its turn.
            int32_t before[2] = {m_offset[0], m_offset[1]};
            ScrollTo(wanted[0], wanted[1], true, false, false);
            if (before[0] != m_offset[0] || before[1] != m_offset[1])
                return;
        }
    }
    VisualObject* parent = owner.m_parent;
    if (!climb || parent == nullptr)
        return;
    ScrollView* parentView = parent->PrimaryScrollView();
    if (parentView == nullptr)
        return;
    // The unit Rect in the parent's units, through this view's Rect and
    // positions.
    int32_t hStep = StepOf(owner, false), vStep = StepOf(owner, true);
    // The view's Rect lies in the parent's content, as the shifts in ComputePieceRect show, so the
    // parent's own position plays no part here. With left 100, position 10, step 8 and a parent
    // step of 4, unit 12 becomes (100 + 2 * 8) / 4 = 29.
    int32_t pStepH = StepOf(*parent, false), pStepV = StepOf(*parent, true);
    auto toParentH = [&](int32_t unit) { return (m_rect.left + (unit - m_offset[0]) * hStep) / pStepH; };
    auto toParentV = [&](int32_t unit) { return (m_rect.top + (unit - m_offset[1]) * vStep) / pStepV; };
    // A parent that places its children itself (a repeating-row field's
    // bands) scrolls them its own way.
    if (parent->m_kindCode == ObjectKindRepeatingRows) {
        parent->ScrollChildIntoView(owner, left == KeepScrollPosition ? KeepScrollPosition : toParentH(left),
                                    left == KeepScrollPosition ? 0 : toParentH(right));
        return;
    }
    // KeepScrollPosition is passed on as it is: it is a marker, and converting it like a unit
    // would overflow and lose its meaning.
    parentView->ScrollIntoView(left == KeepScrollPosition ? KeepScrollPosition : toParentH(left),
                               toParentV(top), left == KeepScrollPosition ? 0 : toParentH(right),
                               toParentV(bottom), climb);
}

bool ScrollView::ComputePieceRect(const ViewCursor& cursor, int32_t& horizontal, int32_t& vertical,
                                  Rect& piece, Rect& clip) {
    const VisualObject& object = *cursor.object;
    if (cursor.ownRect || cursor.own == nullptr) {
        object.GetRect(piece);
        horizontal = vertical = 0;
    } else {
        piece = cursor.own->m_rect;
        horizontal = cursor.own->m_offset[0];
        vertical = cursor.own->m_offset[1];
    }
    clip = piece;
    // The clip grows before the band cuts it, so the handles of a selected object still stay
    // inside its band.
    if (object.m_selected)
        clip.Inset(-SelectionHandleMargin, -SelectionHandleMargin);
    if (!object.m_bandRect.IsEmpty())
        clip.Intersect(object.m_bandRect);
    // Follows the piece through the shifts but is not narrowed by the views' clips; it becomes the
    // clip at the end when the object asks for that.
    Rect outer = piece;
    // The object shown directly through the view: its own row flags (the
    // band of a repeating-row field's child) count as well.
    const VisualObject* shown = &object;
    for (ScrollView* view : cursor.ancestors) {
        if (view == nullptr)
            break;
        VisualObject& owner = *view->m_owner;
        int32_t h = view->m_offset[0], v = view->m_offset[1];
        // What a container whose views pass through holds shows as that
        // container does.
        while (shown->m_parent != nullptr && shown->m_parent != &owner && shown->m_parent->m_viewsPassThrough)
            shown = shown->m_parent;
        // One common bit is enough: mask 2 passes if only the owner's parent carries flag 2. On
        // failure the climb ends at once, though the two positions have already been set from the
        // object's own view.
        if (view->m_rowMask != 0) {
            int32_t flags = shown->m_rowFlags | owner.m_rowFlags |
                            (owner.m_parent != nullptr ? owner.m_parent->m_rowFlags : 0);
            if ((view->m_rowMask & flags) == 0) {
                piece = clip = Rect{-1, -1, -1, -1};
                return false;
            }
            // The owner is asked about the shown object's band when it has
            // one, else about the view's mask.
            int32_t asked = shown->m_rowFlags != 0 ? shown->m_rowFlags : view->m_rowMask;
            // The owner may replace the position for this band. Only the local copies change, so
            // the view's stored position stays as it was.
            int16_t adjusted = Small(v);
            owner.AdjustPieceVerticalPosition(asked, adjusted);
            v = adjusted;
            adjusted = Small(h);
            owner.AdjustPieceHorizontalPosition(asked, adjusted);
            h = adjusted;
        }
        if (owner.m_parent == nullptr && shown->m_parent == &owner && shown->IsWindowPart()) {
            // A window part lies on the frame: neither moved nor clipped by
            // the contents' view.
            outer = owner.m_rect;
            clip.Intersect(owner.m_rect);
            shown = &owner;
            continue;
        }
        // Content position h lands on the view's left edge: with left 20, step 8 and h 3 the shift
        // is 20 - 24 = -4. The clip moves first and is then cut by the view, as both must be in
        // the same coordinates.
        int16_t dx = Small(view->m_rect.left - StepOf(owner, false) * h);
        int16_t dy = Small(view->m_rect.top - StepOf(owner, true) * v);
        piece.Offset(dx, dy);
        clip.Offset(dx, dy);
        outer.Offset(dx, dy);
        if (owner.m_parent == nullptr)
            outer = view->m_rect;
        clip.Intersect(view->m_rect);
        // Ancestors beyond this one neither move nor clip the piece.
        if (owner.m_fieldId == PieceClimbStopIdent)
            break;
        shown = &owner;
    }
    // Replaces the clip gathered during the climb. After a full climb the outer Rect is that of
    // the topmost view, or the frame for a window part; without ClipStopsHere the piece itself
    // limits it again.
    if (object.m_clipFlags & ClipToRequestedRect) {
        clip = outer;
        if (!(object.m_clipFlags & ClipStopsHere))
            clip.Intersect(piece);
    }
    return true;
}
