// The installation of the host interfaces by the application.
//
// The lower layers reach the shell, the windows and the running program only
// through the interfaces of core/host/. InstallApplicationHost installs the
// application's own parts into every one of them, and registers the commands
// of the subsystems above the method language in the method language's
// command table (shell/app/command_registration.h); the program calls it first
// thing at start-up, and so do the test programs that run the lower layers
// with the real shell around them.
#pragma once

void InstallApplicationHost();
