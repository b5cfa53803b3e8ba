/*
 * Refuses SC_CLOSE for a window whose class has CS_NOCLOSE, and leaves the rest to the installed
 * query, or to a plain yes when none is installed.
 */
#include "platform/gui/system_menu_state.h"

#include "platform/gui/window.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace {

SystemCommandQuery& Query() {
    return gui::WindowManager().menus.systemCommandQuery;
}

} // namespace

void SetSystemCommandQuery(SystemCommandQuery query) {
    Query() = query;
}

bool IsSystemCommandEnabled(HWND window, UINT command) {
    gui::Window* w = gui::FindWindow(window);
    if (!w)
        return false;
    // The low four bits are not part of the command: 0xF063 is tested as 0xF060, which is
    // SC_CLOSE.
    if ((command & 0xFFF0) == SC_CLOSE) {
        gui::Window* top = w;
        if (top->windowClass && (top->windowClass->info.style & CS_NOCLOSE))
            return false;
    }
    return Query() ? Query()(window, command & 0xFFF0) : true;
}

} // namespace platform
