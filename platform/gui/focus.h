// Keyboard focus, activation and mouse capture.
//
// Only top-level windows are activated, and the window manager activates one
// only when the user clicks into it, when it is shown or raised without
// SWP_NOACTIVATE, or when the program asks. Child windows are never
// activated, raised or sent WM_ACTIVATE by the window manager: the program
// keeps its own z-order of child windows and draws their captions active or
// inactive with WM_NCACTIVATE itself.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

// Gives the keyboard focus to the window (null: to none), activating its
// top-level window first when that is not active; sends WM_KILLFOCUS and
// WM_SETFOCUS. Answers the window that had the focus.
HWND SetFocus(HWND window);
HWND GetFocus();

// Activates a top-level window (a child names its top-level window) and
// answers the one that was active.
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();

// Mouse capture: every mouse message goes to the capturing window, in its
// client coordinates, until it is released.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

} // namespace platform
