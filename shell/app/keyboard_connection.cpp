#include "shell/app/keyboard_connection.h"

#include "core/host/system_sources.h"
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

} // namespace

void ConnectKeyboardQueries() {
    InstallKeyboardDefaults();
    SystemSources().keyboard.isKeyDown = KeyDownAsSeen;
    SystemSources().keyboard.isKeyDownNow = KeyDownNow;
}
