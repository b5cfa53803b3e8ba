/*
 * Holds two independent process-wide tables, each built when first asked for.
 */
#include "core/host/report_host.h"

ReportHostServices& ReportHost() {
    static ReportHostServices services;
    return services;
}

ReportMethodServices& ReportMethod() {
    static ReportMethodServices services;
    return services;
}
