/*
 * Routes the library-wide passes through one shared table; the functions that start a pass only
 * forward to it, so their effect depends on what was installed last.
 */
#include "library/manage/library_passes.h"

#include "library/library_errors.h"

LibraryPassOperations& LibraryPasses() {
    static LibraryPassOperations operations;
    return operations;
}

void RunClassNameCheck(Library* library, bool& done, bool quiet) {
    done = LibraryPasses().checkClassNames(library, quiet);
}

void RunLibraryBatchPass(Library* library, bool& done, bool quiet) {
    done = LibraryPasses().batchPass(library, quiet);
}

int16_t ToggleFileClassNameCase(Library* library, bool quiet) {
    return LibraryPasses().toggleFileClassNameCase(library, quiet);
}

void InstallLibraryPassStandIns() {
    // Overwrites all three entries, so it must run before the real passes are installed, or it
    // would replace them.
    LibraryPassOperations& passes = LibraryPasses();
    passes.checkClassNames = [](Library*, bool) { return false; };
    passes.batchPass = [](Library*, bool) { return false; };
    passes.toggleFileClassNameCase = [](Library*, bool) -> int16_t { return LibraryUnknownItem; };
}
