/*
 * Packs a window message into a component event request for the loaded event handlers, and reads
 * their answer back from the shared call state.
 */
#include "externals/host/external_events.h"

#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"

bool NotifyExternalEventHandlers(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    if (!ExternalCalls().eventHandlersActive)
        return false;
    ComponentEventRequest request{};
    request.window = reinterpret_cast<ComponentWord>(window);
    request.message = static_cast<ComponentWord>(message);
    request.wParam = static_cast<ComponentWord>(wParam);
    request.lParam = static_cast<ComponentWord>(lParam);
    // The request lives on this stack frame, so its address holds only for this call.
    return NotifyExternalEventHandlers(reinterpret_cast<ComponentWord*>(&request), nullptr);
}

platform::LRESULT ExternalEventResult() {
    return static_cast<platform::LRESULT>(ExternalCalls().eventResult);
}
