// The modal move and size loops of DefWindowProc.
//
// A press on the caption or the sizing frame starts a loop that follows the
// mouse until the button is released: the window moves (or its grabbed
// edges move) with every mouse message, so the program sees
// WM_WINDOWPOSCHANGING, WM_MOVE and WM_SIZE as the user drags, and what the
// window uncovers is repainted as it goes. The size stays within the
// window's WM_GETMINMAXINFO tracking sizes. Escape puts the window back
// where it was. Other messages (paint, timers) are dispatched meanwhile.
#include <algorithm>
#include <exception>

#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/non_client.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_placement.h"

namespace platform::gui {

namespace {

// Restores what the loop changed, however it ends (also when a window
// procedure unwinds through it).
class LoopState {
public:
    explicit LoopState(HWND window) : m_window(window), m_exceptions(std::uncaught_exceptions()) {
        SetCapture(window);
        SendMessage(window, WM_ENTERSIZEMOVE, 0, 0);
    }
    ~LoopState() {
        // While an unwind passes, no procedure may be called: the capture
        // goes quietly and the loop's end is not announced.
        if (std::uncaught_exceptions() > m_exceptions) {
            if (GetCapture() == m_window)
                DropCapture();
            return;
        }
        if (GetCapture() == m_window)
            ReleaseCapture();
        SendMessage(m_window, WM_EXITSIZEMOVE, 0, 0);
    }
    LoopState(const LoopState&) = delete;
    LoopState& operator=(const LoopState&) = delete;

private:
    HWND m_window;
    int m_exceptions;
};

// The new window rectangle (parent client coordinates) for a drag from
// start by the mouse offset.
RECT Dragged(const RECT& start, int hit, int dx, int dy, const MinMax& limits) {
    RECT r = start;
    if (hit == HTCAPTION) {
        OffsetRect(&r, dx, dy);
        return r;
    }
    bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
    bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
    bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
    bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    int minWidth = limits.minTrack.x, maxWidth = std::max(limits.minTrack.x, limits.maxTrack.x);
    int minHeight = limits.minTrack.y, maxHeight = std::max(limits.minTrack.y, limits.maxTrack.y);
    if (left)
        r.left = r.right - std::clamp(static_cast<int>(start.right - (start.left + dx)), minWidth, maxWidth);
    if (right)
        r.right = r.left + std::clamp(static_cast<int>(start.right + dx - start.left), minWidth, maxWidth);
    if (top)
        r.top =
            r.bottom - std::clamp(static_cast<int>(start.bottom - (start.top + dy)), minHeight, maxHeight);
    if (bottom)
        r.bottom = r.top + std::clamp(static_cast<int>(start.bottom + dy - start.top), minHeight, maxHeight);
    return r;
}

void Apply(HWND handle, const RECT& rect, bool move) {
    Window* window = FindWindow(handle);
    if (!window)
        return;
    // The program may adjust the rectangle (screen coordinates) as it goes.
    RECT screen = rect;
    POINT parentOrigin = window->parent ? ClientOrigin(window->parent) : POINT{0, 0};
    OffsetRect(&screen, parentOrigin.x, parentOrigin.y);
    SendMessage(handle, move ? WM_MOVING : WM_SIZING, 0, reinterpret_cast<LPARAM>(&screen));
    if (!(window = FindWindow(handle)))
        return;
    OffsetRect(&screen, -parentOrigin.x, -parentOrigin.y);
    PlaceWindow(window, nullptr, screen.left, screen.top, screen.right - screen.left,
                screen.bottom - screen.top, SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
}

} // namespace

void RunMoveSizeLoop(Window* window, int32_t hitCode, POINT screenPoint, bool fromKeyboard) {
    HWND handle = window->handle;
    if (window->IsMaximized() && hitCode != HTCAPTION)
        return; // a maximised window has no frame to drag
    bool move = hitCode == HTCAPTION;
    MinMax limits = QueryMinMax(window);
    if (!(window = FindWindow(handle)))
        return;
    RECT start = window->rect;
    // A child window follows the mouse only inside its parent's client area.
    RECT bounds{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    if (window->IsChild() && window->parent)
        bounds = ScreenClientRect(window->parent);
    LoopState state(handle);
    POINT keyOffset{0, 0}; // what the arrow keys added
    for (;;) {
        MSG message;
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitForDisplayEvents(-1))
                return; // no more input can come: the window stays where it got to
            continue;
        }
        if (!FindWindow(handle))
            return;
        if (GetCapture() != handle)
            return; // WM_CANCELMODE or another window took the mouse
        switch (message.message) {
        case WM_QUIT:
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP: {
            POINT p{std::clamp(message.pt.x + keyOffset.x, bounds.left, bounds.right - 1),
                    std::clamp(message.pt.y + keyOffset.y, bounds.top, bounds.bottom - 1)};
            RECT target = Dragged(start, hitCode, p.x - screenPoint.x, p.y - screenPoint.y, limits);
            Window* current = FindWindow(handle);
            if (current && !EqualRect(&target, &current->rect))
                Apply(handle, target, move);
            if (message.message == WM_LBUTTONUP || message.message == WM_NCLBUTTONUP)
                return;
            // A release the display never reported (it happened outside its
            // window) still ends the drag.
            if (!fromKeyboard && !HasInput() && GetAsyncKeyState(VK_LBUTTON) >= 0)
                return;
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
            if (fromKeyboard)
                return;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (message.wParam == VK_ESCAPE) {
                Apply(handle, start, false);
                return;
            }
            if (message.wParam == VK_RETURN)
                return;
            int dx = message.wParam == VK_LEFT ? -8 : message.wParam == VK_RIGHT ? 8 : 0;
            int dy = message.wParam == VK_UP ? -8 : message.wParam == VK_DOWN ? 8 : 0;
            if (dx || dy) {
                keyOffset.x += dx;
                keyOffset.y += dy;
                POINT cursor;
                GetCursorPos(&cursor);
                RECT target = Dragged(start, hitCode, cursor.x + keyOffset.x - screenPoint.x,
                                      cursor.y + keyOffset.y - screenPoint.y, limits);
                Apply(handle, target, move);
            }
            break;
        }
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            break;
        default:
            if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST)
                break; // other buttons do nothing while dragging
            DispatchMessage(&message);
            break;
        }
    }
}

} // namespace platform::gui
