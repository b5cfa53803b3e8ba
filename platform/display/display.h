// The screen: one framebuffer, the events of the desktop and the clock.
//
// Everything the program shows is drawn by our window manager into one
// framebuffer of 0x00RRGGBB pixels. Two displays provide it:
// - the SDL2 display: the framebuffer is the client area of the program's
//   main window, a real desktop window whose frame belongs to the desktop's
//   window manager; it reports the main window's moves, sizes, minimising and
//   close requests, and PresentScreen copies the changed rectangles to it;
// - the headless display: a virtual 1024 x 768 desktop held in memory, with a
//   virtual clock that moves only when a test advances it, and input that
//   tests inject. It is chosen by ZERVA_DISPLAY=headless, and whenever no
//   display server can be opened.
// Screen coordinates are desktop coordinates; FramebufferOrigin tells where
// the framebuffer's top left pixel lies on the desktop (0,0 when headless).
// SDL is used from the program's one thread only, and only from here.
#pragma once

#include <cstdint>

namespace platform {

enum class DisplayKind { None, Headless, Sdl };

// Opens the display once (later calls answer the one already open):
// ZERVA_DISPLAY=headless, or "sdl" to insist on SDL; otherwise SDL is
// tried and the headless display is the fallback. Drawing on the screen
// before this call opens the headless display.
DisplayKind OpenDisplay();
// Closes it; the next OpenDisplay opens afresh (tests use this to start from
// a clean desktop).
void CloseDisplay();
// What CloseDisplay calls once the display is reset: the window manager
// installs it, to make its own state afresh with the display.
using DisplayClosedHandler = void (*)();
void SetDisplayClosedHandler(DisplayClosedHandler handler);
DisplayKind CurrentDisplay();
bool IsHeadlessDisplay();

// The size of the desktop (the headless one is 1024 x 768).
int ScreenWidth();
int ScreenHeight();

// The pixels of the screen. The framebuffer object stays the same for the
// whole time the display is open; its pixels and size change when the main
// window is resized, so callers read them at every use.
struct Framebuffer {
    uint32_t* pixels = nullptr; // 0x00RRGGBB, row after row
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels from one row to the next
    int originX = 0; // desktop position of pixel (0,0)
    int originY = 0;
};
Framebuffer& ScreenFramebuffer();

// Drawing on the framebuffer reports what it changed; PresentScreen shows
// the changed rectangles (SDL) and forgets them.
void MarkScreenChanged(int left, int top, int right, int bottom);
void PresentScreen();

// Writes the framebuffer (or the part left, top, right, bottom of it when
// right > left) as a PNG file; false when it cannot be written.
bool SaveScreenshot(const char* path, int left = 0, int top = 0, int right = 0, int bottom = 0);
// Writes what the main window shows as a PNG file: with SDL the pixels of
// the window's own surface as the desktop has them, headless the
// framebuffer. False when it cannot be written.
bool SaveMainWindowCapture(const char* path);
// The colour of one framebuffer pixel (0x00RRGGBB), 0 outside it.
uint32_t ScreenPixel(int x, int y);

// The main window. With SDL it is the desktop window; headless it is only a
// rectangle of the virtual desktop that the window manager draws itself.
void SetMainWindowTitle(const char* utf8Title);
void SetMainWindowRect(int left, int top, int right, int bottom); // client area, desktop coordinates
void ShowMainWindow(bool show);
void MinimizeMainWindow();
void MaximizeMainWindow();
void RestoreMainWindow();

// Events the display delivers, in the order they happened.
enum class DisplayEventKind : uint8_t {
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    KeyDown,
    KeyUp,
    TextInput,
    MainWindowMoved,   // x, y: new desktop position of the client area
    MainWindowResized, // width, height: new client size (framebuffer already resized)
    MainWindowMinimized,
    MainWindowMaximized,
    MainWindowRestored,
    MainWindowCloseRequest,
    MainWindowExposed, // the whole framebuffer must be shown again
    FocusGained,
    FocusLost,
    Quit,
};

// Mouse buttons.
constexpr int MouseLeft = 1;
constexpr int MouseMiddle = 2;
constexpr int MouseRight = 3;

// Modifier bits of events.
constexpr uint32_t ModShift = 1;
constexpr uint32_t ModControl = 2;
constexpr uint32_t ModAlt = 4;

struct DisplayEvent {
    DisplayEventKind kind = DisplayEventKind::MouseMove;
    uint32_t time = 0;         // display ticks in milliseconds
    int x = 0, y = 0;          // mouse: framebuffer coordinates; MainWindowMoved: desktop position
    int button = 0;            // MouseDown, MouseUp
    int clicks = 1;            // MouseDown: 2 for the second click of a double click, as SDL reports
    int wheel = 0;             // MouseWheel: notches, positive away from the user
    int virtualKey = 0;        // KeyDown, KeyUp: Windows virtual-key code
    int scanCode = 0;          // KeyDown, KeyUp: PC set 1 scan code (0xE0-prefixed keys add 0x100)
    bool repeat = false;       // KeyDown: auto-repeat
    uint32_t modifiers = 0;    // ModShift | ModControl | ModAlt at the time of the event
    int width = 0, height = 0; // MainWindowResized
    char text[32] = {};        // TextInput: the characters in Windows-1252, zero-terminated
};

// Takes the next event without waiting; false when none is waiting.
bool PollDisplayEvent(DisplayEvent& event);
// Waits at most timeoutMs (negative: without limit) for the next event. The
// headless display never blocks: it answers at once with what is queued.
bool WaitDisplayEvent(DisplayEvent& event, int timeoutMs);

// The display clock in milliseconds: real monotonic time with SDL, the
// virtual clock when headless.
uint64_t DisplayTicks();
// Moves the headless clock on; ignored by the SDL display.
void AdvanceDisplayClock(uint32_t milliseconds);

// Input injection (headless tests; with SDL the events are queued the same
// way). Coordinates are framebuffer coordinates; the mouse position and the
// modifier state follow what was injected.
void InjectMouseMove(int x, int y);
void InjectMouseButton(int button, bool down, int x, int y);
void InjectMouseWheel(int notches, int x, int y);
void InjectKey(int virtualKey, int scanCode, bool down, bool repeat = false);
void InjectText(const char* windows1252Text);
void InjectDisplayEvent(const DisplayEvent& event);

// Where the mouse was last seen, in framebuffer coordinates, and the
// modifier state.
void GetDisplayMousePosition(int& x, int& y);
uint32_t DisplayModifiers();

} // namespace platform
