#include "platform/gui/window_manager_state.h"

#include <utility>

#include "platform/display/display.h"
#include "platform/gui/window_record.h"

namespace platform::gui {

namespace {

// What the program registered survives; the old state is destroyed only
// once the new one is in place, so nothing its destruction reaches finds
// half a state.
void MakeStateAfresh() {
    WindowManagerState& state = WindowManager();
    WindowManagerState old = std::move(state);
    state = WindowManagerState();
    state.program = std::move(old.program);
    for (WindowClass& windowClass : state.program.classes)
        windowClass.windowCount = 0; // their windows went with the old desktop
}

} // namespace

// The state lives and dies with the display: when made, it asks the display
// to report its closing.
WindowManagerStateHolder::WindowManagerStateHolder() {
    SetDisplayClosedHandler(MakeStateAfresh);
    s_made = &state;
}

WindowManagerStateHolder::~WindowManagerStateHolder() {
    s_made = nullptr;
}

WindowManagerState& FirstWindowManager() {
    static WindowManagerStateHolder holder;
    return holder.state;
}

} // namespace platform::gui
