// Type-ahead: the characters typed while a long operation polls, kept and
// posted again when the keyboard echo ends.
#include "shell/app/main_loop.h"

#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "shell/app/main_loop_state.h"

using namespace platform;
using namespace main_loop_state;

void SetKeyboardEcho(bool on) {
    LoopState& s = State();
    // A repeated call with the same value must not drop a cancel request or the kept characters.
    if (s.keyboardEcho == on)
        return;
    s.cancelRequested = false;
    s.keyboardEcho = on;
    DeliverSystemEvent(SystemEventKeyboardEcho);
    // Posted in the order typed, each to the window it was meant for. The new state is already
    // stored, so the echo is off by then.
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
    // When the buffer is full, later characters are dropped and the earliest stay.
    if (s.typeAheadCount >= TypeAheadCapacity)
        return;
    s.typeAhead[s.typeAheadCount++] = TypedCharacter{message.hwnd, message.wParam, message.lParam};
}

int32_t TypeAheadCount() {
    return State().typeAheadCount;
}
