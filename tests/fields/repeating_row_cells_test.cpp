// The cell texts of a repeating-row field's line list: read as character
// text with the column's type, written back converted to that type (a text
// that does not convert leaves the cell), and nothing at all in a pane or
// outside the lines; and which property numbers have a name.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/row_properties.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using repeating_row_test::BothBands;
using repeating_row_test::SampleLayout;

std::string BlockText(const MemoryBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
}

MemoryBlock* NewText(const std::string& text) {
    auto* block = new MemoryBlock();
    EXPECT_TRUE(block->Resize(static_cast<int32_t>(text.size()) + 4));
    std::copy(text.begin(), text.end(), block->Data());
    block->SetLength(static_cast<int32_t>(text.size()));
    return block;
}

class RepeatingRowCells : public repeating_row_test::RowsOverListTest {
protected:
    std::string Read(RepeatingRowField& rows, int32_t line, int16_t column, FieldType& type) {
        MemoryBlock block;
        rows.GetCellText(line, column, block, type);
        EXPECT_NE(block.Data(), nullptr);
        return BlockText(block);
    }
};

TEST_F(RepeatingRowCells, ACellReadsAsTextAndTakesATextOfItsColumnsType) {
    FillList(5);
    RepeatingRowField* rows = BuildOverList(0, BothBands, SampleLayout());
    ASSERT_NE(rows, nullptr);
    FieldType type;
    EXPECT_EQ(Read(*rows, 2, 2, type), "20");
    EXPECT_EQ(type.valueType, TypeNumber);
    EXPECT_EQ(Read(*rows, 0, 2, type), "");
    EXPECT_EQ(Read(*rows, 2, 0, type), "");

    struct Case {
        int32_t line;
        int16_t column;
        const char* text;
        bool stored;
        const char* after; // the cell's text afterwards (line 2, column 2)
    };
    const Case cases[] = {
        {2, 2, "75", true, "75"},
        {2, 2, "not a number", false, "75"},
        {0, 2, "99", true, "75"}, // no line: nothing to do
        {2, 0, "99", true, "75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryBlock* text = NewText(c.text);
        EXPECT_EQ(rows->SetCellText(c.line, c.column, text), c.stored);
        // A cell takes the block over, whatever becomes of it; outside
        // the lines it stays the caller's.
        const bool cell = c.line >= 1 && c.column >= 1;
        EXPECT_EQ(text == nullptr, cell);
        delete text;
        EXPECT_EQ(Read(*rows, 2, 2, type), c.after);
    }
    // The other cells kept their values.
    EXPECT_EQ(Read(*rows, 3, 2, type), "30");
    EXPECT_EQ(Read(*rows, 2, 3, type), "200");
    EXPECT_FALSE(rows->IsCellReadOnly(2, 2));
    EXPECT_FALSE(rows->OpenCell(2, 2));
}

TEST_F(RepeatingRowCells, APaneHasNoCells) {
    FillList(5);
    RepeatingRowField* rows = BuildOverList(0, BothBands | RowOptionPane, SampleLayout());
    ASSERT_NE(rows, nullptr);
    FieldType type;
    EXPECT_EQ(Read(*rows, 2, 2, type), "");
    EXPECT_EQ(type.valueType, TypeEmpty);
    MemoryBlock* text = NewText("7.5");
    EXPECT_TRUE(rows->SetCellText(2, 2, text));
    EXPECT_NE(text, nullptr);
    delete text;
}

class PropertyNumbers : public test_support::ResourceLibraryFixture {};

TEST_F(PropertyNumbers, ANumberIsNamedByTheTextOfItsConstant) {
    // 440 has a constant's text; 1 has none; 0 and 683 lie outside.
    EXPECT_TRUE(PropertyNumberIsNamed(440));
    EXPECT_FALSE(PropertyNumberIsNamed(1));
    EXPECT_FALSE(PropertyNumberIsNamed(0));
    EXPECT_FALSE(PropertyNumberIsNamed(683));
}

} // namespace
