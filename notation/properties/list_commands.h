// The commands that fill the current list, move lines and definitions
// between lists, set column sources, sort the list and search its lines.
//
// Command 269 reads records through a selection of the main file into the
// list; the catalogue commands describe the system (resource texts, the
// columns of a list, the fields of a file class, the classes of a type,
// the installed menus); the search and sort commands work with the current
// search condition and the current sort fields. Every one answers
// 8178 without a current list and passes the codes of list operations
// through SetListCommandResult.
#pragma once

#include <cstdint>

#include "method/command_table.h"

// Command 269.
int16_t ExecuteBuildListFromFileCommand(CommandLine& line, const ItemAddress& address);
// Commands 9, 117, 119, 270 to 276 and 330.
int16_t ExecuteListCatalogueCommands(CommandLine& line, const ItemAddress& address);
// Commands 16, 17, 74, 75, 277 and 279.
int16_t ExecuteListSearchAndSortCommands(CommandLine& line, const ItemAddress& address);
