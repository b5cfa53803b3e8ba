#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "notation/core/notation_installer.h"
#include "windows/items/window_items.h"

void InstallApplicationHost() {
    InstallNotation();
    RegisterWindowItems();
    RequireHostInstalled();
}
