// Program entry, start-up and shutdown.
//
// WinMain loads the resource library, hands the command line to a running
// instance when only one may run, builds the application record's layers in
// order, delivers the start-up event, runs the main loop and cleans up. A
// status of 100 or more from any start step is shown as "Cannot initialize: "
// and its text, and becomes the exit code.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell_errors.h"

namespace platform {
struct ModuleRecord;
}
struct StartArguments;

// Resource text that names the product; it must hold ProductWord.
constexpr int32_t TextProductDescription = 652;
constexpr const char* ProductWord = "ZERVA";

// Program texts shown when the resource library cannot be loaded.
constexpr int32_t ProgramTextLibraryNotFound = 1;
constexpr int32_t ProgramTextLibraryNotLoaded = 2;

// The exit code of a run whose command line named a library that could not
// be opened (its message was shown). Only a program that runs alone gives
// it: while the single-instance setting is on, the program serves the files
// that later starts hand over to it, and a start that hands its file over
// ends with 0 whatever becomes of it, so exit codes tell nothing of
// libraries there.
constexpr int ExitCodeLibraryRefused = 2;

// The process exit code of a start-up that ends before the main loop.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// The resource library's path for a program file: in its folder, up to five
// characters of its base name (stopping at a dot) followed by "res" and the
// module extension.
std::string ResourceLibraryPath(const std::string& programPath);

// Loads the resource library beside the program; on failure shows program
// text 1 (not found) or 2 (could not be loaded) with the path and answers
// null.
platform::ModuleRecord* LoadResourceLibrary();

// The text of the start-up failure box for a status of 100 or more.
std::string StartupFailureText(int16_t status, bool haveResourceLibrary);

// Puts the windows' work into the main loop, as the program does once its
// main window is the loop's: system events to the application's layers,
// closed windows freed, the focus following the active window (the front
// window's field made current, so that presses and keys reach the window
// the user sees in front), and the working message's cancel button.
void InstallProgramLoopHooks();

// Ends the program in order: the shutdown event to the layers, the main
// window's position saved, the main window destroyed and messages taken
// until the quit flag is set.
int16_t ShutDown();

// Frees what remains after the main loop.
void FinalCleanup();
