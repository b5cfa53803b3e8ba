// Pictures of a window on an X server, as the probes that drive the real
// program take them: the window's pixels read back, a reference picture read
// from a PNG file, a picture saved as one, and the wait for the program the
// probe started to end.
//
// Each probe is one source file that includes this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

inline Picture TakePicture(Display* display, Window window) {
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.pixels[static_cast<size_t>(y) * picture.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return picture;
}

inline Picture ReadPicture(const char* path) {
    Picture picture;
    if (!std::filesystem::exists(path))
        return picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels[static_cast<size_t>(y) * picture.width + x] =
                    reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(surface);
    return picture;
}

inline bool SavePicture(const Picture& picture, const char* path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                picture.pixels[static_cast<size_t>(y) * picture.width + x];
    cairo_surface_mark_dirty(surface);
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    cairo_status_t written = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    return written == CAIRO_STATUS_SUCCESS;
}

inline bool Same(const Picture& a, const Picture& b) {
    return a.width > 0 && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Waits up to the time for the child; answers its exit code, -1 when it
// did not end or was killed.
inline int WaitForExit(pid_t child, std::chrono::seconds limit) {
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
