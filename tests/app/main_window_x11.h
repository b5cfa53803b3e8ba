// The program's main window on an X server, as the probes that drive the
// real program find it and act on it: the window is the first mapped one
// with the program's title, looked for down the whole tree of windows, and
// it counts as standing once the same one has been found for half a second
// (the program may make it again while it sets itself up). The actions are
// the ones a person or the desktop takes: keys sent to the window, and the
// desktop's request to close it (WM_DELETE_WINDOW).
//
// Each probe is one source file that includes this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <thread>

constexpr const char* MainWindowTitle = "ZERVA 7";

// Windows may go while they are looked at; such errors are not the probe's.
inline int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

inline bool HasTitle(Display* display, Window window) {
    char* name = nullptr;
    bool found =
        XFetchName(display, window, &name) && name != nullptr && std::strcmp(name, MainWindowTitle) == 0;
    if (name != nullptr)
        XFree(name);
    return found;
}

// The first mapped window below parent with the main window's title, other
// than besides (the main window of another run of the program).
inline Window FindMainWindow(Display* display, Window parent, Window besides = 0) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (children[i] == besides)
            continue;
        if (HasTitle(display, children[i]) && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
        else
            found = FindMainWindow(display, children[i], besides);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The main window (not besides) once the same one has stood for half a
// second; 0 when none did within the seconds.
inline Window WaitForMainWindow(Display* display, int seconds, Window besides = 0) {
    Window window = 0;
    int steady = 0;
    for (int i = 0; i < seconds * 20 && steady < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Window now = FindMainWindow(display, DefaultRootWindow(display), besides);
        steady = now != 0 && now == window ? steady + 1 : 0;
        window = now;
    }
    return steady >= 10 ? window : 0;
}

inline void SendKey(Display* display, Window window, KeySym symbol, bool press, unsigned int state = 0) {
    XEvent event{};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.state = state;
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
}

inline void TypeAltF4(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendKey(display, window, XK_Alt_L, true);
    SendKey(display, window, XK_F4, true, Mod1Mask);
    SendKey(display, window, XK_F4, false, Mod1Mask);
    SendKey(display, window, XK_Alt_L, false, Mod1Mask);
    XFlush(display);
}

// Asks the window to close, as the desktop's close button does.
inline void RequestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
