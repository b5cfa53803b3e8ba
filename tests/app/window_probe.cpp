// What a person does to the program's main window, on the X server that
// DISPLAY names, for the scripts that drive the real program there:
//
//   window_probe wait SECONDS      waits until the main window stands
//   window_probe picture FILE.png  saves what the main window shows and
//                                  prints a digest of its pixels
//   window_probe return            types Return into the main window (a
//                                  message box over it takes it)
//   window_probe close             asks the main window to close, as the
//                                  desktop's close button does
//   window_probe alt-f4            types Alt+F4 into the main window
//
// Exits 0 when it did it, 1 with a message otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* MainWindowTitle = "ZERVA 7";

int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

int Fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    return 1;
}

bool HasTitle(Display* display, Window window) {
    char* name = nullptr;
    bool found =
        XFetchName(display, window, &name) && name != nullptr && std::strcmp(name, MainWindowTitle) == 0;
    if (name != nullptr)
        XFree(name);
    return found;
}

Window FindMainWindow(Display* display, Window parent) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (HasTitle(display, children[i]) && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
        else
            found = FindMainWindow(display, children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The main window once the same one has stood for half a second.
Window WaitForMainWindow(Display* display, int seconds) {
    Window window = 0;
    int steady = 0;
    for (int i = 0; i < seconds * 20 && steady < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Window now = FindMainWindow(display, DefaultRootWindow(display));
        steady = now != 0 && now == window ? steady + 1 : 0;
        window = now;
    }
    return steady >= 10 ? window : 0;
}

// Saves the window's pixels as a PNG and prints their digest (FNV-1a).
bool SavePicture(Display* display, Window window, const char* path) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint64_t digest = 1469598103934665603ull;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixel;
            digest = (digest ^ pixel) * 1099511628211ull;
        }
    cairo_surface_mark_dirty(surface);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    cairo_status_t written = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    std::printf("%016" PRIx64 "\n", digest);
    return written == CAIRO_STATUS_SUCCESS;
}

void SendKey(Display* display, Window window, KeySym symbol, bool press, unsigned int state = 0) {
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

void TypeReturn(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendKey(display, window, XK_Return, true);
    SendKey(display, window, XK_Return, false);
    XFlush(display);
}

void TypeAltF4(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendKey(display, window, XK_Alt_L, true);
    SendKey(display, window, XK_F4, true, Mod1Mask);
    SendKey(display, window, XK_F4, false, Mod1Mask);
    SendKey(display, window, XK_Alt_L, false, Mod1Mask);
    XFlush(display);
}

void RequestClose(Display* display, Window window) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Fail("usage: window_probe wait SECONDS | picture FILE.png | return | close | alt-f4");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Fail("no X display");
    XSetErrorHandler(IgnoreError);
    const char* what = argv[1];
    int result = 0;
    if (std::strcmp(what, "wait") == 0) {
        int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
        if (WaitForMainWindow(display, seconds) == 0)
            result = Fail("the main window did not appear");
    } else {
        Window window = FindMainWindow(display, DefaultRootWindow(display));
        if (window == 0)
            result = Fail("no main window");
        else if (std::strcmp(what, "picture") == 0 && argc > 2)
            result = SavePicture(display, window, argv[2]) ? 0 : Fail("the picture could not be saved");
        else if (std::strcmp(what, "return") == 0)
            TypeReturn(display, window);
        else if (std::strcmp(what, "close") == 0)
            RequestClose(display, window);
        else if (std::strcmp(what, "alt-f4") == 0)
            TypeAltF4(display, window);
        else
            result = Fail("unknown request");
    }
    XCloseDisplay(display);
    return result;
}
