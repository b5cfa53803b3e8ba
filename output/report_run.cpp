#include "output/report_run.h"

#include "output/report_instance.h"

bool StartReport(const ItemAddress*, int32_t, const ReportRunSettings&, const VariableReference&, void*,
                 int16_t* error) {
    if (error != nullptr)
        *error = 0;
    return false;
}

bool PrintRecordCommand() {
    return false;
}

bool EndReportCommand(int16_t* error) {
    if (error != nullptr)
        *error = 0;
    return false;
}

int16_t PrintReport(Library*, int32_t, bool, ReportRunSettings&, const ItemAddress*) {
    return 0;
}
