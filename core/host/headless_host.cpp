#include "core/host/headless_host.h"

#include "core/rows/row_stand_ins.h"

void InstallHeadlessHost() {
    InstallRowStandIns();
}
