#include "shell/native_windows/toolbar_host.h"

#include "shell/native_windows/toolbar_drag.h"

namespace {

struct ToolbarHostSlot {
    ToolbarHost* host = nullptr;
};

ToolbarHostSlot& InstalledToolbarHost() {
    static ToolbarHostSlot slot;
    return slot;
}

} // namespace

ToolbarHost::~ToolbarHost() {
    StopHoverTimer();
}

ToolbarHost* TheToolbarHost() {
    return InstalledToolbarHost().host;
}

void InstallToolbarHost(ToolbarHost* host) {
    InstalledToolbarHost().host = host;
}
