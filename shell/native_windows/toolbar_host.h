// The toolbar host as the shell's services see it: the dock areas along the
// main window's edges, the floating toolbar frames and the hover object
// behind button tips.
//
// One host serves the program (ToolbarHost of windows/toolbar_host.h, made
// at start-up). The shell's services sit below it and reach it through this
// base: the drag loop asks for the layout of a dragged toolbar's outline,
// the dock area under a point, the docking of a toolbar into a dock area or
// a floating frame, the list of floating frames and the hover check; the
// native windows ask where the docked toolbars leave room for the other
// windows and which windows are the host's. Before start-up makes the host,
// and in a run without one, there is none: no toolbar is docked.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class Library;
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
// floating toolbar (state 7) with its own window. Hidden: toolbars dropped
// on it float instead.
class ToolbarDock {
public:
    virtual ~ToolbarDock() = default;
    bool IsVertical() const { return m_kind == DockLeft || m_kind == DockRight; }

    int16_t m_kind = 0;
    int16_t m_state = 0;
    bool m_hidden = false;
    NativeWindow* m_window = nullptr; // the place's own window
};

class ToolbarHostBase {
public:
    // Stops the hover timer.
    virtual ~ToolbarHostBase();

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

    // What the native windows ask. A rectangle moved clear of the left and
    // top toolbars; the main client Rect less what the shown docks take;
    // whether a dock or floating toolbar is shown and whether a window is
    // one of them; the docks placed again after the main window changed
    // size. A host that docks nothing leaves the rectangles as they are.
    virtual void ExcludeToolbars(Rect&) const {}
    virtual void ShrinkByDocks(Rect&) const {}
    virtual bool AnyDockedWindowShown() const { return false; }
    virtual bool IsDockedWindow(platform::HWND) const { return false; }
    virtual void PlaceDocks() {}
    // The main window changed size: minimised (the toolbars hide), restored
    // (they come back) or resized (the docks are placed again).
    virtual void MainWindowSized(bool /*minimised*/) {}
    // A library closes: its toolbars go.
    virtual void RemoveLibraryToolbars(Library*) {}

    VisualObject* m_hoverObject = nullptr;
};

// The program's toolbar host (null while there is none) and its
// installation (null removes it; the caller keeps ownership).
ToolbarHostBase* TheToolbarHost();
void InstallToolbarHost(ToolbarHostBase* host);
