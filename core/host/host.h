// The program around the lower layers.
//
// The core, the data engine, the library store and the method language run
// below the windows, the shell and the application, and never include their
// headers. What they ask of the program around them is a small set: tell the
// user and ask, report an application error or a fatal one, post a pending
// action, and the values of the running program. Each is one interface of
// this folder, a table of services (core/memory/service.h) that the program
// installs in one call when it starts: the application its real parts
// (InstallApplicationHost in shell/app/application_host.h), a test or a run
// without the shell the stand-ins of InstallHeadlessHost
// (core/host/headless_host.h).
#pragma once

// The first service of the host interfaces that nobody installed, as
// "group.name", or null when every one is installed.
const char* FirstMissingHostService();

// Ends with the fatal error naming the first service that nobody installed;
// returns when every one is installed. The program calls it once, after its
// installation, so that a missing part is told at start-up and not at its
// first use.
void RequireHostInstalled();
