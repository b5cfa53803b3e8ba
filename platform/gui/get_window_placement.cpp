/*
 * Reads a window's show state and restored rectangle into a WINDOWPLACEMENT without changing the
 * window.
 */
#include "platform/gui/get_window_placement.h"

#include "platform/gui/window.h"

namespace platform {

bool GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
    gui::Window* window = gui::FindWindow(handle);
    if (window == nullptr || placement == nullptr)
        return false;
    placement->flags = 0;
    placement->showCmd = window->IsMinimized()   ? SW_SHOWMINIMIZED
                         : window->IsMaximized() ? SW_SHOWMAXIMIZED
                                                 : SW_SHOWNORMAL;
    placement->ptMinPosition =
        POINT{window->IsMinimized() ? window->rect.left : -1, window->IsMinimized() ? window->rect.top : -1};
    placement->ptMaxPosition = POINT{-1, -1};
    bool away = window->IsMinimized() || window->IsMaximized();
    // normalRect is used only while the window is minimised or maximised and has one stored;
    // otherwise the current rect is the answer.
    placement->rcNormalPosition = away && window->hasNormalRect ? window->normalRect : window->rect;
    return true;
}

} // namespace platform
