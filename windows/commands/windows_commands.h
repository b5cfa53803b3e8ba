// The rows of the command table that the windows subsystem registers: data
// entry in the window in front and the window commands built so far
// (windows/commands/window_commands.h).
//
// The method language's table lists these commands as not built; the
// application registers these rows at start-up (shell/app/command_registration.h)
// and they take those rows' place.
#pragma once

#include <span>

#include "method/command_table.h"

std::span<const CommandRow> WindowsCommandRows();
