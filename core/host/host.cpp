#include "core/host/host.h"

#include "core/host/action_services.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/output_channels.h"
#include "core/host/user_dialogs.h"
#include "core/memory/service.h"

const char* FirstMissingHostService() {
    if (const char* missing = FirstMissingActionService())
        return missing;
    if (const char* missing = FirstMissingDebuggerService())
        return missing;
    if (const char* missing = FirstMissingFatalErrorService())
        return missing;
    if (const char* missing = FirstMissingUserDialog())
        return missing;
    if (!OutputChannels().channelPath.Installed())
        return "OutputChannels().channelPath";
    return nullptr;
}

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
