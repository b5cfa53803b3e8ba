// The set-up the harnesses over method texts share: settings kept in a
// folder of the run's own, the program's texts loaded, the method words read
// from them, and the data environment started.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "method/text/calculation_words.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace fuzz_run {

// A folder made from the pattern (its name ending in XXXXXX) for the
// settings, and the environment started over it. 0 when ready, with the
// texts' module for the harness to free at its end; else the harness's exit
// code: 5 without the texts, 6 without the data environment.
inline int StartMethodTextRun(const char* pattern, std::string& folder, platform::HMODULE& texts) {
    std::string name = pattern;
    folder = ::mkdtemp(name.data());
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    texts = platform::LoadLibrary(test_support::ResourceLibraryPath().c_str());
    if (texts == nullptr)
        return 5;
    SetResourceLibrary(texts);
    MethodWords::Get().Reload();
    if (StartDataManagement() != 0)
        return 6;
    return 0;
}

} // namespace fuzz_run
