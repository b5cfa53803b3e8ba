// Scroll bars: the "Scrollbar" control class and the scroll calls.
//
// A scroll bar control is a child window of class "Scrollbar", vertical
// with SBS_VERT, horizontal otherwise. It keeps a range, a page and a
// position, draws two arrow buttons, the track and the thumb, and after a
// press of the left button it runs its own tracking loop until the button
// is released: it sends its parent WM_VSCROLL (vertical) or WM_HSCROLL with
// the scroll code in the low word of wParam and itself in lParam, and for
// the thumb codes the position in the high word. The control never moves
// its own position for line and page steps; the parent answers them with
// SetScrollPos or SetScrollInfo. While the thumb is dragged the control
// shows it at the track position. A held arrow or page press repeats on a
// timer while the cursor stays on the part that was pressed. Losing the
// capture (WM_CANCELMODE) ends the tracking with SB_ENDSCROLL.
//
// The scroll calls take SB_CTL for a control, and SB_HORZ and SB_VERT for
// the bars a window has by its styles WS_HSCROLL and WS_VSCROLL: these lie
// in the window's frame beside and below the client area, look and track
// like the control, and send the window itself WM_HSCROLL and WM_VSCROLL
// with lParam 0.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/gui/scroll_bar_ids.h"

namespace platform {

// The class name that templates and CreateWindowEx use.
inline constexpr const char* ScrollBarClassName = "Scrollbar";
// Registers the class (global, once); answers its atom. Safe to call again.
ATOM RegisterScrollBarClass();

// Control styles.
constexpr uint32_t SBS_HORZ = 0x0000;
constexpr uint32_t SBS_VERT = 0x0001;

// Scroll codes (low word of wParam of WM_HSCROLL and WM_VSCROLL).
constexpr uint32_t SB_LINEUP = 0;
constexpr uint32_t SB_LINELEFT = 0;
constexpr uint32_t SB_LINEDOWN = 1;
constexpr uint32_t SB_LINERIGHT = 1;
constexpr uint32_t SB_PAGEUP = 2;
constexpr uint32_t SB_PAGELEFT = 2;
constexpr uint32_t SB_PAGEDOWN = 3;
constexpr uint32_t SB_PAGERIGHT = 3;
constexpr uint32_t SB_THUMBPOSITION = 4;
constexpr uint32_t SB_THUMBTRACK = 5;
constexpr uint32_t SB_TOP = 6;
constexpr uint32_t SB_BOTTOM = 7;
constexpr uint32_t SB_ENDSCROLL = 8;

// SCROLLINFO masks.
constexpr uint32_t SIF_RANGE = 0x0001;
constexpr uint32_t SIF_PAGE = 0x0002;
constexpr uint32_t SIF_POS = 0x0004;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x0008;
constexpr uint32_t SIF_TRACKPOS = 0x0010;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// EnableScrollBar arrows.
constexpr uint32_t ESB_ENABLE_BOTH = 0x0000;
constexpr uint32_t ESB_DISABLE_LTUP = 0x0001;
constexpr uint32_t ESB_DISABLE_RTDN = 0x0002;
constexpr uint32_t ESB_DISABLE_BOTH = 0x0003;

struct SCROLLINFO {
    uint32_t cbSize = sizeof(SCROLLINFO); // the program passes 28
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};
static_assert(sizeof(SCROLLINFO) == 28);

// Sets what the mask names; answers the new position. The position is kept
// within min .. max - (page - 1); a page above the range's size is cut to
// it. Without SIF_DISABLENOSCROLL nothing is disabled.
int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, bool redraw);
// Fills what the mask names; false for a bad window or bar.
bool GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info);
// Answers the previous position.
int32_t SetScrollPos(HWND window, int32_t bar, int32_t position, bool redraw);
int32_t GetScrollPos(HWND window, int32_t bar);
bool SetScrollRange(HWND window, int32_t bar, int32_t minimum, int32_t maximum, bool redraw);
bool GetScrollRange(HWND window, int32_t bar, int32_t* minimum, int32_t* maximum);
// Shows or hides a window's own bars (SB_HORZ, SB_VERT, SB_BOTH: its
// WS_HSCROLL and WS_VSCROLL styles, the client area changing with them) or
// a control (SB_CTL).
bool ShowScrollBar(HWND window, int32_t bar, bool show);
// Disables the arrows named (ESB_*); answers false when nothing changed.
bool EnableScrollBar(HWND window, int32_t bar, uint32_t arrows);

} // namespace platform
