// The description of a window class: what RegisterClass and RegisterClassEx
// take and GetClassInfo and GetClassInfoEx fill (window_class.h), and what
// the window manager keeps of every class it has registered.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

struct WNDCLASS {
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int32_t cbClsExtra = 0;
    int32_t cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr; // a brush, or a system colour index plus 1
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

struct WNDCLASSEX {
    uint32_t cbSize = sizeof(WNDCLASSEX);
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int32_t cbClsExtra = 0;
    int32_t cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

// The structure size the program passes to RegisterClassEx.
constexpr uint32_t WndClassExSize = 48;

} // namespace platform
