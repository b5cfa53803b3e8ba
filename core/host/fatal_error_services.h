// What the fatal error asks of the program when it reports one.
//
// FatalError (core/memory/fatal_error.h) stops the running queue itself and
// asks the debugger through core/host/debugger_services.h; the rest of its
// report is the program's: the fatal-error window action that tells the
// current field, the windows and the menus, and the error box. The
// application installs both (InstallActionHost in
// shell/app/action_host_install.h); without the shell,
// InstallHeadlessFatalErrorServices tells nobody and writes the error's
// number and insert to standard error.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;

struct FatalErrorServiceTable {
    // Runs the window action of MessageFatalError.
    Service<void()> tellWindows{"FatalErrorServices()", "tellWindows"};
    // Shows the error: the resource text of code with the insert.
    Service<void(int32_t code, const CountedString* insert)> showError{"FatalErrorServices()", "showError"};
};

// The process-wide table.
FatalErrorServiceTable& FatalErrorServices();

// The first service of the table that nobody installed, as "group.name";
// null when every one is installed.
const char* FirstMissingFatalErrorService();

// The stand-ins for runs without the shell.
void InstallHeadlessFatalErrorServices();

// Writes "fatal error <code>: <insert>" (or the code alone) to standard
// error: the headless error box, and FatalError's word of a second error
// that happens while the program's services are asked.
void WriteFatalErrorToStandardError(int32_t code, const CountedString* insert);
