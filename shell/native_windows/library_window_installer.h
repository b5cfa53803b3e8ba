// The installation of the shell's windows and DDE services into library
// management.
//
// Library management walks the class browsers and opens and closes a
// library's DDE session through the services of
// library/manage/run_time_access.h. InstallLibraryWindowServices puts the
// shell's functions into them; the application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

void InstallLibraryWindowServices();
