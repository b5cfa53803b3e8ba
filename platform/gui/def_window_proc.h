// The default handling of window messages.
//
// DefWindowProc gives a window everything the program does not handle
// itself: its text, its frame and caption (size, hit testing, painting, the
// caption buttons), erasing its background with the class brush, the cursor,
// activation and focus on activation, the system commands (move, size,
// minimise, maximise, restore, close) with their modal move and size loops,
// Alt+F4, and WM_MOVE and WM_SIZE after a change of place.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
