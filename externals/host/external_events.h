// The window messages offered to the loaded event handlers of the component
// libraries: while any is loaded, the window procedures of the main and the
// document windows offer every message; a handler that takes it leaves the
// window's answer in the event result cell.
#pragma once

#include "platform/gui/gui_types.h"

// True when a handler took the message; its answer is ExternalEventResult.
bool NotifyExternalEventHandlers(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
platform::LRESULT ExternalEventResult();
