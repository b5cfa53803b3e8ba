// What a pending action asks of the program when it runs.
//
// The actions and their queues (core/host/action_queue.h) live below the
// layers that post them, but two kinds of action end in the program above:
// a command action is carried out as the shell's queued commands are, and a
// system event (a window message action without a target window) is offered
// to the layers of the application. The application installs both
// (InstallActionHost in shell/app/action_host_install.h); without the shell,
// InstallHeadlessActionServices carries out no command and offers an event
// to nobody. Two waits ask the program above them: whether the current
// window changed and whether a data file is open; without the shell there is
// no current window and no data file open.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CommandAction;

struct ActionServiceTable {
    // Carries out the built-in command of a command action.
    Service<void(CommandAction& action)> runCommand{"ActionServices()", "runCommand"};
    // Makes the window message action of the code without a target and runs
    // it at once: the system event offered to the application's layers.
    Service<void(int32_t code)> runSystemEvent{"ActionServices()", "runSystemEvent"};
    // The serial of the current window object; false when there is none.
    Service<bool(uint32_t& serial)> currentWindowSerial{"ActionServices()", "currentWindowSerial"};
    // Whether a data file is open (the program-wide flag of the open data
    // files).
    Service<bool()> dataFileOpen{"ActionServices()", "dataFileOpen"};
};

// The process-wide table.
ActionServiceTable& ActionServices();

// The first service of the table that nobody installed, as "group.name";
// null when every one is installed.
const char* FirstMissingActionService();

// The stand-ins for runs without the shell.
void InstallHeadlessActionServices();
