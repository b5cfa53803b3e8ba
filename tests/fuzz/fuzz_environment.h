// The set-up the harnesses over libraries share: settings kept in a folder
// of the run's own, the program's texts, every question answered Yes, and
// the data environment started.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "tests/support/resource_library_fixture.h"

namespace fuzz_run {

// 0 when ready, with the texts' module for the harness to free at its end;
// else the harness's exit code: 5 without the texts, 6 without the data
// environment.
inline int StartLibraryEnvironment(const std::string& settingsFolder, platform::HMODULE& texts) {
    ::setenv("XDG_CONFIG_HOME", settingsFolder.c_str(), 1);
    texts = platform::LoadLibrary(test_support::ResourceLibraryPath().c_str());
    if (texts == nullptr)
        return 5;
    SetResourceLibrary(texts);
    SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
    if (StartDataManagement() != 0)
        return 6;
    return 0;
}

} // namespace fuzz_run
