#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "output/channel_services.h"
#include "shell/app/command_registration.h"

void InstallApplicationHost() {
    InstallOutputChannelServices();
    RegisterApplicationCommands();
    RequireHostInstalled();
}
