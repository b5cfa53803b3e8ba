// The handle and parameter types of the window manager's calls.
//
// A window handle is an opaque number, never the address of the window: the
// window manager looks every handle up in its table of live windows, so a
// handle of a destroyed window is refused (IsWindow answers false) instead of
// reaching freed memory. Message parameters are pointer-sized, so a pointer
// travels in wParam, lParam, window longs and child identifiers unchanged.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

namespace platform {

struct HWND__;
using HWND = HWND__*;
using HINSTANCE = void*;
using HMENU = void*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ATOM = uint16_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The callback of a timer (SetTimer, timers.h).
using TIMERPROC = void (*)(HWND window, UINT message, uintptr_t id, uint32_t time);
// What the program installs for the window manager to ask: whether to go on
// waiting when the headless display has nothing queued
// (SetHeadlessIdleHandler, message_queue.h), and whether a system command
// of a window is enabled (SetSystemCommandQuery, system_menu_state.h).
using HeadlessIdleHandler = bool (*)();
using SystemCommandQuery = bool (*)(HWND window, UINT command);

// Placement of a window in the z-order, for SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// One message as the queue hands it out.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0; // the clock in milliseconds when it was queued
    POINT pt{};        // the cursor in screen coordinates when it was queued
};

// The parameter words of the messages.
constexpr uint16_t LOWORD(uintptr_t value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}
constexpr uint16_t HIWORD(uintptr_t value) {
    return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
constexpr int16_t GET_X_LPARAM(LPARAM value) {
    return static_cast<int16_t>(value & 0xFFFF);
}
constexpr int16_t GET_Y_LPARAM(LPARAM value) {
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int32_t low, int32_t high) {
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int32_t low, int32_t high) {
    return static_cast<WPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}

} // namespace platform
