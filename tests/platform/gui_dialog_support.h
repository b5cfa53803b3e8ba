// Driving modal dialogs in tests: a script of steps that run one at a time
// whenever the message queue of the headless display has nothing left to
// do, so that a step sees the dialog as the user would (painted, with the
// focus where it went) and injects the next input. When the script is
// exhausted the modal loops end with -1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/display/display.h"
#include "platform/gui/controls.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/dialog_template.h"

namespace dialog_test {

using namespace platform;

inline std::deque<std::function<void()>>& Steps() {
    static std::deque<std::function<void()>> steps;
    return steps;
}

inline bool RunNextStep() {
    if (Steps().empty())
        return false;
    auto step = std::move(Steps().front());
    Steps().pop_front();
    step();
    return true;
}

// Queues the steps and makes the headless display run them when idle.
inline void Script(std::initializer_list<std::function<void()>> steps) {
    for (const auto& step : steps)
        Steps().push_back(step);
    SetHeadlessIdleHandler(RunNextStep);
}

// The scan code a keyboard gives with the keys whose characters are control
// characters (the program tells Backspace, Tab, Return and Escape from
// Control with a letter by it); 0 for the others.
inline int ScanCodeOf(uint32_t key) {
    switch (key) {
    case VK_ESCAPE:
        return 0x01;
    case VK_BACK:
        return 0x0E;
    case VK_TAB:
        return 0x0F;
    case VK_RETURN:
        return 0x1C;
    default:
        return 0;
    }
}

inline void Key(uint32_t key) {
    InjectKey(static_cast<int>(key), ScanCodeOf(key), true);
    InjectKey(static_cast<int>(key), ScanCodeOf(key), false);
}
// Types the path into the name of the front file dialog and presses Return.
inline void ChooseFile(const std::string& path) {
    SetDlgItemText(GetActiveWindow(), FileDialogNameEditId, path.c_str());
    Key(VK_RETURN);
}
inline void KeyWith(uint32_t modifier, uint32_t key) {
    InjectKey(static_cast<int>(modifier), 0, true);
    Key(key);
    InjectKey(static_cast<int>(modifier), 0, false);
}
// The key of a printable character on the keyboard and whether Shift goes
// with it: what the user presses to type it. False for the characters no
// key makes, which arrive as text input.
inline bool KeyOfCharacter(char c, uint32_t& key, bool& shift) {
    static const char ShiftedDigits[] = ")!@#$%^&*(";
    struct Punctuation {
        uint32_t key;
        char plain;
        char shifted;
    };
    static const Punctuation Table[] = {
        {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    shift = false;
    if (c >= 'A' && c <= 'Z') {
        key = static_cast<uint32_t>(c);
        shift = true;
    } else if (c >= 'a' && c <= 'z') {
        key = static_cast<uint32_t>(c - 'a' + 'A');
    } else if (c >= '0' && c <= '9') {
        key = static_cast<uint32_t>(c);
    } else if (c == ' ') {
        key = VK_SPACE;
    } else {
        for (int digit = 0; digit < 10; ++digit)
            if (ShiftedDigits[digit] == c) {
                key = static_cast<uint32_t>('0' + digit);
                shift = true;
                return true;
            }
        for (const Punctuation& p : Table)
            if (p.plain == c || p.shifted == c) {
                key = p.key;
                shift = p.shifted == c;
                return true;
            }
        return false;
    }
    return true;
}

// Types the text as key presses (Shift held where the character needs it);
// characters no key makes go as text input.
inline void Type(const std::string& text) {
    for (char c : text) {
        uint32_t key = 0;
        bool shift = false;
        if (!KeyOfCharacter(c, key, shift)) {
            char one[2] = {c, 0};
            InjectText(one);
        } else if (shift) {
            KeyWith(VK_SHIFT, key);
        } else {
            Key(key);
        }
    }
}

inline POINT CentreOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
inline void ClickAt(POINT p, bool twice = false) {
    InjectMouseMove(p.x, p.y);
    InjectMouseButton(MouseLeft, true, p.x, p.y);
    InjectMouseButton(MouseLeft, false, p.x, p.y);
    if (twice) {
        DisplayEvent down;
        down.kind = DisplayEventKind::MouseDown;
        down.button = MouseLeft;
        down.clicks = 2;
        down.x = p.x;
        down.y = p.y;
        InjectDisplayEvent(down);
        InjectMouseButton(MouseLeft, false, p.x, p.y);
    }
}
inline void Click(HWND window) {
    ClickAt(CentreOf(window));
}

inline std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowText(window, text, sizeof text);
    return text;
}

// One template item.
inline DialogItem Item(const char* className, uint16_t id, uint32_t style, int16_t x, int16_t y, int16_t w,
                       int16_t h, const char* text = "") {
    return TemplateItem(className, id, style, x, y, w, h, text);
}

// A fresh headless desktop for each test, with nothing left over.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        Steps().clear();
    }
    void TearDown() override {
        SetHeadlessIdleHandler(nullptr);
        Steps().clear();
        for (HWND window : m_windows)
            if (IsWindow(window))
                DestroyWindow(window);
        Pump();
        int code;
        TakeQuitMessage(code);
    }
    // A plain top-level window standing for the main window.
    HWND MakeMain() {
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASS main;
            main.lpfnWndProc = MainProc;
            main.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(12 + 1));
            main.lpszClassName = "DialogTestMain";
            RegisterClass(&main);
        }
        HWND main =
            CreateWindowEx(0, "DialogTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                           20, 20, 800, 600, nullptr, nullptr, nullptr, nullptr);
        m_windows.push_back(main);
        Pump();
        return main;
    }
    static int& EnterIdleCount() {
        static int count = 0;
        return count;
    }
    static LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX)
            ++EnterIdleCount();
        return DefWindowProc(window, message, wParam, lParam);
    }
    static void Pump() {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    std::vector<HWND> m_windows;
};

// Where the screenshots go: screenshots/ in the build folder (beside the
// tests/ folder of the test binary), or the folder ZERVA_SCREENSHOT_DIR
// names.
inline std::string ScreenshotFile(const char* name) {
    const char* folder = std::getenv("ZERVA_SCREENSHOT_DIR");
    std::filesystem::path path;
    if (folder) {
        path = folder;
    } else {
        std::error_code error;
        auto binary = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return {};
        path = binary.parent_path().parent_path() / "screenshots";
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return (path / name).string();
}

} // namespace dialog_test
