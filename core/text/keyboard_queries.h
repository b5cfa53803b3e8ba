// The keyboard's virtual keys, and the core's own answers to what the key
// code conversions ask of the keyboard (SystemSources().keyboard in
// core/host/system_sources.h): which keys are down and how the keyboard's
// layout maps characters, scan codes and virtual keys.
//
// The window manager answers the key states once it is connected; until
// then keys read as up and the layout is the US one.
#pragma once

#include <cstdint>

// Virtual keys with their Windows values.
namespace VirtualKey {
constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
                   Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
                   Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, F1 = 0x70;
}

// The core's own answers to the keyboard (SystemSources().keyboard in
// core/host/system_sources.h): every key up, the US layout.
// InstallKeyboardDefaults installs every one.
void InstallKeyboardDefaults();
namespace KeyboardDefaults {
bool NoKeyDown(uint16_t virtualKey);
uint16_t ScanCodeToVirtualKey(uint8_t scanCode);
int16_t CharacterToVirtualKey(uint8_t character);
uint8_t CharacterToScanCode(uint8_t character);
} // namespace KeyboardDefaults
