// The library FIRST.LBS made in a test's folder and opened as the program
// opens a library, read-write, before the test adds its classes.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"

namespace sql_tests {

inline int16_t OpenFirstLibrary(Library*& library, const String255& folder) {
    return ::OpenLibrary(nullptr, library, String255("FIRST.LBS"), &folder, true, false, false, nullptr, nullptr,
                         false, false);
}

}  // namespace sql_tests
