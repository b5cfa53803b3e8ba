// What the method language asks of the report settings, and what a report
// run asks of the method language.
//
// The report settings and the current report class belong to the output
// subsystem (output/report_settings.h). The run layer resets them when a
// started application's data environment is made anew and clears the
// current class when a library closes. The output subsystem installs these
// services (InstallReportHostServices) from the application's
// installation; the headless host's stand-ins change nothing, as for a
// program without reports.
//
// A whole run over a file or a list may be limited by the running
// application's current search, and prints the current list when the
// settings name no list of their own: both are the method language's. It
// installs ReportMethod() (InstallReportMethodServices in
// method/run/report_method_services.h); the headless stand-ins answer that
// there is no search and no current list.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class Library;
class MemoryBlock;
class VariableReference;

struct ReportHostServices {
    // The report settings take their defaults.
    Service<void()> resetReportSettings{"ReportHost()", "resetReportSettings"};
    // The class becomes the current report class and its settings are
    // loaded; a null library clears the current class.
    Service<void(Library* library, int32_t classItem)> setCurrentClassAndLoadSettings{
        "ReportHost()", "setCurrentClassAndLoadSettings"};
};

ReportHostServices& ReportHost();

struct ReportMethodServices {
    // Prepares the current search (the search class or the search
    // calculation) for the mode, 0 to build a selection (what depends on no
    // record is worked out once) or 1 to test the values of the moment, and
    // copies its condition into condition: 0, 1 when there is no search,
    // 1109 when the copy finds no memory, or the error of the preparation.
    Service<int16_t(int16_t mode, MemoryBlock& condition)> prepareCurrentSearch{"ReportMethod()",
                                                                                "prepareCurrentSearch"};
    // The running method's current list (unset when there is none).
    Service<void(VariableReference& out)> currentList{"ReportMethod()", "currentList"};
};

ReportMethodServices& ReportMethod();
