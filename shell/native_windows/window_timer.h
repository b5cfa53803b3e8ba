// A window timer: WM_TIMER messages for a window at an interval, under an
// id of its own.
//
// Every timer takes the next number of one process-wide counter as its id,
// so two timers of the program never share one, even on the same window.
// The interval is kept in 16 bits: a longer one is kept as 0xFFFF, the
// longest interval a timer runs at. Start sets the platform timer (no
// callback: the window's procedure gets the messages, wParam the id); Stop
// ends it when it was started. The owner holds the timer and stops it
// before it lets it go; a timer that is destroyed running stops itself.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

class WindowTimer {
public:
    static constexpr uint16_t LongestElapse = 0xFFFF;

    WindowTimer() = default;
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;
    ~WindowTimer() { Stop(); }

    // Starts the timer on the window with the next id; a timer that runs
    // is stopped first.
    void Start(platform::HWND window, uint32_t intervalMs);
    void Stop();

    bool Started() const { return m_started; }
    uint32_t TimerId() const { return m_timerId; }
    uint16_t Elapse() const { return m_elapse; }
    platform::HWND Window() const { return m_window; }

private:
    uint16_t m_elapse = 0;
    uint32_t m_timerId = 0;
    platform::HWND m_window = nullptr;
    bool m_started = false;
};
