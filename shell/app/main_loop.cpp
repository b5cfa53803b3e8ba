#include "shell/app/main_loop.h"

#include <array>

#include "core/memory/fatal_error.h"
#include "method/debugger.h"
#include "method/method_queue.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/timers.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/startup_services.h"
#include "shell/drawing/geometry.h"
#include "windows/action_queue.h"
#include "windows/window_message_action.h"

using namespace platform;

namespace {

struct TypedCharacter {
    HWND window;
    WPARAM character;
    LPARAM keyData;
};

struct LoopState {
    MainLoopHooks hooks;
    ActionQueue* actions = nullptr;
    MethodQueue* methods = nullptr;
    HWND mainWindow = nullptr;
    bool quit = false;
    int exitCode = 0;
    bool breakPending = false;
    bool cancelRequested = false;
    bool applicationInactive = false;
    bool keyboardEcho = false;
    bool otherButtonReleased = false;
    bool buttonsSwapped = false;
    bool messageBoxShowing = false;
    uintptr_t mainTimer = 0;
    int16_t typeAheadCount = 0;
    std::array<TypedCharacter, TypeAheadCapacity> typeAhead{};
};

LoopState& State() {
    static LoopState state;
    return state;
}

bool KeyDown(int16_t state) {
    return (state & 0x8000) != 0;
}

// Runs one round of the loop; answers false with result set when the loop ends.
bool RunRound(const PendingAction* awaited, int32_t& result) {
    LoopState& s = State();
    if (s.quit) {
        result = MainLoopQuit;
        return false;
    }
    if (awaited && (!s.methods || !s.methods->Contains(awaited))) {
        result = MainLoopReturned;
        return false;
    }
    if (s.hooks.deleteClosedWindows && s.hooks.deleteClosedWindows())
        return true;
    if (s.actions && s.actions->HasReadyItem()) {
        s.actions->RunReady();
        return true;
    }
    if (s.methods && s.methods->HasReadyItem()) {
        if (awaited) {
            result = MainLoopReturned;
            return false;
        }
        s.methods->RunReady();
        return true;
    }
    if (s.hooks.syncFocusWithActiveWindow && s.hooks.syncFocusWithActiveWindow())
        return true;
    if (s.hooks.closeEventCycle && s.hooks.closeEventCycle())
        return true;
    if (s.keyboardEcho)
        SetKeyboardEcho(false);
    if (PumpOneMessage(false, false))
        return true;
    DeliverSystemEvent(SystemEventIdle);
    if (s.quit || (s.actions && s.actions->HasReadyItem()) || (s.methods && s.methods->HasReadyItem()))
        return true; // the idle event queued work or ended the program
    // DDE items waiting to go out keep the loop from waiting, unless the
    // debugger holds the program paused.
    bool debuggerPaused = DebuggerActive() && s.methods && s.methods->IsPaused();
    if (!debuggerPaused && HasPendingDdeItems())
        return true;
    PumpOneMessage(true, false);
    return true;
}

} // namespace

void SetMainLoopHooks(const MainLoopHooks& hooks) {
    State().hooks = hooks;
}

const MainLoopHooks& GetMainLoopHooks() {
    return State().hooks;
}

void SetMainLoopQueues(ActionQueue* actions, MethodQueue* methods) {
    State().actions = actions;
    State().methods = methods;
}

void SetMainLoopWindow(HWND mainWindow) {
    State().mainWindow = mainWindow;
}

HWND MainLoopWindow() {
    return State().mainWindow;
}

int32_t RunMainLoop(const PendingAction* awaitedItem) {
    int32_t result = MainLoopQuit;
    if (awaitedItem) {
        while (RunRound(awaitedItem, result)) {
        }
        return result;
    }
    // A fatal error anywhere below abandons the round; the loop goes on with
    // the next one and the state that survived.
    RecoveryPoint recovery;
    bool running = true;
    while (running)
        recovery.Run([&] {
            while (running)
                running = RunRound(nullptr, result);
        });
    return result;
}

bool GetNextMessage(MSG& message, bool wait) {
    LoopState& s = State();
    if (wait) {
        int got = GetMessage(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (got == 0)
                s.exitCode = static_cast<int>(message.wParam);
            s.quit = true;
            return false;
        }
    } else if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (s.hooks.flushAllPendingRedraws)
            s.hooks.flushAllPendingRedraws();
        return false;
    } else if (message.message == WM_QUIT) {
        s.exitCode = static_cast<int>(message.wParam);
        s.quit = true;
        return false;
    }
    TranslateMessage(&message);
    return true;
}

bool PumpOneMessage(bool wait, bool rememberForDebugger) {
    State().breakPending = false;
    MSG message;
    if (!GetNextMessage(message, wait))
        return false;
    if (DebuggerActive()) {
        if (wait && DebuggerTakesMessage(message))
            return false;
        if (rememberForDebugger)
            NoteDebuggerWindow(message.hwnd);
    }
    DispatchMessage(&message);
    return true;
}

void PumpMessagesUntil(UINT messageNumber) {
    MSG message;
    if (!PeekMessage(&message, nullptr, messageNumber, messageNumber, PM_NOREMOVE | PM_NOYIELD))
        return;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            State().exitCode = static_cast<int>(message.wParam);
            State().quit = true;
            return;
        }
        TranslateMessage(&message);
        DispatchMessage(&message);
        if (message.message == messageNumber)
            return;
    }
}

bool IsQuitFlagSet() {
    return State().quit;
}

void SetQuitFlag(bool set) {
    State().quit = set;
}

int QuitExitCode() {
    return State().exitCode;
}

bool IsBreakPending() {
    return State().breakPending;
}

void SetCancelRequested(bool requested) {
    State().cancelRequested = requested;
}

bool TakeCancelRequest() {
    bool requested = State().cancelRequested;
    State().cancelRequested = false;
    return requested;
}

void SetApplicationInactive(bool inactive) {
    State().applicationInactive = inactive;
}

bool IsApplicationInactive() {
    return State().applicationInactive;
}

bool IsCancelMessage(const MSG& message, VisualObject* cancelTarget, bool quiet) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_CANCEL) {
        if (!KeyDown(GetKeyState(VK_CONTROL)) || KeyDown(GetKeyState(VK_SHIFT)) ||
            KeyDown(GetKeyState(VK_MENU)))
            return false;
        if (cancelTarget || quiet)
            return true;
        State().breakPending = true;
        return false;
    }
    if (message.message == WM_LBUTTONDOWN && cancelTarget) {
        const MainLoopHooks& hooks = State().hooks;
        POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        if (message.hwnd && State().mainWindow && message.hwnd != State().mainWindow) {
            ClientToScreen(message.hwnd, &point);
            ScreenToClient(State().mainWindow, &point);
        }
        if (!hooks.clickOnCancelButton || !hooks.clickOnCancelButton(cancelTarget, point))
            return false;
        EventHookManager* eventHooks = CurrentEventHookManager();
        if (eventHooks != nullptr && eventHooks->IsConnected())
            eventHooks->ReportEvent(EventCancelClick, cancelTarget);
        return true;
    }
    return false;
}

int32_t IsUserBreakMessage(const MSG& message, bool inDebugger) {
    (void)inDebugger;
    bool ctrl = KeyDown(GetKeyState(VK_CONTROL));
    bool shift = KeyDown(GetKeyState(VK_SHIFT));
    bool alt = KeyDown(GetKeyState(VK_MENU));
    if (ctrl && shift && !alt && KeyDown(GetKeyState(VK_CANCEL)))
        return 1;
    if (message.message == WM_KEYDOWN && message.wParam == VK_CANCEL && ctrl && shift && !alt)
        return 1;
    return 0;
}

int32_t PollDebuggerBreak() {
    LoopState& s = State();
    MSG message;
    if (!PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD))
        return 0;
    VisualObject* target = s.hooks.frontCancelTarget ? s.hooks.frontCancelTarget() : nullptr;
    if (IsCancelMessage(message, target, false))
        s.cancelRequested = true;
    if (message.message == WM_CLOSE && message.hwnd != nullptr && message.hwnd == s.mainWindow) {
        PeekMessage(&message, message.hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE | PM_NOYIELD);
        return 0;
    }
    if (message.message == WM_QUERYENDSESSION) {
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
    PeekMessage(&message, message.hwnd, message.message, message.message, PM_REMOVE | PM_NOYIELD);
    return answer;
}

void SetKeyboardEcho(bool on) {
    LoopState& s = State();
    if (s.keyboardEcho == on)
        return;
    s.cancelRequested = false;
    s.keyboardEcho = on;
    DeliverSystemEvent(SystemEventKeyboardEcho);
    if (!on)
        for (int16_t i = 0; i < s.typeAheadCount; ++i)
            PostMessage(s.typeAhead[i].window, WM_CHAR, s.typeAhead[i].character, s.typeAhead[i].keyData);
    s.typeAheadCount = 0;
}

bool IsKeyboardEchoOn() {
    return State().keyboardEcho;
}

void KeepTypedCharacter(const MSG& message) {
    LoopState& s = State();
    if (s.typeAheadCount >= TypeAheadCapacity)
        return;
    s.typeAhead[s.typeAheadCount++] = TypedCharacter{message.hwnd, message.wParam, message.lParam};
}

int32_t TypeAheadCount() {
    return State().typeAheadCount;
}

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

void SetMainWindowTimer(bool on) {
    LoopState& s = State();
    if (on) {
        if (s.mainTimer == 0)
            s.mainTimer = SetTimer(s.mainWindow, MainWindowTimerId, MainWindowTimerInterval, nullptr);
    } else if (s.mainTimer != 0) {
        KillTimer(s.mainWindow, s.mainTimer);
        s.mainTimer = 0;
    }
}

bool IsMainWindowTimerOn() {
    return State().mainTimer != 0;
}

bool HandleMainWindowTimer(WPARAM timerId) {
    if (timerId != MainWindowTimerId)
        return false;
    if (!State().messageBoxShowing)
        DeliverSystemEvent(SystemEventTimer);
    return true;
}

void SetMessageBoxShowing(bool showing) {
    State().messageBoxShowing = showing;
}

bool IsMessageBoxShowing() {
    return State().messageBoxShowing;
}

void FlushInputMessages(bool keys, bool mouse) {
    MSG message;
    if (keys)
        PeekMessage(&message, nullptr, WM_KEYDOWN, 0x108, PM_REMOVE | PM_NOYIELD);
    if (mouse)
        PeekMessage(&message, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE | PM_NOYIELD);
}

void DeliverSystemEvent(int16_t code) {
    if (State().hooks.deliverSystemEvent) {
        State().hooks.deliverSystemEvent(code);
        return;
    }
    WindowMessageAction action(code, nullptr);
    action.Run();
}

void ResetMainLoopState() {
    LoopState& s = State();
    if (s.mainTimer != 0)
        KillTimer(s.mainWindow, s.mainTimer);
    s = LoopState();
}
