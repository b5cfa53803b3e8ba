// The pump that runs the program's messages while a DDE client transaction
// waits for its answer.
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_manager.h"
#include "platform/ipc/dde.h"

namespace platform::gui {

namespace {

// While a DDE client transaction waits, the program's messages are taken
// and dispatched as in any nested pump once the display is open (the
// window procedures restrict what they do while a DDE call runs); a quit
// message stays for the loop that owns it.
void PumpDuringDdeWait() {
    if (CurrentDisplay() == DisplayKind::None)
        return;
    MSG message;
    for (int taken = 0; taken < 64 && PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE); ++taken) {
        if (message.message == WM_QUIT)
            return;
        PeekMessage(&message, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}

} // namespace

void InstallDdeWaitPump() {
    SetDdeWaitPump(PumpDuringDdeWait);
}

} // namespace platform::gui
