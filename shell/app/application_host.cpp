#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "shell/app/program_state_installer.h"

void InstallApplicationHost() {
    InstallProgramState();
    RequireHostInstalled();
}
