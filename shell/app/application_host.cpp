#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "library/class_access.h"
#include "method/method_access_installer.h"
#include "notation/core/owner_object_installer.h"

void InstallApplicationHost() {
    // What the data engine asks of the layers above it.
    InstallLibraryAccess();
    InstallMethodAccess();
    InstallOwnerObjectAccess();
    RequireHostInstalled();
}
