// The state of the window manager, in one object.
//
// Everything the window manager remembers between calls lives here, grouped
// by concern; each part of the window manager reads its own group through
// WindowManager(). The state is made on first use and made afresh when the
// display is closed (CloseDisplay, which calls the handler the state
// installs), so a new display starts from an empty desktop: no windows,
// focus, capture, menus, timers, caret, input or dialogs. What
// the program registered for its whole run survives the reset, as it would
// survive a change of desktop: the window classes, the registered window
// messages, the numbering of window and menu handles (a handle is never
// given twice), the idle handler, the user library's entries, and the fonts
// the window manager made for its own drawing.
//
// Parts whose types only their own file knows (the state of each kind of
// control, of dialogs, scroll bars and menus) are held as a PrivatePart that
// the file makes on first use with its own type.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/keyboard_state.h"
#include "platform/gui/posted_messages.h"
#include "platform/gui/window_record.h"

namespace platform::gui {

// An owned object of a type that only one file knows: made by the first
// Get of that file, destroyed with the state. Every Get of one part names
// the same type.
class PrivatePart {
public:
    template <class T> T& Get() {
        if (!m_part)
            m_part = Owned(new T(), [](void* part) { delete static_cast<T*>(part); });
        return *static_cast<T*>(m_part.get());
    }

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    Owned m_part{nullptr, nullptr};
};

// --- What belongs to the program for its whole run (kept by a reset) ---

struct ProgramState {
    // Window classes keep their addresses for their whole life, because
    // windows point at them.
    std::list<WindowClass> classes;
    ATOM nextAtom = 0xC000;
    // Window messages by number less 0xC000, upper-cased names.
    std::vector<std::string> windowMessages;
    // Window handles are numbers that are never reused, spaced so that none
    // of them is one of the special placement values.
    uintptr_t nextWindowHandle = 0x10010;
    // Menu handles: a counter that never repeats.
    uint64_t nextMenuNumber = 0x10001;
    // Services the program installed, and the entries of the user library
    // by upper-cased name (the built-in ones are added on first use).
    HeadlessIdleHandler idleHandler = nullptr;
    std::map<std::string, void*> userLibraryEntries;
    // The window manager's own classes, registered once.
    ATOM scrollBarClass = 0;
    bool popupClassRegistered = false;
    // The fonts the window manager draws its own parts with, made once.
    HFONT menuFont = nullptr;
    HFONT captionFont = nullptr;
    HFONT toolCaptionFont = nullptr;
};

// --- Windows ---

struct WindowsState {
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> table; // live windows by handle
    // The window the last search of the table found, which the next one is
    // most often for (the messages of a queue mostly go to one window);
    // cleared when that window leaves the table.
    uintptr_t lastHandle = 0;
    Window* lastFound = nullptr;
    std::unique_ptr<Window> desktop; // made on first use
    HWND main = nullptr;             // the window the display's main window stands for
    int cascade = 0;                 // where the next default-placed top-level window goes
};

// --- Focus, activation and capture ---

struct FocusState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool applicationActive = true;
    HWND activeBeforeDeactivation = nullptr;
    // The active window while it is there, else null: what GetActiveWindow
    // answers. Set with active (SetActive) and cleared when the window it
    // names is removed; a handle is never given twice, so no window made
    // later brings a removed one back.
    HWND liveActive = nullptr;
};

// --- Posted messages ---

struct QueueState {
    PostedMessages posted;
    bool quitPending = false;
    int quitCode = 0;
    MSG last{}; // the time and cursor of the last message taken
};

// --- Timers ---

struct Timer {
    HWND window;
    uintptr_t id;
    uint32_t interval;
    uint64_t due;
    uint64_t order; // when it was set, for ties
    TIMERPROC callback;
};

struct TimersState {
    std::vector<Timer> timers;
    uint64_t order = 0;
    uintptr_t nextProgramTimer = 1;
};

// --- Input and keyboard ---

struct InputItem {
    DisplayEvent event;
    POINT screen{};        // mouse events: the position on the screen
    size_t textOffset = 0; // text input: the characters already taken
};

// The last button press, for telling double clicks.
struct LastClick {
    UINT message = 0; // the button-down message it made (client or non-client)
    HWND window = nullptr;
    int hit = 0;
    POINT screen{};
    uint64_t time = 0;
    bool valid = false;
};

struct InputState {
    std::deque<InputItem> queue;
    POINT cursor{0, 0};
    LastClick lastClick;
    KeyboardState keys;
};

// --- Caret ---

struct Caret {
    HWND window = nullptr;
    RECT rect{0, 0, 0, 0}; // client coordinates
    int hideCount = 1;     // 0: shown
    bool on = false;       // its pixels are inverted now
    uint64_t nextBlink = 0;
    uint32_t blinkTime = 530;
    int paintHides = 0; // hidden for painting, by nesting depth
};

// --- Cursors ---

// Destroys a cursor image loaded from a module's resources (cursors.cpp).
struct ResourceCursorDeleter {
    void operator()(HCURSOR cursor) const;
};
using OwnedCursor = std::unique_ptr<IconObject, ResourceCursorDeleter>;

struct CursorsState {
    HCURSOR current = nullptr;
    int showCount = 0;
    // The cursors loaded from modules, by module and number: loaded once,
    // destroyed with the state.
    std::map<std::pair<HINSTANCE, uintptr_t>, OwnedCursor> fromResources;
};

// --- Menus, menu tracking and the non-client area ---

struct MenusState {
    PrivatePart table;     // the live menus (menus.cpp)
    void* loop = nullptr;  // the menu loop that runs, if any (menu_tracking.cpp)
    bool altAlone = false; // Alt went down with no other key since
    SystemCommandQuery systemCommandQuery = nullptr;
};

struct NonClientState {
    HWND pressedWindow = nullptr; // the caption button held down, and its hit code
    int pressedHit = 0;
};

// --- Controls, scroll bars and dialogs ---

struct ControlsState {
    PrivatePart buttons;
    PrivatePart comboBoxes;
    PrivatePart edits;
    PrivatePart listBoxes;
    PrivatePart statics;
    PrivatePart scrollBarControls; // scroll bar controls by window
    PrivatePart windowScrollBars;  // the bars of ordinary windows, by window and bar
};

struct DialogsState {
    PrivatePart dialogs;          // the dialog manager's record of each dialog
    uint32_t fileDialogError = 0; // what CommDlgExtendedError answers
    uint32_t beepCount = 0;       // message boxes' beeps, for tests
};

struct WindowManagerState {
    ProgramState program;
    WindowsState windows;
    FocusState focus;
    QueueState queue;
    TimersState timers;
    InputState input;
    Caret caret;
    CursorsState cursors;
    MenusState menus;
    NonClientState nonClient;
    ControlsState controls;
    DialogsState dialogs;
};

// The holder of the state: made on first use, when it asks the display to
// report its closing (window_manager_state.cpp).
struct WindowManagerStateHolder {
    WindowManagerStateHolder();
    ~WindowManagerStateHolder();
    WindowManagerState state;
    // The state while the holder is there; null before it is made and once
    // it has gone.
    static inline WindowManagerState* s_made = nullptr;
};

// WindowManager's way until the state is made: makes it on first use.
WindowManagerState& FirstWindowManager();

// The window manager's state, made afresh by CloseDisplay. Inline: every
// part of the window manager, every message posted and taken, reaches its
// state through here.
inline WindowManagerState& WindowManager() {
    if (WindowManagerState* made = WindowManagerStateHolder::s_made) [[likely]]
        return *made;
    return FirstWindowManager();
}

} // namespace platform::gui
