// The window object: the content of a native window, with the drawing port
// it embeds.
//
// Only what drawing needs of it is here so far: the embedded port, the class
// it was made from and the walk over its visible pieces, which are used to
// leave overlapping objects out of a clip.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/geometry.h"

class Library;

// The class of a window's content: its library and item number.
struct ClassAddress {
    Library* library = nullptr;
    int32_t item = 0;
};

class VisualObject {
public:
    ZERVA_ALLOCATED_CLASS

    VisualObject() { m_port.m_carrier = this; }
    virtual ~VisualObject() = default;
    VisualObject(const VisualObject&) = delete;
    VisualObject& operator=(const VisualObject&) = delete;

    // The class the object was made from; both words 0 when it has none.
    virtual void GetClassAddress(ClassAddress& out) const { out = ClassAddress(); }
    // Starts a walk over the object's visible pieces.
    virtual void StartPieceCursor(int32_t& cursor) const { cursor = 0; }
    // The next visible piece: its origin and rectangle; false at the end.
    virtual bool NextVisiblePiece(int32_t& cursor, Point& origin, Rect& rect) const;

    DrawingPort m_port;
};
