#include "shell/app/application_host.h"

#include "core/host/host.h"
#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"
#include "data/context/context_stand_ins.h"

void InstallApplicationHost() {
    // The answers of the absent parts come first: each part installs its
    // own operations over them when it starts.
    InstallContainerStandIns();
    InstallRowStandIns();
    InstallContextStandIns();
    RequireHostInstalled();
}
