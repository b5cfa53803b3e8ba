// What the layers below the method language ask of its debugger.
//
// The debugger belongs to the method language (method/debugger.h), but the
// fatal error offers it the error, the library and the shell's services ask
// whether it is on, and drawing is suppressed while its text capture looks
// for the word under the mouse. They ask through this table, which the
// application installs (InstallActionHost in shell/app/action_host_install.h);
// without the shell, InstallHeadlessDebuggerServices answers as for a
// debugger that is never on.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;

struct DebuggerServiceTable {
    // Whether the debugger is on.
    Service<bool()> active{"DebuggerServices()", "active"};
    // Offers an error to the debugger; true when it took it (it then shows
    // the stopped line itself).
    Service<bool(int32_t code, const CountedString* insert)> takeError{"DebuggerServices()", "takeError"};
    // The text capture: while it is on, drawing is suppressed and text
    // drawing reports its text instead.
    Service<bool()> textCaptureOn{"DebuggerServices()", "textCaptureOn"};
    Service<void()> endTextCapture{"DebuggerServices()", "endTextCapture"};
};

// The process-wide table.
DebuggerServiceTable& DebuggerServices();

// The first service of the table that nobody installed, as "group.name";
// null when every one is installed.
const char* FirstMissingDebuggerService();

// The stand-ins for runs without the shell.
void InstallHeadlessDebuggerServices();
