// Timers: WM_TIMER messages at intervals on the display's clock.
//
// A timer is due once its interval has passed since it was set or last
// taken; the queue makes WM_TIMER for the timer due first (ties go to the
// one set first) when no other message is waiting. Taking the message starts
// the next interval, so a late program sees one WM_TIMER, not a backlog. On
// the headless display the clock moves only when a test advances it.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

// Sets or resets the window's timer id (null window: a new timer of the
// program, whose id is answered); intervals below 10 ms count as 10. With a
// callback, DispatchMessage calls it instead of the window procedure.
// Answers the id, 0 when the window does not exist.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t intervalMs, TIMERPROC callback);
bool KillTimer(HWND window, uintptr_t id);

} // namespace platform
