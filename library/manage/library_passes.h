// The library-wide passes that follow a change of three library settings:
// the check of every class name (setting 2), the library pass that setting
// 4 selects, and the switch of the letter case of file-class names
// (setting 6).
//
// The passes walk every class of a library and report in windows of the
// development environment, above this layer; the preferences of a library
// in the notation and the options window start them through this table.
// Until the development environment installs its passes, the stand-ins of
// InstallLibraryPassStandIns answer that nothing ran, so a setting whose
// change needs a pass keeps its value.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class Library;

struct LibraryPassOperations {
    // Checks the names of every class of the library (asking first unless
    // quiet); true when the check ran.
    Service<bool(Library* library, bool quiet)> checkClassNames{"LibraryPasses()", "checkClassNames"};
    // Runs the pass that setting 4 selects and then switches the setting;
    // true when it ran.
    Service<bool(Library* library, bool quiet)> batchPass{"LibraryPasses()", "batchPass"};
    // Switches the letter case of file-class names; 0 when switched.
    Service<int16_t(Library* library, bool quiet)> toggleFileClassNameCase{"LibraryPasses()",
                                                                           "toggleFileClassNameCase"};
};

LibraryPassOperations& LibraryPasses();

// The passes through the table: done says whether the pass ran.
void RunClassNameCheck(Library* library, bool& done, bool quiet);
void RunLibraryBatchPass(Library* library, bool& done, bool quiet);
int16_t ToggleFileClassNameCase(Library* library, bool quiet);

// Installs the answers of a program without the passes: nothing runs, the
// two passes are not done and the switch answers LibraryUnknownItem.
void InstallLibraryPassStandIns();
