// The window both window benches measure on: a main window of the shell's
// own class on the headless display, and 500 fields laid out in rows of 20,
// either as window objects or as child controls of the window manager.
#pragma once

#include <cstdlib>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/geometry.h"

namespace field_windows {

using namespace platform;

constexpr int FieldCount = 500;

inline void Pump() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}

inline Rect FieldRect(int i) {
    auto left = static_cast<int16_t>((i % 20) * 40);
    auto top = static_cast<int16_t>((i / 20) * 20);
    return Rect::Make(left, top, left + 38, top + 18);
}

inline HWND OpenMainWindow() {
    setenv("ZERVA_DISPLAY", "headless", 1);
    OpenDisplay();
    ResetMainLoopState();
    static bool registered = false;
    if (!registered)
        registered = RegisterWindowClasses(nullptr);
    HWND main =
        CreateWindowEx(0, MainWindowClassName, "Main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                       0, 1000, 700, nullptr, nullptr, nullptr, nullptr);
    SetMainLoopWindow(main);
    Pump();
    return main;
}

inline void CloseMainWindow(HWND main) {
    DestroyWindow(main);
    Pump();
    int code;
    TakeQuitMessage(code);
    ResetMainLoopState();
}

// The fields as child controls of one parent window of the class named
// (registered with the procedure on first use), each with the style given
// besides WS_CHILD | WS_VISIBLE and its number + 1 as its identifier.
struct ChildControls {
    HWND parent = nullptr;
    std::vector<HWND> children;
};

inline ChildControls MakeChildControls(HWND main, const char* className, WNDPROC procedure,
                                       uint32_t childStyle) {
    WNDCLASS fieldClass;
    fieldClass.lpfnWndProc = procedure;
    fieldClass.lpszClassName = className;
    RegisterClass(&fieldClass);
    ChildControls controls;
    controls.parent = CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 820,
                                     520, main, nullptr, nullptr, nullptr);
    for (int i = 0; i < FieldCount; ++i) {
        Rect r = FieldRect(i);
        controls.children.push_back(CreateWindowEx(
            0, className, "", WS_CHILD | WS_VISIBLE | childStyle, r.left, r.top, r.Width(), r.Height(),
            controls.parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(i + 1)), nullptr, nullptr));
    }
    Pump();
    return controls;
}

} // namespace field_windows
