// The toolbar host: the dock areas along the main window's edges, the
// floating toolbar frames and the hover object behind button tips.
//
// One host serves the program. What the window layer needs of it is the
// layout of a dragged toolbar's outline, the dock area under a point, the
// docking of a toolbar into a dock area or a floating frame, the list of
// floating frames and the hover check. Until the host itself is built the
// program runs without one; tests install their own.
#pragma once

#include <cstdint>

#include "shell/drawing/geometry.h"

class NativeWindow;
class VisualObject;

// Dock kinds: 1 top, 2 bottom, 3 left, 4 right; kinds 3 and 4 are vertical.
constexpr int16_t DockTop = 1;
constexpr int16_t DockBottom = 2;
constexpr int16_t DockLeft = 3;
constexpr int16_t DockRight = 4;
// The state of a floating-toolbar frame.
constexpr int16_t FloatingFrameState = 7;

// A place a toolbar sits in: a dock area along an edge, or the frame of a
// floating toolbar (state 7) with its own window.
class ToolbarDock {
public:
    virtual ~ToolbarDock() = default;
    bool IsVertical() const { return m_kind == DockLeft || m_kind == DockRight; }

    int16_t m_kind = 0;
    int16_t m_state = 0;
    bool m_hidden = false;
    NativeWindow* m_window = nullptr; // a floating frame's window
};

class ToolbarHost {
public:
    // Stops the hover timer.
    virtual ~ToolbarHost();

    // The outline of a toolbar dragged to point from the drag's start rect
    // (moved by dx, dy): docked shape over a dock area, floating elsewhere.
    virtual void DragOutlineRect(VisualObject* toolbar, Rect& out, Point point, Rect start, int16_t dx,
                                 int16_t dy, int16_t& thickness) = 0;
    // The dock area under a point of the main client area; null when none.
    virtual ToolbarDock* DockAreaAt(Point point) = 0;
    // Puts a toolbar into a dock area or floating frame at the rectangle
    // (moving it out of where it was).
    virtual void DockToolbar(ToolbarDock* dock, VisualObject* toolbar, Rect rect) = 0;
    virtual void AddFloatingWindow(ToolbarDock* frame) = 0;
    virtual void RemoveFloatingWindow(ToolbarDock* frame) = 0;
    // Finds the toolbar button under the mouse for its tip.
    virtual void CheckHover() = 0;
    // Where a toolbar sits: a dock area, or its floating frame.
    virtual ToolbarDock* PlaceOf(VisualObject* toolbar) = 0;
    // Makes the floating frame window object of a toolbar at a rectangle.
    virtual ToolbarDock* MakeFloatingFrame(VisualObject* toolbar, Rect rect) = 0;
    // The toolbar's floating position.
    virtual void SetFloatingRect(VisualObject* toolbar, Rect rect) = 0;
    // The height of the toolbars docked along the top and the width of those
    // along the left (a host that does not measure them answers 0).
    virtual int16_t TopToolbarHeight() const { return 0; }
    virtual int16_t LeftToolbarWidth() const { return 0; }

    VisualObject* m_hoverObject = nullptr;
};

// The program's toolbar host (null while there is none) and its
// installation (null removes it; the caller keeps ownership).
ToolbarHost* TheToolbarHost();
void InstallToolbarHost(ToolbarHost* host);
