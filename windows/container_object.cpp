/*
 * Keeps an ordered, doubly linked list of child objects and carries layout, visibility,
 * notifications, hit testing and painting through it. LinkChild and UnlinkChild keep the sibling
 * links, parent pointers and role pointers in step, and ReplaceChild builds on both; children
 * still linked are deleted with the container. Painting runs from the first child to the last and
 * then the current child, while FindTargetByUse asks in the reverse order, so what is drawn on top
 * is hit first. FlushPendingRedraw repaints marked children by the same stacking order.
 */
#include "windows/container_object.h"

#include <algorithm>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"

namespace {

// The comparisons are strict, so rectangles that merely share an edge, one ending at 10 and the
// other starting at 10, do not meet.
bool Meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Meaningful for rectangles that meet; for others the edges would come out crossed, which is why
// InvalidateOverlap tests Meets first.
Rect Overlap(const Rect& a, const Rect& b) {
    return Rect::Make(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
}

// Invalidates, in the object's window, where two rectangles overlap.
void InvalidateOverlap(const VisualObject& object, const Rect& a, const Rect& b) {
    if (!Meets(a, b) || object.m_nativeWindow == nullptr || object.m_nativeWindow->m_window == nullptr)
        return;
    Rect overlap = Overlap(a, b);
    platform::RECT area{overlap.left, overlap.top, overlap.right, overlap.bottom};
    platform::InvalidateRect(object.m_nativeWindow->m_window, &area, false);
}

// The offset (in scroll units) a view of one direction takes so that the
// span from first to last (pixels of the scrolled area) shows in a window
// of the given size; the present offset when it already shows. A view at
// its start needs only the span's first pixels to show.
int32_t OffsetShowing(int32_t offset, int16_t step, int32_t first, int32_t last, int32_t size,
                      int16_t leadWidth) {
    // A step of zero would otherwise divide by zero below.
    if (step <= 0)
        step = 1;
    int32_t shownFirst = offset * step;
    if (offset == 0 && leadWidth > 0)
        last = std::min(last, first + leadWidth);
    if (first >= shownFirst && last <= shownFirst + size)
        return offset;
    // A span that starts before the view, or is too large for it, is lined up by its start;
    // dividing rounds down so that its first pixel shows.
    if (first < shownFirst || last - first > size)
        return first / step;
    // A span running past the end is lined up by its end, rounded up. With step 8, size 100 and
    // last 150 this gives 57 / 8 = 7, showing pixels 56 to 156; offset 6 would stop at 148.
    return (last - size + step - 1) / step;
}

} // namespace

ContainerObject::ContainerObject(int32_t kindCode) : VisualObject(kindCode) {
    m_container = 1;
}

ContainerObject::ContainerObject(int32_t kindCode, int32_t fieldIdent, VisualObject* parent, Rect rect)
    : VisualObject(kindCode, fieldIdent, parent, rect) {
    m_container = 1;
    // A parent that is not a container is not given this object as a listed child, and so will not
    // delete it through its list.
    if (auto* container =
            parent != nullptr && parent->m_container ? dynamic_cast<ContainerObject*>(parent) : nullptr)
        container->LinkChild(this, nullptr);
}

ContainerObject::~ContainerObject() {
    // The window parts first; then the children, first to last.
    DeleteWindowParts();
    // Unlinking moves m_firstChild on, which is what ends the loop, and takes the child out of the
    // list before it is deleted. This relies on listed children naming this container as their
    // parent.
    while (VisualObject* child = m_firstChild) {
        UnlinkChild(child);
        delete child;
    }
}

// --- The child list ---

VisualObject* ContainerObject::NextChild(VisualObject* child) const {
    // Null starts a walk: passing each result back in visits the list in order until null comes
    // back. Passing that null in again would start over.
    if (child == nullptr)
        return m_firstChild;
    return child->m_parent == this ? child->m_nextSibling : nullptr;
}

VisualObject* ContainerObject::PreviousChild(VisualObject* child) const {
    if (child == nullptr)
        return m_lastChild;
    return child->m_parent == this ? child->m_previousSibling : nullptr;
}

void ContainerObject::LinkChild(VisualObject* child, VisualObject* before) {
    if (child == nullptr || child == this)
        return;
    // The child leaves its old list before its sibling links are overwritten. A container's
    // UnlinkChild also clears the roles the child held there, even when it is only being moved
    // within the same list.
    if (child->m_parent != nullptr)
        child->m_parent->UnlinkChild(child);
    // A sibling from another container marks no place in this list, so the child goes to the end
    // instead.
    if (before != nullptr && before->m_parent != this)
        before = nullptr;
    child->m_parent = this;
    child->AttachNativeWindow(m_nativeWindow, false);
    child->m_nextSibling = before;
    // Putting X before B in the list A, B makes A the one before X; the lines below then point A
    // forward and B back to X. With no neighbour on a side, m_firstChild or m_lastChild takes the
    // pointer instead.
    child->m_previousSibling = before != nullptr ? before->m_previousSibling : m_lastChild;
    if (child->m_previousSibling != nullptr)
        child->m_previousSibling->m_nextSibling = child;
    else
        m_firstChild = child;
    if (before != nullptr)
        before->m_previousSibling = child;
    else
        m_lastChild = child;
}

void ContainerObject::UnlinkChild(VisualObject* child) {
    // A child is in the list when it is the first or has one before it; an
    // object that only names the container as parent is not.
    if (child == nullptr || child->m_parent != this ||
        (child != m_firstChild && child->m_previousSibling == nullptr))
        return;
    if (child->m_previousSibling != nullptr)
        child->m_previousSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling != nullptr)
        child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    else
        m_lastChild = child->m_previousSibling;
    child->m_nextSibling = child->m_previousSibling = nullptr;
    // With the parent cleared, a second UnlinkChild for the same object returns at the first test.
    child->m_parent = nullptr;
    // A role must not outlive the child's place in the list, or the container would go on using an
    // object it no longer holds.
    for (VisualObject** role : {&m_currentChild, &m_defaultButton, &m_cancelButton, &m_focusedButton})
        if (*role == child)
            *role = nullptr;
}

void ContainerObject::ReplaceChild(VisualObject* newChild, VisualObject* oldChild) {
    if (newChild == nullptr || oldChild == nullptr || newChild == oldChild || oldChild->m_parent != this)
        return;
    // The new child is linked in front of the old one while that still marks the place. The old
    // child is afterwards unlinked but not deleted, so it remains the caller's to deal with.
    LinkChild(newChild, oldChild);
    // The roles are read before the unlink clears them.
    bool current = m_currentChild == oldChild;
    bool defaultButton = m_defaultButton == oldChild;
    bool cancelButton = m_cancelButton == oldChild;
    bool focusedButton = m_focusedButton == oldChild;
    UnlinkChild(oldChild);
    if (current)
        m_currentChild = newChild;
    if (defaultButton)
        m_defaultButton = newChild;
    if (cancelButton)
        m_cancelButton = newChild;
    if (focusedButton)
        m_focusedButton = newChild;
    // These pointers are not members of the container and UnlinkChild does not touch them, so they
    // can still be compared with the old child here.
    if (CurrentField() == oldChild)
        SetCurrentField(newChild);
    if (FocusObject() == oldChild)
        SetFocusObject(newChild);
    if (HoveredField() == oldChild)
        SetHoveredField(newChild);
    if (TrackedObject() == oldChild)
        SetTrackedObject(newChild);
}

int32_t ContainerObject::ChildCount() const {
    int32_t count = 0;
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        ++count;
    return count;
}

// Searches depth first: a child's descendants come before its next sibling, so with duplicate
// identifiers the first in that order wins. Inner searches pass false for report, because a miss
// in one branch is no error while other branches remain.
VisualObject* ContainerObject::FindChild(int32_t identifier, bool report) const {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (child->m_fieldId == identifier)
            return child;
        if (auto* inner = child->m_container ? dynamic_cast<ContainerObject*>(child) : nullptr)
            if (VisualObject* found = inner->FindChild(identifier, false))
                return found;
    }
    if (report) {
        String255 number;
        number.AssignCText(std::to_string(identifier).c_str());
        FatalError(ErrorMissingChild, &number);
    }
    return nullptr;
}

// Looks at direct children alone, unlike FindChild, which also goes into nested containers.
bool ContainerObject::HasChildWithIdent(int32_t identifier) const {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->m_fieldId == identifier)
            return true;
    return false;
}

// Fits the label to its text and moves the field up behind it, keeping the field's width. With the
// label's left edge at 10 and text 50 wide, the label ends at 62 and the field starts at 64. Both
// lookups report a missing object as a fatal error.
void ContainerObject::FitLabelBeforeField(int32_t identifier) {
    VisualObject* label = FindChild(identifier + LabelIdentOffset, true);
    VisualObject* field = FindChild(identifier, true);
    if (label == nullptr || field == nullptr)
        return;
    String255 text;
    label->GetText(text);
    int16_t width =
        label->m_port.TextWidth(text.Text(), text.Length(), label->m_port.m_font, label->m_port.m_style);
    Rect labelRect;
    label->GetRect(labelRect);
    labelRect.right = static_cast<int16_t>(labelRect.left + width + 2);
    label->SetRect(labelRect);
    Rect fieldRect;
    field->GetRect(fieldRect);
    int16_t fieldWidth = fieldRect.Width();
    fieldRect.left = static_cast<int16_t>(labelRect.left + 4 + width);
    fieldRect.right = static_cast<int16_t>(fieldRect.left + fieldWidth);
    field->SetRect(fieldRect);
}

// --- Roles ---

void ContainerObject::SetCurrentChild(VisualObject* child) {
    // Kept so that repainting and scrolling happen just when a different child becomes current.
    VisualObject* previous = m_currentChild;
    m_currentChild = child;
    if (child != nullptr && child != previous && IsShowing()) {
        Rect rect;
        child->GetRect(rect);
        if (previous != nullptr) {
            Rect previousRect;
            previous->GetRect(previousRect);
            // The previous child was painted over the new one, so the area they share has to be
            // drawn again in the new order.
            InvalidateOverlap(*this, rect, previousRect);
        }
        // The new current child is painted on top of the siblings after it.
        for (VisualObject* later = m_lastChild; later != nullptr && later != child;
             later = later->m_previousSibling) {
            if (!later->IsVisible() || later->IsDisabled())
                continue;
            Rect laterRect;
            later->GetRect(laterRect);
            InvalidateOverlap(*this, rect, laterRect);
        }
        // A window instance counts as scrolling in a direction only if it also has that scroll
        // bar; for other kinds the scrollable flag is enough.
        bool horizontal =
            m_horizontalScrollable && (m_horizontalScrollBar || m_kindCode != ObjectKindWindowInstance);
        bool vertical =
            m_verticalScrollable && (m_verticalScrollBar || m_kindCode != ObjectKindWindowInstance);
        ScrollView* view = horizontal || vertical ? PrimaryScrollView() : nullptr;
        if (view != nullptr) {
            int16_t horizontalStep, verticalStep, horizontalUnit, verticalUnit;
            GetScrollSteps(horizontalStep, verticalStep, horizontalUnit, verticalUnit);
            Rect inner;
            GetInnerRect(inner);
            int32_t h = view->Offset(false);
            int32_t v = view->Offset(true);
            // Subtracting the inner rectangle's origin turns the child's edges into pixels of the
            // scrolled area. Horizontally, a view at offset 0 stays put when the child's first
            // ScrollIntoViewLeadWidth pixels show; the vertical call passes 0, so there the full
            // height counts.
            if (horizontal)
                h = OffsetShowing(h, horizontalStep, rect.left - inner.left, rect.right - inner.left,
                                  inner.Width(), ScrollIntoViewLeadWidth);
            if (vertical)
                v = OffsetShowing(v, verticalStep, rect.top - inner.top, rect.bottom - inner.top,
                                  inner.Height(), 0);
            if (h != view->Offset(false) || v != view->Offset(true))
                view->ScrollTo(h, v, 0);
        }
    }
    // Makes this container the current child of its parent, and so on up through the enclosing
    // containers. This runs even when the child is null or unchanged.
    if (auto* parent =
            m_parent != nullptr && m_parent->m_container ? dynamic_cast<ContainerObject*>(m_parent) : nullptr)
        parent->SetCurrentChild(this);
}

// --- Operations carried on to the children ---

void ContainerObject::Realise() {
    VisualObject::Realise();
    MakeWindowParts();
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        child->Realise();
}

void ContainerObject::ResizeBy(int16_t dx, int16_t dy) {
    Rect before = m_rect;
    VisualObject::ResizeBy(dx, dy);
    // The edges may have moved by less than asked (the size limits).
    auto edgeDx = static_cast<int16_t>(m_rect.right - before.right);
    auto edgeDy = static_cast<int16_t>(m_rect.bottom - before.bottom);
    if (edgeDx == 0 && edgeDy == 0)
        return;
    // Children get the change that really took place. If 30 was asked and the limits allowed 20, a
    // child that follows the right edge moves by 20 and one that grows in width widens by 20; a
    // child with both flags does both.
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        int16_t moveX = child->m_followsRight ? edgeDx : 0;
        int16_t moveY = child->m_followsBottom ? edgeDy : 0;
        if (moveX != 0 || moveY != 0)
            child->MoveBy(moveX, moveY);
        int16_t growX = child->m_growsWidth ? edgeDx : 0;
        int16_t growY = child->m_growsHeight ? edgeDy : 0;
        if (growX != 0 || growY != 0)
            child->ResizeBy(growX, growY);
    }
}

void ContainerObject::OnViewChanged() {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        child->OnViewChanged();
}

void ContainerObject::ApplyVisibility(bool shown) {
    VisualObject::ApplyVisibility(shown);
    // Children hidden on their own account are left alone. The qualified call runs the base
    // version, so a container among the children does not run this override for its own children.
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->IsVisible())
            child->VisualObject::ApplyVisibility(shown);
}

void ContainerObject::ApplyEnabled() {
    UpdateScrollFlags();
    // Each child takes the container's state whatever its own was, so enabling the container also
    // enables children that had been disabled singly.
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        child->SetDisabled(IsDisabled());
}

void ContainerObject::Notify(int16_t code, intptr_t value, int32_t value2) {
    // The owner test limits closing to the object that owns the native window; containers nested
    // inside it do not close it.
    if (code == NotifyActivationChanged && m_closeOnDeactivate && m_nativeWindow != nullptr &&
        m_nativeWindow->m_ownerObject == this) {
        NativeWindow* front = TopProgramWindow();
        if (front != m_nativeWindow) {
            VisualObject* frontOwner = front != nullptr ? front->m_ownerObject : nullptr;
            bool keptOpen = frontOwner != nullptr && (frontOwner->m_kindCode == ObjectKindDialogOwner ||
                                                      frontOwner->m_kindCode == ObjectKindChooserOwner);
            // A dialog or chooser in front leaves the window open. Any other window in front
            // closes it, and so does having no program window in front at all.
            if (!keptOpen) {
                CloseNativeWindow(false);
                // After closing, the children are no longer told of the change.
                return;
            }
        }
    }
    if (code == NotifyNotForChildren)
        return;
    // The base handling runs for this code alone; other codes go straight to the children.
    if (code == NotifyRulersChanged)
        VisualObject::Notify(code, value, value2);
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        child->Notify(code, value, value2);
}

VisualObject* ContainerObject::FindKeyTarget(uint32_t key) {
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (VisualObject* target = child->FindKeyTarget(key))
            return target;
    return nullptr;
}

VisualObject* ContainerObject::FindFocusTarget(bool allow, bool backwards) {
    // When focus is not allowed or the container is hidden, the base class decides. Otherwise the
    // container does not offer itself: the answer comes from the first child with a target,
    // counted from the end when going backwards, or is null.
    if (!allow || !IsVisible())
        return VisualObject::FindFocusTarget(allow, backwards);
    for (VisualObject* child = backwards ? m_lastChild : m_firstChild; child != nullptr;
         child = backwards ? child->m_previousSibling : child->m_nextSibling)
        if (VisualObject* target = child->FindFocusTarget(allow, backwards))
            return target;
    return nullptr;
}

VisualObject* ContainerObject::FindTargetByUse(Point point, int16_t use) {
    // The container itself must qualify for the use.
    bool qualifies;
    // Uses 1 and 2 also need clicks to be allowed, and 6 is accepted even while hidden. The rest
    // need a visible container and a number up to 13, so use 14 gives null.
    if (use == 1 || use == 2)
        qualifies = IsVisible() && !m_noClick;
    else if (use == 6)
        qualifies = true;
    else
        qualifies = use <= 13 && IsVisible();
    if (!qualifies)
        return nullptr;
    if (m_firstChild == nullptr)
        return this;
    int32_t cursor;
    StartPieceCursor(cursor);
    Point origin;
    Rect piece;
    bool found = false;
    bool anyPiece = false;
    // The piece that holds the point is kept after the loop, because children are tested against
    // it.
    while (NextVisiblePiece(cursor, origin, piece)) {
        anyPiece = true;
        if (piece.ContainsPoint(point)) {
            found = true;
            break;
        }
    }
    // An object that keeps no pieces of its own shows as its rectangle.
    if (!anyPiece) {
        piece = m_rect;
        found = piece.ContainsPoint(point);
    }
    // A point outside the container's pieces still answers with the container, not null; deciding
    // whether the point belongs here is left to the caller.
    if (!found)
        return this;
    // Topmost first: the current child, then from the last child back.
    auto ask = [&](VisualObject* child) -> VisualObject* {
        if (!child->IsVisible())
            return nullptr;
        // Cleared before the rectangle is tested, so visible children that the point misses lose
        // it too, until a target is found and the search stops.
        child->m_selectionHandle = 0;
        Rect rect;
        child->GetRect(rect);
        if (!Meets(rect, piece) || !rect.ContainsPoint(point))
            return nullptr;
        return child->FindTargetByUse(point, use);
    };
    if (m_currentChild != nullptr)
        if (VisualObject* target = ask(m_currentChild))
            return target;
    for (VisualObject* child = m_lastChild; child != nullptr; child = child->m_previousSibling)
        if (child != m_currentChild)
            if (VisualObject* target = ask(child))
                return target;
    return this;
}

// --- Painting ---

void ContainerObject::PaintContents(const ViewCursor& cursor, int32_t, int32_t, Rect, Rect clip) {
    PaintChildren(cursor, clip);
}

// The NOT-XOR raster makes a second identical drawing undo the first, so the same call both shows
// and removes the marker, and show is not consulted. The frames must fall in the same places both
// times, or traces stay behind.
void ContainerObject::DrawChildMarker(VisualObject* child, bool /*show*/) {
    if (child == nullptr || m_nativeWindow == nullptr || m_nativeWindow->m_window == nullptr)
        return;
    const PenSpec pen{2, 2, 0, 0};
    auto frame = [&](Rect rect) {
        Rect reach = rect;
        // A negative inset grows the rectangle, here by the pen's 2 pixels on each side, so that
        // the clip does not cut the frame's line.
        reach.Inset(-pen.width, -pen.height);
        m_port.SetClipRect(reach);
        m_port.FrameRect(rect, 0, pen, RasterNotXor);
        m_port.ReleaseContext();
    };
    if (child == this) {
        platform::RECT client{};
        platform::GetClientRect(m_nativeWindow->m_window, &client);
        // The container's own marker lies 3 pixels inside the window's client area, since outside
        // it nothing would show; a child's marker lies 3 pixels outside its pieces.
        Rect inside = Rect::Make(client.left, client.top, client.right, client.bottom);
        inside.Inset(3, 3);
        frame(inside);
        return;
    }
    if (!child->IsVisible())
        return;
    ViewCursor cursor;
    Rect piece, clip;
    while (child->NextPaintClip(cursor, piece, clip)) {
        piece.Inset(-3, -3);
        frame(piece);
    }
}

void ContainerObject::PaintChildren(const ViewCursor& cursor, Rect update) {
    auto paint = [&](VisualObject* child) {
        if (!child->IsVisible() || child->m_kindCode == ObjectKindToolbar || child->IsWindowPart())
            return;
        // Makes sure the child draws in the window the container has now.
        child->AttachNativeWindow(m_nativeWindow, false);
        ViewCursor childCursor;
        StartPieceCursor(*child, cursor, childCursor);
        int32_t h = 0, v = 0;
        Rect piece, clip;
        // Intersect also narrows clip to the update area, so the child is painted just where both
        // apply and is skipped when nothing is left.
        if (!ScrollView::ComputePieceRect(childCursor, h, v, piece, clip) || !clip.Intersect(update))
            return;
        child->PaintClipped(childCursor, piece, clip, false, false);
    };
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child != m_currentChild)
            paint(child);
    // The current child is painted last, over the others; a current child
    // inside a child container is that container's to paint.
    if (m_currentChild != nullptr && m_currentChild->m_parent == this)
        paint(m_currentChild);
    // Pop-up parts of a repeating-row field's cells lie over everything.
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->m_kindCode == ObjectKindRepeatingRows && child->IsVisible())
            child->PaintPopupChild(cursor, update);
}

void ContainerObject::FlushPendingRedraw() {
    // Read before the base call, which may clear the flag.
    bool childPending = m_childPending != 0;
    VisualObject::FlushPendingRedraw();
    if (!childPending || !IsVisible() || !IsShowing())
        return;
    Region repainted;
    repainted.SetEmpty();
    // Brings one child up to date. A marked child repaints all its pieces and adds them to
    // repainted; an unmarked one, which lies above those handled earlier, repaints just the parts
    // they have painted over. This holds only while children are passed in stacking order, lowest
    // first.
    auto flushChild = [&](VisualObject* child) {
        if (!child->IsVisible() || child->m_kindCode == ObjectKindToolbar || child->IsWindowPart())
            return;
        bool marked = child->m_contentsPending || child->m_framePending;
        // Nothing beneath has been repainted yet, so an unmarked child is still intact.
        if (!marked && repainted.IsEmpty())
            return;
        child->AttachNativeWindow(m_nativeWindow, false);
        ViewCursor cursor;
        Rect piece;
        while (child->NextPaintPiece(cursor, piece)) {
            int32_t h = 0, v = 0;
            Rect clip;
            if (!ScrollView::ComputePieceRect(cursor, h, v, piece, clip) || clip.IsEmpty())
                continue;
            Region area = Region::FromRect(clip);
            // In the unmarked case Intersect cuts area down to the shared part. That part is
            // already in repainted, so it need not be added.
            if (marked)
                repainted.Union(area);
            else if (!area.Intersect(repainted))
                continue;
            // Painting takes a rectangle, so an irregular area is widened to its bounds.
            Rect bounds;
            area.GetBounds(bounds);
            PaintObjectNow(*child, bounds);
        }
        child->m_contentsPending = child->m_framePending = 0;
    };
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child != m_currentChild)
            flushChild(child);
    // Handled last, as in PaintChildren, so that the current child ends up on top.
    if (m_currentChild != nullptr)
        flushChild(m_currentChild);
    // A second pass lets children with marked descendants settle those, after the children
    // themselves have been repainted.
    for (VisualObject* child = m_firstChild; child != nullptr; child = child->m_nextSibling)
        if (child->m_childPending)
            child->FlushPendingRedraw();
}

// The flag is tested before the cast, so null and objects that are not containers both give null
// without a cast.
ContainerObject* AsContainer(VisualObject* object) {
    return object != nullptr && object->m_container ? dynamic_cast<ContainerObject*>(object) : nullptr;
}
