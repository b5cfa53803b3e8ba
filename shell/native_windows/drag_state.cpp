/*
 * Follows a dragged object, or a group of selected siblings, with an outline and turns the release
 * into a move, copy, resize or drop event. Begin creates the drag and Track receives its points,
 * sending kinds that place the object itself and kinds that drop on a target down separate paths.
 * The outline inverts pixels, so erasing means drawing again at the remembered point. A group is
 * placed at once, while a single object's drop goes through the event queue and HandleDropEvent.
 * The mouse functions for the evaluator and the press-and-hold test work without a drag as well.
 */
#include "shell/native_windows/drag_state.h"

#include <cstdlib>
#include <vector>

#include "core/host/main_loop_values.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/tick_count.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

constexpr ColourValue OutlineColour = 0;
// The objects a target search asks for: drop targets and objects under the
// mouse.
constexpr int16_t FindUseDropTarget = 11;
constexpr int16_t FindUseUnderMouse = 13;
constexpr int16_t KindCodePane = 1035;
constexpr int16_t KindCodeList = 1027;
// Cursor numbers of the drag.
constexpr int32_t CursorNoDrop = 13;
constexpr int32_t CursorDropOn = 14;
constexpr int32_t CursorDropOnOther = 15;
constexpr int32_t CursorMove = 16;
// Mouse button function codes.
constexpr int16_t ButtonPrimaryUp = 96, ButtonPrimaryDown = 97, ButtonSecondaryUp = 98,
                  ButtonSecondaryDown = 99;
// How far the mouse may move while a press is held still.
constexpr int HoldSlop = 3;

// Holds no ownership: the unique_ptr that Begin hands out owns the drag, and its destructor clears
// this pointer.
DragState*& CurrentDrag() {
    static DragState* current = nullptr;
    return current;
}

// Only the pointer is kept, so the services table must outlive its use here. Null is allowed, and
// each user tests for it.
const DragServices*& Services() {
    static const DragServices* services = nullptr;
    return services;
}

// The content of the window that shows the object.
VisualObject* WindowContentOf(VisualObject* object) {
    // The object's native window decides when it has one with a content; otherwise the topmost
    // parent stands for the content. The result is null only for a null object.
    if (object == nullptr)
        return nullptr;
    if (object->m_nativeWindow != nullptr && object->m_nativeWindow->m_content != nullptr)
        return object->m_nativeWindow->m_content;
    VisualObject* top = object;
    while (top->m_parent != nullptr)
        top = top->m_parent;
    return top;
}

// The object's region for a drag; its rectangle when the object builds
// none.
void ObjectRegion(VisualObject* object, Region& region, int16_t kind) {
    // Emptied first, so that an empty region after the call means the object built none.
    region.SetEmpty();
    object->BuildClipRegion(region, kind);
    if (region.IsEmpty()) {
        Rect rect;
        object->GetRect(rect);
        region.SetRect(rect);
    }
}

// The rectangle with its resize corner moved by dx, dy, normalised.
Rect MoveCorner(Rect rect, int16_t edge, int16_t dx, int16_t dy) {
    // Any edge other than the three corners named here moves the bottom right. Moving the left
    // side of a rectangle from 10 to 50 by 60 gives left 70 and right 50, which is why the result
    // is normalised.
    bool left = edge == ResizeTopLeft || edge == ResizeBottomLeft;
    bool top = edge == ResizeTopLeft || edge == ResizeTopRight;
    if (left)
        rect.left = static_cast<int16_t>(rect.left + dx);
    else
        rect.right = static_cast<int16_t>(rect.right + dx);
    if (top)
        rect.top = static_cast<int16_t>(rect.top + dy);
    else
        rect.bottom = static_cast<int16_t>(rect.bottom + dy);
    rect.Normalize();
    return rect;
}

// Collects the selection before the caller acts on it, so that MoveGroup can copy or remove
// children without disturbing the walk through the container. The object itself is included when
// it is selected.
std::vector<VisualObject*> SelectedSiblings(VisualObject* object) {
    std::vector<VisualObject*> selected;
    VisualObject* container = object != nullptr ? object->m_parent : nullptr;
    if (container == nullptr)
        return selected;
    for (VisualObject* child = container->NextChild(nullptr); child != nullptr;
         child = container->NextChild(child))
        if (child->m_selected)
            selected.push_back(child);
    return selected;
}

// The setting reaches down one level only: an object is enabled by itself or by its direct parent,
// not by a grandparent.
bool IsDropEnabled(const VisualObject* object) {
    return object->m_dropEnabled != 0 ||
           (object->m_parent != nullptr && object->m_parent->m_dropEnabled != 0);
}

bool Accepts(const VisualObject* target, const VisualObject* dragged) {
    return target != nullptr && AcceptsDraggedKind(target->m_acceptFlags, dragged->m_kindCode);
}

// A true result also guarantees that the window and its content are not null, which the callers
// rely on.
bool IsVisibleDocument(const NativeWindow* window) {
    return window != nullptr && window->m_windowKind == DocumentWindowKind && window->IsVisible() &&
           window->m_content != nullptr;
}

// Without a method queue the event is simply destroyed together with the parameter.
void PushToEventQueue(std::unique_ptr<DragEvent> event) {
    if (ActionQueue* events = QueueEntry(QueueEntryMethods))
        events->PushFront(std::move(event));
}

// Walks the window content's visible pieces; a content without pieces is
// one piece over its rectangle at origin 0, 0.
template <typename Visit> void ForEachPiece(VisualObject* content, Visit visit) {
    int32_t cursor = 0;
    content->StartPieceCursor(cursor);
    Point origin;
    Rect piece;
    bool any = false;
    while (content->NextVisiblePiece(cursor, origin, piece)) {
        any = true;
        visit(origin, piece);
    }
    if (!any) {
        Rect rect;
        content->GetRect(rect);
        origin.Set(0, 0);
        visit(origin, rect);
    }
}

} // namespace

// Flags 0x84 accept kinds 1027 and 1035, as 0x84 is 0x4 plus 0x80. A kind that is not in the table
// is accepted only by AcceptEveryObject.
bool AcceptsDraggedKind(uint32_t flags, int16_t kindCode) {
    if (flags == AcceptEveryObject)
        return true;
    static const struct {
        uint32_t bit;
        int16_t kind;
    } bits[] = {{0x1, 1025},  {0x2, 1026},  {0x4, 1027},  {0x8, 1029},
                {0x10, 1030}, {0x20, 1031}, {0x40, 1034}, {0x80, 1035}};
    for (const auto& entry : bits)
        if (entry.kind == kindCode)
            return (flags & entry.bit) != 0;
    return false;
}

// A field added to DragEvent must be copied here too, or the clone carries its default. The
// pointers are copied as they are, so both events refer to the same objects.
std::unique_ptr<PendingAction> DragEvent::Clone() const {
    auto copy = std::make_unique<DragEvent>();
    copy->m_type = m_type;
    copy->m_subtype = m_subtype;
    copy->m_object = m_object;
    copy->m_flag = m_flag;
    copy->m_window = m_window;
    copy->m_container = m_container;
    copy->m_dragKind = m_dragKind;
    copy->m_point = m_point;
    copy->m_rect = m_rect;
    copy->m_secondary = m_secondary;
    copy->m_windowSerial = m_windowSerial;
    return copy;
}

// The previous table is returned so that a caller can put it back later.
const DragServices* SetDragServices(const DragServices* services) {
    const DragServices* previous = Services();
    Services() = services;
    return previous;
}

// Null means that no copy was made; PlaceObject depends on this before it removes the original.
VisualObject* CopyObjectToWindow(VisualObject* object, VisualObject* targetContent, Rect rect) {
    const DragServices* services = Services();
    if (services == nullptr || services->copyObjectToWindow == nullptr || object == nullptr ||
        targetContent == nullptr)
        return nullptr;
    return services->copyObjectToWindow(object, targetContent, rect);
}

// The hit test uses the system's cursor position, while the caller gets the main loop's mouse
// point, which is set even when the result is null. The search climbs from the innermost window
// handle to the first one that belongs to a native window and stops at the main window.
NativeWindow* WindowUnderMouse(Point& point) {
    MainLoopValues().mousePoint(point);
    POINT screen{};
    GetCursorPos(&screen);
    HWND main = ProgramMainWindow();
    NativeWindow* window = nullptr;
    for (HWND h = WindowFromPoint(screen); h != nullptr && h != main; h = GetParent(h))
        if ((window = NativeWindowFromHandle(h, true)) != nullptr)
            break;
    if (window == nullptr)
        return nullptr;
    POINT inWindow = screen;
    ScreenToClient(window->m_window, &inWindow);
    RECT client{};
    GetClientRect(window->m_window, &client);
    // Over the caption or border the mouse counts as outside. Right and bottom are exclusive: a
    // client area 200 wide takes x from 0 to 199.
    if (inWindow.x < client.left || inWindow.x >= client.right || inWindow.y < client.top ||
        inWindow.y >= client.bottom)
        return nullptr;
    return window;
}

// ---- The drag ----

DragState::DragState() = default;

// The arrow is restored first; for a group SetDragCursor does nothing, as the cursor was never
// changed. The current pointer is cleared only if it still names this drag, since a later Begin
// may have replaced it.
DragState::~DragState() {
    SetDragCursor(DragCursorEnd);
    if (CurrentDrag() == this)
        CurrentDrag() = nullptr;
}

DragState* DragState::Current() {
    return CurrentDrag();
}

// An object without a parent cannot be dragged, and the result is then null with started false.
// The caller owns the drag, and Current answers it for as long as it lives or until another Begin.
std::unique_ptr<DragState> DragState::Begin(VisualObject* object, int16_t dragKind, bool& started) {
    started = false;
    if (object == nullptr || object->m_parent == nullptr)
        return nullptr;
    auto drag = std::make_unique<DragState>();
    drag->m_dragKind = dragKind;
    drag->m_sourceContent = WindowContentOf(object);
    drag->m_sourceWindow = drag->m_sourceContent;
    drag->m_crossWindowDrops = drag->m_sourceContent->m_crossWindowDrops;
    // Control is read once, at the start: pressing or releasing it later does not switch between
    // moving and copying. The group mark must be set before SetDragCursor below, which leaves the
    // cursor alone for groups.
    if (dragKind == DragKindGroupResize || dragKind == DragKindGroupMove) {
        drag->m_group = 1;
        if (dragKind == DragKindGroupMove && IsControlDown())
            drag->m_dragKind = DragKindGroupCopy;
    }
    // Taken after the Control test, so that a group copy is recorded as such.
    drag->m_groupKind = drag->m_dragKind;
    drag->m_object = object;
    object->GetRect(drag->m_objectRect);
    CurrentDrag() = drag.get();
    drag->SetDragCursor(DragCursorDragging);
    started = true;
    return drag;
}

// Only a resize uses the distance to the point here. For a move or copy the region stays at the
// objects' present places, and DrawDragFeedback shifts it when drawing.
void DragState::BuildGroupRegion(Region& region, Point point) const {
    region.SetEmpty();
    int16_t dx = static_cast<int16_t>(point.x - m_startPoint.x);
    int16_t dy = static_cast<int16_t>(point.y - m_startPoint.y);
    for (VisualObject* child : SelectedSiblings(m_object)) {
        Rect rect;
        child->GetRect(rect);
        if (m_groupKind == DragKindGroupResize)
            rect = MoveCorner(rect, m_resizeEdge, dx, dy);
        region.Union(Region::FromRect(rect));
    }
}

// Needs m_startPoint to be set already, because the group region is measured from it.
void DragState::BuildFeedbackRegion() {
    if (m_group)
        BuildGroupRegion(m_feedbackRegion, m_startPoint);
    else
        ObjectRegion(m_object, m_feedbackRegion, m_dragKind);
}

void DragState::Track(int16_t code, uint32_t, Point point) {
    // Whatever its code, the first call starts the drag and its point becomes the origin of all
    // later distances.
    if (!m_started) {
        m_started = 1;
        m_startPoint = point;
        m_currentPoint = point;
        m_startPosition = point;
        m_drawnPoint = point;
        m_target = nullptr;
        BuildFeedbackRegion();
        if (IsOwnKind())
            m_feedbackRegion.GetBounds(m_resultRect);
    }
    if (code == DragTrackMove) {
        if (IsOwnKind())
            TrackOwnFeedback(point, false);
        else
            TrackDropFeedback(point, false);
        // Updated only after the feedback, because TrackOwnFeedback compares the new point with
        // the previous one to skip needless redrawing.
        m_currentPoint = point;
        // Runs from the mouse back to the start: from 100 to 130 gives -30.
        m_delta[0] = static_cast<int16_t>(m_startPoint.x - point.x);
        m_delta[1] = static_cast<int16_t>(m_startPoint.y - point.y);
        return;
    }
    if (code != DragTrackRelease && code != DragTrackCancel)
        return;
    m_started = 0;
    m_dropped = 1;
    // Ending exactly at the start point counts as no drag: nothing is dropped and only the outline
    // goes.
    if (point.Differs(m_startPoint)) {
        if (IsOwnKind())
            DropOwn(point);
        else
            DropOnTarget(point);
    } else {
        EraseOutline();
    }
}

// Shift holds a group to one axis, the one with the longer distance. From 100, 100 the point 140,
// 110 becomes 140, 100; equal distances keep the vertical movement.
Point DragState::ConstrainedPoint(Point point) const {
    if (!m_group || !IsShiftDown())
        return point;
    int dx = std::abs(point.x - m_startPoint.x), dy = std::abs(point.y - m_startPoint.y);
    if (dx > dy)
        point.y = m_startPoint.y;
    else
        point.x = m_startPoint.x;
    return point;
}

// The source window qualifies without an accept test; another document window needs cross-window
// drops and a content that accepts the object's kind.
bool DragState::OwnTargetQualifies(NativeWindow* window) const {
    if (!IsVisibleDocument(window))
        return false;
    if (window->m_content == m_sourceContent)
        return true;
    return m_crossWindowDrops != 0 && Accepts(window->m_content, m_object);
}

// Draws a second time at the point last drawn, which inverts the same pixels back. With any other
// point the old outline would stay and a second one appear. The null candidate leaves a target
// marker standing.
void DragState::EraseOutline() {
    if (!m_feedbackShown)
        return;
    DrawDragFeedback(nullptr, false, m_drawnPoint);
    m_feedbackShown = 0;
}

// The final call draws nothing new: it removes the outline and leaves in m_windowQualified the
// answer that DropOwn reads next.
void DragState::TrackOwnFeedback(Point point, bool final) {
    Point mouse;
    NativeWindow* window = WindowUnderMouse(mouse);
    if (!OwnTargetQualifies(window)) {
        m_windowQualified = 0;
        SetDragCursor(DragCursorNoDrop);
        EraseOutline();
        return;
    }
    m_windowQualified = 1;
    SetDragCursor(DragCursorDragging);
    // While the mouse rests, the outline is left standing instead of being erased and redrawn.
    if (point.Equals(m_currentPoint) && m_feedbackShown && !final)
        return;
    EraseOutline();
    if (final)
        return;
    Point at = ConstrainedPoint(point);
    DrawDragFeedback(nullptr, true, at);
    // The constrained point is remembered, not the mouse point, because the erase must repeat
    // exactly what was drawn.
    m_drawnPoint = at;
    m_feedbackShown = 1;
}

// Finds the drop target under the mouse and leaves it in m_target, where DropOnTarget picks it up
// after the final call. A window that does not qualify leaves the target null.
void DragState::TrackDropFeedback(Point point, bool final) {
    Point mouse;
    NativeWindow* window = WindowUnderMouse(mouse);
    bool qualifies =
        IsVisibleDocument(window) && (window->m_content == m_sourceContent || m_crossWindowDrops);
    VisualObject* target = nullptr;
    if (qualifies) {
        VisualObject* content = window->m_content;
        Point inWindow = mouse;
        content->m_port.PointFromMainWindow(inWindow);
        VisualObject* candidate = content->FindTargetByUse(inWindow, FindUseDropTarget);
        if (candidate != nullptr && !IsDropEnabled(candidate))
            candidate = nullptr;
        // The order matters: the object found comes first, then its parent if that is a pane, and
        // last the window's content as a fallback. Each must accept the dragged object's kind.
        if (candidate != nullptr && candidate != m_sourceContent && Accepts(candidate, m_object))
            target = candidate;
        else if (candidate != nullptr && candidate->m_parent != nullptr &&
                 candidate->m_parent->m_kindCode == KindCodePane && Accepts(candidate->m_parent, m_object))
            target = candidate->m_parent;
        else if (Accepts(content, m_object))
            target = content;
    }
    m_windowQualified = qualifies ? 1 : 0;
    SetDragCursor(qualifies ? DragCursorDragging : DragCursorNoDrop);
    EraseOutline();
    // The old marker has to go before a new target is marked, since only one marked target is
    // remembered and the old one could not be found again. The final call removes it even from an
    // unchanged target.
    if (m_markedTarget != nullptr && (m_markedTarget != target || final))
        DrawMarker(m_markedTarget, false);
    m_target = target;
    if (final || !qualifies)
        return;
    DrawDragFeedback(target, true, point);
    m_drawnPoint = point;
    m_feedbackShown = 1;
}

// Showing the marked target again or hiding one that is not marked does nothing, so calls may
// repeat without drawing twice. The parent draws the marker when there is one.
void DragState::DrawMarker(VisualObject* candidate, bool show) {
    if (candidate == nullptr)
        return;
    if (show && candidate == m_markedTarget)
        return;
    if (!show && candidate != m_markedTarget)
        return;
    VisualObject* marking = candidate->m_parent != nullptr ? candidate->m_parent : candidate;
    marking->DrawChildMarker(candidate, show);
    m_markedTarget = show ? candidate : nullptr;
}

void DragState::DrawDragFeedback(VisualObject* candidate, bool show, Point point) {
    // Nothing is drawn at the start point. The matching erase comes with the same point and also
    // does nothing, so the pair still cancels out.
    if (point.Equals(m_startPoint))
        return;
    Region fresh;
    const Region* region = &m_feedbackRegion;
    // In a group resize every rectangle changes shape, so the region is rebuilt for the point and
    // not shifted. The other kinds shift the stored region by the distance moved.
    if (m_groupKind == DragKindGroupResize) {
        BuildGroupRegion(fresh, point);
        region = &fresh;
    }
    int16_t dx = 0, dy = 0;
    if (m_groupKind != DragKindGroupResize) {
        dx = static_cast<int16_t>(point.x - m_startPoint.x);
        dy = static_cast<int16_t>(point.y - m_startPoint.y);
    }
    VisualObject* content = m_sourceContent;
    if (content != nullptr) {
        ForEachPiece(content, [&](Point origin, Rect piece) {
            DrawingPort& port = content->m_port;
            port.SetClipRect(piece);
            // Each piece shifts its own copy, because the offset includes that piece's origin:
            // moved by 30 in a piece with origin 200, the outline shifts by 230.
            Region moved = *region;
            moved.Offset(static_cast<int16_t>(dx + origin.x), static_cast<int16_t>(dy + origin.y));
            port.FrameRegion(moved, OutlineColour, PatternGreyBitmap, RasterNotXor);
            port.ReleaseContext();
        });
    }
    // Kinds that drop on a target mark it; the others record the region's bounds, still without
    // the distance moved, which PostDropEvent adds.
    if (m_dragKind == DragKindDropOn || m_dragKind == DragKindDropOnOther)
        DrawMarker(candidate, show);
    else
        region->GetBounds(m_resultRect);
}

// A group is placed directly and passes no dragged value. A single object first passes its value,
// so that this is done before the drop event is queued.
void DragState::DropOwn(Point point) {
    if (m_group) {
        TrackOwnFeedback(point, true);
        if (m_windowQualified)
            MoveGroup(point);
        return;
    }
    if (const DragServices* services = Services(); services != nullptr && services->passDraggedValue)
        services->passDraggedValue(m_object);
    TrackOwnFeedback(point, true);
    if (m_windowQualified)
        PostDropEvent(m_object, point);
}

void DragState::DropOnTarget(Point point) {
    if (const DragServices* services = Services(); services != nullptr && services->passDraggedValue)
        services->passDraggedValue(m_object);
    TrackDropFeedback(point, true);
    if (m_target != nullptr)
        PostDropEvent(m_target, point);
}

// The object is the dragged one for kinds that place it and the target for kinds that drop on it;
// null falls back to the source content.
void DragState::PostDropEvent(VisualObject* object, Point point) {
    auto event = std::make_unique<DragEvent>();
    event->m_type = m_dragKind == DragKindCopy ? DragEventCopyDrop : DragEventDrop;
    event->m_object = object != nullptr ? object : m_sourceContent;
    event->m_flag = 1;
    event->m_window = m_sourceWindow;
    event->m_container = event->m_object->m_parent;
    event->m_dragKind = m_dragKind;
    event->m_point = point;
    event->m_rect = m_resultRect;
    // The recorded bounds are those at the start of the drag. A left side of 20 dragged from 100
    // to 130 becomes 50.
    event->m_rect.Offset(static_cast<int16_t>(point.x - m_startPoint.x),
                         static_cast<int16_t>(point.y - m_startPoint.y));
    PushToEventQueue(std::move(event));
}

void DragState::MoveGroup(Point point) {
    // Applies the same constraint as the outline, so that with Shift held the group lands where it
    // was shown.
    point = ConstrainedPoint(point);
    int16_t dx = static_cast<int16_t>(point.x - m_startPosition.x);
    int16_t dy = static_cast<int16_t>(point.y - m_startPosition.y);
    if (dx == 0 && dy == 0)
        return;
    Point mouse;
    NativeWindow* window = WindowUnderMouse(mouse);
    if (window == nullptr)
        return;
    for (VisualObject* child : SelectedSiblings(m_object)) {
        Rect rect;
        child->GetRect(rect);
        // A resize moves the same corner of each selected object by the same distance; a move or
        // copy shifts the whole rectangle.
        if (m_groupKind == DragKindGroupResize)
            rect = MoveCorner(rect, m_resizeEdge, dx, dy);
        else
            rect.Offset(dx, dy);
        PlaceObject(child, rect, window->m_content, m_groupKind == DragKindGroupCopy, false);
    }
}

// Places only single moves and copies. The event that PlaceObject posts for a new object has its
// own kind, so it is not placed a second time.
void DragState::HandleDropEvent(const DragEvent& event) {
    if (event.m_dragKind != DragKindMove && event.m_dragKind != DragKindCopy)
        return;
    PlaceObject(event.m_object, event.m_rect, event.m_window, event.m_dragKind == DragKindCopy, true);
}

// Returns the new object when a copy was made. Null is no sign of failure by itself, as a move
// inside the same content makes no new object.
VisualObject* DragState::PlaceObject(VisualObject* object, Rect rect, VisualObject* targetContent, bool copy,
                                     bool post) {
    if (object == nullptr || targetContent == nullptr)
        return nullptr;
    VisualObject* ownContent = WindowContentOf(object);
    VisualObject* made = nullptr;
    if (targetContent == ownContent) {
        if (copy) {
            made = CopyObjectToWindow(object, targetContent, rect);
        } else {
            Rect old;
            object->GetRect(old);
            // Invalidated both before and after the change, so that the old place and the new one
            // are redrawn.
            object->Invalidate(true, false);
            // Move and resize take differences: from left 10 and width 40 to left 25 and width 60
            // means moving by 15 and growing by 20.
            object->MoveBy(static_cast<int16_t>(rect.left - old.left),
                           static_cast<int16_t>(rect.top - old.top));
            object->ResizeBy(static_cast<int16_t>(rect.Width() - old.Width()),
                             static_cast<int16_t>(rect.Height() - old.Height()));
            object->Invalidate(true, false);
            object->FlushPendingRedraw();
        }
    } else {
        object->Invalidate(true, false);
        made = CopyObjectToWindow(object, targetContent, rect);
        // A move takes the object out of its old window only once the copy
        // stands in the new one.
        const DragServices* services = Services();
        if (!copy && made != nullptr && services != nullptr && services->removeField != nullptr)
            services->removeField(ownContent, object);
    }
    // Only a newly made object is announced, and only when the caller asks; MoveGroup does not.
    if (post && made != nullptr) {
        auto event = std::make_unique<DragEvent>();
        event->m_type = DragEventDrop;
        event->m_object = made;
        event->m_flag = 1;
        event->m_window = targetContent;
        event->m_container = made->m_parent;
        event->m_dragKind = DragKindNewObject;
        event->m_rect = rect;
        PushToEventQueue(std::move(event));
    }
    return made;
}

// The object is null after every failure. The point is converted to the content's coordinates only
// on success and stays in main window coordinates otherwise. A window may be returned with a null
// object, so callers test both.
NativeWindow* DragState::FindTargetUnderMouse(VisualObject*& object, Point& point, bool documentOnly,
                                              bool windowOnly, bool allowToolbars) {
    object = nullptr;
    POINT screen{};
    GetCursorPos(&screen);
    MainLoopValues().mousePoint(point);
    HWND main = ProgramMainWindow();
    NativeWindow* window = nullptr;
    for (HWND h = WindowFromPoint(screen); h != nullptr && h != main; h = GetParent(h))
        if ((window = NativeWindowFromHandle(h, true)) != nullptr)
            break;
    if (window == nullptr || window->m_content == nullptr)
        return nullptr;
    if (documentOnly && window->m_windowKind != DocumentWindowKind &&
        !(allowToolbars && window->m_windowKind == ToolbarWindowKind))
        return nullptr;
    if (!window->IsVisible())
        return nullptr;
    VisualObject* content = window->m_content;
    content->m_port.PointFromMainWindow(point);
    object = windowOnly ? content : content->FindTargetByUse(point, FindUseUnderMouse);
    return window;
}

// Waits in a loop while the button is down. True means that a hold event was queued; releasing the
// button or moving too far gives false.
bool DragState::TrackDrag(VisualObject* object, bool primary, Point point) {
    if (object == nullptr || object->m_dragMode == 0)
        return false;
    VisualObject* content = WindowContentOf(object);
    NativeWindow* window = content != nullptr ? content->m_nativeWindow : nullptr;
    if (!IsVisibleDocument(window))
        return false;
    Region region;
    ObjectRegion(object, region, object->m_dragMode);
    Point inContent = point;
    // The region is compared in unscrolled coordinates, so the offset of each scroll view under
    // the point is added: y 20 in a view scrolled down by 50 is tested as 70.
    for (ScrollView* view = object->FirstScrollView(); view != nullptr; view = object->NextScrollView(view))
        if (view->m_rect.ContainsPoint(point))
            inContent.Offset(static_cast<int16_t>(view->Offset(false)),
                             static_cast<int16_t>(view->Offset(true)));
    if (!region.ContainsPoint(inContent))
        return false;
    // Converted to main window coordinates to match the positions the loop reports.
    Point press = point;
    content->m_port.PointToMainWindow(press);
    int32_t start = TickCount();
    Point now;
    while (MainLoopValues().isMouseButtonStillDown(now, primary)) {
        // With a press at x 100, 103 still counts as held and 104 gives up.
        if (std::abs(now.x - press.x) > HoldSlop || std::abs(now.y - press.y) > HoldSlop)
            return false;
        // The hold must last longer than half the double-click time: with 30 ticks, it takes more
        // than 15.
        if (TicksSince(start) > DoubleClickTicks() / 2) {
            auto event = std::make_unique<DragEvent>();
            event->m_type = primary ? DragEventHoldPrimary : DragEventHoldSecondary;
            event->m_subtype = DragEventHoldSubtype;
            event->m_object = object;
            event->m_secondary = primary ? 0 : 1;
            event->m_window = content;
            event->m_windowSerial = window->m_serial;
            event->m_point = point;
            PushToEventQueue(std::move(event));
            return true;
        }
    }
    return false;
}

// Function mode on a drag for the length of an evaluator call.
class DragState::FunctionModeGuard {
public:
    // Function mode keeps SetDragCursor from changing the cursor. The earlier value is saved, not
    // assumed to be 0, so guards may nest; a null drag is accepted because these functions also
    // work with none in progress.
    explicit FunctionModeGuard(DragState* drag) : m_drag(drag) {
        if (m_drag != nullptr) {
            m_saved = m_drag->m_functionMode;
            m_drag->m_functionMode = 1;
        }
    }
    ~FunctionModeGuard() {
        if (m_drag != nullptr)
            m_drag->m_functionMode = m_saved;
    }
    FunctionModeGuard(const FunctionModeGuard&) = delete;
    FunctionModeGuard& operator=(const FunctionModeGuard&) = delete;

private:
    DragState* m_drag;
    uint8_t m_saved = 0;
};

bool DragState::MouseFunction(int16_t selector, int32_t& value) {
    FunctionModeGuard functionMode(Current());
    bool answered = true;
    VisualObject* object = nullptr;
    Point point;
    NativeWindow* window = FindTargetUnderMouse(object, point, true, false, selector == 1);
    switch (selector) {
    case 2:
        // The text position under the point comes from the text field's own
        // measuring, which it does not offer yet.
        value = 0;
        break;
    case 3:
    case 6: {
        // Selector 3 asks the object under the mouse and 6 its parent, if it has one. Only lists
        // and panes are asked for a row; anything else answers 0.
        VisualObject* asked = object;
        if (selector == 6 && asked != nullptr && asked->m_parent != nullptr)
            asked = asked->m_parent;
        value = asked != nullptr && (asked->m_kindCode == KindCodeList || asked->m_kindCode == KindCodePane)
                    ? asked->RowAtPoint(point, 0)
                    : 0;
        break;
    }
    case 4:
    case 5: {
        bool vertical = selector == 5;
        value = 0;
        if (object == nullptr || window == nullptr)
            break;
        int16_t hStep, vStep, hUnit, vUnit;
        object->GetScrollSteps(hStep, vStep, hUnit, vUnit);
        ScrollView* view = object->PrimaryScrollView();
        int32_t position = view != nullptr ? view->Offset(vertical) : 0;
        Point origin{0, 0};
        // Finds the origin of the piece that holds the point; it stays 0, 0 when no piece does.
        ForEachPiece(window->m_content, [&](Point pieceOrigin, Rect piece) {
            if (piece.ContainsPoint(point))
                origin = pieceOrigin;
        });
        int32_t unit = vertical ? vUnit : hUnit;
        // Adds the scrolled distance to the distance within the piece: unit 8, position 5, point
        // 130 and origin 100 give 40 + 30 = 70.
        value = unit * position + (vertical ? point.y - origin.y : point.x - origin.x);
        break;
    }
    default:
        // Selector 1 answers a notation item, which the notation makes.
        answered = false;
        break;
    }
    return answered;
}

// Reads the button's state at the time of the call, so the up and down codes of one button give
// opposite answers. An unknown code sets the value to 0 and returns false.
bool DragState::MouseButtonFunction(int16_t code, int32_t& value) {
    FunctionModeGuard functionMode(Current());
    bool answered = true;
    switch (code) {
    case ButtonPrimaryUp:
        value = MainLoopValues().isMouseButtonDown(true) ? 0 : 1;
        break;
    case ButtonPrimaryDown:
        value = MainLoopValues().isMouseButtonDown(true) ? 1 : 0;
        break;
    case ButtonSecondaryUp:
        value = MainLoopValues().isMouseButtonDown(false) ? 0 : 1;
        break;
    case ButtonSecondaryDown:
        value = MainLoopValues().isMouseButtonDown(false) ? 1 : 0;
        break;
    default:
        value = 0;
        answered = false;
        break;
    }
    return answered;
}

// A group drag and function mode leave the cursor as it is, and so does a drag kind without a
// cursor of its own, for which the number stays 0.
void DragState::SetDragCursor(int16_t code) {
    if (m_group || m_functionMode)
        return;
    int32_t cursor = 0;
    switch (code) {
    case DragCursorNoDrop:
        cursor = CursorNoDrop;
        break;
    case DragCursorEnd:
        cursor = CursorCode::Arrow;
        break;
    case DragCursorDragging:
        cursor = m_dragKind == DragKindDropOn                                 ? CursorDropOn
                 : m_dragKind == DragKindDropOnOther                          ? CursorDropOnOther
                 : (m_dragKind == DragKindMove || m_dragKind == DragKindCopy) ? CursorMove
                                                                              : 0;
        break;
    default:
        break;
    }
    if (cursor == 0)
        return;
    // The cursor change must not see a drag in progress.
    struct AsideGuard {
        // The member is initialised before the constructor body clears the pointer, so it holds
        // the running drag; the destructor puts it back after the cursor is set.
        DragState* saved = CurrentDrag();
        AsideGuard() { CurrentDrag() = nullptr; }
        ~AsideGuard() { CurrentDrag() = saved; }
    } aside;
    SetCursorShape(cursor);
}
