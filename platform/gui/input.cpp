// The input queue: display events waiting to become messages.
//
// An event becomes a message only when it is taken, so the window under the
// mouse, the capture, the focus and the key state are those of that moment,
// as they are after the messages before it were handled. The live key state
// (GetAsyncKeyState) follows the events as they arrive from the display, the
// message key state (GetKeyState) as they are taken.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard_state.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"

namespace platform::gui {

namespace {

InputState& Input() {
    return WindowManager().input;
}

// Right and bottom are exclusive: a clip from 0 to 640 lets x reach 639. For an empty rectangle
// the max with left and top keeps the upper bound from falling below the lower one, which
// std::clamp does not allow, and pins the point to the left top corner.
POINT Clipped(POINT point) {
    KeyboardState& keys = Keys();
    if (keys.clipped) {
        point.x = std::clamp(point.x, keys.clip.left, std::max(keys.clip.left, keys.clip.right - 1));
        point.y = std::clamp(point.y, keys.clip.top, std::max(keys.clip.top, keys.clip.bottom - 1));
    }
    return point;
}

// Ctrl with Pause is the Break key.
bool IsBreak(const DisplayEvent& e) {
    return (e.virtualKey & 0xFF) == static_cast<int>(VK_PAUSE) && (e.modifiers & ModControl);
}

bool IsMouse(DisplayEventKind kind) {
    return kind == DisplayEventKind::MouseMove || kind == DisplayEventKind::MouseDown ||
           kind == DisplayEventKind::MouseUp || kind == DisplayEventKind::MouseWheel;
}

// What one input item makes, worked out without changing anything.
struct Candidate {
    MSG message{};
    Window* target = nullptr;
    int hit = HTCLIENT;
    bool doubleClick = false;
    bool none = true; // the item makes no message
};

// Relies on the messages of a button following each other as down, up, double click:
// WM_LBUTTONDOWN 0x0201 gives 0x0202 for up and 0x0203 for the double click. Any key but left and
// right counts as the middle button.
UINT ButtonMessage(int key, bool down, bool doubleClick) {
    UINT base = key == static_cast<int>(VK_LBUTTON)   ? WM_LBUTTONDOWN
                : key == static_cast<int>(VK_RBUTTON) ? WM_RBUTTONDOWN
                                                      : WM_MBUTTONDOWN;
    return doubleClick ? base + 2 : (down ? base : base + 1);
}

// Compares with the last press that Commit recorded. From (100, 100) a press at (102, 98) still
// pairs, one at (103, 100) does not. As downMessage differs between client and non-client presses,
// a press on the caption does not pair with one in the client area.
bool IsDoubleClick(Window* target, int hit, UINT downMessage, POINT screen, uint64_t time) {
    if (!Input().lastClick.valid || Input().lastClick.window != target->handle ||
        Input().lastClick.message != downMessage)
        return false;
    // In the client area the class must ask for double clicks with CS_DBLCLKS; outside it no style
    // is needed.
    if (hit == HTCLIENT && !(target->windowClass && (target->windowClass->info.style & CS_DBLCLKS)))
        return false;
    if (time - Input().lastClick.time > Keys().doubleClickTime)
        return false;
    return std::abs(screen.x - Input().lastClick.screen.x) <= 2 &&
           std::abs(screen.y - Input().lastClick.screen.y) <= 2;
}

// Sets system but never clears it, so the caller starts it as false. The answer is null when there
// is neither a focus nor an active window.
Window* KeyTarget(bool& system) {
    Window* focus = FindWindow(GetFocus());
    if (focus)
        return focus;
    system = true; // with no focus the active window gets system keys
    return FindWindow(GetActiveWindow());
}

// Leaves key state and click memory alone, so that a peek can build the same item repeatedly;
// Commit applies those changes. It does send WM_NCHITTEST, though, and moves a text item's offset
// past skipped characters. An early return with none still true means no message.
Candidate Build(InputItem& item) {
    Candidate c;
    const DisplayEvent& e = item.event;
    KeyboardState& keys = Keys();
    c.message.time = e.time;
    c.message.pt = item.screen;
    if (IsMouse(e.kind)) {
        c.message.pt = item.screen;
        if (e.kind == DisplayEventKind::MouseWheel) {
            // The wheel goes to the main window, or failing that the active one, wherever the
            // mouse is.
            Window* main = MainWindow();
            c.target = main ? main : ActiveWindow();
            if (!c.target)
                return c;
            c.message.hwnd = c.target->handle;
            c.message.message = RegisterWindowMessage("MSWHEEL_ROLLMSG");
            // Each wheel step counts 120 in the high word, and the sign survives the packing: -1
            // gives -120, stored as 0xFF88.
            c.message.wParam = MAKEWPARAM(MouseKeyFlags(keys.synchronous), e.wheel * 120);
            c.message.lParam = MAKELPARAM(item.screen.x, item.screen.y);
            c.none = false;
            return c;
        }
        // With a capture there is no hit test: the window gets client messages even when the mouse
        // is outside it.
        Window* capture = FindWindow(GetCapture());
        if (capture) {
            c.target = capture;
            c.hit = HTCLIENT;
        } else {
            c.target = FindWindow(WindowFromPoint(item.screen));
            if (!c.target)
                return c;
            HWND handle = c.target->handle;
            c.hit = static_cast<int>(
                CallProcedure(c.target, WM_NCHITTEST, 0, MAKELPARAM(item.screen.x, item.screen.y)));
            // HTTRANSPARENT passes the question on to the parent, stopping below the desktop. Any
            // answer may have destroyed the window asked, so its handle is looked up before the
            // pointer is used.
            while ((c.target = FindWindow(handle)) && c.hit == HTTRANSPARENT && c.target->parent &&
                   c.target->parent != &Desktop()) {
                c.target = c.target->parent;
                handle = c.target->handle;
                c.hit = static_cast<int>(
                    CallProcedure(c.target, WM_NCHITTEST, 0, MAKELPARAM(item.screen.x, item.screen.y)));
            }
            if (!c.target)
                return c;
        }
        // The key state as it will be after this event: the flags of a press include its own
        // button, those of a release do not. A copy is used because the real state changes only in
        // Commit.
        uint8_t after[256];
        std::copy(std::begin(keys.synchronous), std::end(keys.synchronous), after);
        int key = 0;
        if (e.kind != DisplayEventKind::MouseMove) {
            key = MouseButtonKey(e.button);
            if (!key)
                return c;
            KeyboardState::Press(after, key, e.kind == DisplayEventKind::MouseDown);
        }
        bool client = c.hit == HTCLIENT;
        UINT message;
        if (e.kind == DisplayEventKind::MouseMove) {
            message = WM_MOUSEMOVE;
        } else {
            bool down = e.kind == DisplayEventKind::MouseDown;
            // Outside the client area the number moves to the non-client range, 0x0201 - 0x0160 =
            // 0x00A1 for the left button, to match what Commit stored for the last click.
            UINT downMessage =
                ButtonMessage(key, true, false) - (client ? 0 : WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
            c.doubleClick = down && IsDoubleClick(c.target, c.hit, downMessage, item.screen, e.time);
            message = ButtonMessage(key, down, c.doubleClick);
        }
        c.message.hwnd = c.target->handle;
        if (client) {
            POINT origin = ClientOrigin(c.target);
            c.message.message = message;
            c.message.wParam = MouseKeyFlags(after);
            // With the client origin at x 100, screen x 110 becomes 10. Under capture x 90 becomes
            // -10, so receivers must read the words as signed.
            c.message.lParam = MAKELPARAM(item.screen.x - origin.x, item.screen.y - origin.y);
        } else {
            // Non-client messages carry the hit code and screen coordinates instead of key flags
            // and client coordinates.
            c.message.message = message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
            c.message.wParam = static_cast<WPARAM>(c.hit);
            c.message.lParam = MAKELPARAM(item.screen.x, item.screen.y);
        }
        c.none = false;
        return c;
    }
    if (e.kind == DisplayEventKind::KeyDown || e.kind == DisplayEventKind::KeyUp) {
        bool system = false;
        c.target = KeyTarget(system);
        if (!c.target)
            return c;
        bool down = e.kind == DisplayEventKind::KeyDown;
        bool alt = (e.modifiers & ModAlt) != 0;
        bool control = (e.modifiers & ModControl) != 0;
        int vk = e.virtualKey & 0xFF;
        if (IsBreak(e))
            vk = VK_CANCEL;
        // Ctrl with Alt does not make a system key, as that pair is AltGr on many keyboards. F10
        // and the Alt keys are system keys whatever else is held.
        if ((alt && !control) || vk == static_cast<int>(VK_F10) || vk == static_cast<int>(VK_MENU) ||
            vk == static_cast<int>(VK_LMENU) || vk == static_cast<int>(VK_RMENU))
            system = true;
        // Repeat count 1 in the low word and the scan code in bits 16 to 23: scan code 0x1D gives
        // 0x001D0001.
        uint32_t data = 1u | ((static_cast<uint32_t>(e.scanCode) & 0xFF) << 16);
        if (e.scanCode & 0x100)
            data |= KeyDataExtended;
        if (alt)
            data |= KeyDataContext;
        // This event is not yet in the synchronous state, so a key found down here is repeating.
        // The lookup needs the left or right key code and must come before the codes are folded
        // below.
        if (!down || (keys.synchronous[vk] & 0x80))
            data |= KeyDataPrevious;
        if (!down)
            data |= KeyDataTransition;
        // The generic modifier keys are reported as such, as the program
        // expects.
        if (vk == static_cast<int>(VK_LSHIFT) || vk == static_cast<int>(VK_RSHIFT))
            vk = VK_SHIFT;
        else if (vk == static_cast<int>(VK_LCONTROL) || vk == static_cast<int>(VK_RCONTROL))
            vk = VK_CONTROL;
        else if (vk == static_cast<int>(VK_LMENU) || vk == static_cast<int>(VK_RMENU))
            vk = VK_MENU;
        c.message.hwnd = c.target->handle;
        c.message.message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        c.message.wParam = static_cast<WPARAM>(vk);
        c.message.lParam = static_cast<LPARAM>(data);
        // Only mouse events get a screen position in QueueInput, so key messages take the current
        // cursor.
        c.message.pt = Input().cursor;
        c.none = false;
        return c;
    }
    if (e.kind == DisplayEventKind::TextInput) {
        bool system = false;
        c.target = KeyTarget(system);
        c.message.pt = Input().cursor;
        size_t length = std::strlen(e.text);
        // The offset is kept in the item itself, so skipped characters stay skipped the next time
        // it is built.
        while (item.textOffset < length && LayoutMakes(static_cast<uint8_t>(e.text[item.textOffset])))
            ++item.textOffset;
        if (!c.target || item.textOffset >= length)
            return c;
        c.message.hwnd = c.target->handle;
        c.message.message = WM_CHAR;
        // The cast keeps bytes above 127 from being sign-extended: 0xE9 arrives as 233.
        c.message.wParam = static_cast<uint8_t>(e.text[item.textOffset]);
        c.message.lParam = 1;
        c.none = false;
        return c;
    }
    return c;
}

// Applies what taking the item changes; answers false when the message is
// to be eaten (a click that only activated).
bool Commit(InputItem& item, Candidate& c) {
    const DisplayEvent& e = item.event;
    KeyboardState& keys = Keys();
    if (e.kind == DisplayEventKind::KeyDown || e.kind == DisplayEventKind::KeyUp) {
        KeyboardState::Press(keys.synchronous, e.virtualKey, e.kind == DisplayEventKind::KeyDown);
        if (IsBreak(e))
            KeyboardState::Press(keys.synchronous, VK_CANCEL, e.kind == DisplayEventKind::KeyDown);
        return true;
    }
    if (e.kind == DisplayEventKind::TextInput || e.kind == DisplayEventKind::MouseWheel || !c.target)
        return true;
    HWND handle = c.target->handle;
    // Read once before any procedure runs, so a handler that changes the capture does not alter
    // how this event is treated.
    bool captured = GetCapture() != nullptr;
    if (e.kind == DisplayEventKind::MouseDown || e.kind == DisplayEventKind::MouseUp) {
        int key = MouseButtonKey(e.button);
        KeyboardState::Press(keys.synchronous, key, e.kind == DisplayEventKind::MouseDown);
    }
    UINT mouseMessage = c.message.message;
    // WM_MOUSEACTIVATE and WM_SETCURSOR are given the client number here, so 0x00A1 turns back
    // into 0x0201.
    if (c.hit != HTCLIENT && mouseMessage >= WM_NCMOUSEMOVE && mouseMessage <= WM_NCMBUTTONDBLCLK)
        mouseMessage += WM_MOUSEMOVE - WM_NCMOUSEMOVE;
    if (e.kind == DisplayEventKind::MouseDown) {
        if (c.doubleClick) {
            // A double click ends the pair: a third quick press counts as a single click again.
            Input().lastClick.valid = false;
        } else {
            Input().lastClick.valid = true;
            Input().lastClick.window = handle;
            Input().lastClick.hit = c.hit;
            Input().lastClick.message = c.message.message;
            Input().lastClick.screen = item.screen;
            Input().lastClick.time = e.time;
        }
        Window* top = TopLevelOf(c.target);
        // Only a press without capture, in a top-level window that is not active, asks whether to
        // activate. The window that was hit answers for its top-level window.
        if (!captured && top && top != ActiveWindow()) {
            LRESULT answer = CallProcedure(c.target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                                           MAKELPARAM(c.hit, mouseMessage));
            top = FindWindow(top->handle);
            if (top && answer != MA_NOACTIVATE && answer != 4 /* MA_NOACTIVATEANDEAT */)
                ActivateTopLevel(top, true);
            // Both answers eat the click, with or without activation. The press still stays in the
            // key state and the click memory.
            if (answer == 2 /* MA_ACTIVATEANDEAT */ || answer == 4)
                return false;
        }
    }
    if (!captured) {
        Window* target = FindWindow(handle);
        if (target)
            CallProcedure(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle),
                          MAKELPARAM(c.hit, mouseMessage));
    }
    // A handler may have destroyed the target; the message is then dropped, as the item has
    // already left the queue.
    return FindWindow(handle) != nullptr;
}

} // namespace

void QueueInput(const DisplayEvent& event) {
    KeyboardState& keys = Keys();
    InputItem item;
    item.event = event;
    if (IsMouse(event.kind)) {
        const Framebuffer& fb = ScreenFramebuffer();
        // Event positions count from the framebuffer's corner; adding its origin makes them screen
        // coordinates. The cursor moves on arrival, before any message is taken.
        Input().cursor = Clipped(POINT{event.x + fb.originX, event.y + fb.originY});
        item.screen = Input().cursor;
        if (event.kind == DisplayEventKind::MouseDown || event.kind == DisplayEventKind::MouseUp)
            KeyboardState::Press(keys.asynchronous, MouseButtonKey(event.button),
                                 event.kind == DisplayEventKind::MouseDown);
        // Moves in a row make one message: only the last position counts.
        if (event.kind == DisplayEventKind::MouseMove && !Input().queue.empty() &&
            Input().queue.back().event.kind == DisplayEventKind::MouseMove) {
            // Only the last item is compared, so moves on either side of a click both stay and the
            // click keeps its place between them.
            Input().queue.back() = item;
            return;
        }
    } else if (event.kind == DisplayEventKind::KeyDown || event.kind == DisplayEventKind::KeyUp) {
        KeyboardState::Press(keys.asynchronous, event.virtualKey, event.kind == DisplayEventKind::KeyDown);
        if (IsBreak(event))
            KeyboardState::Press(keys.asynchronous, VK_CANCEL, event.kind == DisplayEventKind::KeyDown);
    }
    Input().queue.push_back(item);
}

// Answers the first event in the queue whose message passes both filters; events that fail them
// keep their place. Without remove nothing is committed, and a later call builds the message anew,
// perhaps for another window.
bool TakeInputMessage(HWND filter, UINT first, UINT last, bool remove, MSG& message) {
    for (size_t i = 0; i < Input().queue.size();) {
        Candidate c = Build(Input().queue[i]);
        if (c.none) {
            // An event that makes no message is used up once it is first in
            // line; the ones behind stay for their turn.
            if (i == 0) {
                // Committed all the same, so that a key pressed while no window can take it still
                // enters the key state.
                Commit(Input().queue[0], c);
                if (!Input().queue.empty())
                    Input().queue.pop_front();
                continue;
            }
            ++i;
            continue;
        }
        if (!MatchesRange(c.message.message, first, last) || !MatchesWindowFilter(c.message.hwnd, filter)) {
            ++i;
            continue;
        }
        if (!remove) {
            message = c.message;
            return true;
        }
        // Copied and erased before Commit, whose procedure calls may queue or take input
        // themselves and shift the positions.
        InputItem item = Input().queue[i];
        Input().queue.erase(Input().queue.begin() + static_cast<std::ptrdiff_t>(i));
        // Each take yields one character. The text "ab" goes back to its place with offset 1 after
        // the first, and stays out when the offset reaches 2.
        if (item.event.kind == DisplayEventKind::TextInput) {
            ++item.textOffset;
            if (item.textOffset < std::strlen(item.event.text))
                Input().queue.insert(Input().queue.begin() + static_cast<std::ptrdiff_t>(i), item);
        }
        // The search goes on at the same index, where the next item has moved up.
        if (!Commit(item, c))
            continue;
        message = c.message;
        return true;
    }
    return false;
}

// True also when the events waiting will make no message.
bool HasInput() {
    return !Input().queue.empty();
}

void PumpDisplayEventsForState() {
    PumpDisplayEvents();
}

// Clipped again on reading, since the clip rectangle may have changed after the position was
// stored.
POINT CursorPosition() {
    return Clipped(Input().cursor);
}

// Changes only the stored position and queues no mouse move.
void MoveCursorTo(POINT screen) {
    Input().cursor = Clipped(screen);
}

} // namespace platform::gui
