// The window manager's own record of one window and of one registered
// window class: the types that the window table (window.h) and the window
// manager's state (window_manager_state.h) hold. Internal to the window
// manager.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_class_info.h"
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

} // namespace platform::gui
