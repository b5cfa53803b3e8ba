// The installation of the shell's windows into the method language.
//
// Running methods close the transient windows through the services of
// method/run/method_window_services.h. InstallMethodWindowServices puts the
// shell's functions into them; the application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

void InstallMethodWindowServices();
