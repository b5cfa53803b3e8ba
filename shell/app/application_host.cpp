#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "notation/core/notation_installer.h"

void InstallApplicationHost() {
    InstallNotation();
    RequireHostInstalled();
}
