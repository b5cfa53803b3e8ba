// Starts the program on the X server that DISPLAY names with the library
// given, waits until its main window shows what the reference picture
// shows (a report on the screen drawn in its window), then asks the main
// window to close as the desktop does (WM_DELETE_WINDOW) and checks that
// the program ends with exit code 0.
//
//   report_screen_probe PROGRAM LIBRARY REFERENCE.png SCREENSHOT.png
//
// The program runs in the current folder with the environment given. The
// last picture taken is saved as SCREENSHOT.png: when it never matches the
// reference (or there is none), it is the picture to look at, or to take
// as the reference. Exits 0 when all went well, 1 with a message otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "main_window_x11.h"
#include "probe_pictures.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "report_screen_probe: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return Fail("usage: report_screen_probe PROGRAM LIBRARY REFERENCE.png SCREENSHOT.png");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Fail("no X display");
    XSetErrorHandler(IgnoreError);
    Picture reference = ReadPicture(argv[3]);
    pid_t child = fork();
    if (child == 0) {
        unsetenv("ZERVA_DISPLAY");
        execl(argv[1], argv[1], argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window window = WaitForMainWindow(display, 30);
    if (window == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        XCloseDisplay(display);
        return Fail("the main window did not appear");
    }
    // The report is drawn once its records are read and laid out: look
    // until the window shows the reference, for a minute at most.
    int result = 0;
    Picture picture;
    bool matched = false;
    for (int i = 0; i < 1200 && !matched; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        picture = TakePicture(display, window);
        matched = Same(picture, reference);
    }
    if (picture.width == 0 || !SavePicture(picture, argv[4]))
        result = Fail("the screenshot could not be saved");
    else if (reference.width == 0)
        result = Fail("there is no reference picture; the screenshot shows what the window shows");
    else if (!matched)
        result = Fail("the window never showed the reference picture; the screenshot shows what it showed");
    RequestClose(display, window);
    int code = WaitForExit(child, std::chrono::seconds(10));
    if (code != 0) {
        std::fprintf(stderr, "report_screen_probe: exit code %d\n", code);
        result = 1;
    }
    XCloseDisplay(display);
    return result;
}
