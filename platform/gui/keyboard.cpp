/*
 * Answers questions about keys, mouse buttons and the cursor, and turns key-down messages into
 * characters. Press changes one entry of whichever key table it is given, so the synchronous and
 * asynchronous tables follow the same rule. TranslateMessage passes the synchronous table to
 * CharacterForKey and posts the result, so the character arrives as a separate message after the
 * key itself. GetAsyncKeyState and GetCursorPos pump the display's events before they answer,
 * while GetKeyState reads its table as it stands. The tables, the clip rectangle and the button
 * settings live in the window manager's input record, reached through Keys.
 */
#include "platform/gui/keyboard.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/gui/keyboard_state.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace gui {

KeyboardState& Keys() {
    return WindowManager().input.keys;
}

void KeyboardState::Press(uint8_t* keys, int virtualKey, bool down) {
    auto set = [&](int key) {
        if (down) {
            // The toggle bit flips only when the key was up, so auto-repeat leaves it alone.
            // Successive events take an entry from 0x00 to 0x81 (down), 0x01 (up), 0x80 (down) and
            // 0x00 (up).
            if (!(keys[key] & 0x80))
                keys[key] ^= 0x01;
            keys[key] |= 0x80;
        } else {
            keys[key] &= static_cast<uint8_t>(~0x80);
        }
    };
    set(virtualKey & 0xFF);
    // The left and right forms of a modifier also move the generic key.
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        set(VK_SHIFT);
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        set(VK_CONTROL);
        break;
    case VK_LMENU:
    case VK_RMENU:
        set(VK_MENU);
        break;
    default:
        break;
    }
}

// Answers 0 for a button it does not know, which is no virtual key, so callers must test for it.
int MouseButtonKey(int displayButton) {
    bool swapped = Keys().swapped;
    switch (displayButton) {
    case MouseLeft:
        return swapped ? VK_RBUTTON : VK_LBUTTON;
    case MouseRight:
        return swapped ? VK_LBUTTON : VK_RBUTTON;
    case MouseMiddle:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

// Tests only the down bit; the toggle bit of a button or modifier has no effect on the flags.
uint32_t MouseKeyFlags(const uint8_t* keys) {
    uint32_t flags = 0;
    if (keys[VK_LBUTTON] & 0x80)
        flags |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80)
        flags |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80)
        flags |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80)
        flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80)
        flags |= MK_CONTROL;
    return flags;
}

// The order of the tests matters: modifiers first, then letters, digits and the numeric pad by
// range, then the punctuation table, then the keys that make control characters.
uint8_t CharacterForKey(int virtualKey, const uint8_t* keys, bool& system) {
    bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    bool control = (keys[VK_CONTROL] & 0x80) != 0;
    bool alt = (keys[VK_MENU] & 0x80) != 0;
    bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    // Set before the first return, so the caller gets a defined value even when no character is
    // made.
    system = alt && !control;
    if (alt && control)
        return 0; // the layout has no third level
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 67 - 65 + 1 = 3. Shift and
        // Caps Lock make no difference here.
        if (control)
            return static_cast<uint8_t>(virtualKey - 'A' + 1);
        // Shift and Caps Lock cancel each other, so A with both gives 'a' (65 + 32 = 97).
        bool upper = shift != caps;
        return static_cast<uint8_t>(upper ? virtualKey : virtualKey + 32);
    }
    static const char ShiftedDigits[] = ")!@#$%^&*(";
    if (virtualKey >= '0' && virtualKey <= '9') {
        if (control)
            return 0;
        return static_cast<uint8_t>(shift ? ShiftedDigits[virtualKey - '0'] : virtualKey);
    }
    if (virtualKey >= static_cast<int>(VK_NUMPAD0) && virtualKey <= static_cast<int>(VK_NUMPAD9))
        return static_cast<uint8_t>('0' + virtualKey - VK_NUMPAD0);
    struct Punctuation {
        uint32_t key;
        char plain;
        char shifted;
        // The character made with Ctrl held; 0 means that Ctrl silences the key.
        uint8_t controlled;
    };
    static const Punctuation Table[] = {
        {VK_OEM_1, ';', ':', 0},     {VK_OEM_PLUS, '=', '+', 0},   {VK_OEM_COMMA, ',', '<', 0},
        {VK_OEM_MINUS, '-', '_', 0}, {VK_OEM_PERIOD, '.', '>', 0}, {VK_OEM_2, '/', '?', 0},
        {VK_OEM_3, '`', '~', 0},     {VK_OEM_4, '[', '{', 27},     {VK_OEM_5, '\\', '|', 28},
        {VK_OEM_6, ']', '}', 29},    {VK_OEM_7, '\'', '"', 0},     {VK_MULTIPLY, '*', '*', 0},
        {VK_ADD, '+', '+', 0},       {VK_SUBTRACT, '-', '-', 0},   {VK_DECIMAL, '.', '.', 0},
        {VK_DIVIDE, '/', '/', 0},
    };
    for (const Punctuation& p : Table)
        if (p.key == static_cast<uint32_t>(virtualKey))
            return control ? p.controlled : static_cast<uint8_t>(shift ? p.shifted : p.plain);
    switch (virtualKey) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return control ? 10 : 13;
    case VK_TAB:
        return control ? 0 : 9;
    case VK_BACK:
        return control ? 127 : 8;
    case VK_ESCAPE:
        return 27;
    case VK_CANCEL:
        return 3;
    default:
        return 0;
    }
}

bool LayoutMakes(uint8_t character) {
    return character >= 0x20 && character < 0x7F;
}

} // namespace gui

// The down bit moves to the sign bit and the toggle bit stays lowest: 0x81 becomes 0x8001, which
// is negative.
int16_t GetKeyState(int virtualKey) {
    uint8_t value = gui::Keys().synchronous[virtualKey & 0xFF];
    return static_cast<int16_t>(((value & 0x80) ? 0x8000 : 0) | (value & 0x01));
}

int16_t GetAsyncKeyState(int virtualKey) {
    gui::PumpDisplayEventsForState();
    uint8_t value = gui::Keys().asynchronous[virtualKey & 0xFF];
    return static_cast<int16_t>((value & 0x80) ? 0x8000 : 0);
}

bool GetKeyboardState(uint8_t* state) {
    if (!state)
        return false;
    std::memcpy(state, gui::Keys().synchronous, 256);
    return true;
}

bool SetKeyboardState(const uint8_t* state) {
    if (!state)
        return false;
    std::memcpy(gui::Keys().synchronous, state, 256);
    return true;
}

bool TranslateMessage(const MSG* message) {
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return false;
    bool system = false;
    uint8_t character =
        gui::CharacterForKey(static_cast<int>(message->wParam), gui::Keys().synchronous, system);
    if (!character)
        return false;
    // Alt with Ctrl does not count as a system key, so only a system key-down with Alt alone gives
    // WM_SYSCHAR.
    UINT made = (message->message == WM_SYSKEYDOWN && system) ? WM_SYSCHAR : WM_CHAR;
    return PostMessage(message->hwnd, made, character, message->lParam);
}

bool GetCursorPos(POINT* point) {
    if (!point)
        return false;
    gui::PumpDisplayEventsForState();
    *point = gui::CursorPosition();
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    gui::MoveCursorTo(POINT{x, y});
    return true;
}

bool ClipCursor(const RECT* rect) {
    // A null rectangle only clears the flag. The old clip stays stored but unused, and
    // GetClipCursor answers the whole screen.
    gui::Keys().clipped = rect != nullptr;
    if (rect)
        gui::Keys().clip = *rect;
    return true;
}

bool GetClipCursor(RECT* rect) {
    if (!rect)
        return false;
    if (gui::Keys().clipped)
        *rect = gui::Keys().clip;
    else
        *rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return true;
}

bool SwapMouseButton(bool swap) {
    bool was = gui::Keys().swapped;
    gui::Keys().swapped = swap;
    return was;
}

uint32_t GetDoubleClickTime() {
    return gui::Keys().doubleClickTime;
}

bool SetDoubleClickTime(uint32_t milliseconds) {
    // Zero restores the default of 500 milliseconds.
    gui::Keys().doubleClickTime = milliseconds ? milliseconds : 500;
    return true;
}

} // namespace platform
