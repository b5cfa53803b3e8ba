// The library FIRST.LBS made in a test's folder and opened as the program
// opens a library, read-write, before the test adds its classes.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "tests/support/road_library.h"

namespace sql_tests {

inline int16_t OpenFirstLibrary(Library*& library, const String255& folder) {
    return ::OpenLibrary(nullptr, library, String255("FIRST.LBS"), &folder, true, false, false, nullptr, nullptr,
                         false, false);
}

// FIRST.LBS opened as above with the file class ITEMS (ID indexed, NAME,
// AMOUNT) added.
inline int16_t OpenItemsLibrary(Library*& library, const String255& folder) {
    int16_t error = OpenFirstLibrary(library, folder);
    if (error != 0)
        return error;
    int32_t item = 0;
    return test_support::AddFileClass(library, "ITEMS", test_support::ItemsFields(), item);
}

}  // namespace sql_tests
