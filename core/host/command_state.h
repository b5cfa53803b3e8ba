// Whether a built-in command is available now: enabled, disabled (shown
// greyed) or hidden. Menus, toolbars and the method language ask before
// they run one.
//
// The rules belong to the windows (GetCommandState in
// windows/command_actions.h), which the application installs here; without
// the shell every command is available (InstallHeadlessCommandState).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

enum class CommandState { Enabled, Disabled, Hidden };

struct CommandStateTable {
    // The three answers for a command: greyed, hidden and checked.
    Service<void(int32_t command, bool& greyed, bool& hidden, bool& checked)> state{"CommandStates()",
                                                                                    "state"};
};

// The process-wide table.
CommandStateTable& CommandStates();

// The state of built-in command n: hidden, else disabled when greyed, else
// enabled.
CommandState GetCommandState(int32_t command);

// The stand-in: every command enabled, none checked.
void InstallHeadlessCommandState();
