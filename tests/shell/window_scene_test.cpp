// The main window with its native windows as a person sees them: two
// documents (the front one's caption active, the other's inactive), a
// floating tool window above them and a document minimised to its icon.
// The headless picture is compared with the reference picture; the same
// scene in a real SDL2 window (under Xvfb) is saved beside it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/windows/native_window.h"
#include "shell/windows/window_activation.h"
#include "windows/visual_object.h"

namespace native_test {
namespace {

using namespace platform;

// A window object that fills what it is asked to repaint with its colour
// and writes its name.
class PaintedContent : public VisualObject {
public:
    PaintedContent(COLORREF colour, const char* text) : m_colour(colour), m_text(text) { m_kindCode = 1; }
    void RepaintArea(Rect) override {
        if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
            return;
        HDC dc = m_nativeWindow->m_deviceState->m_dc;
        RECT client;
        GetClientRect(m_nativeWindow->m_window, &client);
        HBRUSH brush = CreateSolidBrush(m_colour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOut(dc, 8, 8, m_text.c_str(), static_cast<int>(m_text.size()));
    }

private:
    COLORREF m_colour;
    std::string m_text;
};

std::string ScreenshotPath(const char* name) {
    std::error_code error;
    std::filesystem::path folder;
    if (const char* chosen = std::getenv("ZERVA_SCREENSHOT_DIR"))
        folder = chosen;
    else
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() /
                 "screenshots";
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// The scene's windows.
struct Scene {
    HWND main = nullptr;
    NativeWindow* back = nullptr;
    NativeWindow* front = nullptr;
    NativeWindow* tools = nullptr;
    NativeWindow* minimised = nullptr;
};

NativeWindow* MakeWindow(COLORREF colour, const char* title, Rect rect, uint16_t kindWord, bool document) {
    auto* content = new PaintedContent(colour, title);
    auto* window = new NativeWindow(content, rect, kindWord, document);
    window->SetOwner(content, false);
    content->AttachNativeWindow(window, true);
    CountedText<255> text;
    text.AssignCText(title);
    window->SetTitle(text);
    window->BringToFront(true);
    return window;
}

void BuildScene(Scene& scene) {
    constexpr uint16_t document = KindSystemMenu | KindSizingFrame | KindMaximizeBox;
    constexpr uint16_t palette = FrameToolWindow | KindSystemMenu | KindCaption;
    scene.minimised =
        MakeWindow(RGB(220, 240, 220), "Invoices", Rect::Make(60, 60, 360, 260), document, true);
    scene.back = MakeWindow(RGB(255, 250, 215), "Orders", Rect::Make(20, 20, 360, 280), document, true);
    scene.front = MakeWindow(RGB(215, 235, 255), "Customers", Rect::Make(150, 110, 500, 370), document, true);
    scene.tools = MakeWindow(RGB(235, 235, 235), "Tools", Rect::Make(460, 40, 600, 300), palette, true);
    SendMessage(scene.minimised->m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    scene.front->BringToFront(true);
    SetActiveWindow(scene.main);
    SyncActiveWindow();
    Pump();
}

// The colour at a point of a window's frame.
POINT FramePoint(HWND main, NativeWindow* window, int x, int y) {
    RECT frame;
    GetWindowRect(window->m_window, &frame);
    POINT origin{frame.left + x, frame.top + y};
    ScreenToClient(main, &origin);
    return origin;
}

// Pixels that differ by more than a little in some channel.
bool Differs(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 48 || d < -48)
            return true;
    }
    return false;
}

class SceneFixture {
protected:
    void StartScene() {
        GraphicsSettings() = DrawingSettings();
        GraphicsSettings().threeDLook = true;
        m_library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        m_previousLibrary = ResourceLibrary();
        SetResourceLibrary(m_library);
        ResetMainLoopState();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        scene.main = CreateWindowEx(0, MainWindowClassName, "Zerva 7", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                    0, 0, 720, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(scene.main, nullptr);
        SetMainLoopWindow(scene.main);
        ShowWindow(scene.main, SW_SHOWNORMAL);
        Pump();
        BuildScene(scene);
    }
    void EndScene() {
        CloseAllWindows();
        if (scene.main != nullptr)
            DestroyWindow(scene.main);
        Pump();
        int code;
        TakeQuitMessage(code);
        ResetMainLoopState();
        SetResourceLibrary(m_previousLibrary);
        if (m_library != nullptr)
            FreeLibrary(m_library);
        GraphicsSettings() = DrawingSettings();
    }
    void ExpectCaptions(const std::function<uint32_t(POINT)>& pixel) {
        auto rgb = [](COLORREF c) {
            return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
        };
        int caption = GetSystemMetrics(SM_CYCAPTION) / 2 + 3;
        EXPECT_EQ(pixel(FramePoint(scene.main, scene.front, 150, caption)),
                  rgb(GetSysColor(COLOR_ACTIVECAPTION)));
        EXPECT_EQ(pixel(FramePoint(scene.main, scene.back, 200, caption)),
                  rgb(GetSysColor(COLOR_INACTIVECAPTION)));
        // The tool window stays above the front document.
        EXPECT_EQ(ZOrderTop(), scene.tools);
        EXPECT_TRUE(IsIconic(scene.minimised->m_window));
    }
    NativeWindow* ZOrderTop() {
        for (HWND h = GetTopWindow(scene.main); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if (NativeWindow* w = NativeWindowFromHandle(h, true))
                return w;
        return nullptr;
    }

    Scene scene;
    HMODULE m_library = nullptr;
    ModuleRecord* m_previousLibrary = nullptr;
};

class WindowSceneTest : public ::testing::Test, public SceneFixture {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        StartScene();
    }
    void TearDown() override { EndScene(); }
};

TEST_F(WindowSceneTest, TheSceneMatchesTheReferencePicture) {
    RECT frame;
    GetWindowRect(scene.main, &frame);
    std::string path = ScreenshotPath("window_scene_headless.png");
    ASSERT_TRUE(SaveScreenshot(path.c_str(), frame.left, frame.top, frame.right, frame.bottom));
    ExpectCaptions([&](POINT p) {
        POINT s = p;
        ClientToScreen(scene.main, &s);
        return ScreenPixel(s.x, s.y);
    });

    std::string reference = std::string(ZERVA_SHELL_REFERENCE_DIR) + "/window_scene.png";
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    cairo_surface_t* actual = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(actual), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS)
        << "no reference picture: " << reference << "; the scene is in " << path;
    int width = cairo_image_surface_get_width(actual), height = cairo_image_surface_get_height(actual);
    ASSERT_EQ(cairo_image_surface_get_width(expected), width);
    ASSERT_EQ(cairo_image_surface_get_height(expected), height);
    cairo_surface_t* difference = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(expected);
    cairo_surface_flush(actual);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        auto row = [y](cairo_surface_t* s) {
            return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                               static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
        };
        uint32_t* e = row(expected);
        uint32_t* a = row(actual);
        uint32_t* d = row(difference);
        for (int x = 0; x < width; ++x) {
            bool off = Differs(e[x] & 0xFFFFFF, a[x] & 0xFFFFFF);
            differing += off;
            d[x] = off ? 0xFF0000 : ((a[x] & 0xFEFEFE) >> 1) | 0x808080;
        }
    }
    cairo_surface_mark_dirty(difference);
    // Text may be drawn by another version of the fonts; anything more than
    // that is a change of the scene.
    int allowed = width * height / 100;
    if (differing > allowed) {
        std::string diffPath = ScreenshotPath("window_scene_difference.png");
        cairo_surface_write_to_png(difference, diffPath.c_str());
        ADD_FAILURE() << differing << " pixels differ from " << reference << "; see " << path << " and "
                      << diffPath;
    }
    cairo_surface_destroy(difference);
    cairo_surface_destroy(actual);
    cairo_surface_destroy(expected);
}

// The same scene in a real SDL2 window; skipped where no display server
// can be opened (ctest runs it under Xvfb).
class SdlWindowSceneTest : public ::testing::Test, public SceneFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display server";
        setenv("ZERVA_DISPLAY", "sdl", 1);
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            CloseDisplay();
            opened = OpenDisplay() == DisplayKind::Sdl;
        }
        if (!opened)
            GTEST_SKIP() << "SDL could not open a window";
        StartScene();
    }
    void TearDown() override {
        EndScene();
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
    }
};

TEST_F(SdlWindowSceneTest, TheSceneInARealWindowIsSaved) {
    MSG message;
    for (int round = 0; round < 20; ++round) {
        Pump();
        DisplayEvent event;
        if (WaitDisplayEvent(event, 25))
            InjectDisplayEvent(event);
    }
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    PresentScreen();
    std::string path = ScreenshotPath("window_scene_sdl.png");
    ASSERT_TRUE(SaveMainWindowCapture(path.c_str()));
    cairo_surface_t* capture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(capture), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(capture);
    ExpectCaptions([&](POINT p) -> uint32_t {
        const unsigned char* row = cairo_image_surface_get_data(capture) +
                                   static_cast<size_t>(p.y) * cairo_image_surface_get_stride(capture);
        return reinterpret_cast<const uint32_t*>(row)[p.x] & 0xFFFFFF;
    });
    cairo_surface_destroy(capture);
}

} // namespace
} // namespace native_test
