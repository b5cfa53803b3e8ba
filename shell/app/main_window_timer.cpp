// The main window's timer, which delivers the timer event unless a message
// box is showing.
#include "shell/app/main_loop.h"

#include "platform/gui/messages.h"
#include "platform/gui/timers.h"
#include "shell/app/main_loop_state.h"

using namespace platform;
using namespace main_loop_state;

// Calling it again with the same value changes nothing, because mainTimer holds 0 exactly while no
// timer runs. When SetTimer fails it answers 0, so a later call with true tries again.
void SetMainWindowTimer(bool on) {
    LoopState& s = State();
    if (on) {
        if (s.mainTimer == 0)
            s.mainTimer = SetTimer(s.mainWindow, MainWindowTimerId, MainWindowTimerInterval, nullptr);
    } else if (s.mainTimer != 0) {
        KillTimer(s.mainWindow, s.mainTimer);
        s.mainTimer = 0;
    }
}

bool IsMainWindowTimerOn() {
    return State().mainTimer != 0;
}

bool HandleMainWindowTimer(WPARAM timerId) {
    if (timerId != MainWindowTimerId)
        return false;
    // The tick is dropped here, not kept for later; the answer is still true, because the
    // identifier was the main window's.
    if (!State().messageBoxShowing)
        DeliverSystemEvent(SystemEventTimer);
    return true;
}

void SetMessageBoxShowing(bool showing) {
    State().messageBoxShowing = showing;
}

bool IsMessageBoxShowing() {
    return State().messageBoxShowing;
}
