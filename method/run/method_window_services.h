// What running methods ask of the program's windows.
//
// The windows belong to the shell, above the method language. A method that
// closes the working message, posts an action or leaves the debugger's pause
// closes the transient windows through this table; the shell installs it
// (InstallMethodWindowServices, shell/native_windows/method_window_installer.h)
// from the application's installation, and so does every test program
// through it.
#pragma once

#include "core/memory/service.h"

struct MethodWindowServiceTable {
    // Closes (and frees) every window with the transient flag.
    Service<void()> closeTransientWindows{"MethodWindowServices()", "closeTransientWindows"};
};

// The process-wide table.
MethodWindowServiceTable& MethodWindowServices();
