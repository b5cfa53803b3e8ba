// What the lower layers ask of the main loop of the running program.
//
// The main loop (shell/app/main_loop.h) knows the main window it serves,
// reads the mouse for the tracking loops of the windows and for the
// built-in functions that test the buttons, and lets the debugger see the
// break keys in dialogs. The shell's services, the
// windows and the method language ask through this table, which the
// application installs (InstallProgramState in
// shell/app/program_state_installer.h). Without the shell the stand-ins of
// InstallHeadlessHost answer as a loop that has no window and no mouse:
// buttons up, the mouse where it was.
#pragma once

#include "core/memory/service.h"
#include "platform/gui/gui_types.h"

class VisualObject;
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
};

// The process-wide table; the application fills it at start-up.
MainLoopValueServices& MainLoopValues();

// The work of other parts of the program that the loop and its pumps call.
// The loop's own answers (InstallMainLoopHookDefaults in
// shell/app/main_loop.h: nothing to do, a system event delivered as a
// window message action without a target) are installed by the
// application and by every reset of the loop; the program's start puts in
// the windows' parts, and a test its own. Without the shell the stand-ins of
// InstallHeadlessHost do nothing and deliver nothing.
struct MainLoopHookServices {
    // Destroys the native windows that were closed and wait for deletion;
    // true when there were any.
    Service<bool()> deleteClosedWindows{"MainLoopHooks()", "deleteClosedWindows"};
    // Pending focus and activation work; true when it did any.
    Service<bool()> syncFocusWithActiveWindow{"MainLoopHooks()", "syncFocusWithActiveWindow"};
    // Closes the run layer's event cycle when it is due; true when it did.
    Service<bool()> closeEventCycle{"MainLoopHooks()", "closeEventCycle"};
    // Delivers a system event at once, outer layers first.
    Service<void(int16_t code)> deliverSystemEvent{"MainLoopHooks()", "deliverSystemEvent"};
    // Updates every window that needs it (after a poll).
    Service<void()> updateAllWindows{"MainLoopHooks()", "updateAllWindows"};
    // Carries out the pending redraws of all live native windows.
    Service<void()> flushAllPendingRedraws{"MainLoopHooks()", "flushAllPendingRedraws"};
    // Whether the window's procedure is the one of document windows and
    // toolbars, whose messages a poll keeps from them.
    Service<bool(platform::HWND window)> isDocumentWindow{"MainLoopHooks()", "isDocumentWindow"};
    // The cancel target of the working-message window when it is in front.
    Service<VisualObject*()> frontCancelTarget{"MainLoopHooks()", "frontCancelTarget"};
    // Whether a click at the point (client coordinates of the main window)
    // lies on the target's cancel button.
    Service<bool(VisualObject* target, platform::POINT point)> clickOnCancelButton{"MainLoopHooks()",
                                                                                   "clickOnCancelButton"};
};

MainLoopHookServices& MainLoopHooks();
