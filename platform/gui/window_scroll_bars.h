// The scroll bars a window has by its styles (WS_VSCROLL, WS_HSCROLL),
// drawn in its frame and tracked like the control: what DefWindowProc needs
// of them. Internal to the window manager.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform::gui {

struct Window;

// Draws the window's bars into a window context (origin at the window's
// top left).
void PaintWindowScrollBars(Window* window, HDC windowDc);
// Follows a press at a screen point on the window's bar (SB_VERT or
// SB_HORZ) until the button is let go; the window gets the scroll messages
// with lParam 0.
void TrackWindowScrollBar(HWND window, int32_t bar, POINT screen);

} // namespace platform::gui
