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

#include "main_window_x11.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    return 1;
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

void TypeReturn(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendKey(display, window, XK_Return, true);
    SendKey(display, window, XK_Return, false);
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
