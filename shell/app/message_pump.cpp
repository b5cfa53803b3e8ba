// The message pumps of the main loop: taking, translating and dispatching
// window messages, and dropping input.
#include "shell/app/main_loop.h"

#include "method/debugger.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "shell/app/main_loop_state.h"
#include "shell/app/startup_services.h"

using namespace platform;
using namespace main_loop_state;

// False means there is nothing to dispatch: either the queue was empty, or the loop has to end and
// quit is set. Callers tell the two apart by quit.
bool GetNextMessage(MSG& message, bool wait) {
    LoopState& s = State();
    if (wait) {
        int got = GetMessage(&message, nullptr, 0, 0);
        // GetMessage answers 0 for WM_QUIT, whose wParam is the exit code, and -1 for an error.
        // Both end the loop, but an error leaves the exit code alone.
        if (got == 0 || got == -1) {
            if (got == 0)
                s.exitCode = static_cast<int>(message.wParam);
            s.quit = true;
            return false;
        }
    } else if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        MainLoopHooks().flushAllPendingRedraws();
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
        // Only a waiting call offers the message to the debugger. A message it takes is not
        // dispatched, and the false answer then does not mean that the program is quitting.
        if (wait && DebuggerTakesMessage(message))
            return false;
        if (rememberForDebugger)
            NoteDebuggerWindow(message);
    }
    DispatchMessage(&message);
    return true;
}

// Does nothing unless such a message is already waiting. Otherwise it dispatches whatever the
// queue hands out, up to and including the first message of that number; WM_QUIT ends it early.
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

void FlushInputMessages(bool keys, bool mouse) {
    MSG message;
    if (keys)
        PeekMessage(&message, nullptr, WM_KEYDOWN, 0x108, PM_REMOVE | PM_NOYIELD);
    if (mouse)
        PeekMessage(&message, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE | PM_NOYIELD);
}
