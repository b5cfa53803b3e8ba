/*
 * Keeps the state of the caret in the window manager's record and draws it by inversion. The on
 * flag says whether the rectangle is inverted at present, and both hideCount and paintHides must
 * be zero for the caret to show. Moving, hiding or destroying it goes through TurnOff first, while
 * the old window and rectangle are still recorded. CaretTick flips it when nextBlink is reached,
 * and MillisecondsToCaretBlink gives the wait until then.
 */
#include "platform/gui/caret.h"

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace gui {

namespace {

Caret& TheCaret() {
    return WindowManager().caret;
}

// Leaves the on flag alone, so each caller must update it together with the pixels.
void Invert() {
    Window* window = FindWindow(TheCaret().window);
    if (!window)
        return;
    HDC dc = platform::GetDC(TheCaret().window);
    if (!dc)
        return;
    InvertRect(dc, &TheCaret().rect);
    ReleaseDC(TheCaret().window, dc);
}

void TurnOff() {
    if (TheCaret().on) {
        Invert();
        TheCaret().on = false;
    }
}

bool Visible() {
    return TheCaret().window && TheCaret().hideCount == 0 && TheCaret().paintHides == 0;
}

void TurnOnNow() {
    if (Visible() && !TheCaret().on) {
        Invert();
        TheCaret().on = true;
    }
    // Renewed even when nothing was drawn, so a caret that has just been shown or moved stays lit
    // for a full period.
    TheCaret().nextBlink = Now() + TheCaret().blinkTime;
}

} // namespace

void CaretTick() {
    if (!Visible())
        return;
    uint64_t now = Now();
    if (now < TheCaret().nextBlink)
        return;
    // Several periods may have passed: only the state at the end counts.
    uint64_t periods = (now - TheCaret().nextBlink) / TheCaret().blinkTime + 1;
    // With a blink time of 530 and nextBlink at 1000, a tick at 2100 counts 3 periods: one
    // inversion, and nextBlink becomes 2590.
    if (periods % 2 == 1) {
        Invert();
        TheCaret().on = !TheCaret().on;
    }
    TheCaret().nextBlink += periods * TheCaret().blinkTime;
}

int64_t MillisecondsToCaretBlink() {
    if (!Visible())
        return -1;
    uint64_t now = Now();
    return TheCaret().nextBlink <= now ? 0 : static_cast<int64_t>(TheCaret().nextBlink - now);
}

void CaretWindowGone(Window* window) {
    if (TheCaret().window == window->handle) {
        TheCaret().on = false; // its pixels go with the window
        TheCaret() = Caret{nullptr, RECT{0, 0, 0, 0}, 1, false, 0, TheCaret().blinkTime, 0};
    }
}

void CaretHideForPaint(Window* window) {
    if (TheCaret().window != window->handle)
        return;
    TurnOff();
    TheCaret().paintHides++;
}

// The zero check ignores a show whose hide was forgotten because CreateCaret or DestroyCaret reset
// the count in between.
void CaretShowAfterPaint(Window* window) {
    if (TheCaret().window != window->handle || TheCaret().paintHides == 0)
        return;
    if (--TheCaret().paintHides == 0)
        TurnOnNow();
}

} // namespace gui

bool CreateCaret(HWND window, HBITMAP, int32_t width, int32_t height) {
    if (!gui::FindWindow(window))
        return false;
    // Must come before the new window and rectangle are stored, because erasing the old caret
    // needs the old ones.
    DestroyCaret();
    gui::TheCaret().window = window;
    gui::TheCaret().rect = RECT{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
    gui::TheCaret().hideCount = 1;
    gui::TheCaret().on = false;
    gui::TheCaret().paintHides = 0;
    return true;
}

bool DestroyCaret() {
    if (!gui::TheCaret().window)
        return false;
    gui::TurnOff();
    gui::TheCaret().window = nullptr;
    gui::TheCaret().hideCount = 1;
    gui::TheCaret().paintHides = 0;
    return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
    if (!gui::TheCaret().window)
        return false;
    bool wasOn = gui::TheCaret().on;
    gui::TurnOff();
    int width = gui::TheCaret().rect.right - gui::TheCaret().rect.left;
    int height = gui::TheCaret().rect.bottom - gui::TheCaret().rect.top;
    gui::TheCaret().rect = RECT{x, y, x + width, y + height};
    // A caret in its dark phase stays dark here and appears at the new place on its next blink.
    if (wasOn)
        gui::TurnOnNow();
    return true;
}

bool GetCaretPos(POINT* point) {
    if (!point || !gui::TheCaret().window)
        return false;
    *point = POINT{gui::TheCaret().rect.left, gui::TheCaret().rect.top};
    return true;
}

bool ShowCaret(HWND window) {
    if (!gui::TheCaret().window || (window && window != gui::TheCaret().window))
        return false;
    // Surplus calls are not saved up against a later HideCaret.
    if (gui::TheCaret().hideCount == 0)
        return true;
    if (--gui::TheCaret().hideCount == 0)
        gui::TurnOnNow();
    return true;
}

bool HideCaret(HWND window) {
    if (!gui::TheCaret().window || (window && window != gui::TheCaret().window))
        return false;
    gui::TurnOff();
    gui::TheCaret().hideCount++;
    return true;
}

uint32_t GetCaretBlinkTime() {
    return gui::TheCaret().blinkTime;
}

// Zero selects 530, which also keeps CaretTick from dividing by zero. A deadline already set still
// stands.
bool SetCaretBlinkTime(uint32_t milliseconds) {
    gui::TheCaret().blinkTime = milliseconds ? milliseconds : 530;
    return true;
}

} // namespace platform

namespace platform::gui {

// Shares paintHides with painting, so the two nest, and the program's own hideCount is untouched.
void CaretSuspend() {
    if (Window* window = FindWindow(TheCaret().window))
        CaretHideForPaint(window);
}

void CaretResume() {
    if (Window* window = FindWindow(TheCaret().window))
        CaretShowAfterPaint(window);
}

} // namespace platform::gui
