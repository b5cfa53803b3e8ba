// Tests of class transfer: search classes made with comparison lines on
// given references and read back, library variables saved by name, and a
// class's packed content carried into another library as the clipboard
// carries it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "library/content/line_item_reader.h"
#include "library/store/class_content.h"
#include "library/store/item_handle.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"
#include "tests/library/library_fixture.h"

using Bytes = std::vector<uint8_t>;

// SearchClass and SaveVariables set up a library; References, VariableName and Column read one
// back as plain vectors and strings. SearchClass, References and Carry close what they open, while
// Column works on a handle the caller keeps open. Carry copies stored content, so a class prepared
// through another handle has to be saved before it is carried.
class ClassTransferTest : public LibraryTest {
protected:
    static int32_t FileClassNumber(Library* library, int32_t item) {
        int32_t number = 0;
        library->GetFileClassNumber(item, number);
        return number;
    }
    // A search class with one comparison line on each (group, field).
    static int32_t SearchClass(Library* library, const char* name,
                               const std::vector<std::pair<int32_t, int16_t>>& references) {
        int32_t item = Create(library, name, ClassTypeSearch);
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(library, item, &error);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in functions returning void.
        EXPECT_EQ(error, 0);
        for (const auto& [group, field] : references) {
            reader.SetCurrentLine(0);
            reader.InsertItemLine(LineFieldCondition, LineLimit);
            LineItem line;
            line.kind = ItemEqual;
            line.reference.Init();
            line.reference.m_library = library;
            line.reference.m_group = group;
            line.reference.m_field = field;
            line.text.SetText("x");
            reader.StoreItem(line);
        }
        EXPECT_EQ(reader.Save(true), 0);
        reader.Close();
        return item;
    }
    static std::vector<std::pair<int32_t, int16_t>> References(Library* library, int32_t item) {
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(library, item, &error);
        EXPECT_EQ(error, 0);
        std::vector<std::pair<int32_t, int16_t>> out;
        for (int32_t line = 1; line <= reader.UsedLineCount(false); ++line) {
            reader.SetCurrentLine(line);
            LineItem read;
            reader.DecodeItem(read);
            out.emplace_back(read.reference.m_group, read.reference.m_field);
            read.reference.Clear();
        }
        reader.Close();
        return out;
    }
    static void SaveVariables(Library* library, std::initializer_list<const char*> names) {
        int16_t error = -1;
        auto* definition = new RecordDefinition(error);
        int16_t n = 0;
        for (const char* name : names) {
            // Field numbers start at 1, so {"X", "CITY"} makes X variable 1 and CITY variable 2;
            // the tests use these numbers in references to GroupLibraryVariables.
            definition->SetFieldName(++n, String255(name));
            FieldType type;
            type.valueType = TypeInteger;
            definition->SetFieldType(n, type);
        }
        ASSERT_EQ(SaveLibraryVariables(library, definition, true, true), 0);
    }
    static std::string VariableName(Library* library, int16_t n) {
        RecordDefinition* loaded = nullptr;
        LoadLibraryVariables(library, loaded);
        std::unique_ptr<RecordDefinition> owner(loaded);
        String255 name;
        // A number above the field count skips the lookup, and name goes back as it was
        // constructed.
        if (n <= loaded->FieldCount())
            loaded->FieldName(n, name);
        return Text(name);
    }
    static Bytes Column(ItemHandle& handle, int16_t column) {
        ValueCell* cell = handle.Content()->ColumnCell(column, false);
        // A missing cell and a cell without bytes both give an empty vector, so a caller that has
        // to tell them apart must look at the cell itself.
        if (cell == nullptr)
            return {};
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell->GetBytes(bytes, length);
        return Bytes(bytes, bytes + (bytes != nullptr ? length : 0));
    }
    // Copies the packed content of the class into a new class of the
    // target, as the clipboard carries it.
    static int32_t Carry(Library* source, int32_t item, Library* target, const char* name, int32_t type) {
        ItemHandle from;
        int16_t error = 0;
        from.Open(source, item, &error);
        EXPECT_EQ(error, 0);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        from.GetRowData(bytes, length);
        // The bytes are copied while the class is open, so nothing reads through the pointer after
        // Close.
        Bytes content(bytes, bytes + length);
        from.Close();
        int32_t arrived = Create(target, name, type);
        ItemHandle to;
        to.Open(target, arrived, &error);
        EXPECT_EQ(error, 0);
        // The content arrives with the source's numbers still in it; the caller turns them into
        // the target's afterwards with ResolveTransferReferences and, for variables,
        // MergeVariablesIntoLibrary.
        to.SetRowData(content.data(), static_cast<int32_t>(content.size()));
        EXPECT_EQ(to.Save(true), 0);
        to.Close();
        return arrived;
    }
};
