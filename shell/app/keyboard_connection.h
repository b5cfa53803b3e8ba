// The keyboard as the key code conversions see it in the running program.
//
// The core asks which keys are down through the keyboard services of the
// host (SystemSources().keyboard, core/host/system_sources.h), which answer
// "up" until someone connects them. Once the window manager runs,
// ConnectKeyboardQueries makes them read the window manager's key states
// (GetKeyState for the state as of the message being handled,
// GetAsyncKeyState for the state of the moment); the layout stays the
// core's.
#pragma once

void ConnectKeyboardQueries();
