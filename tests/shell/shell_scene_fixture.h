// A headless desktop with the program's main window and resource library,
// for tests of the shell's own windows, and the comparison of a screenshot
// with a reference picture in reference/.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "../platform/gui_dialog_support.h"
#include "core/text/resource_text.h"
#include "platform/modules/modules.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/working_message.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/windows/window_activation.h"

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
        std::string file = std::string(name) + ".png";
        std::string path = dialog_test::ScreenshotFile(file.c_str());
        ASSERT_TRUE(SaveScreenshot(path.c_str(), screen.left, screen.top, screen.right, screen.bottom));
        std::string reference = std::string(ZERVA_SHELL_REFERENCE_DIR) + "/" + file;
        cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
        cairo_surface_t* actual = cairo_image_surface_create_from_png(path.c_str());
        bool readable = cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS &&
                        cairo_surface_status(actual) == CAIRO_STATUS_SUCCESS;
        EXPECT_TRUE(readable) << "no reference picture " << reference << "; the picture is in " << path;
        if (readable) {
            int width = cairo_image_surface_get_width(actual),
                height = cairo_image_surface_get_height(actual);
            EXPECT_EQ(cairo_image_surface_get_width(expected), width);
            EXPECT_EQ(cairo_image_surface_get_height(expected), height);
            if (cairo_image_surface_get_width(expected) == width &&
                cairo_image_surface_get_height(expected) == height) {
                int differing = 0;
                for (int y = 0; y < height; ++y) {
                    auto row = [y](cairo_surface_t* s) {
                        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                           static_cast<size_t>(y) *
                                                               cairo_image_surface_get_stride(s));
                    };
                    for (int x = 0; x < width; ++x)
                        differing += Differs(row(expected)[x] & 0xFFFFFF, row(actual)[x] & 0xFFFFFF);
                }
                EXPECT_LE(differing, width * height / 50) << "see " << path << " beside " << reference;
            }
        }
        cairo_surface_destroy(expected);
        cairo_surface_destroy(actual);
    }

    static bool Differs(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > 48 || d < -48)
                return true;
        }
        return false;
    }

    HWND m_main = nullptr;
    HMODULE m_library = nullptr;
    ModuleRecord* m_previousLibrary = nullptr;
};

} // namespace shell_scene
