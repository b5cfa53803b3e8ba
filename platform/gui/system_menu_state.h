// Whether a system command is available for a window: the close box, the
// desktop's close button and Alt+F4 do nothing while the close command is
// greyed.
//
// The window's system menu knows which of its commands are greyed; until a
// window has one, only the class style CS_NOCLOSE greys SC_CLOSE. The menu
// code installs its own answer with SetSystemCommandQuery.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

void SetSystemCommandQuery(SystemCommandQuery query);
bool IsSystemCommandEnabled(HWND window, UINT command);

} // namespace platform
