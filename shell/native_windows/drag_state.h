// Dragging the objects of application windows with the mouse.
//
// An object's own mouse handling starts a drag (DragState::Begin), hands
// every mouse position to it while the button is down (Track, code 6) and
// then the release (code 2) or a cancel (code 8). The drag draws an outline
// of the dragged object that follows the mouse, sets the cursor, finds the
// object a drop lands on and posts the events that carry the drop out at the
// head of the event queue. There is at most one drag at a time; while it
// lives it is the current drag.
//
// The outline is framed with the grey pattern in the inverting raster mode,
// so drawing it a second time at the same place takes it away again.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "shell/drawing/geometry.h"

class NativeWindow;
class VisualObject;

// Drag kinds: 1 and 2 drop the object on a target object (they differ in
// the cursor); 3 moves the object itself and 4 copies it; 5 resizes the
// selected group of a window by one corner; 6 moves the group, 7 copies it.
constexpr int16_t DragKindDropOn = 1;
constexpr int16_t DragKindDropOnOther = 2;
constexpr int16_t DragKindMove = 3;
constexpr int16_t DragKindCopy = 4;
constexpr int16_t DragKindGroupResize = 5;
constexpr int16_t DragKindGroupMove = 6;
constexpr int16_t DragKindGroupCopy = 7;
// The drag kind of the event that announces an object a drop made.
constexpr int16_t DragKindNewObject = 98;

// Track codes.
constexpr int16_t DragTrackMove = 6;
constexpr int16_t DragTrackRelease = 2;
constexpr int16_t DragTrackCancel = 8;

// Event types the drags post, and the sub-type of a press held still.
constexpr int16_t DragEventDrop = 64;
constexpr int16_t DragEventCopyDrop = 79;
constexpr int16_t DragEventHoldPrimary = 62;
constexpr int16_t DragEventHoldSecondary = 69;
constexpr int16_t DragEventHoldSubtype = 63;

// Cursor codes of SetDragCursor.
constexpr int16_t DragCursorNoDrop = 1;
constexpr int16_t DragCursorEnd = 2;
constexpr int16_t DragCursorDragging = 3;

// Acceptance flags: this value exactly accepts every object.
constexpr uint32_t AcceptEveryObject = 0x4000;

// The resize corners of a group resize.
constexpr int16_t ResizeTopLeft = 0;
constexpr int16_t ResizeTopRight = 1;
constexpr int16_t ResizeBottomLeft = 2;
constexpr int16_t ResizeBottomRight = 3;

// Whether acceptance flags accept an object of the kind code: 0x4000
// accepts all, 0 none; any other value bit by bit (1: 1025, 2: 1026, 4:
// 1027, 8: 1029, 0x10: 1030, 0x20: 1031, 0x40: 1034, 0x80: 1035).
bool AcceptsDraggedKind(uint32_t flags, int16_t kindCode);

// The event a drag posts: a drop, an announced new object or a press held
// still. Running it does nothing: the event processing of the window
// objects takes it from the queue (DragState::HandleDropEvent carries a
// drop of kind 3 or 4 out).
class DragEvent : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    DragEvent() : PendingAction(PendingActionEvent) {}
    void Run() override {}
    std::unique_ptr<PendingAction> Clone() const override;

    int16_t m_type = 0;
    int16_t m_subtype = 0;
    VisualObject* m_object = nullptr;
    uint8_t m_flag = 0;
    VisualObject* m_window = nullptr; // the window content
    VisualObject* m_container = nullptr;
    int16_t m_dragKind = 0;
    Point m_point{0, 0};
    Rect m_rect{0, 0, 0, 0};
    uint8_t m_secondary = 0;
    int32_t m_windowSerial = 0;
};

// What the drags need of the window instances and the notation: copying an
// object's field into another window's class, removing a field from its
// window, and passing the dragged value through its notation reference.
// Each may be null: then nothing is copied, removed or passed.
struct DragServices {
    VisualObject* (*copyObjectToWindow)(VisualObject* object, VisualObject* targetContent, Rect rect);
    void (*removeField)(VisualObject* content, VisualObject* object);
    void (*passDraggedValue)(VisualObject* object);
};
// Replaces the services (null: none) and answers the previous ones.
const DragServices* SetDragServices(const DragServices* services);

// The object's field added to the target window at the rectangle, made and
// shown there; null when it could not be copied.
VisualObject* CopyObjectToWindow(VisualObject* object, VisualObject* targetContent, Rect rect);

// The document window under the mouse, with the mouse position in
// main-window client coordinates; null when none is there or the position
// lies outside its client area.
NativeWindow* WindowUnderMouse(Point& point);

class DragState {
public:
    ZERVA_ALLOCATED_CLASS

    DragState();
    // Sets the end cursor; no longer the current drag.
    ~DragState();
    DragState(const DragState&) = delete;
    DragState& operator=(const DragState&) = delete;

    // A drag of the object; null (started false) when the object lies in no
    // container. Kind 6 becomes 7 with Control down. The drag becomes the
    // current drag.
    static std::unique_ptr<DragState> Begin(VisualObject* object, int16_t dragKind, bool& started);
    static DragState* Current();

    // A mouse position in main-window coordinates: code 6 a movement, 2 the
    // release, 8 a cancel.
    void Track(int16_t code, uint32_t keyCode, Point point);

    // Carries a drop event of drag kind 3 or 4 out: the object moves (kind 4
    // copies) to the event's rectangle in the event's window.
    static void HandleDropEvent(const DragEvent& event);
    // Places the object at the rectangle in the target window (its
    // content): moved or copied there; with post a new object is announced
    // (event 64, drag kind 98). Answers the new object, if any.
    static VisualObject* PlaceObject(VisualObject* object, Rect rect, VisualObject* targetContent, bool copy,
                                     bool post);

    // The window under the mouse and the object at the mouse in it (with
    // the point in the window's coordinates). documentOnly: only document
    // windows (toolbar windows too with allowToolbars); windowOnly: the
    // object is the window's content.
    static NativeWindow* FindTargetUnderMouse(VisualObject*& object, Point& point, bool documentOnly,
                                              bool windowOnly, bool allowToolbars);

    // The press-and-hold detection on a draggable object (point in its
    // window's coordinates): false as soon as the mouse moves more than 3
    // pixels or the button is released; after half the double-click time an
    // event 62 (69 for the secondary button) is posted and the answer is
    // true.
    static bool TrackDrag(VisualObject* object, bool primary, Point point);

    // The evaluator's mouse functions; false when the selector or code is
    // not one of theirs (the value is left as it was).
    static bool MouseFunction(int16_t selector, int32_t& value);
    static bool MouseButtonFunction(int16_t code, int32_t& value);

    // The cursor for a drag code (1 no drop, 2 end, 3 dragging).
    void SetDragCursor(int16_t code);

    // What the drag knows.
    bool IsStarted() const { return m_started != 0; }
    bool IsDropped() const { return m_dropped != 0; }
    bool IsFeedbackShown() const { return m_feedbackShown != 0; }
    int16_t Kind() const { return m_dragKind; }
    VisualObject* Target() const { return m_target; }
    Rect ResultRect() const { return m_resultRect; }
    void SetResizeEdge(int16_t edge) { m_resizeEdge = edge; }
    // The value a drag-and-drop carries (what its source said is dragged).
    void SetValue(int32_t value) { m_value = value; }
    int32_t Value() const { return m_value; }

private:
    class FunctionModeGuard;
    bool IsOwnKind() const { return m_dragKind >= DragKindMove && m_dragKind <= DragKindGroupCopy; }
    void BuildFeedbackRegion();
    void BuildGroupRegion(Region& region, Point point) const;
    Point ConstrainedPoint(Point point) const;
    void TrackOwnFeedback(Point point, bool final);
    void TrackDropFeedback(Point point, bool final);
    bool OwnTargetQualifies(NativeWindow* window) const;
    void EraseOutline();
    void DrawDragFeedback(VisualObject* candidate, bool show, Point point);
    void DrawMarker(VisualObject* candidate, bool show);
    void DropOwn(Point point);
    void DropOnTarget(Point point);
    void PostDropEvent(VisualObject* object, Point point);
    void MoveGroup(Point point);

    uint8_t m_started = 0;
    Point m_startPoint{0, 0};
    Point m_currentPoint{0, 0};
    VisualObject* m_object = nullptr;
    VisualObject* m_target = nullptr;
    Rect m_objectRect{0, 0, 0, 0};
    int16_t m_dragKind = 0;
    Rect m_resultRect{0, 0, 0, 0};
    uint8_t m_dropped = 0;
    uint8_t m_feedbackShown = 0;
    VisualObject* m_sourceWindow = nullptr;
    Region m_feedbackRegion;
    int16_t m_groupKind = 0;
    int16_t m_delta[2] = {0, 0};
    Point m_startPosition{0, 0};
    int16_t m_resizeEdge = ResizeBottomRight;
    uint8_t m_crossWindowDrops = 0;
    VisualObject* m_sourceContent = nullptr;
    uint8_t m_functionMode = 0;
    uint8_t m_group = 0;
    // Where the shown outline lies (the point it was drawn at), the target
    // whose marker shows, and whether the window under the mouse took the
    // last position.
    Point m_drawnPoint{0, 0};
    VisualObject* m_markedTarget = nullptr;
    uint8_t m_windowQualified = 0;
    int32_t m_value = 0;
};
