// Application-wide switches the shell keeps: the development environment
// shows some of them as check marks of its menu lines, the help bar, the
// built-in functions and the field classes read others, and methods read and
// assign all of them as properties of the application item. One object
// holds them for the process.
#pragma once

#include "core/host/program_state.h"

// The switches themselves (ShellFlags) are in core/host/program_state.h.
ShellFlags& TheShellFlags();
