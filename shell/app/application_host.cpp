#include "shell/app/application_host.h"

#include "core/host/host.h"

void InstallApplicationHost() {
    RequireHostInstalled();
}
