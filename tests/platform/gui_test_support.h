// A small scene for the window manager's tests on the headless display: a
// main window with two overlapping document windows and a tool window, all
// with procedures that note the messages they get.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/timers.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"

namespace gui_test {

using namespace platform;

struct Noted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the scene's procedures were sent, in order.
inline std::vector<Noted>& Log() {
    static std::vector<Noted> log;
    return log;
}

// Per-window reactions a test installs: answered instead of the default
// when they return true.
using Reaction = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
inline std::map<HWND, Reaction>& Reactions() {
    static std::map<HWND, Reaction> reactions;
    return reactions;
}

inline LRESULT NotingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Noted{window, message, wParam, lParam});
    auto found = Reactions().find(window);
    if (found != Reactions().end()) {
        LRESULT result = 0;
        Reaction reaction = found->second; // the reaction may replace itself
        if (reaction(window, message, wParam, lParam, result))
            return result;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Whether two rectangles have the same four edges; the failure names both.
inline ::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom << ") is not (" << b.left
           << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

// Colours of the scene's classes.
inline COLORREF DocumentColour() {
    return GetSysColor(COLOR_WINDOW);
}
inline COLORREF WorkspaceColour() {
    return GetSysColor(COLOR_APPWORKSPACE);
}

inline void RegisterSceneClasses() {
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASSEX main;
    main.cbSize = WndClassExSize;
    main.style = CS_DBLCLKS;
    main.lpfnWndProc = NotingProc;
    main.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    main.lpszClassName = "GuiTestMain";
    RegisterClassEx(&main);
    WNDCLASS child;
    child.style = CS_DBLCLKS;
    child.lpfnWndProc = NotingProc;
    child.cbWndExtra = 4;
    child.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    child.lpszClassName = "GuiTestChild";
    RegisterClass(&child);
}

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        RegisterSceneClasses();
        Log().clear();
        Reactions().clear();
        main = CreateWindowEx(0, "GuiTestMain", "Scene", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                              20, 20, 800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main, nullptr);
        doc1 = MakeChild("Document one", DocumentStyle,
                         WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_CONTEXTHELP, RECT{10, 10, 310, 210}, 1);
        doc2 =
            MakeChild("Document two", DocumentStyle, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_CONTEXTHELP,
                      RECT{150, 100, 450, 300}, 2);
        tool = MakeChild("Tools", WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                         WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP, RECT{560, 10, 700, 260}, 3);
        Pump();
        Log().clear();
    }
    void TearDown() override {
        Reactions().clear();
        if (deactivated) {
            DisplayEvent gained;
            gained.kind = DisplayEventKind::FocusGained;
            InjectDisplayEvent(gained);
            Pump();
        }
        for (HWND window : {tool, doc2, doc1, main})
            if (IsWindow(window))
                DestroyWindow(window);
        Pump();
        int code;
        TakeQuitMessage(code);
        SetHeadlessIdleHandler(nullptr);
    }

    static constexpr uint32_t DocumentStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                                              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;

    HWND MakeChild(const char* title, uint32_t style, uint32_t exStyle, RECT rect, uintptr_t id) {
        HWND made =
            CreateWindowEx(exStyle, "GuiTestChild", title, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, main, reinterpret_cast<HMENU>(id), nullptr, nullptr);
        EXPECT_NE(made, nullptr);
        return made;
    }

    // Takes and dispatches every waiting message; answers how many.
    int Pump(int limit = 100000) {
        int count = 0;
        MSG message;
        while (count < limit && PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            TranslateMessage(&message);
            DispatchMessage(&message);
            ++count;
        }
        return count;
    }

    // Makes the program inactive on the desktop, as when another program
    // takes the focus.
    void ActivateNothing() {
        DisplayEvent lost;
        lost.kind = DisplayEventKind::FocusLost;
        InjectDisplayEvent(lost);
        Pump();
        deactivated = true;
    }
    // Paints whatever waits, so that nothing is invalid.
    void ValidateEverything() {
        Pump();
        MSG message;
        ASSERT_FALSE(PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        Log().clear();
    }

    // The messages of one window that the log holds, in order.
    std::vector<UINT> MessagesOf(HWND window, std::initializer_list<UINT> only = {}) const {
        std::vector<UINT> found;
        for (const Noted& n : Log()) {
            if (n.window != window)
                continue;
            if (only.size() == 0 || std::find(only.begin(), only.end(), n.message) != only.end())
                found.push_back(n.message);
        }
        return found;
    }
    int Count(HWND window, UINT message) const {
        int count = 0;
        for (const Noted& n : Log())
            count += (n.window == window && n.message == message) ? 1 : 0;
        return count;
    }

    // Screen points (the headless framebuffer is the screen).
    static POINT Screen(HWND window, int x, int y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return p;
    }
    static POINT WindowPoint(HWND window, int x, int y) {
        RECT r;
        GetWindowRect(window, &r);
        return POINT{r.left + x, r.top + y};
    }
    static COLORREF Pixel(POINT p) {
        uint32_t value = ScreenPixel(p.x, p.y);
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    static void Click(POINT p) {
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(MouseLeft, true, p.x, p.y);
        InjectMouseButton(MouseLeft, false, p.x, p.y);
    }
    static void Drag(POINT from, POINT to) {
        InjectMouseMove(from.x, from.y);
        InjectMouseButton(MouseLeft, true, from.x, from.y);
        InjectMouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        InjectMouseMove(to.x, to.y);
        InjectMouseButton(MouseLeft, false, to.x, to.y);
    }
    static RECT WindowRect(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }

    HWND main = nullptr;
    HWND doc1 = nullptr;
    HWND doc2 = nullptr;
    HWND tool = nullptr;
    bool deactivated = false;
};

// For tests in a real SDL2 window (under a display server such as Xvfb):
// opens the SDL display and answers an empty text, or answers why it
// cannot, for GTEST_SKIP.
inline std::string OpenSdlDisplay() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return "no display server";
    setenv("ZERVA_DISPLAY", "sdl", 1);
    // A display server that has just started may refuse the first
    // connection on a busy machine.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseDisplay();
        if (OpenDisplay() == DisplayKind::Sdl)
            return {};
    }
    return "SDL could not open a window";
}
// Goes back to the headless display.
inline void CloseSdlDisplay() {
    setenv("ZERVA_DISPLAY", "headless", 1);
    CloseDisplay();
}
// Dispatches what waits and lets the desktop answer, a few times, then
// dispatches what the last answer brought.
inline void PumpWithDesktop(int rounds) {
    MSG message;
    for (int round = 0; round < rounds; ++round) {
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        DisplayEvent event;
        if (WaitDisplayEvent(event, 25))
            InjectDisplayEvent(event); // back into the queue, for the window manager to take
    }
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}
// Where a test's screenshot goes: $ZERVA_SCREENSHOT_DIR, else screenshots/
// beside the tests' folder (build/screenshots); empty when it cannot be
// made.
inline std::string ScreenshotFile(const char* name) {
    std::error_code error;
    std::filesystem::path folder;
    if (const char* chosen = std::getenv("ZERVA_SCREENSHOT_DIR"))
        folder = chosen;
    else
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() /
                 "screenshots";
    if (error)
        return {};
    std::filesystem::create_directories(folder, error);
    if (error)
        return {};
    return (folder / name).string();
}

} // namespace gui_test
