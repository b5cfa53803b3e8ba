// What the lower layers ask of the main loop of the running program.
//
// The main loop (shell/app/main_loop.h) knows the main window it serves, and
// reads the mouse for the tracking loops of the windows and for the
// built-in functions that test the buttons. The shell's services, the
// windows and the method language ask through this table, which the
// application installs (InstallProgramState in
// shell/app/program_state_installer.h). Without the shell the stand-ins of
// InstallHeadlessHost answer as a loop that has no window and no mouse:
// buttons up, the mouse at the origin, no redraws waiting.
#pragma once

#include "core/memory/service.h"
#include "platform/gui/gui_types.h"

struct Point;

struct MainLoopValueServices {
    // The main window the loop serves; null before it exists.
    Service<platform::HWND()> window{"MainLoopValues()", "window"};
    // Mouse tracking: true while the button is held, with the mouse position
    // in main-window client coordinates.
    Service<bool(Point& point, bool primary)> isMouseButtonStillDown{"MainLoopValues()",
                                                                     "isMouseButtonStillDown"};
    Service<bool(bool primary)> isMouseButtonDown{"MainLoopValues()", "isMouseButtonDown"};
    // The mouse position; the stand-in leaves point as it is.
    Service<void(Point& point)> mousePoint{"MainLoopValues()", "mousePoint"};
    Service<bool()> areMouseButtonsSwapped{"MainLoopValues()", "areMouseButtonsSwapped"};
    // Whether the debugger is on and asks, with this message of a dialog, to
    // break into the running method (the break keys).
    Service<bool(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                 platform::LPARAM lParam)>
        debuggerBreakRequested{"MainLoopValues()", "debuggerBreakRequested"};
    // Carries out the pending redraws of all live native windows, where the
    // loop has a way to.
    Service<void()> flushAllPendingRedraws{"MainLoopValues()", "flushAllPendingRedraws"};
};

// The process-wide table; the application fills it at start-up.
MainLoopValueServices& MainLoopValues();
