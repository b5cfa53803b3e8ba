// A method of a class stored from its text, compiled as the method editor
// compiles it, and the class's method table saved.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "method/text/method_text_compiler.h"

namespace test_support {

// Stores the text as method number of the class; a text the compiler
// refuses fails the test with the compiler's message.
inline void StoreCompiledMethodText(Library* library, int32_t item, int16_t number, const std::string& text) {
    int16_t error = 0;
    ClassMethodTable table(library, item, error);
    ASSERT_EQ(error, 0);
    table.SelectMethod(number);
    MemoryBlock block;
    block.Resize(static_cast<int32_t>(text.size()));
    block.SetLength(static_cast<int32_t>(text.size()));
    std::copy(text.begin(), text.end(), block.Data());
    String255 message;
    ASSERT_EQ(StoreMethodText(table, number, block, &message), 0)
        << std::string(reinterpret_cast<const char*>(message.Text()), message.Length());
    table.Save(true);
}

}  // namespace test_support
