// Cursors: the standard shapes and the cursors of modules' resources, and
// the one cursor shown now.
//
// The window under the mouse chooses the cursor: the queue sends it
// WM_SETCURSOR with the hit-test code for every mouse message, and
// DefWindowProc answers it with the class cursor in the client area and the
// sizing arrows on a sizing frame.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// The standard shapes, for LoadCursor with no instance.
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
constexpr uintptr_t IDC_UPARROW = 32516;
constexpr uintptr_t IDC_SIZE = 32640;
constexpr uintptr_t IDC_ICON = 32641;
constexpr uintptr_t IDC_SIZENWSE = 32642;
constexpr uintptr_t IDC_SIZENESW = 32643;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_SIZEALL = 32646;
constexpr uintptr_t IDC_NO = 32648;
constexpr uintptr_t IDC_APPSTARTING = 32650;
constexpr uintptr_t IDC_HELP = 32651;

// With no instance, a standard shape (null for an unknown number); with an
// instance, the module's cursor resource of that number (null when it has
// none). The same request answers the same handle.
HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id);
// Shows the cursor (null: none) and answers the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Hides (negative count) or shows the cursor; answers the new count.
int ShowCursor(bool show);

// The standard shape a cursor stands for, 0 for a resource cursor or none:
// the display uses it to show the desktop's own cursor of that shape.
uintptr_t StandardCursorShape(HCURSOR cursor);

} // namespace platform
