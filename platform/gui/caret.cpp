#include "platform/gui/caret.h"

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_manager.h"

namespace platform {

namespace gui {

namespace {

struct Caret {
    HWND window = nullptr;
    RECT rect{0, 0, 0, 0}; // client coordinates
    int hideCount = 1;     // 0: shown
    bool on = false;       // its pixels are inverted now
    uint64_t nextBlink = 0;
    uint32_t blinkTime = 530;
    int paintHides = 0; // hidden for painting, by nesting depth
};

Caret g_caret;

void Invert() {
    Window* window = FindWindow(g_caret.window);
    if (!window)
        return;
    HDC dc = platform::GetDC(g_caret.window);
    if (!dc)
        return;
    InvertRect(dc, &g_caret.rect);
    ReleaseDC(g_caret.window, dc);
}

void TurnOff() {
    if (g_caret.on) {
        Invert();
        g_caret.on = false;
    }
}

bool Visible() {
    return g_caret.window && g_caret.hideCount == 0 && g_caret.paintHides == 0;
}

void TurnOnNow() {
    if (Visible() && !g_caret.on) {
        Invert();
        g_caret.on = true;
    }
    g_caret.nextBlink = Now() + g_caret.blinkTime;
}

} // namespace

void CaretTick() {
    if (!Visible())
        return;
    uint64_t now = Now();
    if (now < g_caret.nextBlink)
        return;
    // Several periods may have passed: only the state at the end counts.
    uint64_t periods = (now - g_caret.nextBlink) / g_caret.blinkTime + 1;
    if (periods % 2 == 1) {
        Invert();
        g_caret.on = !g_caret.on;
    }
    g_caret.nextBlink += periods * g_caret.blinkTime;
}

int64_t MillisecondsToCaretBlink() {
    if (!Visible())
        return -1;
    uint64_t now = Now();
    return g_caret.nextBlink <= now ? 0 : static_cast<int64_t>(g_caret.nextBlink - now);
}

void CaretWindowGone(Window* window) {
    if (g_caret.window == window->handle) {
        g_caret.on = false; // its pixels go with the window
        g_caret = Caret{nullptr, RECT{0, 0, 0, 0}, 1, false, 0, g_caret.blinkTime, 0};
    }
}

void CaretHideForPaint(Window* window) {
    if (g_caret.window != window->handle)
        return;
    TurnOff();
    g_caret.paintHides++;
}

void CaretShowAfterPaint(Window* window) {
    if (g_caret.window != window->handle || g_caret.paintHides == 0)
        return;
    if (--g_caret.paintHides == 0)
        TurnOnNow();
}

} // namespace gui

bool CreateCaret(HWND window, HBITMAP, int32_t width, int32_t height) {
    if (!gui::FindWindow(window))
        return false;
    DestroyCaret();
    gui::g_caret.window = window;
    gui::g_caret.rect = RECT{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
    gui::g_caret.hideCount = 1;
    gui::g_caret.on = false;
    gui::g_caret.paintHides = 0;
    return true;
}

bool DestroyCaret() {
    if (!gui::g_caret.window)
        return false;
    gui::TurnOff();
    gui::g_caret.window = nullptr;
    gui::g_caret.hideCount = 1;
    gui::g_caret.paintHides = 0;
    return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
    if (!gui::g_caret.window)
        return false;
    bool wasOn = gui::g_caret.on;
    gui::TurnOff();
    int width = gui::g_caret.rect.right - gui::g_caret.rect.left;
    int height = gui::g_caret.rect.bottom - gui::g_caret.rect.top;
    gui::g_caret.rect = RECT{x, y, x + width, y + height};
    if (wasOn)
        gui::TurnOnNow();
    return true;
}

bool GetCaretPos(POINT* point) {
    if (!point || !gui::g_caret.window)
        return false;
    *point = POINT{gui::g_caret.rect.left, gui::g_caret.rect.top};
    return true;
}

bool ShowCaret(HWND window) {
    if (!gui::g_caret.window || (window && window != gui::g_caret.window))
        return false;
    if (gui::g_caret.hideCount == 0)
        return true;
    if (--gui::g_caret.hideCount == 0)
        gui::TurnOnNow();
    return true;
}

bool HideCaret(HWND window) {
    if (!gui::g_caret.window || (window && window != gui::g_caret.window))
        return false;
    gui::TurnOff();
    gui::g_caret.hideCount++;
    return true;
}

uint32_t GetCaretBlinkTime() {
    return gui::g_caret.blinkTime;
}

bool SetCaretBlinkTime(uint32_t milliseconds) {
    gui::g_caret.blinkTime = milliseconds ? milliseconds : 530;
    return true;
}

} // namespace platform

namespace platform::gui {

void CaretSuspend() {
    if (Window* window = FindWindow(g_caret.window))
        CaretHideForPaint(window);
}

void CaretResume() {
    if (Window* window = FindWindow(g_caret.window))
        CaretShowAfterPaint(window);
}

} // namespace platform::gui
