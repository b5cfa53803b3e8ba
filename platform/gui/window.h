// The table that maps handles to live windows, and what is asked of a
// window's place in the tree (window_record.h holds the record of one
// window).
//
// This header is internal to the window manager: the program reaches windows
// only through handles and the calls of the other headers. Every window but
// the desktop has a parent; the children of a window are kept front to back,
// so the first child is the top of the z-order among its siblings. Top-level
// windows are the desktop's children.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_record.h"

namespace platform::gui {

// The live window of a handle, or null (also for null and stale handles).
Window* FindWindow(HWND handle);
// Like FindWindow, but a null handle names the desktop.
Window* FindWindowOrDesktop(HWND handle);
// The desktop: the root of the window tree, as large as the screen.
Window& Desktop();
// Takes the screen's size again (the display may have been opened anew).
void RefreshDesktop();
// Takes ownership of a new window and gives it its handle.
Window* AddWindow(std::unique_ptr<Window> window);
// Forgets a window; its handle is never handed out again.
void RemoveWindow(Window* window);
// Every live window but the desktop, in no particular order.
std::vector<Window*> AllWindows();

// The top-level ancestor of a window (the window itself when it is
// top-level; null for the desktop).
Window* TopLevelOf(Window* window);
// Whether ancestor is window's parent, grandparent and so on.
bool IsAncestor(const Window* ancestor, const Window* window);
// Whether the window and all its ancestors are visible.
bool IsReallyVisible(const Window* window);

// Screen positions of the window's top left and of its client area's top
// left.
POINT WindowOrigin(const Window* window);
POINT ClientOrigin(const Window* window);
// The window and client rectangles in screen coordinates.
RECT ScreenWindowRect(const Window* window);
RECT ScreenClientRect(const Window* window);

// A window's class cursor and background, as the class gives them.
inline HCURSOR ClassCursor(const Window* window) {
    return window->windowClass ? window->windowClass->info.hCursor : nullptr;
}

// Calls the window's procedure. The procedure may re-enter the window
// manager and may even destroy the window.
LRESULT CallProcedure(Window* window, UINT message, WPARAM wParam, LPARAM lParam);

// Finds a registered class for a new window (the instance's own first, then
// global classes).
WindowClass* FindClass(const char* name, HINSTANCE instance);

} // namespace platform::gui
