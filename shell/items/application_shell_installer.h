// The shell's answers to the application item of the notation.
//
// The application item reads and sets the help bar and connects the event
// hook manager through the notation's ApplicationShell() table; the
// application installs the shell's parts into it at start-up, from
// InstallApplicationHost.
#pragma once

void InstallApplicationShell();
