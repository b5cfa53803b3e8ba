#include "core/host/host.h"

#include "core/host/user_dialogs.h"
#include "core/memory/service.h"

const char* FirstMissingHostService() {
    if (const char* missing = FirstMissingUserDialog())
        return missing;
    return nullptr;
}

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
