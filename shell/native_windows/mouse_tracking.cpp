#include "shell/native_windows/mouse_tracking.h"

#include <algorithm>
#include <memory>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/text/tick_count.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/popup_menu_button.h"
#include "shell/native_windows/scroll_bars.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"

// Kinds whose tracking differs: the pane that lays out a design surface
// (its views are not pressed while it has a vertical bar set) and a kind
// that leaves the loop after the first move.
constexpr int32_t ObjectKindLayoutSurface = 1037;
constexpr int32_t ObjectKindSingleMove = 1036;

MouseTrackingState& MouseTracking() {
    static MouseTrackingState state;
    return state;
}

void RecordMousePoint(Point point) {
    MouseTracking().lastMousePoint = point;
    MouseTracking().pendingClickObject = 0;
}

void RememberPendingClick(VisualObject* object) {
    MouseTracking().pendingClickObject = object != nullptr ? object->LiveId() : 0;
}

VisualObject* PendingClickObjectAt(Point point) {
    const MouseTrackingState& state = MouseTracking();
    if (state.pendingClickObject == 0 || point.Differs(state.lastMousePoint))
        return nullptr;
    return static_cast<VisualObject*>(FindLiveObject(state.pendingClickObject, LiveObjectKind::VisualObject));
}

int16_t DragCursorKind(int16_t dragKind) {
    switch (dragKind) {
    case DragKindDropOn:
    case DragKindDropOnOther:
        return TrackingCursor::ObjectDrag;
    case DragKindMove:
    case DragKindCopy:
        return TrackingCursor::MoveDrag;
    case DragKindGroupResize:
    case DragKindGroupMove:
    case DragKindGroupCopy:
        return TrackingCursor::GroupDrag;
    default:
        return 0;
    }
}

namespace {

// The mouse button a press's keys name: the Alt bit marks the right one.
bool IsPrimaryPress(uint32_t keys) {
    return !KeyCode{keys}.HasAlt();
}

// Points between the main window's client area and the native window the
// object draws in (its port's window when it has none).
platform::HWND DrawnIn(const VisualObject& object) {
    if (object.m_nativeWindow != nullptr && object.m_nativeWindow->m_window != nullptr)
        return object.m_nativeWindow->m_window;
    return object.m_port.m_window;
}

void MapPoint(platform::HWND from, platform::HWND to, Point& point) {
    platform::POINT at{point.x, point.y};
    if (from != nullptr)
        platform::ClientToScreen(from, &at);
    if (to != nullptr)
        platform::ScreenToClient(to, &at);
    point.Set(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y));
}

void FromMainWindow(const VisualObject& object, Point& point) {
    MapPoint(MainLoopValues().window(), DrawnIn(object), point);
}

void ToMainWindow(const VisualObject& object, Point& point) {
    MapPoint(DrawnIn(object), MainLoopValues().window(), point);
}

// The button test of the main loop, with the pointer in the coordinates of
// the object's window.
bool ButtonStillDown(const VisualObject& object, Point& point, bool primary) {
    Point inMain = point;
    bool held = MainLoopValues().isMouseButtonStillDown(inMain, primary);
    FromMainWindow(object, inMain);
    point = inMain;
    return held;
}

void WaitForRelease(const VisualObject& object, bool primary) {
    Point point{0, 0};
    while (ButtonStillDown(object, point, primary)) {
    }
}

// Watches the object a loop runs for, which the loop may delete. The
// object's tracking flag tells that a drag of it is in progress: a drag
// loop sets it for its time (and leaves a deleted object alone), a press
// loop leaves it as it is, so that the controls act on the phases it tells.
class ObjectTracking {
public:
    ObjectTracking(VisualObject& object, bool dragging)
        : m_object(&object), m_serial(object.Serial()), m_dragging(dragging) {
        if (m_dragging)
            object.m_tracking = 1;
    }
    ~ObjectTracking() {
        if (m_dragging && IsAlive())
            m_object->m_tracking = 0;
    }
    ObjectTracking(const ObjectTracking&) = delete;
    ObjectTracking& operator=(const ObjectTracking&) = delete;
    bool IsAlive() const { return VisualObject::IsVisualObject(m_object, m_serial); }

private:
    VisualObject* m_object;
    uint32_t m_serial;
    bool m_dragging;
};

// Clears the process-wide cancel flag however the loop ends.
class CancelFlagCleared {
public:
    CancelFlagCleared() = default;
    ~CancelFlagCleared() { MouseTracking().cancelled = false; }
    CancelFlagCleared(const CancelFlagCleared&) = delete;
    CancelFlagCleared& operator=(const CancelFlagCleared&) = delete;
};

int32_t Step(int16_t step) {
    return std::max<int16_t>(1, step);
}

// The view piece of a cursor with its positions.
struct ViewPiece {
    Rect rect{0, 0, 0, 0};
    int32_t horizontal = 0;
    int32_t vertical = 0;
};

ViewPiece PieceOf(const ViewCursor& cursor) {
    ViewPiece piece;
    Rect clip;
    ScrollView::ComputePieceRect(cursor, piece.horizontal, piece.vertical, piece.rect, clip);
    return piece;
}

// The point held within the piece (its last pixel at the right and bottom)
// and taken to the column and row there.
void CellAt(const VisualObject& object, const ViewPiece& piece, Point& point, int32_t& column, int32_t& row) {
    int32_t right = std::max<int32_t>(piece.rect.left, piece.rect.right - 1);
    int32_t bottom = std::max<int32_t>(piece.rect.top, piece.rect.bottom - 1);
    point.x = static_cast<int16_t>(std::clamp<int32_t>(point.x, piece.rect.left, right));
    point.y = static_cast<int16_t>(std::clamp<int32_t>(point.y, piece.rect.top, bottom));
    column = (point.x - piece.rect.left) / Step(object.m_horizontalStep) + piece.horizontal;
    row = (point.y - piece.rect.top) / Step(object.m_verticalStep) + piece.vertical;
}

// How far a position moves in whole pages towards a pointer that lies
// distance pixels beyond the edge: at least one page.
int32_t PagesTowards(int32_t distance, int16_t page, int16_t step) {
    int32_t pageUnits = std::max<int16_t>(1, page);
    int32_t pages = std::max<int32_t>(1, distance / (pageUnits * Step(step)));
    return pages * pageUnits;
}

// Scrolls the cursor's own view by whole pages towards a pointer outside
// it, where the object scrolls that way; true when the view moved.
bool ScrollTowards(VisualObject& object, const ViewCursor& cursor, const ViewPiece& piece, Point point) {
    ScrollView* view = cursor.ownRect ? nullptr : cursor.own;
    if (view == nullptr)
        return false;
    int32_t horizontal = piece.horizontal, vertical = piece.vertical;
    if (object.m_horizontalScrollable) {
        if (point.x < piece.rect.left)
            horizontal -=
                PagesTowards(piece.rect.left - point.x, object.m_horizontalPage, object.m_horizontalStep);
        else if (point.x >= piece.rect.right)
            horizontal += PagesTowards(point.x - piece.rect.right + 1, object.m_horizontalPage,
                                       object.m_horizontalStep);
    }
    if (object.m_verticalScrollable) {
        if (point.y < piece.rect.top)
            vertical -= PagesTowards(piece.rect.top - point.y, object.m_verticalPage, object.m_verticalStep);
        else if (point.y >= piece.rect.bottom)
            vertical +=
                PagesTowards(point.y - piece.rect.bottom + 1, object.m_verticalPage, object.m_verticalStep);
    }
    if (horizontal == piece.horizontal && vertical == piece.vertical)
        return false;
    view->ScrollTo(horizontal, vertical, true, false, false);
    return view->Offset(false) != piece.horizontal || view->Offset(true) != piece.vertical;
}

// One pointer position of a loop: the view scrolls towards a pointer
// outside it where it can and the window is brought up to date, then the
// point is held within the view and taken to the column and row. True
// when the pointer lies inside the view.
bool FollowPointer(VisualObject& object, const ViewCursor& cursor, Point& point, int32_t& column,
                   int32_t& row) {
    ViewPiece piece = PieceOf(cursor);
    bool inside = piece.rect.ContainsPoint(point);
    if (!inside && ScrollTowards(object, cursor, piece, point)) {
        piece = PieceOf(cursor);
        if (object.m_nativeWindow != nullptr && object.m_nativeWindow->m_window != nullptr)
            platform::UpdateWindow(object.m_nativeWindow->m_window);
    }
    CellAt(object, piece, point, column, row);
    return inside;
}

// The centre cell of the object's primary view (its inner Rect at the
// start of its content without one).
void CentreCell(const VisualObject& object, int32_t& column, int32_t& row) {
    Rect rect = object.m_innerRect;
    int32_t horizontal = 0, vertical = 0;
    if (ScrollView* view = object.PrimaryScrollView()) {
        rect = view->m_rect;
        horizontal = view->Offset(false);
        vertical = view->Offset(true);
    }
    column = rect.Width() / (2 * Step(object.m_horizontalStep)) + horizontal;
    row = rect.Height() / (2 * Step(object.m_verticalStep)) + vertical;
}

// The point of a mouse message in the coordinates of the object's window.
Point MessagePoint(const VisualObject& object, const platform::MSG& message) {
    Point point;
    point.Set(static_cast<int16_t>(platform::GET_X_LPARAM(message.lParam)),
              static_cast<int16_t>(platform::GET_Y_LPARAM(message.lParam)));
    MapPoint(message.hwnd, DrawnIn(object), point);
    return point;
}

bool IsButtonDown(platform::UINT message) {
    using namespace platform;
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

// The pop-up of a combo-like control is followed after its button is
// released, until a second press: inside the view it ends the tracking as
// a release, on one of the object's scroll bars it is handed to the set
// that holds the bar (the pending button messages removed first), and
// anywhere else it ends the tracking and goes on to where it was made.
// Each move in between is told as phase 6 or 7. Answers the last point.
Point FollowPopupAfterRelease(VisualObject& object, const ViewCursor& cursor, Point point, uint32_t keys,
                              bool doubleClick, ActionResult& result, const ObjectTracking& alive) {
    using namespace platform;
    for (;;) {
        MSG message;
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage())
                return point;
            continue;
        }
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return point;
        }
        if (message.message < WM_MOUSEFIRST || message.message > WM_MOUSELAST) {
            TranslateMessage(&message);
            DispatchMessage(&message);
            continue;
        }
        Point at = MessagePoint(object, message);
        if (message.message == WM_MOUSEMOVE) {
            point = at;
            int32_t column = 0, row = 0;
            Point shown = at;
            bool inside = FollowPointer(object, cursor, shown, column, row);
            object.TrackMouse(inside ? TrackMovedInside : TrackMovedOutside, shown, column, row, keys,
                              doubleClick, result);
            if (!alive.IsAlive())
                return point;
            continue;
        }
        if (!IsButtonDown(message.message))
            continue;
        if (PieceOf(cursor).rect.ContainsPoint(at))
            return at;
        if (ScrollBarSet* bars = object.HitScrollBar(at)) {
            MSG pending;
            while (PeekMessage(&pending, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
            }
            uint32_t pressKeys =
                message.message == WM_RBUTTONDOWN || message.message == WM_RBUTTONDBLCLK ? KeyAltBit : 0;
            bars->HandleMouseDown(at, pressKeys);
            if (!alive.IsAlive())
                return point;
            continue;
        }
        PostMessage(message.hwnd, message.message, message.wParam, message.lParam);
        return at;
    }
}

} // namespace

// --- Hit-testing, cursor and help ---

VisualObject* VisualObject::FindTargetByUse(Point, int16_t use) {
    if (use > HitUse::Last)
        return nullptr;
    switch (use) {
    case HitUse::Press:
    case HitUse::DoublePress:
        return IsVisible() && !m_noClick && m_enterable ? this : nullptr;
    case HitUse::AnyObject:
        return this;
    case HitUse::PressNotEnterable:
    case HitUse::DoublePressNotEnterable:
        return IsVisible() && (IsDisabled() || !m_enterable) ? this : nullptr;
    default:
        return IsVisible() ? this : nullptr;
    }
}

ScrollBarSet* VisualObject::HitScrollBar(Point point) const {
    if (!IsVisible())
        return nullptr;
    if (m_horizontalScrollBar && m_horizontalBars && m_horizontalBars->BarArea().ContainsPoint(point))
        return m_horizontalBars.get();
    if (m_verticalScrollBar && m_verticalBars && m_verticalBars->BarArea().ContainsPoint(point))
        return m_verticalBars.get();
    return nullptr;
}

void VisualObject::UpdateCursor(Point point) {
    if (m_selectionHandle != 0) {
        SetCursorShape(TrackingCursor::SelectionHandle);
        return;
    }
    if (ScrollBarSet* bars = HitScrollBar(point)) {
        SetCursorShape(bars->IsVertical() ? TrackingCursor::VerticalBar : TrackingCursor::HorizontalBar);
        return;
    }
    SetCursorShape(TrackingCursor::Arrow);
}

void VisualObject::ShowHelpAtPoint(VisualObject* target, Point point) {
    if (target != nullptr) {
        target->ShowHelpAtPoint(nullptr, point);
        return;
    }
    // The pop-up marker takes a help click on itself.
    if (m_popupMenuButton &&
        m_popupMenuButton->HandleHelpClick(point, !point.Differs(MouseTracking().lastMousePoint)))
        return;
    if (m_nativeWindow == nullptr)
        return;
    HelpBar* bar = ProgramState().application.helpBar();
    if (bar == nullptr)
        return;
    Point reported = point;
    if (point.Differs(MouseTracking().lastMousePoint)) {
        ViewCursor cursor;
        int32_t column = 0, row = 0;
        if (!FindPieceAtPoint(point, cursor, column, row))
            return;
        Rect piece = PieceOf(cursor).rect;
        reported.Set(static_cast<int16_t>((piece.left + piece.right) / 2),
                     static_cast<int16_t>((piece.top + piece.bottom) / 2));
        ToMainWindow(*this, reported);
    }
    ClassAddress address;
    GetClassAddress(address);
    int16_t kind = address.library != nullptr && m_fieldId != 0 ? HelpReferenceDialog : 0;
    uint32_t state = IsDisabled() ? HelpFlagD : 0;
    if ((m_kindCode == ObjectKindTextButton || m_kindCode == ObjectKindButtonControl) && IsPressedOrChecked())
        state |= HelpFlagC;
    bar->ShowObjectReference(kind, address.item, m_fieldId, static_cast<int32_t>(reported.Packed()), state,
                             0);
}

// --- Presses on the frame ---

void VisualObject::RouteToWindowParts(Rect piece, Point point, uint32_t keys, bool doubleClick,
                                      ActionResult& result) {
    // The menu bar, toolbar and button strip parts of a top-level object
    // take their presses first. Then the scroll bars; then the box where both rulers meet, which drags
    // their origin (the right button, queued with the Alt bit, switches the
    // units); otherwise the loop waits for the release. The pop-up marker
    // stands on the vertical bar and takes its presses first.
    if (m_parent == nullptr && OfferToWindowParts(piece, point, keys, doubleClick, result))
        return;
    if (m_popupMenuButton && m_popupMenuButton->HandlePress(point, keys, result))
        return;
    if (m_horizontalBars && m_horizontalBars->HandleMouseDown(point, keys))
        return;
    if (m_verticalBars && m_verticalBars->HandleMouseDown(point, keys))
        return;
    if (m_verticalRuler && m_horizontalRuler) {
        Rect corner =
            Rect::Make(piece.left, piece.top, piece.left + RulerThickness, piece.top + RulerThickness);
        if (corner.ContainsPoint(point)) {
            DragRulerOrigin(corner, KeyCode{keys}.HasAlt());
            return;
        }
    }
    WaitForRelease(*this, IsPrimaryPress(keys));
}

// --- The tracking loop ---

void VisualObject::ModalTrackingLoop(int16_t mode, Point point, uint32_t keys, ActionResult& result) {
    KeyCode keyCode{keys};
    bool doubleClick = mode == TrackingModeDoublePress;
    // 1. A press the program made at the last mouse point is reported at the
    // centre of the view, without following the mouse.
    if (keyCode.HasFlag21() && point.Equals(MouseTracking().lastMousePoint)) {
        int32_t column = 0, row = 0;
        CentreCell(*this, column, row);
        uint32_t serial = Serial();
        TrackMouse(TrackPressedExtending, point, column, row, keys, doubleClick, result);
        if (IsVisualObject(this, serial))
            TrackMouse(TrackReleasedInside, point, column, row, keys, doubleClick, result);
        return;
    }
    // The window parts of a top-level object lie inside its view, over the
    // edges of its contents: they take their presses first.
    if (m_parent == nullptr && (mode == TrackingModePress || mode == TrackingModeDoublePress) &&
        OfferToWindowParts(m_rect, point, keys, doubleClick, result))
        return;
    // 2. The view under the point.
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    bool inView = !(m_kindCode == ObjectKindLayoutSurface && m_verticalBars) &&
                  FindPieceAtPoint(point, cursor, column, row);
    if (inView) {
        if (mode == TrackingModeContextPress) {
            ContextPressOnContents(nullptr, cursor, point, column, row, keys, result);
            return;
        }
        SetViewsFromCursor(cursor);
    } else {
        // 3. A press on the frame of a piece.
        ViewCursor walk;
        Rect piece;
        while (NextPaintPiece(walk, piece)) {
            if (!piece.ContainsPoint(point))
                continue;
            if (mode == TrackingModeContextPress) {
                ContextPressOnFrame(walk, point, keys, result);
                return;
            }
            SetViewsFromCursor(walk);
            RouteToWindowParts(piece, point, keys, doubleClick, result);
            return;
        }
    }
    // 7. Neither in a view nor during a tracking: only the release.
    bool trackingActive = TrackingInProgress();
    bool primary = IsPrimaryPress(keys);
    if (!inView && !trackingActive) {
        WaitForRelease(*this, primary);
        return;
    }
    if (!inView) {
        int32_t h = 0, v = 0;
        Rect piece;
        VisibleRectInParents(cursor, h, v, piece);
        Point at = point;
        CellAt(*this, PieceOf(cursor), at, column, row);
    }
    // 4. The press itself.
    ObjectTracking tracking(*this, false);
    CancelFlagCleared cancelCleared;
    UpdateCursor(point);
    if (mode == TrackingModePress) {
        VisualObject* target = FindTargetByUse(point, HitUse::UnderPointer);
        if (target != nullptr && DragState::TrackDrag(target, primary, point))
            return;
    }
    TrackMouse(keyCode.HasShift() ? TrackPressedExtending : TrackPressed, point, column, row, keys,
               doubleClick, result);
    if (!tracking.IsAlive())
        return;
    if ((m_kindCode == ObjectKindRepeatingRows && result.IsSet()) || m_kindCode == ObjectKindMenuBar)
        return;
    // 5. The mouse followed while the button is held.
    Point mouse = point;
    Point last = point;
    bool inside = inView;
    while (!MouseTracking().cancelled && ButtonStillDown(*this, mouse, primary)) {
        if (mouse.Equals(last) && inside)
            continue;
        last = mouse;
        Point at = mouse;
        inside = FollowPointer(*this, cursor, at, column, row);
        TrackMouse(inside ? TrackMovedInside : TrackMovedOutside, at, column, row, keys, doubleClick, result);
        if (!tracking.IsAlive())
            return;
        if (m_kindCode == ObjectKindSingleMove)
            break;
    }
    // A combo-like control's pop-up, in the 3-D look, is followed on until
    // a second press.
    if (trackingActive && GraphicsSettings().threeDLook) {
        mouse = FollowPopupAfterRelease(*this, cursor, mouse, keys, doubleClick, result, tracking);
        if (!tracking.IsAlive())
            return;
    }
    // 6. The release.
    SetTrackingInProgress(false);
    bool onFloatingToolbar = m_parent != nullptr && m_parent->m_kindCode == ObjectKindToolbar;
    SetTrackedObject(onFloatingToolbar ? this : m_parent);
    ViewPiece piece = PieceOf(cursor);
    inside = piece.rect.ContainsPoint(mouse);
    MouseTracking().insideAtRelease = inside;
    CellAt(*this, piece, mouse, column, row);
    TrackMouse(inside ? TrackReleasedInside : TrackReleasedOutside, mouse, column, row, keys, doubleClick,
               result);
}

// --- Dragging ---

void VisualObject::RunDragAndDrop(Point point, uint32_t keys, ActionResult&, int32_t value,
                                  VisualObject* source, int16_t kind) {
    if (source == nullptr)
        source = this;
    int16_t dragKind = kind != 0 ? kind : source->m_dragMode;
    int16_t use = DragCursorKind(dragKind);
    if (use == 0)
        return;
    VisualObject* dragged = source->FindTargetByUse(point, use);
    if (dragged == nullptr)
        return;
    bool started = false;
    std::unique_ptr<DragState> drag = DragState::Begin(dragged, dragKind, started);
    if (drag == nullptr || !started)
        return;
    drag->SetValue(value);
    ObjectTracking tracking(*this, true);
    ViewCursor cursor;
    int32_t column = 0, row = 0;
    bool scrolls = (dragKind == DragKindDropOn || dragKind == DragKindDropOnOther) &&
                   FindPieceAtPoint(point, cursor, column, row);
    bool primary = IsPrimaryPress(keys);
    Point inMain = point;
    ToMainWindow(*this, inMain);
    while (MainLoopValues().isMouseButtonStillDown(inMain, primary)) {
        drag->Track(DragTrackMove, keys, inMain);
        if (scrolls && tracking.IsAlive()) {
            Point at = inMain;
            FromMainWindow(*this, at);
            AutoScrollWhileDragging(cursor, at, keys);
        }
    }
    drag->Track(DragTrackRelease, keys, inMain);
}

void VisualObject::AutoScrollWhileDragging(const ViewCursor& cursor, Point point, uint32_t keys) {
    ScrollView* view = cursor.ownRect ? nullptr : cursor.own;
    ViewPiece piece = PieceOf(cursor);
    if (view == nullptr || piece.rect.ContainsPoint(point))
        return;
    Rect zone = piece.rect;
    zone.left = static_cast<int16_t>(zone.left - AutoScrollMargin);
    zone.top = static_cast<int16_t>(zone.top - AutoScrollMargin);
    zone.right = static_cast<int16_t>(zone.right + (m_verticalScrollBar
                                                        ? platform::GetSystemMetrics(platform::SM_CXVSCROLL)
                                                        : AutoScrollMargin));
    zone.bottom = static_cast<int16_t>(zone.bottom + (m_horizontalScrollBar
                                                          ? platform::GetSystemMetrics(platform::SM_CYHSCROLL)
                                                          : AutoScrollMargin));
    int32_t start = TickCount();
    bool primary = IsPrimaryPress(keys);
    Point mouse = point;
    uint32_t serial = Serial();
    while (zone.ContainsPoint(mouse)) {
        auto towards = [](int16_t at, int16_t low, int16_t high, int16_t step) -> int32_t {
            int32_t units = std::max<int32_t>(1, AutoScrollPixels / Step(step));
            return at < low ? -units : at >= high ? units : 0;
        };
        int32_t horizontal =
            m_horizontalScrollBar ? towards(mouse.x, piece.rect.left, piece.rect.right, m_horizontalStep) : 0;
        int32_t vertical =
            m_verticalScrollBar ? towards(mouse.y, piece.rect.top, piece.rect.bottom, m_verticalStep) : 0;
        if (horizontal == 0 && vertical == 0)
            return;
        if (TicksSince(start) > AutoScrollDelayTicks) {
            view->ScrollTo(piece.horizontal + horizontal, piece.vertical + vertical, true, false, true);
            if (!IsVisualObject(this, serial))
                return;
            piece = PieceOf(cursor);
        }
        if (!ButtonStillDown(*this, mouse, primary))
            return;
    }
}
