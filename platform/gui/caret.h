// The caret: the blinking mark where typed text goes.
//
// There is one caret, owned by one window. It is drawn by inverting its
// rectangle in the window's client area, so drawing it twice takes it away
// again; it blinks on the display's clock (every GetCaretBlinkTime
// milliseconds it goes off or on) and is hidden while its window paints or
// scrolls, so painting never leaves it behind or wipes it half.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Makes the window's caret (a solid block; a bitmap is drawn as a block of
// the same size). It starts hidden: ShowCaret shows it. A caret of another
// window is destroyed first.
bool CreateCaret(HWND window, HBITMAP bitmap, int32_t width, int32_t height);
bool DestroyCaret();
// Client coordinates of the caret's window.
bool SetCaretPos(int32_t x, int32_t y);
bool GetCaretPos(POINT* point);
// Hides count up, ShowCaret counts down; the caret shows at 0. Only the
// owner (or null: whoever owns it) may do either.
bool ShowCaret(HWND window);
bool HideCaret(HWND window);
uint32_t GetCaretBlinkTime();
bool SetCaretBlinkTime(uint32_t milliseconds);

} // namespace platform
