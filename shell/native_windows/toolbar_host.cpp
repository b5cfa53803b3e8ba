/*
 * Holds the one installed toolbar host in a function-local static that InstallToolbarHost sets and
 * TheToolbarHost reads; destroying a host also stops the hover timer.
 */
#include "shell/native_windows/toolbar_host.h"

#include "shell/native_windows/toolbar_drag.h"

namespace {

struct ToolbarHostSlot {
    ToolbarHostBase* host = nullptr;
};

ToolbarHostSlot& InstalledToolbarHost() {
    static ToolbarHostSlot slot;
    return slot;
}

} // namespace

ToolbarHostBase::~ToolbarHostBase() {
    StopHoverTimer();
}

ToolbarHostBase* TheToolbarHost() {
    return InstalledToolbarHost().host;
}

void InstallToolbarHost(ToolbarHostBase* host) {
    InstalledToolbarHost().host = host;
}
