#include "core/host/headless_host.h"

#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"

void InstallHeadlessHost() {
    // The answers of absent parts of the core. The data context's stand-ins
    // lie above this layer: a run of the data engine without the
    // application host installs them itself (InstallContextStandIns).
    InstallContainerStandIns();
    InstallRowStandIns();
}
