#include "core/host/host.h"

#include "core/host/output_channels.h"
#include "core/memory/service.h"

const char* FirstMissingHostService() {
    if (!OutputChannels().channelPath.Installed())
        return "OutputChannels().channelPath";
    return nullptr;
}

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
