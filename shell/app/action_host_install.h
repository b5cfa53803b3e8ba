// The application's parts behind the interfaces of pending actions, the
// fatal error and the debugger.
//
// A command action is carried out by the shell's queued commands, a system
// event is a window message action offered to the application's layers, the
// fatal error tells the windows through its window action and shows the
// error box, and the debugger's state is the method language's. The
// application installs them all in one call (from InstallApplicationHost).
#pragma once

void InstallActionHost();
