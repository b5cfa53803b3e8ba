// The beep of a message box kind, which message boxes and dialogs sound
// when they refuse a key or show an icon. The desktop gives no sound here:
// beeps are counted (for tests) and otherwise silent.
#pragma once

#include <cstdint>

namespace platform {

// Sounds the beep of a message box kind (0xFFFFFFFF: the simple beep).
bool MessageBeep(uint32_t type);
uint32_t MessageBeepCount();

} // namespace platform
