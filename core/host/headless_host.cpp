#include "core/host/headless_host.h"

#include "core/host/action_services.h"

void InstallHeadlessHost() {
    InstallHeadlessActionServices();
}
