// The program's main window for the fuzz runs that build fields: its window
// classes registered and the window made on the display, as the program's
// start-up does, and set as the main loop's window.
#pragma once

#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"

namespace fuzz_run {

// The main window, or null when its classes could not be registered.
inline platform::HWND OpenMainWindow() {
    if (!RegisterWindowClasses(nullptr))
        return nullptr;
    platform::HWND main = platform::CreateWindowEx(0, MainWindowClassName, "Main",
                                                   platform::WS_OVERLAPPEDWINDOW | platform::WS_CLIPCHILDREN |
                                                       platform::WS_VISIBLE,
                                                   0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    SetMainLoopWindow(main);
    return main;
}

} // namespace fuzz_run
