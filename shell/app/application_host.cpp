#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "output/channel_services.h"
#include "shell/app/action_host_install.h"
#include "shell/app/command_registration.h"
#include "shell/app/user_dialogs_installation.h"

void InstallApplicationHost() {
    InstallUserDialogs();
    InstallActionHost();
    InstallOutputChannelServices();
    RegisterApplicationCommands();
    RequireHostInstalled();
}
