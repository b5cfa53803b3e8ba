// Method text compiled in a real library file: the command groups and the
// language's words loaded, a class "Orders" to compile for, and readers of
// a compiled method's lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "library/store/item_cache.h"
#include "method/method_code.h"
#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "tests/library/library_fixture.h"

namespace method_compiler_test {

// Copies byte for byte, so CR, LF and tabs reach the compiler exactly as a test wrote them. An
// empty string gives a block of length 0, since the loop never runs.
inline MemoryBlock Block(const std::string& text) {
    MemoryBlock block;
    block.Resize(static_cast<int32_t>(text.size()));
    block.SetLength(static_cast<int32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        block.Data()[i] = static_cast<uint8_t>(text[i]);
    return block;
}

// Goes by the stored length and not by a terminator, so a zero byte inside the text would be kept.
inline std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// What one method holds: each line's command, and its stored bytes.
struct MethodLines {
    // Line n of the method, counted from 1, is at index n - 1 here and in stored; Lines fills the
    // two together.
    std::vector<uint16_t> commands;
    std::vector<std::vector<uint8_t>> stored;
    std::vector<std::string> locals;
};

class MethodTextCompilerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so without this check
        // the steps below would run on a half-made fixture.
        if (HasFatalFailure())
            return;
        MethodCache::Destroy();
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        FreeCommandNameTables();
        m_library = CreateLibrary();
        m_class = Create(m_library, "Orders", ClassTypeWindow);
    }
    void TearDown() override {
        FreeCommandNameTables();
        CommandGroupList::Release();
        MethodCache::Destroy();
        LibraryTest::TearDown();
    }

    // Opens a table of its own on the item, so it shows what a new reader of the class gets, not
    // the state of a table the test holds.
    static MethodLines Lines(Library* library, int32_t item, int16_t method) {
        MethodLines out;
        int16_t error = 0;
        ClassMethodTable table(library, item, error);
        EXPECT_EQ(error, 0);
        // The function returns a value, so ASSERT_EQ can't be used in it; the failure is recorded
        // above and the result stays empty.
        if (error != 0)
            return out;
        table.SelectMethod(method);
        MethodCode code;
        table.LoadMethodWithOffsets(code, true);
        for (int16_t n = 1; n <= code.GetLastLineNumber(); ++n) {
            EditableCommandLine line;
            code.DecodeLineEditable(n, line);
            out.commands.push_back(line.Command());
            MemoryBlock bytes;
            int32_t size = line.GetEncodedSize();
            bytes.Resize(size);
            line.Encode(bytes, 0);
            out.stored.emplace_back(bytes.Data(), bytes.Data() + size);
        }
        if (RecordDefinition* locals = code.GetLocalVariables(false))
            for (int16_t f = 1; f <= locals->FieldCount(); ++f) {
                String255 name;
                locals->FieldName(f, name);
                out.locals.push_back(Str(name));
            }
        return out;
    }
    // Both a failed open and a null definition give an empty list, with no test failure recorded,
    // unlike in Lines.
    static std::vector<std::string> ClassVariableNames(Library* library, int32_t item) {
        std::vector<std::string> names;
        int16_t error = 0;
        ClassMethodTable table(library, item, error);
        if (RecordDefinition* variables = error == 0 ? table.GetClassVariables(false) : nullptr)
            for (int16_t f = 1; f <= variables->FieldCount(); ++f) {
                String255 name;
                variables->FieldName(f, name);
                names.push_back(Str(name));
            }
        return names;
    }
    // Joins name and status, so comparing two of these lists notices an item whose status changed
    // as well as one added or left behind.
    static std::vector<std::string> CachedNames() {
        std::vector<std::string> names;
        for (const CachedItemLine& line : ListCachedItems())
            names.push_back(line.name + "|" + line.status);
        return names;
    }

    LibraryFile* m_library = nullptr;
    int32_t m_class = 0;
};

} // namespace method_compiler_test
