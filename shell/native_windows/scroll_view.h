// A scroll view: one scrolled area of a window object.
//
// An object that scrolls shows its content through one or more views; a
// scroll bar split into two panes gives each pane its own view. The views
// of an object form a list in creation order, the first being the primary
// view. A view holds the content position it shows in each direction (in
// scroll units of its owner, a step of pixels each), the Rect in window
// coordinates where it shows the content, the number of its own bar in
// each direction (1 or 2, 0 when it follows the owner's shared bar) and a
// row mask (0 for an ordinary view; otherwise the view shows only while
// the mask meets the row flags of its owner and the owner's parent).
//
// A visible piece of an object is one combination of one view of the
// object (or its own Rect) with one view of each ancestor (ViewCursor);
// ComputePieceRect turns such a combination into window coordinates.
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

class VisualObject;
struct ViewCursor;

// Step commands of ScrollByCommand.
constexpr int16_t ScrollLineUp = 17;
constexpr int16_t ScrollLineDown = 18;
constexpr int16_t ScrollLineLeft = 19;
constexpr int16_t ScrollLineRight = 20;
constexpr int16_t ScrollPageUp = 21;
constexpr int16_t ScrollPageDown = 22;
constexpr int16_t ScrollPageLeft = 23;
constexpr int16_t ScrollPageRight = 24;
constexpr int16_t ScrollHome = 25;
constexpr int16_t ScrollEnd = 26;
// ScrollTo's flag of a scroll that follows the user's thumb.
constexpr int16_t ScrollFollowsThumb = 1;
// A position given to ScrollTo (or a left edge to ScrollIntoView) that
// leaves its direction as it is.
constexpr int32_t KeepScrollPosition = 2147483647;
// The field ident of an object whose views end the climb of a piece
// through its ancestors.
constexpr int32_t PieceClimbStopIdent = 31996;
// How far the clip of a selected object's piece reaches beyond its Rect
// (room for the selection handles).
constexpr int16_t SelectionHandleMargin = 2;

class ScrollView {
public:
    // A view for a pane of a scroll bar, outside the owner's list (the
    // owner keeps it); it belongs to bar 1 in both directions.
    explicit ScrollView(VisualObject* owner) : m_owner(owner) {}
    // A view linked at the end of the owner's list, with no bar of its own
    // and no row mask, showing its content from the given positions in
    // the Rect (shrunk by the owner's margins).
    ScrollView(VisualObject* owner, int32_t horizontal, int32_t vertical, Rect rect);
    // Unlinks the view from its owner's list.
    virtual ~ScrollView();
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;

    // Removes the view from its owner's list (the primary view moves to
    // the first one left).
    void Unlink();
    // Takes the Rect: a view with its own bar in a direction takes that
    // bar's extent from the owner's bar set; then the Rect is shrunk by the
    // owner's four view margins.
    void SetRect(Rect rect);
    // Sets one direction of the Rect to start + margin .. end - margin.
    void SetExtent(bool vertical, int16_t start, int16_t end);
    // Clears both bar numbers and resets each position asked to the
    // owner's minimum.
    void ResetPositions(bool horizontal, bool vertical);
    // The view's bar numbers (0 and 0 for a cursor at the own Rect).
    static void GetBarNumbers(const ViewCursor& cursor, int16_t& horizontal, int16_t& vertical);
    void GetBarNumbersDirect(int16_t& horizontal, int16_t& vertical) const {
        horizontal = m_pane[0];
        vertical = m_pane[1];
    }
    // The first non-zero row mask among the cursor's views.
    static int32_t GetRowMask(const ViewCursor& cursor);

    // Scrolls so that the content offsets are the given ones, without the
    // checks of the full scroll (the bars' own moves).
    virtual void ScrollTo(int32_t horizontal, int32_t vertical, int16_t) {
        m_offset[0] = horizontal;
        m_offset[1] = vertical;
    }
    // The full scroll: positions clamped into the owner's range (at most
    // maximum - visible + 1, at least the minimum, the minimum winning), a
    // positive odd change of a one-pixel step reduced by one, the pixels on
    // the screen moved, and with update bars the view's own bars and every
    // view sharing a bar moved along. Without force, a direction without a
    // bar of its own goes to 0 when the owner cannot scroll that way or has
    // a bar there, and a direction that cannot scroll keeps its position.
    // A scroll that follows a drag updates the window at once; any other
    // change of an owner that draws in the front window of a window
    // instance runs its event 56 (horizontal change) or 57 (vertical only)
    // at once, the run state's event information kept around it.
    void ScrollTo(int32_t horizontal, int32_t vertical, bool updateBars, bool force, bool fromDrag);
    // One line, page, Home or End step (commands 17 to 26).
    virtual void ScrollByCommand(int16_t command);
    // Forced, with bar update, to h steps and v steps.
    void ScrollBySteps(int32_t horizontal, int32_t vertical);
    // Brings a Rect of content units into view (left of 2147483647 leaves
    // the horizontal direction alone); with climb, the parent's primary
    // view is asked the same when this view changes nothing.
    void ScrollIntoView(int32_t left, int32_t top, int32_t right, int32_t bottom, bool climb);
    // The view's area changes (a pane is split off or joined again).
    virtual void SetViewRect(Rect rect) { m_rect = rect; }

    // The piece of a cursor: the scroll positions of its own view (0 and 0
    // at the own Rect), the piece Rect in window coordinates and its clip.
    // False, with every coordinate -1, when a view's row mask does not meet
    // its owner's row flags.
    static bool ComputePieceRect(const ViewCursor& cursor, int32_t& horizontal, int32_t& vertical,
                                 Rect& piece, Rect& clip);

    int32_t Offset(bool vertical) const { return m_offset[vertical ? 1 : 0]; }
    uint8_t Pane(bool vertical) const { return m_pane[vertical ? 1 : 0]; }
    void SetPane(bool vertical, uint8_t pane) { m_pane[vertical ? 1 : 0] = pane; }
    ScrollView* Next() const { return m_next; }
    ScrollView* Previous() const { return m_previous; }

    VisualObject* m_owner;
    uint8_t m_pane[2] = {1, 1};   // bar numbers, horizontal and vertical
    int32_t m_offset[2] = {0, 0}; // positions, horizontal and vertical
    Rect m_rect{0, 0, 0, 0};      // in window coordinates
    int32_t m_rowMask = 0;

private:
    // The number of whole steps the owner's scrollable area shows in one
    // direction, at least 1.
    int32_t VisibleUnits(bool vertical) const;
    void MovePixels(int32_t oldHorizontal, int32_t oldVertical);

    ScrollView* m_next = nullptr;
    ScrollView* m_previous = nullptr;
    bool m_linked = false;
};
