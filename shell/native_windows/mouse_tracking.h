// Following the mouse over window objects: tracking a press, dragging,
// hit-testing and the cursor.
//
// A press on an object runs VisualObject::ModalTrackingLoop, a nested loop
// that follows the mouse until the button is released and reports each
// phase to the object's TrackMouse in scroll units of its view (column and
// row); when the pointer leaves the view the view scrolls by whole pages
// towards it where it can, otherwise the pointer is held at the view's
// edge. A press on the frame goes to the window parts and the scroll bars
// instead, and a context press to the object's context-press operations.
// RunDragAndDrop drags an object for drag-and-drop through the active
// DragState, and AutoScrollWhileDragging scrolls a view while a drag hovers
// just outside it. The loops poll the button through the main loop's
// button test, which lets paint traffic through meanwhile.
//
// The process-wide part of the tracking (the last mouse point, the cancel
// flag, the inside flag of the last release) is one object,
// MouseTracking(); the tracked object and the tracking-in-progress flag are
// kept with the other current objects (current_objects.h).
#pragma once

#include <cstdint>

#include "core/memory/live_objects.h"
#include "shell/drawing/geometry.h"

class VisualObject;

// Phases of VisualObject::TrackMouse.
constexpr int16_t TrackReleasedInside = 2;
constexpr int16_t TrackPressed = 3;
// Pressed with Shift, or a press the program made at the last mouse point.
constexpr int16_t TrackPressedExtending = 5;
constexpr int16_t TrackMovedInside = 6;
constexpr int16_t TrackMovedOutside = 7;
constexpr int16_t TrackReleasedOutside = 8;

// Modes of ModalTrackingLoop.
constexpr int16_t TrackingModePress = 1;
constexpr int16_t TrackingModeDoublePress = 2;
constexpr int16_t TrackingModeContextPress = 3;

// Uses of FindTargetByUse: the object whose cursor applies (0), a press and
// a double click on an enterable object (1, 2), the context press (3), the
// same on an object that cannot be entered (4, 5), any object (6), a
// context-help click (7), the drop targets of the drag kinds (8, 9, 10) and
// the object under a moving pointer or a drag (13). Uses above 13 find
// nothing.
namespace HitUse {
constexpr int16_t Cursor = 0;
constexpr int16_t Press = 1;
constexpr int16_t DoublePress = 2;
constexpr int16_t ContextPress = 3;
constexpr int16_t PressNotEnterable = 4;
constexpr int16_t DoublePressNotEnterable = 5;
constexpr int16_t AnyObject = 6;
constexpr int16_t ContextHelp = 7;
constexpr int16_t MoveDrop = 8;
constexpr int16_t GroupDrop = 9;
constexpr int16_t ObjectDrop = 10;
constexpr int16_t UnderPointer = 13;
constexpr int16_t Last = 13;
} // namespace HitUse

// Cursor kinds of the tracking (SetCursorShape codes): the arrow, the cross
// over a selection handle, the cursors of the drags (which are also their
// target uses) and the cursors over a vertical and a horizontal scroll bar.
namespace TrackingCursor {
constexpr int32_t Arrow = 1;
constexpr int32_t SelectionHandle = 6;
constexpr int32_t MoveDrag = 8;
constexpr int32_t GroupDrag = 9;
constexpr int32_t ObjectDrag = 10;
constexpr int32_t VerticalBar = 17;
constexpr int32_t HorizontalBar = 18;
} // namespace TrackingCursor

// The cursor kind (and drop-target use) of a drag kind: 1 and 2 drop on an
// object (10), 3 and 4 move or copy the object (8), 5 to 7 are the design
// drags of a selected group (9); 0 for any other kind.
int16_t DragCursorKind(int16_t dragKind);

// How far outside a view a drag still scrolls it (on the sides without a
// scroll bar), the ticks it hovers there before the scrolling starts, and
// the pixels a scroll step of a drag aims at.
constexpr int16_t AutoScrollMargin = 6;
constexpr int32_t AutoScrollDelayTicks = 10;
constexpr int16_t AutoScrollPixels = 12;

struct MouseTrackingState {
    // The last mouse point the window layer saw (window coordinates of the
    // window it was seen in); a press the program makes at it carries the
    // queued bit of its key code.
    Point lastMousePoint{-32767, -32767};
    // The object a click the program makes at the last mouse point is for,
    // by its live-object id; 0 while the point is the pointer's own. Kept
    // by id so that an object deleted meanwhile is never reached.
    LiveObjectId pendingClickObject = 0;
    // Set to stop the running tracking loop at its next turn; cleared when
    // the loop ends.
    bool cancelled = false;
    // Whether the last tracking loop ended with the pointer inside the view.
    bool insideAtRelease = false;
};
MouseTrackingState& MouseTracking();

// Notes a point of a pointer message as the last mouse point; a pointer's
// point is for no object.
void RecordMousePoint(Point point);

// Notes that the program makes a click at the last mouse point for the
// object (none: for no object).
void RememberPendingClick(VisualObject* object);

// The live object remembered for the program's click when the point is the
// last mouse point; null for any other point, for a pointer's point and
// once the object has gone.
VisualObject* PendingClickObjectAt(Point point);
