// What a harness over older class records keeps for its whole run: a
// scratch library in a memory folder named for the harness, made once the
// library environment is up, and the figures of the records it used
// (older_class_use.h). It is made at the first call and never freed, as a
// libFuzzer harness's state lives until the process ends.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "library/store/library_file.h"
#include "tests/fuzz/older_class_use.h"
#include "tests/fuzz/readers/reader_support.h"

namespace older_class_use {

struct Harness {
    std::string folder;
    std::unique_ptr<LibraryFile> library;
    Figures figures;

    explicit Harness(const char* what) {
        reader_fuzz::StartLibraries();
        folder = reader_fuzz::MemoryFolder(what);
        library = std::make_unique<LibraryFile>();
        if (fuzz_run::CreateLibraryIn(*library, folder, "SCRATCH.LBS") != 0)
            std::abort();
    }
};

// The harness of the run; what names its folder at the first call.
inline Harness& TheHarness(const char* what) {
    static Harness* harness = new Harness(what);
    return *harness;
}

} // namespace older_class_use
