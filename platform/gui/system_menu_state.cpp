#include "platform/gui/system_menu_state.h"

#include "platform/gui/window.h"

namespace platform {

namespace {
SystemCommandQuery g_query = nullptr;
} // namespace

void SetSystemCommandQuery(SystemCommandQuery query) {
    g_query = query;
}

bool IsSystemCommandEnabled(HWND window, UINT command) {
    gui::Window* w = gui::FindWindow(window);
    if (!w)
        return false;
    if ((command & 0xFFF0) == SC_CLOSE) {
        gui::Window* top = w;
        if (top->windowClass && (top->windowClass->info.style & CS_NOCLOSE))
            return false;
    }
    return g_query ? g_query(window, command & 0xFFF0) : true;
}

} // namespace platform
