#include "core/host/headless_host.h"

void InstallHeadlessHost() {}
