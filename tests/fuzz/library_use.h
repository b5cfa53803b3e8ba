// What a program does with a library it has opened, as the library harnesses
// run it over a damaged file: every class listed by name (at most 200),
// loaded with its content columns read, found again by name, its flags and
// description read and unloaded; the access names and settings words; and
// the classes of one type walked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/library_file.h"

namespace fuzz_library {

// Uses the library; answers how many classes loaded.
inline long UseLibrary(LibraryFile& library, int32_t walkedType) {
    std::vector<int32_t> items;
    std::vector<std::string> names;
    int32_t item = 0;
    int32_t type = 0;
    String255 name;
    while (library.NextItemByName(item, &name, type, true, true) && items.size() < 200) {
        items.push_back(item);
        names.emplace_back(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
    long classes = 0;
    for (size_t n = 0; n < items.size(); ++n) {
        ListObject* row = nullptr;
        if (library.LoadItem(items[n], row) == 0 && row != nullptr) {
            ++classes;
            for (int16_t column : {ContentType, ContentSystemTableBlock, ContentFileClassTable}) {
                FullValueCell cell;
                row->GetColumnValue(column, TypeAsStored, 0, cell, false);
            }
            library.ReleaseItem(items[n]);
        }
        int32_t found = 0;
        int32_t foundType = 0;
        library.FindItem(String255(names[n].c_str()), found, foundType, true, false);
        library.GetItemFlags(items[n]);
        String255 text;
        library.GetDescription(items[n], text);
        library.UnloadItem(items[n]);
    }
    for (int16_t n = 0; n <= 9; ++n) {
        String255 text;
        library.GetAccessName(n, text);
        int16_t word = 0;
        library.GetSettingsWord(n, word);
    }
    item = 0;
    for (int n = 0; n < 200 && library.FindItemOfType(item, walkedType, nullptr, true, true); ++n)
        ;
    return classes;
}

} // namespace fuzz_library
