#include "shell/app/poll_for_cancel.h"

#include "shell/app/working_message.h"

#include "core/text/cursor_shape.h"
#include "core/text/tick_count.h"
#include "platform/base/termination_request.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop.h"

using namespace platform;

namespace {

// Ticks between two refreshes of the working message.
constexpr int32_t WorkingMessageRefreshTicks = 10;

struct PollState {
    bool quiet = false;
    bool busy = false;
    int32_t lastPollTick = 0;
    PollAnswer reportOutput = nullptr;
};

PollState& State() {
    static PollState state;
    return state;
}

// Clears the running mark however the poll ends.
class BusyMark {
public:
    BusyMark() { State().busy = true; }
    ~BusyMark() { State().busy = false; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
};

bool CursorInMainWindow() {
    HWND main = MainLoopWindow();
    RECT rect{};
    POINT cursor{};
    if (!main || !GetWindowRect(main, &rect) || !GetCursorPos(&cursor))
        return false;
    return cursor.x >= rect.left && cursor.x <= rect.right && cursor.y >= rect.top && cursor.y <= rect.bottom;
}

// Takes at most one message; the left-button release and double-click and
// all right-button messages stay in the queue for the tracking code.
bool TakeOneMessage(MSG& message) {
    return PeekMessageInEither(&message, nullptr, 0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, 0xFFFF, PM_REMOVE);
}

// What a poll does with a message that does not cancel.
void HandleTakenMessage(const MSG& message) {
    UINT m = message.message;
    if (m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_PAINT || m == WM_NCLBUTTONUP) {
        DispatchMessage(&message);
        return;
    }
    if (message.hwnd && MainLoopHooks().isDocumentWindow(message.hwnd)) {
        // Document windows get nothing now: keys only make their characters,
        // which are kept for later.
        if (m == WM_KEYDOWN || m == WM_KEYUP)
            TranslateMessage(&message);
        else if (m == WM_CHAR)
            KeepTypedCharacter(message);
        return;
    }
    if (m == WM_CLOSE && message.hwnd == MainLoopWindow())
        return;
    DispatchMessage(&message);
}

} // namespace

bool IsPollRunning() {
    return State().busy;
}

void SetReportOutputPoll(PollAnswer answer) {
    State().reportOutput = answer;
}

bool PollForCancel(bool quiet) {
    PollState& s = State();
    s.quiet = quiet;
    if (s.busy)
        return false;
    BusyMark busy;
    // The system or the user asked the program to end: the operation stops
    // first, and the main loop then closes the main window.
    if (TerminationRequested() || IsMainWindowCloseDeferred())
        return true;
    bool answer = false;
    if (s.reportOutput && s.reportOutput(quiet, answer))
        return answer;
    VisualObject* target = MainLoopHooks().frontCancelTarget();
    if (!target && !IsApplicationInactive() && CursorInMainWindow())
        SetCursorShape(CursorCode::Wait);
    if (!IsKeyboardEchoOn())
        SetKeyboardEcho(true);
    if (TicksSince(s.lastPollTick) > WorkingMessageRefreshTicks) {
        s.lastPollTick = TickCount();
        RefreshWorkingMessage();
    }
    if (TakeCancelRequest())
        return true;
    MSG message;
    if (TakeOneMessage(message)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // the quit is for the main loop
        } else if (message.message == WM_TIMER && message.hwnd == MainLoopWindow() &&
                   message.wParam == MainWindowTimerId) {
            // the main window's tick is dropped while an operation runs
        } else if (IsCancelMessage(message, target, quiet)) {
            return true;
        } else {
            HandleTakenMessage(message);
        }
    }
    MainLoopHooks().updateAllWindows();
    return false;
}
