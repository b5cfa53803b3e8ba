// Painting: update regions, WM_PAINT, and the device contexts of windows.
//
// Every window's device context is a view of the one framebuffer, cut to the
// part of the window that shows (siblings above it and its own children cut
// out), so drawing on it never touches another window. Each window keeps an
// update region of what must be painted again; the queue makes WM_PAINT for
// it once no other message is waiting, and BeginPaint hands out a context
// clipped to that region and empties it.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"

namespace platform {

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = 0; // the background is still to be erased (WM_ERASEBKGND answered 0)
    RECT rcPaint{};  // the bounds of what is to be painted, client coordinates
    BOOL fRestore = 0;
    BOOL fIncUpdate = 0;
    uint8_t rgbReserved[32] = {};
};

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// ScrollWindowEx flags.
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// Starts painting: sends WM_NCPAINT when the frame is due and WM_ERASEBKGND
// when the background is, hides the caret, empties the update region and
// answers a context clipped to what was in it. Null for a bad window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);

// A context on the window's client area (null window: the whole screen),
// and on the whole window with its frame; given back with ReleaseDC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Adds to or takes from the update region (client coordinates; a null
// rectangle or region means the whole client area).
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
bool InvalidateRgn(HWND window, HRGN region, bool erase);
bool ValidateRect(HWND window, const RECT* rect);
bool ValidateRgn(HWND window, HRGN region);
// The update region's bounds, or a copy of it (client coordinates); with
// erase the background is erased now when it is due. Answers whether there
// is anything to paint, or the region kind.
bool GetUpdateRect(HWND window, RECT* rect, bool erase);
int GetUpdateRgn(HWND window, HRGN region, bool erase);

// Sends WM_PAINT at once when the window has something to paint.
bool UpdateWindow(HWND window);
// The general form of the above (RDW_* flags); rect or region in client
// coordinates, both null for the whole window.
bool RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

// Moves the pixels of the client area (or of scroll, cut to clip) by dx, dy
// and adds what comes free to the update region; with a null scroll
// rectangle the children move too.
bool ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags);

} // namespace platform
