// The non-client area: the frame, caption and caption buttons that
// DefWindowProc gives a window from its styles.
//
// The frame is a thick sizing frame (WS_THICKFRAME), a dialog frame
// (WS_DLGFRAME or WS_EX_DLGMODALFRAME) or a thin border (WS_BORDER); a
// window with WS_CAPTION has a caption bar with its title, the system-menu
// box (WS_SYSMENU) and on the right the close box, the maximise and
// minimise boxes (WS_MAXIMIZEBOX, WS_MINIMIZEBOX) and the context-help box
// (WS_EX_CONTEXTHELP without the other two); a tool window
// (WS_EX_TOOLWINDOW) has the small caption with only the close box. The
// client edge (WS_EX_CLIENTEDGE) is a sunken 2-pixel edge inside the frame.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform::gui {

struct Window;

// The frame's width on each side for the styles (caption and client edge
// not included).
int FrameThickness(uint32_t style, uint32_t exStyle);
// Whether the styles give a caption bar, and its height.
bool HasCaption(uint32_t style);
int CaptionHeight(uint32_t exStyle);
// The client rectangle of a window rectangle for the window's styles (both
// relative to the same origin).
RECT ClientFromWindowRect(const Window* window, const RECT& rect);

// The parts of the caption, relative to the window's top left; empty when
// the window has no such part.
struct CaptionLayout {
    RECT caption{};
    RECT systemMenu{};
    RECT close{};
    RECT maximize{};
    RECT minimize{};
    RECT help{};
};
CaptionLayout LayoutCaption(const Window* window);

// The hit-test code of a screen point for DefWindowProc's WM_NCHITTEST.
int32_t HitTest(const Window* window, POINT screenPoint);
// Draws the frame and caption (WM_NCPAINT's default handling).
void PaintNonClient(Window* window);

// Tracks a press on a caption button until the button is released;
// answers whether it was released over the button.
bool TrackCaptionButton(Window* window, int32_t hitCode);

// The modal loops of WM_SYSCOMMAND SC_MOVE and SC_SIZE, started from a
// press at screenPoint with the hit-test code (HTCAPTION for a move, a frame
// code for a size). They track the mouse until the button is released,
// Escape cancels (the window goes back) or the input runs out.
// Started from the keyboard or the system menu, the loop follows the mouse
// with no button held and ends at a click or Return; the arrow keys move by
// eight pixels.
void RunMoveSizeLoop(Window* window, int32_t hitCode, POINT screenPoint, bool fromKeyboard = false);

} // namespace platform::gui
