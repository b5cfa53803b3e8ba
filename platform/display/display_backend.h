// The seam between the display's common part and its SDL2 window.
//
// The common part (display.cpp) keeps the framebuffer, the event queue, the
// changed rectangles and the virtual clock; the SDL part, when it is built
// and a display server opens, supplies a real window, its events and real
// time. Internal to platform/display.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {
struct DisplayEvent;
struct Framebuffer;
} // namespace platform

namespace platform::display_detail {

struct ChangedRect {
    int left, top, right, bottom;
};

// Opens the SDL window system; false when SDL is missing or no x11 or
// wayland driver opens. On success sets the desktop size.
bool SdlOpen(int& desktopWidth, int& desktopHeight);
void SdlClose();
// Makes (or resizes) the main window so that its client area is width x
// height at the desktop position x, y.
void SdlPlaceWindow(int x, int y, int width, int height);
void SdlShowWindow(bool show);
void SdlSetTitle(const char* utf8Title);
void SdlMinimize();
void SdlMaximize();
void SdlRestore();
// Copies the framebuffer's changed rectangles to the window.
void SdlPresent(const Framebuffer& framebuffer, const std::vector<ChangedRect>& rects);
// Moves SDL's pending events into the common queue; waits up to timeoutMs
// for the first one when timeoutMs is not 0.
void SdlPump(int timeoutMs);
// Copies the window surface as 0x00RRGGBB pixels; false without a window.
bool SdlReadWindow(std::vector<uint32_t>& pixels, int& width, int& height);
uint64_t SdlTicks();

// Called by the SDL part.
void QueueEvent(const DisplayEvent& event);
// Resizes the framebuffer, keeping what fits of its old contents.
void ResizeFramebuffer(int width, int height);
void SetFramebufferOrigin(int x, int y);
void MarkAllChanged();

} // namespace platform::display_detail
