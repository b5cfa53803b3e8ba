#include "shell/app/keyboard_connection.h"

#include "core/text/keyboard_queries.h"
#include "platform/gui/keyboard.h"

namespace {

// A key reads down while the high bit of its state is set.
bool KeyDownAsSeen(uint16_t virtualKey) {
    return platform::GetKeyState(virtualKey) < 0;
}

bool KeyDownNow(uint16_t virtualKey) {
    return platform::GetAsyncKeyState(virtualKey) < 0;
}

KeyboardQueries WindowManagerQueries() {
    KeyboardQueries queries = StandInKeyboardQueries();
    queries.isKeyDown = KeyDownAsSeen;
    queries.isKeyDownNow = KeyDownNow;
    return queries;
}

} // namespace

void ConnectKeyboardQueries() {
    static const KeyboardQueries queries = WindowManagerQueries();
    SetKeyboardQueries(&queries);
}
