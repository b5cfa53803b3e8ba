// Starts the program on the X server that DISPLAY names, waits for its main
// window, saves a screenshot of it, asks it to close as the desktop does
// (WM_DELETE_WINDOW) and checks that the program then ends with exit code 0.
//
//   desktop_close_probe PROGRAM SCREENSHOT.png [alt-f4]
//
// With alt-f4 the close request is the key Alt+F4 typed into the window.
// Either way the main window's position must then be in the settings.
// Exits 0 when all went well, 1 with a message otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "main_window_x11.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "desktop_close_probe: %s\n", what);
    return 1;
}

// Saves the window's pixels; answers how many distinct colours it shows
// among a sample, so that an empty window is told from a drawn one.
int SaveWindow(Display* display, Window window, const char* path) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32_t first = 0;
    int colours = 1;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixel;
            if (x == 0 && y == 0)
                first = pixel;
            else if (pixel != first && colours == 1)
                colours = 2;
        }
    cairo_surface_mark_dirty(surface);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    cairo_status_t written = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written == CAIRO_STATUS_SUCCESS ? colours : 0;
}

// Whether the settings under the folder hold the main window's position.
bool PositionSaved(const std::string& config) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("WindowPos") != std::string::npos)
            return true;
    }
    return false;
}

// Waits up to the time for the child; answers its exit code, -1 when it
// did not end or was killed.
int WaitForExit(pid_t child, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4)
        return Fail("usage: desktop_close_probe PROGRAM SCREENSHOT.png [alt-f4]");
    bool altF4 = argc == 4 && std::strcmp(argv[3], "alt-f4") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Fail("no X display");
    XSetErrorHandler(IgnoreError);
    char folder[] = "/tmp/zerva-desktop-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return Fail("no temporary folder");
    std::string config = std::string(folder) + "/config", runtime = std::string(folder) + "/runtime";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    pid_t child = fork();
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("ZERVA_DISPLAY");
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    // The window may be made again while the program sets itself up: wait
    // until the same window has stood for a while. A program started through
    // scripts/run first checks that it is built, so allow half a minute.
    Window window = WaitForMainWindow(display, 30);
    int result = 0;
    if (window == 0) {
        result = Fail("the main window did not appear");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    } else {
        // The window is mapped before the program has drawn it; on a busy
        // machine the first picture may still be blank, so look again for a
        // while before calling it empty.
        int colours = 0;
        for (int i = 0; i < 200 && colours < 2; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            colours = SaveWindow(display, window, argv[2]);
        }
        if (colours < 2)
            result = Fail("the screenshot could not be saved or shows nothing");
        if (altF4)
            TypeAltF4(display, window);
        else
            RequestClose(display, window);
        int code = WaitForExit(child, std::chrono::seconds(10));
        if (code != 0) {
            std::fprintf(stderr, "desktop_close_probe: exit code %d\n", code);
            result = 1;
        } else if (!PositionSaved(config)) {
            result = Fail("the main window's position was not saved");
        }
    }
    std::filesystem::remove_all(folder);
    XCloseDisplay(display);
    return result;
}
