#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "shell/app/action_host_install.h"

void InstallApplicationHost() {
    InstallActionHost();
    RequireHostInstalled();
}
