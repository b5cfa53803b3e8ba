// What the method language asks of the report settings.
//
// The report settings and the current report class belong to the output
// subsystem (output/report_settings.h). The run layer resets them when a
// started application's data environment is made anew and clears the
// current class when a library closes. The output subsystem installs these
// services (InstallReportHostServices) from the application's
// installation; the headless host's stand-ins change nothing, as for a
// program without reports.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class Library;

struct ReportHostServices {
    // The report settings take their defaults.
    Service<void()> resetReportSettings{"ReportHost()", "resetReportSettings"};
    // The class becomes the current report class and its settings are
    // loaded; a null library clears the current class.
    Service<void(Library* library, int32_t classItem)> setCurrentClassAndLoadSettings{
        "ReportHost()", "setCurrentClassAndLoadSettings"};
};

ReportHostServices& ReportHost();
