// The set-up the harnesses over libraries share: settings kept in a folder
// of the run's own, the program's texts, every question answered Yes, and
// the data environment started; a new library in that folder; and the
// environment taken down again with the folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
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

// A folder of the run's own made from the pattern (its name ending in
// XXXXXX), the environment started over it, and class content taken as
// converted; answers as StartLibraryEnvironment.
inline int StartLibraryRun(const char* pattern, std::string& folder, platform::HMODULE& texts) {
    std::string name = pattern;
    folder = ::mkdtemp(name.data());
    if (int failed = StartLibraryEnvironment(folder, texts); failed != 0)
        return failed;
    ClassStore().SetConvertedContent(true);
    return 0;
}

// A new library of the name in the folder, opened for writing; answers the
// library's open error (0 when open).
inline int16_t CreateLibraryIn(LibraryFile& library, const std::string& folder, const char* name) {
    String255 folderText((folder + "/").c_str());
    return library.Open(nullptr, String255(name), &folderText, 0, false, true, false, true, nullptr);
}

// The data environment stopped, the texts and the question answers let go
// of, and the run's folder removed.
inline void StopLibraryEnvironment(platform::HMODULE texts, const std::string& folder) {
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
}

} // namespace fuzz_run
