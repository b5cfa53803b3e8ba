#include "core/host/host.h"

#include "core/host/action_services.h"
#include "core/memory/service.h"

const char* FirstMissingHostService() {
    if (const char* missing = FirstMissingActionService())
        return missing;
    return nullptr;
}

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
