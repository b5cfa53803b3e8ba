// The window manager's own record of one window, and the table that maps
// handles to live windows.
//
// This header is internal to the window manager: the program reaches windows
// only through handles and the calls of the other headers. Every window but
// the desktop has a parent; the children of a window are kept front to back,
// so the first child is the top of the z-order among its siblings. Top-level
// windows are the desktop's children.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"

namespace platform::gui {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    WNDCLASSEX info{};          // lpszClassName points at name; lpszMenuName is not kept
    std::vector<uint8_t> extra; // the class extra bytes
    int windowCount = 0;        // windows of the class that exist
};

struct Window {
    Window() = default;
    // Releases what the window holds for painting (its update region and the
    // context of a paint left open).
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle = nullptr;
    WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Window* parent = nullptr; // null only for the desktop
    HWND owner = nullptr;
    std::vector<Window*> children; // front to back
    uintptr_t id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    HMENU menu = nullptr;
    RECT rect{};       // the window rectangle in the parent's client coordinates
    RECT client{};     // the client rectangle relative to the window's top left
    RECT normalRect{}; // the rectangle to restore to from minimised or maximised
    bool hasNormalRect = false;
    std::string text;
    int32_t extraBytes = 0;            // the class's window extra byte count
    std::map<int32_t, LONG_PTR> longs; // window longs by byte offset
    HICON smallIcon = nullptr;
    HICON bigIcon = nullptr;
    HWND lastActivePopup = nullptr;

    // Painting: the client part that needs painting (client coordinates; null
    // when none), whether its background is to be erased, and whether the
    // frame is to be drawn again.
    HRGN update = nullptr;
    bool eraseNeeded = false;
    bool frameNeeded = false;
    bool internalPaint = false;
    bool inPaint = false;  // between BeginPaint and EndPaint
    HDC paintDc = nullptr; // the context BeginPaint handed out

    bool ncActive = false;   // the caption shows as active
    bool destroying = false; // DestroyWindow has begun
    bool created = false;    // WM_CREATE has been answered

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    bool IsVisibleFlag() const { return (style & WS_VISIBLE) != 0; }
    bool IsMinimized() const { return (style & WS_MINIMIZE) != 0; }
    bool IsMaximized() const { return (style & WS_MAXIMIZE) != 0; }
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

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
