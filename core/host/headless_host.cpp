#include "core/host/headless_host.h"

#include "core/host/action_services.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"

void InstallHeadlessHost() {
    InstallHeadlessActionServices();
    InstallHeadlessDebuggerServices();
    InstallHeadlessFatalErrorServices();
}
