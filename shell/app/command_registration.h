// The registration of the commands that the subsystems above the method
// language run.
//
// The method language's command table lists those commands as not built
// (method/command_table.h); each subsystem exports the rows of its own
// commands from its commands/ folder, and this one call registers them all,
// once, from the application's installation of its parts
// (InstallApplicationHost), so that the program, the tests and the tools run
// the same table. A command that no subsystem registers stays not built.
#pragma once

// Registers the rows of every subsystem's commands; a later call does
// nothing.
void RegisterApplicationCommands();
