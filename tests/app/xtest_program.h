// The program as the XTest probes start it: the X server that DISPLAY
// names, which must have the XTest extension, and the program started on
// it with the library as a child process (not headless), and the child
// stopped when a probe gives up.
//
// Each probe is one source file that includes this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "main_window_x11.h"

// Opens the display and starts the program; null when it went well, else
// what went wrong (nothing is left open then).
inline const char* StartProbedProgram(const char* program, const char* library, Display*& display,
                                      pid_t& child) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return "no X display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return "the X server has no XTest extension";
    }
    XSetErrorHandler(IgnoreError);
    child = fork();
    if (child == 0) {
        unsetenv("ZERVA_DISPLAY");
        execl(program, program, library, static_cast<char*>(nullptr));
        _exit(127);
    }
    return nullptr;
}

// Stops the program and closes the display.
inline void StopProbedProgram(Display* display, pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
}
