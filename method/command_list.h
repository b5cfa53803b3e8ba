// The method language's own commands: the list of (first number, last
// number, handler) from which the command table is built.
//
// The list names every handler of the method language and of the notation's
// list and assignment commands, so it sits above all of them; the command
// table (method/command_table.h) reaches it only through the sources that
// InstallCommandList puts in place, and never includes a handler's header.
// Commands of the subsystems above the method language stand in the list as
// not built until the application registers their rows.
#pragma once

// Installs the list and the language's start-up (the data facade's variable
// declaration) in CommandTableSources(); InstallMethodAccess calls it.
void InstallCommandList();
