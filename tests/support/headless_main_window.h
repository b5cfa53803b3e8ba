// The program's main window on the headless display, for the tests that
// run its dialogs: the display reopened headless, the dialog script and
// the main loop's state cleared, the window classes registered and the
// main window made the main loop's; closing it destroys the window, runs
// what it left in the queue and clears the main loop's state again.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
#include "tests/platform/gui_dialog_support.h"

namespace dialog_test {

// Opens the main window into main; a failure is fatal to the test. With
// resetGraphics the drawing settings start from their defaults first.
inline void OpenHeadlessMainWindow(platform::HWND& main, bool resetGraphics = false,
                                   uint32_t style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE) {
    using namespace platform;
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
    ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
    Steps().clear();
    ResetMainLoopState();
    if (resetGraphics)
        GraphicsSettings() = DrawingSettings();
    ASSERT_TRUE(RegisterWindowClasses(nullptr));
    main = CreateWindowEx(0, MainWindowClassName, "Main", style, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(main, nullptr);
    SetMainLoopWindow(main);
}

// Destroys the main window, runs the messages left in the queue and takes
// the quit message it posted.
inline void CloseHeadlessMainWindow(platform::HWND main) {
    using namespace platform;
    Steps().clear();
    DestroyWindow(main);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    int code;
    TakeQuitMessage(code);
    ResetMainLoopState();
}

} // namespace dialog_test
