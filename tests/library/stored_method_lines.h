// The lines of a method as a class's method table stores them, decoded for
// a test to compare: each line's command and, when asked for, its text as
// the method editor shows it (in the class's own scope).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "library/store/library_file.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"

namespace test_support {

struct StoredMethodLine {
    uint16_t command = 0;
    // Empty unless the texts were asked for.
    std::string text;
};

// The lines of method n of the class item, none when it has no method n.
inline std::vector<StoredMethodLine> ReadStoredMethodLines(LibraryFile* library, int32_t item, int16_t n,
                                                           bool withTexts) {
    int16_t error = 0;
    ClassMethodTable table(library, item, error);
    EXPECT_EQ(error, 0);
    MethodCode holder;
    std::vector<StoredMethodLine> lines;
    if (!table.LoadMethodCodeOnly(n, holder))
        return lines;
    EXPECT_EQ(holder.BuildLineOffsets(), 0);
    ItemAddress address;
    table.GetAddress(address);
    ResolvedClass owner{library, item};
    for (int16_t k = 1; k <= holder.GetLastLineNumber(); ++k) {
        EditableCommandLine line;
        holder.DecodeLineEditable(k, line);
        StoredMethodLine stored;
        stored.command = line.Command();
        if (withTexts) {
            String255 text;
            FormatMethodLine(line, owner, address, text, false);
            stored.text.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
        }
        lines.push_back(stored);
    }
    return lines;
}

} // namespace test_support
