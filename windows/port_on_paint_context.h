// The port of an object drawing on the device context of the paint under
// way. While a piece of a window is painted, the object's port draws on the
// paint's context, clipped to the area being painted; a port that has a
// context already keeps it. Without this the port would draw on a fresh
// context of the window, over whatever lies around the piece. Objects that
// draw their contents through their own port (list lines, the background
// objects of a window) open one for the length of the drawing.
#pragma once

#include "shell/drawing/geometry.h"

class DrawingPort;
class VisualObject;

class PortOnPaintContext {
public:
    PortOnPaintContext(VisualObject& object, Rect clip);
    ~PortOnPaintContext();
    PortOnPaintContext(const PortOnPaintContext&) = delete;
    PortOnPaintContext& operator=(const PortOnPaintContext&) = delete;

private:
    DrawingPort& m_port;
    bool m_attached = false;
};
