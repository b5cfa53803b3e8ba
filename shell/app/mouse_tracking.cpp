// Mouse tracking: whether the tracked button is still down, and where the
// mouse is in the main window.
#include "shell/app/main_loop.h"

#include "core/memory/fatal_error.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop_state.h"
#include "shell/drawing/geometry.h"

using namespace platform;
using namespace main_loop_state;

namespace {

// The key of the tracked button. The key states, asynchronous ones too,
// already follow a swap of the buttons by the user, so the primary button is
// always the left key and the buttons-swapped flag changes nothing here.
int TrackedKey(bool primary) {
    return primary ? VK_LBUTTON : VK_RBUTTON;
}

Point ToMainClient(POINT screen) {
    if (State().mainWindow)
        ScreenToClient(State().mainWindow, &screen);
    Point point;
    point.Set(static_cast<int16_t>(screen.x), static_cast<int16_t>(screen.y));
    return point;
}

// Position of a mouse message in screen coordinates.
POINT MessageScreenPoint(const MSG& message) {
    POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    if (message.hwnd)
        ClientToScreen(message.hwnd, &point);
    return point;
}

} // namespace

bool IsMouseButtonStillDown(Point& point, bool primary) {
    LoopState& s = State();
    bool held = false;
    MSG message;
    for (;;) {
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            POINT cursor{};
            GetCursorPos(&cursor);
            point = ToMainClient(cursor);
            held = !KeyDown(GetAsyncKeyState(VK_MENU)) && KeyDown(GetAsyncKeyState(TrackedKey(primary)));
            break;
        }
        if (message.message == WM_QUIT) {
            // Abandon the tracking. With a recovery point armed the work
            // unwinds to it; without one the button counts as released.
            s.exitCode = static_cast<int>(message.wParam);
            s.quit = true;
            if (IsRecoveryPointArmed())
                throw FatalUnwind{0};
            GetMousePoint(point);
            held = false;
            break;
        }
        TranslateMessage(&message);
        if (message.message < WM_MOUSEMOVE || message.message > WM_MBUTTONDBLCLK) {
            DispatchMessage(&message);
            continue;
        }
        point = ToMainClient(MessageScreenPoint(message));
        int key = TrackedKey(primary);
        held = !KeyDown(GetKeyState(VK_MENU)) && KeyDown(GetKeyState(key));
        UINT m = message.message;
        if (m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_LBUTTONDBLCLK) {
            bool trackingLeft = key == VK_LBUTTON;
            bool otherRelease = (m == WM_RBUTTONUP && trackingLeft) || (m == WM_LBUTTONUP && !trackingLeft);
            if (!(otherRelease && s.otherButtonReleased))
                PostMessage(message.hwnd, m, message.wParam, message.lParam);
            if (otherRelease)
                s.otherButtonReleased = true;
            held = !KeyDown(GetAsyncKeyState(VK_MENU)) && KeyDown(GetAsyncKeyState(key));
        }
        break;
    }
    if (!held)
        s.otherButtonReleased = false;
    return held;
}

bool IsMouseButtonDown(bool primary) {
    return !KeyDown(GetAsyncKeyState(VK_MENU)) && KeyDown(GetAsyncKeyState(TrackedKey(primary)));
}

void GetMousePoint(Point& point) {
    POINT cursor{};
    GetCursorPos(&cursor);
    point = ToMainClient(cursor);
}

void DetectSwappedMouseButtons() {
    if (SwapMouseButton(false)) {
        SwapMouseButton(true);
        State().buttonsSwapped = true;
    }
}

bool AreMouseButtonsSwapped() {
    return State().buttonsSwapped;
}
