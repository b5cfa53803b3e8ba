// A headless desktop with the program's main window and resource library,
// for tests of the shell's own windows, and the comparison of a screenshot
// with a reference picture in reference/.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../platform/gui_dialog_support.h"
#include "core/text/resource_text.h"
#include "platform/modules/modules.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/working_message.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/reference_picture.h"

namespace shell_scene {

using namespace platform;

class ShellSceneTest : public dialog_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        GraphicsSettings() = DrawingSettings();
        GraphicsSettings().threeDLook = true;
        m_library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        ASSERT_NE(m_library, nullptr);
        m_previousLibrary = ResourceLibrary();
        SetResourceLibrary(m_library);
        ResetMainLoopState();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        m_main = CreateWindowEx(0, MainWindowClassName, "Zerva 7", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                                0, 720, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
        SetMainLoopWindow(m_main);
        ShowWindow(m_main, SW_SHOWNORMAL);
        Pump();
    }
    void TearDown() override {
        CloseWorkingMessage();
        CloseAllWindows();
        if (m_main != nullptr)
            DestroyWindow(m_main);
        Pump();
        ResetMainLoopState();
        SetResourceLibrary(m_previousLibrary);
        if (m_library != nullptr)
            FreeLibrary(m_library);
        GraphicsSettings() = DrawingSettings();
        DialogTest::TearDown();
    }

    // Saves the screen rectangle as name.png and compares it with
    // reference/name.png: a few pixels may differ (another version of the
    // fonts), no more.
    void ExpectLikeReference(const char* name, RECT screen) {
        reference_picture::ExpectScreenMatches(name, screen.left, screen.top, screen.right, screen.bottom,
                                               20);
    }

    HWND m_main = nullptr;
    HMODULE m_library = nullptr;
    ModuleRecord* m_previousLibrary = nullptr;
};

} // namespace shell_scene
