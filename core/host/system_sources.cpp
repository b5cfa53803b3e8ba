/*
 * Builds all five groups of sources as one table on first use.
 */
#include "core/host/system_sources.h"

SystemSourceTable& SystemSources() {
    static SystemSourceTable table;
    return table;
}
