/*
 * Keeps timers as a list of due times and turns them into WM_TIMER only when asked; nothing here
 * runs by itself. SetTimer and KillTimer edit the list, TakeTimerMessage makes the message for the
 * earliest due timer, and MillisecondsToNextTimer gives the wait until a later one. Window and id
 * together identify a timer, with a null window for timers of the program.
 */
#include "platform/gui/timers.h"

#include <algorithm>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/messages.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace gui {

namespace {

TimersState& Timers() {
    return WindowManager().timers;
}

constexpr uint32_t MinimumInterval = 10;

} // namespace

uint64_t Now() {
    return DisplayTicks();
}

// With remove false the timer keeps its due time, so the next call finds it again.
bool TakeTimerMessage(HWND filter, MSG& message, bool remove) {
    uint64_t now = Now();
    Timer* first = nullptr;
    for (Timer& timer : Timers().timers) {
        if (timer.due > now || !MatchesWindowFilter(timer.window, filter))
            continue;
        if (!first || timer.due < first->due || (timer.due == first->due && timer.order < first->order))
            first = &timer;
    }
    if (!first)
        return false;
    message = MSG{};
    message.hwnd = first->window;
    message.message = WM_TIMER;
    message.wParam = first->id;
    message.lParam = reinterpret_cast<LPARAM>(first->callback);
    message.time = static_cast<uint32_t>(now);
    // The next interval counts from now, not from the old due time: a 100 ms timer due at 1000 but
    // taken at 1350 is due next at 1450.
    if (remove)
        first->due = now + first->interval;
    return true;
}

// Timers already due are left out, so -1 means that none lies in the future, not that the list is
// empty.
int64_t MillisecondsToNextTimer() {
    uint64_t now = Now();
    uint64_t due = UINT64_MAX;
    for (const Timer& timer : Timers().timers)
        if (timer.due > now)
            due = std::min(due, timer.due);
    return due == UINT64_MAX ? -1 : static_cast<int64_t>(due - now);
}

void KillWindowTimers(Window* window) {
    HWND handle = window->handle;
    Timers().timers.erase(std::remove_if(Timers().timers.begin(), Timers().timers.end(),
                                         [handle](const Timer& timer) { return timer.window == handle; }),
                          Timers().timers.end());
}

} // namespace gui

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t intervalMs, TIMERPROC callback) {
    if (window && !gui::FindWindow(window))
        return 0;
    uint32_t interval = std::max(intervalMs, gui::MinimumInterval);
    if (!window) {
        // A program timer with an id still in use is reset; otherwise it gets
        // a new id.
        bool inUse = false;
        for (const gui::Timer& timer : gui::Timers().timers)
            inUse = inUse || (!timer.window && timer.id == id);
        // An id that no program timer uses is not adopted: asking for 7 when there is no timer 7
        // gives the next number of the counter instead.
        if (!inUse || id == 0)
            id = gui::Timers().nextProgramTimer++;
    }
    uint64_t due = gui::Now() + interval;
    for (gui::Timer& timer : gui::Timers().timers)
        if (timer.window == window && timer.id == id) {
            timer.interval = interval;
            timer.due = due;
            // A reset timer takes a fresh order number and so goes behind others due at the same
            // tick.
            timer.order = gui::Timers().order++;
            timer.callback = callback;
            return window ? (id ? id : 1) : id;
        }
    gui::Timers().timers.push_back(gui::Timer{window, id, interval, due, gui::Timers().order++, callback});
    // Windows answers non-zero for a window timer even when its id is 0.
    return window ? (id ? id : 1) : id;
}

// Expects the id the timer is stored under: a window timer set with id 0 is stored as 0, although
// SetTimer answers 1 for it.
bool KillTimer(HWND window, uintptr_t id) {
    auto& timers = gui::Timers().timers;
    auto found = std::find_if(timers.begin(), timers.end(), [&](const gui::Timer& timer) {
        return timer.window == window && timer.id == id;
    });
    if (found == timers.end())
        return false;
    timers.erase(found);
    return true;
}

} // namespace platform
