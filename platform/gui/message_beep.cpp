/*
 * Each beep adds one to a counter kept in the shared window manager state and succeeds, whatever
 * its kind.
 */
#include "platform/gui/message_beep.h"

#include "platform/gui/window_manager_state.h"

namespace platform {

namespace {

uint32_t& BeepCount() {
    return gui::WindowManager().dialogs.beepCount;
}

} // namespace

bool MessageBeep(uint32_t) {
    ++BeepCount();
    return true;
}

uint32_t MessageBeepCount() {
    return BeepCount();
}

} // namespace platform
