#include "core/host/host.h"

#include "core/memory/service.h"

const char* FirstMissingHostService() { return nullptr; }

void RequireHostInstalled() {
    if (const char* missing = FirstMissingHostService())
        ServiceNotInstalled(missing, "");
}
