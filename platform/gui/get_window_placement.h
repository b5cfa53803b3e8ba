// The placement of a window: how it shows and the rectangle it returns to
// when it is restored from minimised or maximised.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0; // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    POINT ptMinPosition{};
    POINT ptMaxPosition{};
    // The restored rectangle, in the parent's client coordinates (the
    // screen for a top-level window).
    RECT rcNormalPosition{};
};

// False for a bad handle.
bool GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);

} // namespace platform
