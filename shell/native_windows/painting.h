// The painting of window objects, and their deferred redraw.
//
// A window's paint reaches its content's RepaintArea, which paints every
// visible piece of the object that meets the area through PaintClipped: the
// object's self (PaintSelf: background, frame, scroll bars, rulers and the
// rulers' corner), then its contents through each of its views
// (PaintContents; a container's contents are its children, each painted the
// same way through a cursor made from the container's), then a selected
// object's handles, the device clipped to the piece throughout.
//
// Content changes of controls that change often (a text edit control, a
// picture, the value fields of a tool window) are asked for through
// VisualObject::InvalidateOrMark: a burst of changes only sets the pending
// flags of the object and the pending-child flag of each ancestor, and
// before the message pump takes its next message FlushAllPendingRedraws
// repaints each marked object once, piece by piece, clipped to what it
// covers. Geometry, colour, font and visibility changes go through the
// window system instead (VisualObject::Invalidate).
#pragma once

#include "platform/draw/gdi_types.h"
#include "shell/drawing/geometry.h"

class VisualObject;

// The device context the object's window paints on, or null outside a
// paint.
platform::HDC PaintContext(const VisualObject& object);

// Hides the caret an object owns for the time of a paint.
class CaretHiddenForPaint {
public:
    explicit CaretHiddenForPaint(VisualObject& object);
    ~CaretHiddenForPaint();
    CaretHiddenForPaint(const CaretHiddenForPaint&) = delete;
    CaretHiddenForPaint& operator=(const CaretHiddenForPaint&) = delete;

private:
    VisualObject& m_object;
    bool m_shown;
};

// Flushes the pending redraws of the content of every live native window.
void FlushAllPendingRedraws();

// Whether the object draws in a window instance (its top object is one).
bool InWindowInstance(const VisualObject& object);

// Paints an object now in its window, clipped to a Rect of the window: the
// object's own paint (RepaintArea) through a device state of the window.
void PaintObjectNow(VisualObject& object, Rect clip);
