// Windows: creation and destruction, parents and owners, the relations
// between windows, window longs and window text.
//
// A child window (WS_CHILD) lives inside its parent's client area, is
// clipped to it and moves with it; its menu argument at creation is its
// pointer-sized child identifier. Any other window is top-level: its parent
// is the desktop, and the window named as parent at creation becomes its
// owner (the top-level window above it), which it stays in front of.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

struct CREATESTRUCT {
    void* lpCreateParams = nullptr; // the creation parameter of CreateWindowEx
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr; // a child's identifier, or a top-level window's menu
    HWND hwndParent = nullptr;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    uint32_t dwExStyle = 0;
};

// Creates a window: sends WM_GETMINMAXINFO (sizable windows), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, then shows it when the
// style has WS_VISIBLE. Answers null when the class is unknown, a child has
// no valid parent, or WM_NCCREATE answers 0 or WM_CREATE answers -1 (the
// window is then destroyed again).
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* parameter);

// Destroys the window, the windows it owns and its children: WM_DESTROY
// from the window down, then WM_NCDESTROY from the children up. What the
// window covered is repainted, its timers stop, focus, capture and the caret
// leave it, and an active top-level window hands activation to its owner or
// the next visible top-level window.
bool DestroyWindow(HWND window);

bool IsWindow(HWND window);
bool IsChild(HWND parent, HWND window);
bool IsWindowVisible(HWND window); // the window and all its ancestors are visible
bool IsWindowEnabled(HWND window);
// Enables or disables input to the window; answers whether it was disabled.
bool EnableWindow(HWND window, bool enable);

// A child's parent, or a top-level window's owner.
HWND GetParent(HWND window);
// Makes the window a child of newParent (null: top-level); answers the old
// parent, or null when either handle is bad or newParent lies inside window.
HWND SetParent(HWND window, HWND newParent);
HWND GetDesktopWindow();
// Windows related by GW_* (z-order among siblings, owner, first child).
HWND GetWindow(HWND window, UINT relation);
HWND GetTopWindow(HWND parent); // null parent: the top-level windows
// The owned popup last active among the window's, or the window itself.
HWND GetLastActivePopup(HWND window);

using WNDENUMPROC = BOOL (*)(HWND window, LPARAM parameter);
// Calls the procedure for every descendant, depth first in z-order, until it
// answers FALSE. The list is taken first, so windows made or destroyed by
// the procedure do not upset the walk.
bool EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter);
bool EnumWindows(WNDENUMPROC procedure, LPARAM parameter);

// Window longs (GWL_*) and the window extra bytes. Every 4-byte offset of
// the extra bytes holds a pointer-sized value, so the program's window long
// 0 keeps a pointer.
LONG_PTR GetWindowLongPtr(HWND window, int32_t index);
LONG_PTR SetWindowLongPtr(HWND window, int32_t index, LONG_PTR value);
inline LONG_PTR GetWindowLong(HWND window, int32_t index) {
    return GetWindowLongPtr(window, index);
}
inline LONG_PTR SetWindowLong(HWND window, int32_t index, LONG_PTR value) {
    return SetWindowLongPtr(window, index, value);
}

// A child's identifier, and the child of a window with a given identifier.
uintptr_t GetDlgCtrlID(HWND window);
HWND GetDlgItem(HWND parent, uintptr_t id);

// Window text through WM_SETTEXT and WM_GETTEXT (Windows-1252).
bool SetWindowText(HWND window, const char* text);
int32_t GetWindowText(HWND window, char* buffer, int32_t size);
int32_t GetWindowTextLength(HWND window);

} // namespace platform
