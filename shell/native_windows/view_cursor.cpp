/*
 * Walks the places where a window object shows on the screen, and turns points into columns and
 * rows of its scrolled contents. A cursor starts unstarted; the first call fills in the ancestors'
 * views, and later calls move it with StepOwnView and StepAncestors, while
 * ScrollView::ComputePieceRect turns each position into a rectangle. A loop must hand the same
 * cursor back until the answer is false. The last part keeps the scroll steps and ranges that
 * those conversions use.
 */
#include "shell/native_windows/view_cursor.h"

#include <algorithm>

#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The nearest ancestor at or above an object whose views place what it
// holds: a container whose views pass through is skipped.
const VisualObject* PlacingAncestor(const VisualObject* ancestor) {
    // Both conditions are needed: a pass-through container that has views of its own still places
    // its children through them. The answer is null when the chain of parents runs out.
    while (ancestor != nullptr && ancestor->m_viewsPassThrough && ancestor->FirstScrollView() == nullptr)
        ancestor = ancestor->m_parent;
    return ancestor;
}

// Fills the ancestors' entries from the first one asked: each ancestor's
// first (or primary) view; null after the last ancestor or the first one
// without views.
void FillAncestors(const VisualObject& object, ViewCursor& cursor, int fromEntry, bool primary) {
    // Once an ancestor has no view, the remaining entries become null even if an object further
    // out has views. StepAncestors, IsPrimary and SetViewsFromCursor stop at the first null and so
    // rely on there being no gaps.
    bool ended = false;
    const VisualObject* ancestor = PlacingAncestor(object.m_parent);
    for (int entry = 1; entry <= ViewCursorAncestors; ++entry) {
        ScrollView* view = nullptr;
        if (!ended && ancestor != nullptr)
            view = primary ? ancestor->PrimaryScrollView() : ancestor->FirstScrollView();
        if (view == nullptr)
            ended = true;
        if (entry >= fromEntry)
            cursor.ancestors[entry - 1] = view;
        if (ancestor != nullptr)
            ancestor = PlacingAncestor(ancestor->m_parent);
    }
}

} // namespace

bool ViewCursor::IsPrimary() const {
    if (!ownRect && own != nullptr && own->m_owner->PrimaryScrollView() != own)
        return false;
    for (ScrollView* view : ancestors) {
        if (view == nullptr)
            break;
        if (view->m_owner->PrimaryScrollView() != view)
            return false;
    }
    return true;
}

// With the own-Rect marker set the view pointer carries no meaning and is left out; the ancestors
// are compared in full, nulls included.
bool ViewCursor::Equals(const ViewCursor& a, const ViewCursor& b) {
    if (a.object != b.object || a.ownRect != b.ownRect || (!a.ownRect && a.own != b.own))
        return false;
    return std::equal(std::begin(a.ancestors), std::end(a.ancestors), std::begin(b.ancestors));
}

// --- The window object's side ---

bool VisualObject::StepOwnView(ViewCursor& cursor) const {
    // The own-Rect marker counts as the position before the first view. When no view follows, the
    // cursor stays as it was, which NextVisiblePiece uses for objects without views.
    ScrollView* next = cursor.ownRect ? FirstScrollView() : NextScrollView(cursor.own);
    if (next == nullptr)
        return false;
    cursor.ownRect = false;
    cursor.own = next;
    return true;
}

// With parent views A1, A2 and grandparent views B1, B2 the order is A1 B1, A2 B1, A1 B2, A2 B2,
// then false. A null entry ends the search, since nothing lies beyond it, and the cursor is then
// unchanged.
bool VisualObject::StepAncestors(ViewCursor& cursor) const {
    for (int entry = 1; entry <= ViewCursorAncestors; ++entry) {
        ScrollView* view = cursor.ancestors[entry - 1];
        if (view == nullptr)
            return false;
        ScrollView* next = view->m_owner->NextScrollView(view);
        if (next != nullptr) {
            cursor.ancestors[entry - 1] = next;
            // The nearer entries start again from their first views.
            for (int nearer = 1; nearer < entry; ++nearer)
                cursor.ancestors[nearer - 1] = cursor.ancestors[nearer - 1]->m_owner->FirstScrollView();
            return true;
        }
    }
    return false;
}

// Leaves the object entry null, so the next stepping call takes the cursor as unstarted and fills
// in the ancestors itself.
void VisualObject::ResetPieceCursor(ViewCursor& cursor) const {
    cursor = ViewCursor{};
    cursor.ownRect = true;
}

// Takes the ancestors' primary views. The starts in NextPaintPiece and NextVisiblePiece take the
// first views instead, because stepping only goes forward and must reach the others.
void VisualObject::StartParentCursor(ViewCursor& cursor) const {
    cursor = ViewCursor{};
    cursor.ownRect = true;
    cursor.object = const_cast<VisualObject*>(this);
    FillAncestors(*this, cursor, 1, true);
}

// Steps the ancestors' views alone, so the object's own Rect comes once for each combination,
// whatever views the object has. The result of ComputePieceRect is dropped here: a piece may be
// empty or hidden, and callers have to test for that.
bool VisualObject::NextPaintPiece(ViewCursor& cursor, Rect& piece) const {
    if (!cursor.IsStarted()) {
        cursor = ViewCursor{};
        cursor.ownRect = true;
        cursor.object = const_cast<VisualObject*>(this);
        FillAncestors(*this, cursor, 1, false);
    } else if (!StepAncestors(cursor)) {
        return false;
    }
    int32_t h = 0, v = 0;
    Rect clip;
    ScrollView::ComputePieceRect(cursor, h, v, piece, clip);
    return true;
}

// Passes over occurrences that have no visible part; the rectangle is computed a second time
// because NextPaintPiece does not hand out its clip.
bool VisualObject::NextPaintClip(ViewCursor& cursor, Rect& piece, Rect& clip) const {
    while (NextPaintPiece(cursor, piece)) {
        int32_t h = 0, v = 0;
        if (ScrollView::ComputePieceRect(cursor, h, v, piece, clip) && !clip.IsEmpty())
            return true;
    }
    return false;
}

bool VisualObject::NextVisiblePiece(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical,
                                    Rect& piece) const {
    if (!cursor.IsStarted()) {
        cursor = ViewCursor{};
        cursor.ownRect = true;
        cursor.object = const_cast<VisualObject*>(this);
        FillAncestors(*this, cursor, 1, false);
        // This step may fail: an object without views then stays on its own Rect and gives one
        // piece for each combination of ancestors' views.
        StepOwnView(cursor);
    } else if (!StepOwnView(cursor)) {
        if (!StepAncestors(cursor))
            return false;
        // The marker must be set again before the step; from the last view StepOwnView would find
        // nothing and the new ancestor position would show the old view.
        cursor.ownRect = true;
        cursor.own = nullptr;
        StepOwnView(cursor);
    }
    Rect clip;
    ScrollView::ComputePieceRect(cursor, horizontal, vertical, piece, clip);
    return true;
}

// An unstarted cursor takes the ancestors' primary views, and these stay fixed while the object's
// own views are stepped. An object without views gives no piece.
bool VisualObject::NextOwnViewPiece(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical,
                                    Rect& piece) const {
    if (!cursor.IsStarted())
        StartParentCursor(cursor);
    if (!StepOwnView(cursor))
        return false;
    Rect clip;
    ScrollView::ComputePieceRect(cursor, horizontal, vertical, piece, clip);
    return true;
}

// Restarts the cursor whatever it held and names the one occurrence made of primary views, or of
// the own Rect when the object has no primary view.
bool VisualObject::VisibleRectInParents(ViewCursor& cursor, int32_t& horizontal, int32_t& vertical,
                                        Rect& piece) const {
    StartParentCursor(cursor);
    if (ScrollView* primary = PrimaryScrollView()) {
        cursor.ownRect = false;
        cursor.own = primary;
    }
    Rect clip;
    return ScrollView::ComputePieceRect(cursor, horizontal, vertical, piece, clip);
}

void VisualObject::StartPieceCursor(const VisualObject& child, const ViewCursor& parentCursor,
                                    ViewCursor& out) const {
    out = ViewCursor{};
    out.ownRect = true;
    out.object = const_cast<VisualObject*>(&child);
    if (parentCursor.ownRect && m_viewsPassThrough && FirstScrollView() == nullptr) {
        // The child lies in this object's coordinates: the views that show
        // this object show it.
        std::copy(std::begin(parentCursor.ancestors), std::end(parentCursor.ancestors),
                  std::begin(out.ancestors));
        return;
    }
    // The parent's own view becomes the child's first ancestor and the parent's ancestors move one
    // place out, the fifth dropping off: own P with ancestors G, H gives the child P, G, H. A
    // parent shown by its own Rect leaves the child's ancestors all null.
    out.ancestors[0] = parentCursor.ownRect ? nullptr : parentCursor.own;
    if (out.ancestors[0] != nullptr)
        for (int entry = 1; entry < ViewCursorAncestors; ++entry)
            out.ancestors[entry] = parentCursor.ancestors[entry - 1];
}

// Makes the views that the cursor names primary, from the object outwards. Views that are primary
// already cause no OnViewChanged.
void VisualObject::SetViewsFromCursor(const ViewCursor& cursor) {
    if (!cursor.ownRect && cursor.own != nullptr)
        cursor.own->m_owner->SetPrimaryScrollView(cursor.own);
    for (ScrollView* view : cursor.ancestors) {
        if (view == nullptr)
            break;
        view->m_owner->SetPrimaryScrollView(view);
    }
}

// The margins count as part of the piece for the hit, but the position is worked out inside it.
// The outputs are written only on a hit.
bool VisualObject::FindPieceAtPoint(Point point, ViewCursor& cursor, int32_t& column, int32_t& row) const {
    ViewCursor walk;
    int32_t h = 0, v = 0;
    Rect piece;
    while (NextVisiblePiece(walk, h, v, piece)) {
        Rect grown = piece;
        grown.left = static_cast<int16_t>(grown.left - m_marginLeft);
        grown.top = static_cast<int16_t>(grown.top - m_marginTop);
        grown.right = static_cast<int16_t>(grown.right + m_marginRight);
        grown.bottom = static_cast<int16_t>(grown.bottom + m_marginBottom);
        if (piece.left < 0 && piece.right < 0)
            continue; // a view whose row mask hides it
        if (!grown.ContainsPoint(point))
            continue;
        cursor = walk;
        // The clamp brings a point in the margin to the nearest edge. With a piece from 10 to 90,
        // step 8 and h 3, x 7 becomes 10 and gives column 3, while x 30 gives 20 / 8 + 3 = 5.
        int32_t x = std::clamp<int32_t>(point.x, piece.left, std::max(piece.left, piece.right));
        int32_t y = std::clamp<int32_t>(point.y, piece.top, std::max(piece.top, piece.bottom));
        column = (x - piece.left) / std::max<int16_t>(1, m_horizontalStep) + h;
        row = (y - piece.top) / std::max<int16_t>(1, m_verticalStep) + v;
        return true;
    }
    return false;
}

// The row mask of the pieces through which a repeating-row field answers
// for its rows.
constexpr int32_t RowPieceMask = 4;

// Answers 0 when no piece is hit, and without withColumn also for kinds other than lists and
// repeating rows. Only a hit with withColumn replaces the point, by column and row.
int32_t VisualObject::RowAtPoint(Point& point, bool withColumn) const {
    bool rows = m_kindCode == ObjectKindRepeatingRows;
    if (!withColumn && !rows && m_kindCode != ObjectKindList)
        return 0;
    ViewCursor walk;
    int32_t h = 0, v = 0;
    Rect piece;
    while (NextVisiblePiece(walk, h, v, piece)) {
        if (!piece.ContainsPoint(point) || (rows && ScrollView::GetRowMask(walk) != RowPieceMask))
            continue;
        int32_t x = std::clamp<int32_t>(point.x, piece.left, std::max(piece.left, piece.right) - 1);
        // The bottom edge itself is excluded, so the row stays inside the piece. With top 20, step
        // 16 and v 40, y 55 gives 35 / 16 + 40 = 42.
        int32_t y = std::clamp<int32_t>(point.y, piece.top, std::max(piece.top, piece.bottom) - 1);
        int32_t column = (x - piece.left) / std::max<int16_t>(1, m_horizontalStep) + h;
        int32_t row = (y - piece.top) / std::max<int16_t>(1, m_verticalStep) + v;
        if (withColumn)
            point = Point{static_cast<int16_t>(column), static_cast<int16_t>(row)};
        return row;
    }
    return 0;
}

// --- Views and scroll settings ---

ScrollView* VisualObject::NextScrollView(ScrollView* view) const {
    return view != nullptr ? view->Next() : nullptr;
}

void VisualObject::SetPrimaryScrollView(ScrollView* view) {
    if (view == PrimaryScrollView())
        return;
    m_primaryView = view;
    OnViewChanged();
}

// A zero or negative argument keeps the present value, so a caller can change one setting alone.
void VisualObject::SetScrollSteps(int16_t horizontalStep, int16_t verticalStep, int16_t horizontalPage,
                                  int16_t verticalPage) {
    if (horizontalStep > 0)
        m_horizontalStep = horizontalStep;
    if (verticalStep > 0)
        m_verticalStep = verticalStep;
    if (horizontalPage > 0)
        m_horizontalPage = horizontalPage;
    if (verticalPage > 0)
        m_verticalPage = verticalPage;
}

void VisualObject::SetScrollRange(int32_t horizontalMinimum, int32_t verticalMinimum,
                                  int32_t horizontalMaximum, int32_t verticalMaximum) {
    bool changed = false;
    if (horizontalMinimum != m_horizontalMinimum || horizontalMaximum != m_horizontalMaximum) {
        m_horizontalMinimum = horizontalMinimum;
        m_horizontalMaximum = horizontalMaximum;
        if (m_horizontalBars)
            m_horizontalBars->UpdateRanges();
        changed = true;
    }
    if (verticalMinimum != m_verticalMinimum || verticalMaximum != m_verticalMaximum) {
        m_verticalMinimum = verticalMinimum;
        m_verticalMaximum = verticalMaximum;
        if (m_verticalBars)
            m_verticalBars->UpdateRanges();
        changed = true;
    }
    if (!changed)
        return;
    // Each view is scrolled to the offset it already has, so that ScrollTo handles the position
    // again under the new range.
    for (ScrollView* view = FirstScrollView(); view != nullptr; view = NextScrollView(view))
        view->ScrollTo(view->Offset(false), view->Offset(true), true, false, false);
}

namespace {

// Gives the first view whose pane number is 1 in neither direction; when there is none, the last
// view visited, and null without views.
const ScrollView* OriginView(const VisualObject& object) {
    const ScrollView* found = nullptr;
    for (ScrollView* view = object.FirstScrollView(); view != nullptr; view = object.NextScrollView(view)) {
        found = view;
        if (view->Pane(false) != 1 && view->Pane(true) != 1)
            break;
    }
    return found;
}

} // namespace

int32_t VisualObject::ScrolledOriginH() const {
    const ScrollView* view = OriginView(*this);
    return view != nullptr ? view->Offset(false) : 0;
}

int32_t VisualObject::ScrolledOriginV() const {
    const ScrollView* view = OriginView(*this);
    return view != nullptr ? view->Offset(true) : 0;
}
