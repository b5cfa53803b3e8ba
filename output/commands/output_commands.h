// The rows of the command table that the output subsystem registers: the
// commands that open, write and close the channels, those of the import
// source, and the report, report settings and destination commands.
//
// The method language's table lists these commands as not built; the
// application registers these rows at start-up (shell/app/command_registration.h)
// and they take those rows' place.
#pragma once

#include <span>

#include "method/command_table.h"

std::span<const CommandRow> OutputCommandRows();
