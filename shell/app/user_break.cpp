// The user's break: Ctrl+Break and a click on a cancel button, as the loop
// and the debugger's poll see them.
#include "shell/app/main_loop.h"

#include "method/debugger.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop_state.h"
#include "shell/app/startup_services.h"

using namespace platform;
using namespace main_loop_state;

bool IsBreakPending() {
    return State().breakPending;
}

void ClearBreakPending() {
    State().breakPending = false;
}

void SetCancelRequested(bool requested) {
    State().cancelRequested = requested;
}

// Reading clears the request, so one cancel is answered once.
bool TakeCancelRequest() {
    bool requested = State().cancelRequested;
    State().cancelRequested = false;
    return requested;
}

// Ctrl+Break counts as a cancel if there is a target or the caller is quiet; otherwise it is only
// remembered as a pending break and the answer is false. A click counts only with a target whose
// button it hits.
bool IsCancelMessage(const MSG& message, VisualObject* cancelTarget, bool quiet) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_CANCEL) {
        // Shift or Alt rules the key out here; Ctrl+Shift+Break belongs to IsUserBreakMessage.
        if (!KeyDown(GetKeyState(VK_CONTROL)) || KeyDown(GetKeyState(VK_SHIFT)) ||
            KeyDown(GetKeyState(VK_MENU)))
            return false;
        if (cancelTarget || quiet)
            return true;
        State().breakPending = true;
        return false;
    }
    if (message.message == WM_LBUTTONDOWN && cancelTarget) {
        POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        // The click is relative to the window it went to, but the hook gets main window
        // coordinates. With a child at (30, 40) in the main window's client area, a click at (5,
        // 6) becomes (35, 46).
        if (message.hwnd && State().mainWindow && message.hwnd != State().mainWindow) {
            ClientToScreen(message.hwnd, &point);
            ScreenToClient(State().mainWindow, &point);
        }
        if (!MainLoopHooks().clickOnCancelButton(cancelTarget, point))
            return false;
        EventHookManager* eventHooks = CurrentEventHookManager();
        if (eventHooks != nullptr && eventHooks->IsConnected())
            eventHooks->ReportEvent(cancelTarget, EventCancelClick, 0, 0, 0, false, -1);
        return true;
    }
    return false;
}

int32_t IsUserBreakMessage(const MSG& message, bool inDebugger) {
    (void)inDebugger;
    bool ctrl = KeyDown(GetKeyState(VK_CONTROL));
    bool shift = KeyDown(GetKeyState(VK_SHIFT));
    bool alt = KeyDown(GetKeyState(VK_MENU));
    // Looks at the keys held, not at the message, so a mouse click taken while they are down is a
    // break too.
    if (ctrl && shift && !alt && KeyDown(GetKeyState(VK_CANCEL)))
        return 1;
    // Catches the break by its own message, also when the Break key no longer counts as down.
    if (message.message == WM_KEYDOWN && message.wParam == VK_CANCEL && ctrl && shift && !alt)
        return 1;
    return 0;
}

int32_t PollDebuggerBreak() {
    LoopState& s = State();
    MSG message;
    // Only looks: the message stays queued for the main loop unless a branch below removes it.
    if (!PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD))
        return 0;
    VisualObject* target = MainLoopHooks().frontCancelTarget();
    // Sets the flag for TakeCancelRequest and goes on, so the same message can still be tested as
    // a debugger break.
    if (IsCancelMessage(message, target, false))
        s.cancelRequested = true;
    if (message.message == WM_CLOSE && message.hwnd != nullptr && message.hwnd == s.mainWindow) {
        // Removed and not dispatched, so a close request for the main window is dropped during the
        // poll.
        PeekMessage(&message, message.hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE | PM_NOYIELD);
        return 0;
    }
    if (message.message == WM_QUERYENDSESSION) {
        // Dispatched at once, so that the system gets its answer without waiting for the running
        // operation.
        PeekMessage(&message, message.hwnd, WM_QUERYENDSESSION, WM_QUERYENDSESSION, PM_REMOVE | PM_NOYIELD);
        DispatchMessage(&message);
        return 0;
    }
    if (!DebuggerActive() || (message.message != WM_KEYDOWN && message.message != WM_LBUTTONDOWN))
        return 0;
    int32_t answer = IsUserBreakMessage(message, true);
    bool breaks = message.message == WM_KEYDOWN ? answer == 1 : answer != 0;
    if (!breaks)
        return 0;
    // Takes the break out of the queue, so that it is not handled again as an ordinary key or
    // click.
    PeekMessage(&message, message.hwnd, message.message, message.message, PM_REMOVE | PM_NOYIELD);
    return answer;
}
