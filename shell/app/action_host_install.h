// The application's parts behind the interface of pending actions.
//
// A command action is carried out by the shell's queued commands, and a
// system event is a window message action offered to the application's
// layers. The application installs them in one call (from
// InstallApplicationHost).
#pragma once

void InstallActionHost();
