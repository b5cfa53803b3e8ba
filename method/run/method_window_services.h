// What running methods ask of the program's windows.
//
// The windows belong to the shell, above the method language. A method that
// closes the working message, posts an action or leaves the debugger's pause
// closes the transient windows through this table, and the end of an event
// cycle hands the event it ends with back to the windows through it; the shell installs it
// (InstallMethodWindowServices, shell/native_windows/method_window_installer.h)
// from the application's installation, and so does every test program
// through it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/service.h"

class PendingAction;

struct MethodWindowServiceTable {
    // Closes (and frees) every window with the transient flag.
    Service<void()> closeTransientWindows{"MethodWindowServices()", "closeTransientWindows"};
    // Posts the event an event cycle ended with to the main action queue,
    // marked so that it is carried out without being delivered again (a
    // Tab that left a field moves on to the next one): an item that is not
    // an event goes wrapped in one, no item makes an empty event; with
    // recode the event takes the code. An event of no type is dropped.
    Service<void(std::unique_ptr<PendingAction> item, int32_t code, bool recode)> repostEvent{
        "MethodWindowServices()", "repostEvent"};
};

// The process-wide table.
MethodWindowServiceTable& MethodWindowServices();
