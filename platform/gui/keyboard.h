// The keyboard and mouse state, and the translation of keys to characters.
//
// GetKeyState answers the state as of the last key or mouse message taken
// from the queue, so a window procedure sees the modifiers that went with
// the message it handles; GetAsyncKeyState answers the state of the moment.
// The keyboard layout is fixed (United States): TranslateMessage makes
// WM_CHAR from WM_KEYDOWN for printable keys, control characters (Return,
// Tab, Backspace, Escape, Ctrl with a letter, Ctrl+Break) and WM_SYSCHAR
// from WM_SYSKEYDOWN for Alt with a key (menu mnemonics). Characters the
// layout cannot make come from the desktop's text input as WM_CHAR.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Bit 0x8000 (negative) while the key is down; bit 1 toggled (Caps Lock,
// Num Lock and every key, by presses).
int16_t GetKeyState(int virtualKey);
int16_t GetAsyncKeyState(int virtualKey);
// The 256 key-state bytes (0x80 down, 0x01 toggled), as GetKeyState sees
// them; SetKeyboardState replaces them.
bool GetKeyboardState(uint8_t* state);
bool SetKeyboardState(const uint8_t* state);

// Posts WM_CHAR or WM_SYSCHAR for a key-down message that makes a character;
// answers whether it did.
bool TranslateMessage(const MSG* message);

// The cursor in screen coordinates; SetCursorPos moves the position the
// program sees.
bool GetCursorPos(POINT* point);
bool SetCursorPos(int32_t x, int32_t y);
// Keeps the cursor inside the rectangle (screen coordinates; null frees
// it).
bool ClipCursor(const RECT* rect);
bool GetClipCursor(RECT* rect);

// Exchanges the meaning of the left and right buttons (TRUE) or gives them
// back (FALSE); answers whether they were exchanged before.
bool SwapMouseButton(bool swap);

// The longest time between two clicks that make a double click.
uint32_t GetDoubleClickTime();
bool SetDoubleClickTime(uint32_t milliseconds);

} // namespace platform
