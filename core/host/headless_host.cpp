#include "core/host/headless_host.h"

#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"

void InstallHeadlessHost() {
    InstallContainerStandIns();
    InstallRowStandIns();
}
