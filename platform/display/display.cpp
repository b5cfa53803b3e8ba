/*
 * Keeps one in-memory framebuffer with its event queue, changed rectangles, input state and
 * virtual clock, and passes the work on to the SDL backend when a real window is open. All state
 * sits in one static object; a call that needs a display opens one first, so explicit opening is
 * optional. Drawing marks rectangles, and presenting hands them to the backend and empties the
 * list. SDL input and injected input meet in the same queue, from which the wait and poll calls
 * take one event at a time. Closing resets everything except the installed close handler.
 */
#include "platform/display/display.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/display/display_backend.h"

namespace platform {

namespace {

using display_detail::ChangedRect;

constexpr int HeadlessWidth = 1024;
constexpr int HeadlessHeight = 768;
// The classic desktop colour.
constexpr uint32_t DesktopColour = 0x008080;

// The default values are the closed state: CloseDisplay gets back to it by assigning a fresh
// object. While a display is open, framebuffer.pixels points into the pixels vector, so the two
// must change together.
struct DisplayState {
    DisplayKind kind = DisplayKind::None;
    int screenWidth = 0;
    int screenHeight = 0;
    Framebuffer framebuffer;
    std::vector<uint32_t> pixels;
    // Framebuffer coordinates, with right and bottom exclusive. Filled only for the SDL display,
    // since headless has nothing to present.
    std::vector<ChangedRect> changed;
    std::deque<DisplayEvent> events;
    uint64_t virtualClock = 0;
    int mouseX = 0;
    int mouseY = 0;
    uint32_t modifiers = 0;
    bool mainShown = false;
    // What the window manager installed to hear of a close; a close keeps it.
    DisplayClosedHandler closed = nullptr;
};

// Inlined: every call of the display reaches its state through here.
[[gnu::always_inline]] inline DisplayState& State() {
    static DisplayState state;
    return state;
}

// Both sizes must be positive, which the callers see to. The part common to the old and new size
// is copied and the rest keeps the desktop colour: from 800 x 600 to 1024 x 500, 500 rows of 800
// pixels survive and the 224 columns on the right are fresh. On the first call the old height is 0
// and nothing is copied.
void AllocateFramebuffer(int width, int height) {
    DisplayState& s = State();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, DesktopColour);
    Framebuffer& fb = s.framebuffer;
    for (int y = 0; y < std::min(height, fb.height); ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width], &s.pixels[static_cast<size_t>(y) * fb.stride],
                    sizeof(uint32_t) * std::min(width, fb.width));
    // The old buffer is freed when this function returns, so a pixel pointer fetched before a
    // resize is no longer valid. The framebuffer fields are rewritten only now because the copy
    // above needs the old stride and size.
    s.pixels.swap(pixels);
    fb.pixels = s.pixels.data();
    fb.width = width;
    fb.height = height;
    fb.stride = width;
}

void EnsureOpen() {
    if (State().kind == DisplayKind::None)
        OpenDisplay();
}

// The general code and the left and right codes of a key give the same bit. Any other key gives 0,
// which leaves the modifier state as it is in InjectKey.
uint32_t ModifierBitFor(int virtualKey) {
    switch (virtualKey) {
    case 0x10: // VK_SHIFT
    case 0xA0:
    case 0xA1:
        return ModShift;
    case 0x11: // VK_CONTROL
    case 0xA2:
    case 0xA3:
        return ModControl;
    case 0x12: // VK_MENU
    case 0xA4:
    case 0xA5:
        return ModAlt;
    default:
        return 0;
    }
}

} // namespace

namespace display_detail {

// The mouse position and modifiers are updated when an event is queued, not when it is taken, so
// they can be ahead of the event a reader is handling. Wheel events leave the stored position
// alone.
void QueueEvent(const DisplayEvent& event) {
    DisplayState& s = State();
    switch (event.kind) {
    case DisplayEventKind::MouseMove:
    case DisplayEventKind::MouseDown:
    case DisplayEventKind::MouseUp:
        s.mouseX = event.x;
        s.mouseY = event.y;
        break;
    case DisplayEventKind::KeyDown:
    case DisplayEventKind::KeyUp:
        s.modifiers = event.modifiers;
        break;
    default:
        break;
    }
    s.events.push_back(event);
}

// A size of 0 or less becomes 1, so the framebuffer always has a pixel to point at.
void ResizeFramebuffer(int width, int height) {
    AllocateFramebuffer(std::max(width, 1), std::max(height, 1));
    MarkAllChanged();
}

void SetFramebufferOrigin(int x, int y) {
    State().framebuffer.originX = x;
    State().framebuffer.originY = y;
}

// One rectangle over the whole framebuffer replaces the list, as it covers whatever was in it.
void MarkAllChanged() {
    DisplayState& s = State();
    s.changed.clear();
    s.changed.push_back({0, 0, s.framebuffer.width, s.framebuffer.height});
}

} // namespace display_detail

DisplayKind OpenDisplay() {
    DisplayState& s = State();
    if (s.kind != DisplayKind::None)
        return s.kind;
    // Only the exact value "headless" is tested. With any other value, or none, SDL is tried first
    // and headless follows if it fails.
    const char* wanted = std::getenv("ZERVA_DISPLAY");
    bool headless = wanted && std::strcmp(wanted, "headless") == 0;
    int width = 0;
    int height = 0;
    if (!headless && display_detail::SdlOpen(width, height)) {
        s.kind = DisplayKind::Sdl;
        s.screenWidth = width;
        s.screenHeight = height;
        // Until the main window is placed, the framebuffer is a default-sized
        // client area in the middle of the desktop.
        AllocateFramebuffer(std::min(800, width), std::min(600, height));
    } else {
        s.kind = DisplayKind::Headless;
        s.screenWidth = HeadlessWidth;
        s.screenHeight = HeadlessHeight;
        AllocateFramebuffer(HeadlessWidth, HeadlessHeight);
    }
    s.virtualClock = 0;
    return s.kind;
}

void CloseDisplay() {
    DisplayState& s = State();
    if (s.kind == DisplayKind::Sdl)
        display_detail::SdlClose();
    // The handler is saved across the reset and called last, when the kind is None again. A
    // handler that asks for the screen would therefore open a new display.
    DisplayClosedHandler closed = s.closed;
    s = DisplayState();
    s.closed = closed;
    // The window manager's state goes with the display: it is made afresh
    // once the display is.
    if (closed)
        closed();
}

void SetDisplayClosedHandler(DisplayClosedHandler handler) {
    State().closed = handler;
}

DisplayKind CurrentDisplay() {
    return State().kind;
}
bool IsHeadlessDisplay() {
    EnsureOpen();
    return State().kind == DisplayKind::Headless;
}

int ScreenWidth() {
    EnsureOpen();
    return State().screenWidth;
}
int ScreenHeight() {
    EnsureOpen();
    return State().screenHeight;
}

Framebuffer& ScreenFramebuffer() {
    EnsureOpen();
    return State().framebuffer;
}

void MarkScreenChanged(int left, int top, int right, int bottom) {
    DisplayState& s = State();
    if (s.kind != DisplayKind::Sdl)
        return; // nothing to present
    // Clip to the framebuffer first: the backend turns these rectangles straight into copies, and
    // one wholly outside is dropped here.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, s.framebuffer.width);
    bottom = std::min(bottom, s.framebuffer.height);
    if (left >= right || top >= bottom)
        return;
    // Merge with an overlapping rectangle so the list stays short.
    for (ChangedRect& r : s.changed) {
        // The comparisons include equality, so rectangles that merely touch merge too. With
        // {0,0,10,10} listed, {10,0,20,10} widens it to {0,0,20,10}. A grown rectangle is not
        // compared with the others, so entries may overlap, which only copies some pixels twice.
        if (left <= r.right && right >= r.left && top <= r.bottom && bottom >= r.top) {
            r.left = std::min(r.left, left);
            r.top = std::min(r.top, top);
            r.right = std::max(r.right, right);
            r.bottom = std::max(r.bottom, bottom);
            return;
        }
    }
    // Past 64 separate rectangles the whole screen is marked instead, which bounds both the list
    // and the search above.
    if (s.changed.size() >= 64) {
        display_detail::MarkAllChanged();
        return;
    }
    s.changed.push_back({left, top, right, bottom});
}

void PresentScreen() {
    DisplayState& s = State();
    if (s.kind == DisplayKind::Sdl && !s.changed.empty())
        display_detail::SdlPresent(s.framebuffer, s.changed);
    s.changed.clear();
}

bool SaveScreenshot(const char* path, int left, int top, int right, int bottom) {
    Framebuffer& fb = ScreenFramebuffer();
    // An empty or reversed range in either direction selects the whole framebuffer, which is what
    // the default arguments of 0 rely on.
    if (right <= left || bottom <= top) {
        left = 0;
        top = 0;
        right = fb.width;
        bottom = fb.height;
    }
    // Left is clamped before right because it is the lower bound for right. With a width of 800,
    // 700 to 900 becomes 700 to 800, while 900 to 1000 becomes 800 to 800 and is refused below.
    left = std::clamp(left, 0, fb.width);
    right = std::clamp(right, left, fb.width);
    top = std::clamp(top, 0, fb.height);
    bottom = std::clamp(bottom, top, fb.height);
    if (right <= left || bottom <= top)
        return false;
    // RGB24 in cairo is a 32-bit pixel with the top byte unused, so framebuffer rows can be copied
    // as they are. Cairo's stride is in bytes, the framebuffer's in pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, right - left, bottom - top);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo needs a flush before its pixels are touched directly and a dirty mark afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = top; y < bottom; ++y)
        std::memcpy(data + static_cast<size_t>(y - top) * stride,
                    fb.pixels + static_cast<size_t>(y) * fb.stride + left, sizeof(uint32_t) * (right - left));
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool SaveMainWindowCapture(const char* path) {
    EnsureOpen();
    if (State().kind != DisplayKind::Sdl)
        return SaveScreenshot(path);
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    // The rows come back packed without padding, which is why the copy below steps through them by
    // width.
    if (!display_detail::SdlReadWindow(pixels, width, height) || width <= 0 || height <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &pixels[static_cast<size_t>(y) * width],
                    sizeof(uint32_t) * width);
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

uint32_t ScreenPixel(int x, int y) {
    Framebuffer& fb = ScreenFramebuffer();
    if (x < 0 || y < 0 || x >= fb.width || y >= fb.height)
        return 0;
    // The top byte is masked off so that a comparison with a 0x00RRGGBB colour holds whatever
    // drawing left there.
    return fb.pixels[static_cast<size_t>(y) * fb.stride + x] & 0xFFFFFF;
}

void SetMainWindowTitle(const char* utf8Title) {
    EnsureOpen();
    if (State().kind == DisplayKind::Sdl)
        display_detail::SdlSetTitle(utf8Title);
}

void SetMainWindowRect(int left, int top, int right, int bottom) {
    EnsureOpen();
    DisplayState& s = State();
    if (s.kind != DisplayKind::Sdl)
        return; // headless: the window manager keeps the rectangle itself
    int width = std::max(right - left, 1);
    int height = std::max(bottom - top, 1);
    // The origin and size are applied here at once, without waiting for the window events, so the
    // caller can draw at the new size immediately. A later size event with the same numbers keeps
    // the contents.
    display_detail::SdlPlaceWindow(left, top, width, height);
    display_detail::SetFramebufferOrigin(left, top);
    if (width != s.framebuffer.width || height != s.framebuffer.height)
        display_detail::ResizeFramebuffer(width, height);
}

void ShowMainWindow(bool show) {
    EnsureOpen();
    State().mainShown = show;
    if (State().kind == DisplayKind::Sdl) {
        display_detail::SdlShowWindow(show);
        // The next PresentScreen then fills the window completely, not just where drawing has
        // happened since.
        display_detail::MarkAllChanged();
    }
}

void MinimizeMainWindow() {
    EnsureOpen();
    if (State().kind == DisplayKind::Sdl)
        display_detail::SdlMinimize();
}
void MaximizeMainWindow() {
    EnsureOpen();
    if (State().kind == DisplayKind::Sdl)
        display_detail::SdlMaximize();
}
void RestoreMainWindow() {
    EnsureOpen();
    if (State().kind == DisplayKind::Sdl)
        display_detail::SdlRestore();
}

bool PollDisplayEvent(DisplayEvent& event) {
    return WaitDisplayEvent(event, 0);
}

bool WaitDisplayEvent(DisplayEvent& event, int timeoutMs) {
    EnsureOpen();
    DisplayState& s = State();
    // SDL is asked only when the queue is empty, so events already queued are delivered first and
    // without waiting. One pump may queue several events; later calls take them one by one. When
    // false is returned, event is left untouched.
    if (s.kind == DisplayKind::Sdl && s.events.empty())
        display_detail::SdlPump(timeoutMs);
    if (s.events.empty())
        return false;
    event = s.events.front();
    s.events.pop_front();
    return true;
}

uint64_t DisplayTicks() {
    EnsureOpen();
    if (State().kind == DisplayKind::Sdl)
        return display_detail::SdlTicks();
    return State().virtualClock;
}

void AdvanceDisplayClock(uint32_t milliseconds) {
    EnsureOpen();
    State().virtualClock += milliseconds;
}

void InjectDisplayEvent(const DisplayEvent& event) {
    EnsureOpen();
    DisplayEvent stamped = event;
    // The caller's time is overwritten, and the 64-bit clock is cut to its low 32 bits.
    stamped.time = static_cast<uint32_t>(DisplayTicks());
    display_detail::QueueEvent(stamped);
}

void InjectMouseMove(int x, int y) {
    DisplayEvent e;
    e.kind = DisplayEventKind::MouseMove;
    e.x = x;
    e.y = y;
    e.modifiers = DisplayModifiers();
    InjectDisplayEvent(e);
}

void InjectMouseButton(int button, bool down, int x, int y) {
    DisplayEvent e;
    e.kind = down ? DisplayEventKind::MouseDown : DisplayEventKind::MouseUp;
    e.button = button;
    e.x = x;
    e.y = y;
    e.modifiers = DisplayModifiers();
    InjectDisplayEvent(e);
}

void InjectMouseWheel(int notches, int x, int y) {
    DisplayEvent e;
    e.kind = DisplayEventKind::MouseWheel;
    e.wheel = notches;
    e.x = x;
    e.y = y;
    e.modifiers = DisplayModifiers();
    InjectDisplayEvent(e);
}

void InjectKey(int virtualKey, int scanCode, bool down, bool repeat) {
    EnsureOpen();
    DisplayEvent e;
    e.kind = down ? DisplayEventKind::KeyDown : DisplayEventKind::KeyUp;
    e.virtualKey = virtualKey;
    e.scanCode = scanCode;
    e.repeat = repeat;
    // The event carries the state after the key: Shift down turns 0 into 1, an A pressed next
    // carries 1, and Shift up carries 0. QueueEvent then stores that value as the current state.
    uint32_t bit = ModifierBitFor(virtualKey);
    uint32_t modifiers = State().modifiers;
    modifiers = down ? (modifiers | bit) : (modifiers & ~bit);
    e.modifiers = modifiers;
    InjectDisplayEvent(e);
}

void InjectText(const char* windows1252Text) {
    DisplayEvent e;
    e.kind = DisplayEventKind::TextInput;
    // At most 31 characters are copied. The array starts zeroed, so the last byte still ends the
    // text.
    std::strncpy(e.text, windows1252Text, sizeof e.text - 1);
    e.modifiers = DisplayModifiers();
    InjectDisplayEvent(e);
}

void GetDisplayMousePosition(int& x, int& y) {
    x = State().mouseX;
    y = State().mouseY;
}

uint32_t DisplayModifiers() {
    return State().modifiers;
}

} // namespace platform
