/*
 * A timer object holds at most one platform timer: starting again ends the running one first, then
 * takes a fresh id.
 */
#include "shell/native_windows/window_timer.h"

#include "platform/gui/timers.h"

namespace {

// The ids of the program's window timers, counted from 1.
uint32_t& TimerCounter() {
    static uint32_t counter = 0;
    return counter;
}

} // namespace

void WindowTimer::Start(platform::HWND window, uint32_t intervalMs) {
    Stop();
    m_elapse = intervalMs > LongestElapse ? LongestElapse : static_cast<uint16_t>(intervalMs);
    m_timerId = ++TimerCounter();
    m_window = window;
    // When SetTimer fails, m_started stays false and Stop kills nothing.
    m_started = platform::SetTimer(window, m_timerId, m_elapse, nullptr) != 0;
}

void WindowTimer::Stop() {
    if (m_started)
        platform::KillTimer(m_window, m_timerId);
    m_started = false;
}
