// The SDL2 display: the program's main window as a desktop window with a
// software surface, its input turned into display events.
#include "platform/display/display_backend.h"

#include "platform/display/display.h"

#ifdef ZERVA_HAVE_SDL2

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/base/code_pages.h"

namespace platform::display_detail {

namespace {

// Null until SdlOpen succeeds and again after SdlClose; the functions that act on the window do
// nothing while it is null.
SDL_Window* g_window = nullptr;
// Set only once SdlOpen has fully succeeded. Its failing paths release the video subsystem
// themselves, so SdlClose must not do it a second time for them.
bool g_videoOpen = false;

// Different keys may share a virtual key and differ only in scan code: Return is 0x0D with 0x1C,
// keypad Enter is 0x0D with 0x11C.
struct KeyEntry {
    SDL_Scancode sdl;
    int virtualKey;
    int scanCode; // PC set 1; extended keys add 0x100
};

// SDL scan codes to Windows virtual keys and PC scan codes. Letters, digits
// and function keys are computed; the rest are listed.
const KeyEntry KeyTable[] = {
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C},        {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E},     {SDL_SCANCODE_TAB, 0x09, 0x0F},
    {SDL_SCANCODE_SPACE, 0x20, 0x39},         {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},        {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B},  {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27},     {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29},         {SDL_SCANCODE_COMMA, 0xBC, 0x33},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34},        {SDL_SCANCODE_SLASH, 0xBF, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},      {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x137},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},    {SDL_SCANCODE_PAUSE, 0x13, 0x45},
    {SDL_SCANCODE_INSERT, 0x2D, 0x152},       {SDL_SCANCODE_HOME, 0x24, 0x147},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x149},       {SDL_SCANCODE_DELETE, 0x2E, 0x153},
    {SDL_SCANCODE_END, 0x23, 0x14F},          {SDL_SCANCODE_PAGEDOWN, 0x22, 0x151},
    {SDL_SCANCODE_RIGHT, 0x27, 0x14D},        {SDL_SCANCODE_LEFT, 0x25, 0x14B},
    {SDL_SCANCODE_DOWN, 0x28, 0x150},         {SDL_SCANCODE_UP, 0x26, 0x148},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x145}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x135},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},   {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},       {SDL_SCANCODE_KP_ENTER, 0x0D, 0x11C},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F},          {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51},          {SDL_SCANCODE_KP_4, 0x64, 0x4B},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C},          {SDL_SCANCODE_KP_6, 0x66, 0x4D},
    {SDL_SCANCODE_KP_7, 0x67, 0x47},          {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49},          {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},     {SDL_SCANCODE_APPLICATION, 0x5D, 0x15D},
    {SDL_SCANCODE_LCTRL, 0x11, 0x1D},         {SDL_SCANCODE_LSHIFT, 0x10, 0x2A},
    {SDL_SCANCODE_LALT, 0x12, 0x38},          {SDL_SCANCODE_LGUI, 0x5B, 0x15B},
    {SDL_SCANCODE_RCTRL, 0x11, 0x11D},        {SDL_SCANCODE_RSHIFT, 0x10, 0x36},
    {SDL_SCANCODE_RALT, 0x12, 0x138},         {SDL_SCANCODE_RGUI, 0x5C, 0x15C},
};

// PC scan codes of the letters A to Z and the digits 1 to 9, 0.
const int LetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// A table rather than a sum, because the codes are not contiguous: F10 is 0x44 but F11 is 0x57.
const int FunctionScanCodes[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};

// Both results stay 0 for a key that is not known, and Translate drops such events. The three
// ranges rely on SDL numbering letters, digits and function keys consecutively.
void TranslateKey(SDL_Scancode code, int& virtualKey, int& scanCode) {
    virtualKey = 0;
    scanCode = 0;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        virtualKey = 'A' + (code - SDL_SCANCODE_A);
        scanCode = LetterScanCodes[code - SDL_SCANCODE_A];
        return;
    }
    // SDL places 0 after 9, unlike the character codes, hence the special case. Key 7 gives n = 6,
    // virtual key '7' and scan code 0x08; key 0 gives n = 9, '0' and 0x0B.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        int n = code - SDL_SCANCODE_1; // 0..9 for 1..9, 0
        virtualKey = n == 9 ? '0' : '1' + n;
        scanCode = 0x02 + n;
        return;
    }
    // F5, for example, has offset 4 and gives virtual key 0x74 and scan code 0x3F.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        virtualKey = 0x70 + (code - SDL_SCANCODE_F1);
        scanCode = FunctionScanCodes[code - SDL_SCANCODE_F1];
        return;
    }
    for (const KeyEntry& entry : KeyTable) {
        if (entry.sdl == code) {
            virtualKey = entry.virtualKey;
            scanCode = entry.scanCode;
            return;
        }
    }
}

// Each KMOD mask covers the left and the right key, so either sets the bit. Lock states such as
// Caps Lock are not passed on.
uint32_t Modifiers(SDL_Keymod mod) {
    uint32_t result = 0;
    if (mod & KMOD_SHIFT)
        result |= ModShift;
    if (mod & KMOD_CTRL)
        result |= ModControl;
    if (mod & KMOD_ALT)
        result |= ModAlt;
    return result;
}

// Buttons beyond these three give 0, which makes Translate discard the event.
int Button(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return MouseLeft;
    case SDL_BUTTON_MIDDLE:
        return MouseMiddle;
    case SDL_BUTTON_RIGHT:
        return MouseRight;
    default:
        return 0;
    }
}

// UTF-8 from SDL to Windows-1252; characters outside it become '?'.
void Utf8To1252(const char* in, char* out, size_t size) {
    // Each character becomes one byte, and the loop stops one short of size to leave room for the
    // final zero. Longer text is cut; size must be at least 1.
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    while (*p && n + 1 < size) {
        uint32_t cp = *p++;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For the
        // euro sign, E2 82 AC, extra is 2 and the mask 0x0F, so cp runs 0x2, 0x82, 0x20AC.
        if (cp >= 0xC0) {
            int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : 1;
            cp &= 0x3F >> extra;
            // The test for a continuation byte also fails on the terminating zero, so a sequence
            // cut short does not carry the pointer past the end.
            for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
                cp = (cp << 6) | (*p++ & 0x3F);
        }
        int c = UnicodeToWindows1252(cp);
        out[n++] = static_cast<char>(c > 0 ? c : '?');
    }
    out[n] = 0;
}

// Turns one SDL event into at most one display event. Moves, resizes and exposures change the
// shared framebuffer state before the event is queued, so whoever takes the event already finds
// the new origin or size. Cases that return instead of breaking queue nothing.
void Translate(const SDL_Event& sdl) {
    DisplayEvent e;
    // This is a 32-bit count while DisplayTicks has 64 bits, so a comparison between them should
    // use the low 32 bits.
    e.time = sdl.common.timestamp;
    e.modifiers = Modifiers(SDL_GetModState());
    switch (sdl.type) {
    case SDL_QUIT:
        e.kind = DisplayEventKind::Quit;
        break;
    case SDL_MOUSEMOTION:
        e.kind = DisplayEventKind::MouseMove;
        e.x = sdl.motion.x;
        e.y = sdl.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? DisplayEventKind::MouseDown : DisplayEventKind::MouseUp;
        e.button = Button(sdl.button.button);
        e.clicks = sdl.button.clicks;
        e.x = sdl.button.x;
        e.y = sdl.button.y;
        if (e.button == 0)
            return;
        break;
    case SDL_MOUSEWHEEL: {
        e.kind = DisplayEventKind::MouseWheel;
        // A flipped direction means SDL reports the opposite sign, so it is turned back to keep
        // positive away from the user: a flipped -1 becomes 1.
        e.wheel = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdl.wheel.y : sdl.wheel.y;
        // The x and y of SDL's wheel event are scroll amounts, so the pointer position is asked
        // for separately.
        SDL_GetMouseState(&e.x, &e.y);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e.kind = sdl.type == SDL_KEYDOWN ? DisplayEventKind::KeyDown : DisplayEventKind::KeyUp;
        TranslateKey(sdl.key.keysym.scancode, e.virtualKey, e.scanCode);
        e.repeat = sdl.key.repeat != 0;
        // The key event's own modifiers replace the general state read above. They matter beyond
        // this event, because QueueEvent keeps them as the display's modifier state.
        e.modifiers = Modifiers(static_cast<SDL_Keymod>(sdl.key.keysym.mod));
        if (e.virtualKey == 0)
            return;
        break;
    case SDL_TEXTINPUT:
        e.kind = DisplayEventKind::TextInput;
        Utf8To1252(sdl.text.text, e.text, sizeof e.text);
        break;
    case SDL_WINDOWEVENT:
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            e.kind = DisplayEventKind::MainWindowMoved;
            e.x = sdl.window.data1;
            e.y = sdl.window.data2;
            SetFramebufferOrigin(e.x, e.y);
            break;
        // SDL sends this for every size change, whether from the user or from SetMainWindowRect.
        // The narrower SDL_WINDOWEVENT_RESIZED falls to the default case, so one change is not
        // reported twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.kind = DisplayEventKind::MainWindowResized;
            e.width = sdl.window.data1;
            e.height = sdl.window.data2;
            ResizeFramebuffer(e.width, e.height);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            e.kind = DisplayEventKind::MainWindowMinimized;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            e.kind = DisplayEventKind::MainWindowMaximized;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            e.kind = DisplayEventKind::MainWindowRestored;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            e.kind = DisplayEventKind::MainWindowCloseRequest;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            e.kind = DisplayEventKind::MainWindowExposed;
            // The whole framebuffer is marked here, but the window is refilled only at the next
            // PresentScreen.
            MarkAllChanged();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            e.kind = DisplayEventKind::FocusGained;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            e.kind = DisplayEventKind::FocusLost;
            break;
        default:
            return;
        }
        break;
    default:
        return;
    }
    QueueEvent(e);
}

} // namespace

bool SdlOpen(int& desktopWidth, int& desktopHeight) {
    // The window's surface is presented by the video driver itself (shared
    // memory images on X11). Without this SDL would first make a hidden
    // OpenGL window to ask the driver's vendor, loading and unloading the
    // whole OpenGL stack at every start, which also leaves behind what that
    // stack never frees. A user's SDL_FRAMEBUFFER_ACCELERATION still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGTERM and SIGINT are the program's (platform/base/termination_request.h):
    // SDL would turn them into a quit event, which a program with a main
    // window never takes.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // From here on, each failing path must quit the subsystem again, so that falling back to the
    // headless display leaves no video driver open.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL also has drivers that open without a desktop, such as its dummy driver. Refusing all but
    // these two makes OpenDisplay choose the headless display in that case.
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_DisplayMode mode;
    // Only display 0 is asked, so with several monitors the desktop size is that of the first.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    desktopWidth = mode.w;
    desktopHeight = mode.h;
    // The size must match the first framebuffer allocated in OpenDisplay, which uses the same 800
    // x 600 limits. The window starts hidden and appears through ShowMainWindow.
    g_window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::min(800, mode.w),
                                std::min(600, mode.h), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!g_window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    g_videoOpen = true;
    // Typed characters arrive as SDL_TEXTINPUT events, separate from the key events, only while
    // text input is on.
    SDL_StartTextInput();
    return true;
}

// The window goes before the subsystem that made it. Both variables are reset, so a second call
// does nothing and SdlOpen can start again.
void SdlClose() {
    if (g_window)
        SDL_DestroyWindow(g_window);
    g_window = nullptr;
    if (g_videoOpen)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoOpen = false;
}

// The framebuffer is not touched here; SetMainWindowRect adjusts it right after this call.
void SdlPlaceWindow(int x, int y, int width, int height) {
    if (!g_window)
        return;
    SDL_SetWindowPosition(g_window, x, y);
    SDL_SetWindowSize(g_window, width, height);
}

void SdlShowWindow(bool show) {
    if (!g_window)
        return;
    if (show)
        SDL_ShowWindow(g_window);
    else
        SDL_HideWindow(g_window);
}

void SdlSetTitle(const char* utf8Title) {
    if (g_window)
        SDL_SetWindowTitle(g_window, utf8Title);
}

// This only asks the desktop. The outcome comes back as a window event through SdlPump, as it does
// for maximising and restoring.
void SdlMinimize() {
    if (g_window)
        SDL_MinimizeWindow(g_window);
}
void SdlMaximize() {
    if (g_window)
        SDL_MaximizeWindow(g_window);
}
void SdlRestore() {
    if (g_window)
        SDL_RestoreWindow(g_window);
}

void SdlPresent(const Framebuffer& framebuffer, const std::vector<ChangedRect>& rects) {
    if (!g_window)
        return;
    // Fetched anew at each call, because SDL invalidates the window surface when the window
    // changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (!surface)
        return;
    // Wraps the framebuffer's memory without copying it, so the pixels must stay allocated until
    // the wrapper is freed. SDL wants the row length in bytes: a stride of 800 pixels gives 3200.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(framebuffer.pixels, framebuffer.width, framebuffer.height, 32,
                                           framebuffer.stride * 4, SDL_PIXELFORMAT_RGB888);
    if (!source)
        return;
    std::vector<SDL_Rect> sdlRects;
    for (const ChangedRect& r : rects) {
        // Exclusive edges become a size: {10, 20, 110, 60} gives a width of 100 and a height of
        // 40.
        SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        // SDL_BlitSurface writes the clipped result into its target rectangle, so it gets a copy
        // and rect stays intact for the update below.
        SDL_Rect target = rect;
        SDL_BlitSurface(source, &rect, surface, &target);
        sdlRects.push_back(rect);
    }
    // Frees the wrapper only; the pixels still belong to the display state.
    SDL_FreeSurface(source);
    // All rectangles are shown in one update, after every copy is done.
    SDL_UpdateWindowSurfaceRects(g_window, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

void SdlPump(int timeoutMs) {
    SDL_Event event;
    bool got = false;
    // Waiting applies to the first event only; the loop below then drains whatever else is pending
    // without blocking. With a timeout of 0 there is only the draining.
    if (timeoutMs != 0) {
        got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
        if (got)
            Translate(event);
    }
    while (SDL_PollEvent(&event))
        Translate(event);
}

uint64_t SdlTicks() {
    return SDL_GetTicks64();
}

// Reads back the window's own surface rather than the framebuffer, so it shows what was last
// presented. The results are written only once the conversion has succeeded.
bool SdlReadWindow(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!g_window)
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (!surface)
        return false;
    // The window surface may have another pixel format, so it is converted to the 32-bit layout
    // that the callers expect.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
    if (!converted)
        return false;
    width = converted->w;
    height = converted->h;
    pixels.resize(static_cast<size_t>(width) * height);
    SDL_LockSurface(converted);
    // Copied row by row because the surface's pitch is in bytes and may include padding, while the
    // result is packed.
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width],
                    static_cast<const uint8_t*>(converted->pixels) +
                        static_cast<ptrdiff_t>(y) * converted->pitch,
                    sizeof(uint32_t) * width);
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    return true;
}

} // namespace platform::display_detail

#else

namespace platform::display_detail {

// Without SDL this answer makes OpenDisplay choose headless. The kind then never becomes Sdl, so
// the common part does not call the empty functions below; they are there for it to link.
bool SdlOpen(int&, int&) {
    return false;
}
void SdlClose() {}
void SdlPlaceWindow(int, int, int, int) {}
void SdlShowWindow(bool) {}
void SdlSetTitle(const char*) {}
void SdlMinimize() {}
void SdlMaximize() {}
void SdlRestore() {}
void SdlPresent(const Framebuffer&, const std::vector<ChangedRect>&) {}
void SdlPump(int) {}
uint64_t SdlTicks() {
    return 0;
}
bool SdlReadWindow(std::vector<uint32_t>&, int&, int&) {
    return false;
}

} // namespace platform::display_detail

#endif
