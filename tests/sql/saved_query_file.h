// A query document saved into a new file of a folder, which binds the
// document to the file, as the tests of query files and of the query tool
// save theirs.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "data/files/disk_file.h"
#include "sql/query_document.h"

namespace sql_tests {

// The file's creation error, else SaveInto's answer; the file is closed.
inline int16_t SaveQueryAs(QueryDocument& document, const String255& folder, const char* name) {
    DiskFile file;
    int16_t error = file.Create(String255(name), &folder, true);
    if (error != 0)
        return error;
    error = document.SaveInto(file);
    file.Close();
    return error;
}

}  // namespace sql_tests
