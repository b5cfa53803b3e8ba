// Where windows are: rectangles, moving and sizing, the z-order, showing,
// minimising and maximising, and coordinate mapping.
//
// A window's rectangle is kept in its parent's client coordinates, so a
// child moves with its parent. Whatever a change uncovers is marked for
// painting in the windows below; a window that only moves keeps its pixels,
// and only the parts of it that come into view are painted again.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    UINT flags = 0;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;     // the maximised window's size
    POINT ptMaxPosition; // the maximised window's position in its parent
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// lParam of WM_NCCALCSIZE with wParam TRUE: rgrc[0] is the proposed window
// rectangle on entry and the client rectangle on return (both in the
// parent's client coordinates); rgrc[1] and rgrc[2] are the old window and
// client rectangles. With wParam FALSE lParam points at one RECT.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

bool GetWindowRect(HWND window, RECT* rect); // screen coordinates
bool GetClientRect(HWND window, RECT* rect); // (0, 0) to the client size

// Grows a client rectangle to the window rectangle that holds it for the
// given styles.
bool AdjustWindowRectEx(RECT* rect, uint32_t style, bool hasMenu, uint32_t exStyle);
bool AdjustWindowRect(RECT* rect, uint32_t style, bool hasMenu);

bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// Moves, sizes, restacks, shows or hides a window (SWP_* flags): sends
// WM_WINDOWPOSCHANGING (which may change the request), WM_NCCALCSIZE, and
// WM_WINDOWPOSCHANGED (whose default handling sends WM_MOVE and WM_SIZE).
// Only top-level windows are activated, and only without SWP_NOACTIVATE.
bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags);
// Puts the window at the top of its siblings; a top-level window is also
// activated.
bool BringWindowToTop(HWND window);
// Shows, hides, minimises, maximises or restores (SW_*); answers whether the
// window was visible before.
bool ShowWindow(HWND window, int32_t command);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);

// Converts points between two windows' client coordinates (null: the
// screen); answers the offset, x in the low and y in the high word.
int32_t MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
bool ClientToScreen(HWND window, POINT* point);
bool ScreenToClient(HWND window, POINT* point);

// The deepest visible, enabled window under the screen point.
HWND WindowFromPoint(POINT point);
// The child of parent under point (parent's client coordinates), parent
// itself when no child is there, null when the point is outside parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

} // namespace platform
