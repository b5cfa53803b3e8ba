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
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/reference_picture.h"

namespace native_test {
namespace {

using namespace platform;

// A window object that fills what it is asked to repaint with its colour
// and writes its name.
class PaintedContent : public VisualObject {
public:
    PaintedContent(COLORREF colour, const char* text) : m_colour(colour), m_text(text) { m_kindCode = 1; }
    // The rectangle asked for is not used: the whole client area is filled and the name written
    // again on every call.
    void RepaintArea(Rect) override {
        // The content is created before its window is attached, so both pointers are checked
        // before the device context is taken.
        if (m_nativeWindow == nullptr || m_nativeWindow->m_deviceState == nullptr)
            return;
        // The context belongs to the window's device state and is only borrowed, so it is not
        // released here.
        HDC dc = m_nativeWindow->m_deviceState->m_dc;
        RECT client;
        GetClientRect(m_nativeWindow->m_window, &client);
        HBRUSH brush = CreateSolidBrush(m_colour);
        FillRect(dc, &client, brush);
        // The brush is made anew for each repaint and would leak a drawing object each time if it
        // were not deleted.
        DeleteObject(brush);
        // Without the transparent mode the text would be drawn on a box of the background colour
        // instead of on the fill.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOut(dc, 8, 8, m_text.c_str(), static_cast<int>(m_text.size()));
    }

private:
    COLORREF m_colour;
    std::string m_text;
};

// Handles messages until the queue is empty, including those posted by the handlers it calls, and
// then returns without waiting.
void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// The scene's windows.
struct Scene {
    // The scene holds plain pointers and frees nothing itself; EndScene closes the native windows
    // and destroys this one.
    HWND main = nullptr;
    NativeWindow* back = nullptr;
    NativeWindow* front = nullptr;
    NativeWindow* tools = nullptr;
    NativeWindow* minimised = nullptr;
};

// Content and window need each other: the window is built with the content, then names it as
// owner, and the content is attached last. The title is used twice, as the caption and as the text
// painted inside. Because each new window is brought to the front, the order of the calls sets the
// first stacking order.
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
    // Minimising goes through the system command, the way a choice in the window's system menu
    // does.
    SendMessage(scene.minimised->m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    // The tool window was made last and so lay in front. Raising the front document after it tests
    // that the tool window still stays above, which ExpectCaptions checks.
    scene.front->BringToFront(true);
    // The main window is made active before the native windows are brought in line with it, and
    // the pump after that lets the captions be repainted before a test looks at pixels.
    SetActiveWindow(scene.main);
    SyncActiveWindow();
    Pump();
}

// The colour at a point of a window's frame.
POINT FramePoint(HWND main, NativeWindow* window, int x, int y) {
    // The result is a position, not a colour. The offset is counted from the outer corner of the
    // frame, so a small y lies in the caption. With the corner at screen (160, 140) and the main
    // client area starting at (10, 30), the offset (150, 12) is screen (310, 152) and comes back
    // as (300, 122).
    RECT frame;
    GetWindowRect(window->m_window, &frame);
    POINT origin{frame.left + x, frame.top + y};
    ScreenToClient(main, &origin);
    return origin;
}

class SceneFixture {
protected:
    // The order matters: the settings and resource library come before any window, the window
    // class before the main window that uses it, and the main window before the documents. A
    // failed assertion leaves just this method, with scene.main still null, which EndScene allows
    // for.
    void StartScene() {
        // Starts from default settings, so that the picture does not depend on what an earlier
        // test changed.
        GraphicsSettings() = DrawingSettings();
        GraphicsSettings().threeDLook = true;
        m_library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        // The library in use is remembered so that EndScene can put it back.
        m_previousLibrary = ResourceLibrary();
        SetResourceLibrary(m_library);
        ResetMainLoopState();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        // Position and size are fixed because the reference picture depends on them.
        // WS_CLIPCHILDREN keeps the main window from painting over the documents.
        scene.main = CreateWindowEx(0, MainWindowClassName, "Zerva 7", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                    0, 0, 720, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(scene.main, nullptr);
        SetMainLoopWindow(scene.main);
        ShowWindow(scene.main, SW_SHOWNORMAL);
        Pump();
        BuildScene(scene);
    }
    void EndScene() {
        // The native windows go first, because destroying the main window would also destroy the
        // child windows under objects that still refer to them.
        CloseAllWindows();
        if (scene.main != nullptr)
            DestroyWindow(scene.main);
        Pump();
        int code;
        // Takes out a quit message that closing the main window may have left, so that the next
        // scene does not start with it. The code itself is not needed.
        TakeQuitMessage(code);
        ResetMainLoopState();
        // The earlier library is put back before this one is freed, so the current library does
        // not point to an unloaded module.
        SetResourceLibrary(m_previousLibrary);
        if (m_library != nullptr)
            FreeLibrary(m_library);
        GraphicsSettings() = DrawingSettings();
    }
    // The caller supplies the way to read a pixel: it gets a point in the main window's client
    // area and returns the colour as 0xRRGGBB. This lets the headless screen and the saved capture
    // share the same checks.
    void ExpectCaptions(const std::function<uint32_t(POINT)>& pixel) {
        // A COLORREF keeps red in its lowest byte, so the bytes are turned round: RGB(255, 250,
        // 215) is 0xD7FAFF as a COLORREF and becomes 0xFFFAD7.
        auto rgb = [](COLORREF c) {
            return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
        };
        // Aims at the middle of the caption's height, moved down by 3 pixels. A caption height of
        // 19 would give 9 + 3 = 12.
        int caption = GetSystemMetrics(SM_CYCAPTION) / 2 + 3;
        EXPECT_EQ(pixel(FramePoint(scene.main, scene.front, 150, caption)),
                  rgb(GetSysColor(COLOR_ACTIVECAPTION)));
        // The back document is made at top 20 and the front one at top 110, so this part of its
        // caption is not covered.
        EXPECT_EQ(pixel(FramePoint(scene.main, scene.back, 200, caption)),
                  rgb(GetSysColor(COLOR_INACTIVECAPTION)));
        // The tool window stays above the front document.
        EXPECT_EQ(ZOrderTop(), scene.tools);
        EXPECT_TRUE(IsIconic(scene.minimised->m_window));
    }
    NativeWindow* ZOrderTop() {
        // Walks the main window's children from the top down and passes over those that have no
        // NativeWindow object.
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
        // A display left open by another test is closed first, so that the next call opens one by
        // the variable just set.
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        StartScene();
    }
    void TearDown() override { EndScene(); }
};

TEST_F(WindowSceneTest, TheSceneMatchesTheReferencePicture) {
    RECT frame;
    GetWindowRect(scene.main, &frame);
    ExpectCaptions([&](POINT p) {
        // ScreenPixel reads by screen position, so the client point is converted on a copy.
        POINT s = p;
        ClientToScreen(scene.main, &s);
        return ScreenPixel(s.x, s.y);
    });

    // Text may be drawn by another version of the fonts; anything more than
    // that is a change of the scene.
    reference_picture::ExpectScreenMatches("window_scene", frame.left, frame.top, frame.right, frame.bottom);
}

// The same scene in a real SDL2 window; skipped where no display server
// can be opened (ctest runs it under Xvfb).
class SdlWindowSceneTest : public ::testing::Test, public SceneFixture {
protected:
    void SetUp() override {
        // The skip comes before anything is changed. TearDown still runs after it, and EndScene
        // then finds no main window to destroy.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display server";
        setenv("ZERVA_DISPLAY", "sdl", 1);
        bool opened = false;
        // A display server may still be starting, so opening is tried up to five times with 200
        // milliseconds between tries, at most 800 in waiting.
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Closes what the try before may have opened, which can be a display of another kind.
            CloseDisplay();
            opened = OpenDisplay() == DisplayKind::Sdl;
        }
        if (!opened)
            GTEST_SKIP() << "SDL could not open a window";
        StartScene();
    }
    void TearDown() override {
        // The scene is taken down while its display is still open. Then the variable goes back to
        // headless and the display is closed, so that later tests do not open a real window.
        EndScene();
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
    }
};

TEST_F(SdlWindowSceneTest, TheSceneInARealWindowIsSaved) {
    MSG message;
    // Gives the real window time to deliver its first events: 20 rounds of up to 25 milliseconds,
    // about half a second at most. An event injected in one round is handled by the pump of the
    // next.
    for (int round = 0; round < 20; ++round) {
        Pump();
        DisplayEvent event;
        if (WaitDisplayEvent(event, 25))
            InjectDisplayEvent(event);
    }
    // Handles what the last round injected, since no pump follows it in the loop.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    // Brings the latest drawing to the window before it is captured.
    PresentScreen();
    std::string path = reference_picture::OutputPath("window_scene_sdl.png");
    ASSERT_TRUE(SaveMainWindowCapture(path.c_str()));
    cairo_surface_t* capture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(capture), CAIRO_STATUS_SUCCESS);
    // Cairo asks for a flush before the pixels of a surface are read directly.
    cairo_surface_flush(capture);
    ExpectCaptions([&](POINT p) -> uint32_t {
        // Rows are stepped by the stride in bytes, which may be larger than the width times four.
        // With a stride of 2880, row 122 starts at byte 351360.
        const unsigned char* row = cairo_image_surface_get_data(capture) +
                                   static_cast<size_t>(p.y) * cairo_image_surface_get_stride(capture);
        // Each pixel is read as one 32-bit word. The mask drops the top byte, which is not part of
        // the colour, and leaves 0xRRGGBB as ExpectCaptions needs it.
        return reinterpret_cast<const uint32_t*>(row)[p.x] & 0xFFFFFF;
    });
    // The pixel reader uses the surface's memory, so it is released after the checks.
    cairo_surface_destroy(capture);
}

} // namespace
} // namespace native_test
