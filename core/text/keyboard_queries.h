// What the key code conversions ask of the keyboard: which keys are down and
// how the keyboard's layout maps characters, scan codes and virtual keys.
//
// The window manager answers these once it is connected; until then keys
// read as up and the layout is the US one.
#pragma once

#include <cstdint>

// Virtual keys with their Windows values.
namespace VirtualKey {
constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
                   Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
                   Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, F1 = 0x70;
}

struct KeyboardQueries {
    // Whether the key is down as the current message saw it (GetKeyState).
    bool (*isKeyDown)(uint16_t virtualKey);
    // Whether the key is down right now (GetAsyncKeyState).
    bool (*isKeyDownNow)(uint16_t virtualKey);
    // The virtual key of a scan code (MapVirtualKey), 0 when none.
    uint16_t (*scanCodeToVirtualKey)(uint8_t scanCode);
    // The virtual key of a character in the low byte, the shift state in the
    // high byte (VkKeyScan); -1 when no key types it.
    int16_t (*characterToVirtualKey)(uint8_t character);
    // The scan code of a character's key (OemKeyScan), 0 when none.
    uint8_t (*characterToScanCode)(uint8_t character);
};

// The answers of the stand-in: keys up, the US layout. The window manager's
// answers take the key states from it and keep this layout.
const KeyboardQueries& StandInKeyboardQueries();

// The answers in use; SetKeyboardQueries replaces them (null restores the
// stand-in) and answers the previous ones.
const KeyboardQueries& CurrentKeyboardQueries();
const KeyboardQueries* SetKeyboardQueries(const KeyboardQueries* state);
