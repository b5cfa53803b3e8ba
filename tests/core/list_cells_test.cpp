// Cells of lists by line and column, the attribute columns 401 to 405 and
// the column sources.
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class ListCellsTest : public RowTest {
protected:
    ListObject* ListOfLines(int32_t kind, int32_t lines) {
        ListObject* list = NewList(kind, &m_definition);
        list->SetLineCount(lines);
        return list;
    }
    void SetUp() override {
        RowTest::SetUp();
        m_definition.Add(TypeInteger).Add(TypeCharacter);
    }
    FakeDefinition m_definition;
};

} // namespace

TEST_F(ListCellsTest, AttributeColumns) {
    ListObject* list = ListOfLines(1, 10);
    FullValueCell value;
    list->GetCellValue(7, 405, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 7);
    list->GetCellValue(7, 405, TypeCharacter, 0, value, false);
    EXPECT_EQ(TextOf(value), "7");

    value.SetInteger(3);
    list->SetCellValue(0, 401, value, false);
    EXPECT_EQ(list->CurrentLine(), 3);
    value.SetInteger(99);
    list->SetCellValue(0, 402, value, false);
    list->GetCellValue(0, 402, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 10);
    value.SetInteger(20);
    list->SetCellValue(0, 403, value, false);
    list->GetCellValue(0, 403, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 20);
    value.SetInteger(1);
    list->SetCellValue(2, 404, value, false);
    EXPECT_TRUE(list->LineFlag(2, 0));
    list->GetCellValue(2, 404, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 1);
    value.SetInteger(0);
    list->SetCellValue(2, 404, value, false);
    EXPECT_FALSE(list->LineFlag(2, 0));

    FieldType type;
    list->ColumnType(401, type);
    EXPECT_EQ(type.valueType, TypeNumber);
    list->ColumnType(406, type);
    EXPECT_EQ(type.valueType, TypeEmpty);
    list->ColumnType(2, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
}

TEST_F(ListCellsTest, CellsByLineAndColumn) {
    ListObject* list = ListOfLines(1, 3);
    FullValueCell value;
    value.SetInteger(5);
    list->SetCellValue(2, 1, value, false);
    SetText(*list, 2, "ignored"); // the loaded line is line 2
    list->GetCellValue(2, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 5);
    list->GetCellValue(2, 2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "ignored");
    list->GetCellValue(1, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 0);
    // Out of range: an empty value of the asked type.
    list->GetCellValue(4, 1, TypeNumber, 2, value, false);
    EXPECT_EQ(value.Type(), TypeNumber);
    EXPECT_TRUE(value.IsEmpty());
    list->GetCellValue(1, 3, TypeCharacter, 0, value, false);
    EXPECT_EQ(value.Type(), TypeCharacter);
    ASSERT_NE(list->CellAt(3, 1, true), nullptr);
    list->CellAt(3, 1, true)->SetInteger(8);
    list->LoadLine(-1, false);
    list->GetCellValue(3, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 8);
    EXPECT_EQ(list->CellAt(4, 1, false), nullptr);

    // Storing beyond the last line extends the list, not beyond the maximum.
    value.SetInteger(6);
    EXPECT_EQ(list->StoreCellAtLine(5, 1, value), 0);
    EXPECT_EQ(list->LineCount(), 5);
    list->GetCellValue(5, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 6);
    list->SetMaximumLineCount(5);
    EXPECT_EQ(list->StoreCellAtLine(6, 1, value), -4);
    EXPECT_EQ(list->StoreCellAtLine(1, 9, value), 0);
}

TEST_F(ListCellsTest, TextLinesHoldOneTextCell) {
    ListObject* list = ListOfLines(2, 2);
    EXPECT_EQ(list->CellAt(1, 1, false), nullptr);
    FullValueCell value;
    value.SetData(TypeCharacter, "some text", 9, 0);
    list->SetCellValue(2, 1, value, false);
    list->GetCellValue(2, 1, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "some text");
    EXPECT_EQ(list->LineDataLength(), 4 + 11 + 11 + 20);
}

TEST_F(ListCellsTest, ColumnSources) {
    ListObject* list = ListOfLines(1, 0);
    ListObject* target = ListOfLines(1, 0);
    FakeReference source{target, 1};
    list->SetColumnSource(2, &source.AsReference());
    list->SetColumnSource(3, &source.AsReference());
    FakeReference read;
    list->GetColumnSource(2, *reinterpret_cast<VariableReference*>(&read));
    EXPECT_EQ(read.row, target);
    list->GetColumnSource(1, *reinterpret_cast<VariableReference*>(&read));
    EXPECT_EQ(read.row, nullptr);
    std::vector<ListObject*> seen;
    int16_t column = 0;
    while (list->NextColumn(column, *reinterpret_cast<VariableReference*>(&read)))
        seen.push_back(read.row);
    EXPECT_EQ(seen, (std::vector<ListObject*>{nullptr, target}));
    EXPECT_TRUE(list->IsListChanged());

    // Copies of the list carry their own copies of the sources.
    int16_t error = 0;
    std::unique_ptr<ListObject, Deleter> copy(ListObject::ListObjectCopy(*list, error));
    copy->GetColumnSource(2, *reinterpret_cast<VariableReference*>(&read));
    EXPECT_EQ(read.row, target);
}

// An integer asked of a line that is not loaded is read from the line's
// bytes for each packed form an integer takes (0, 1, 8, 16 and 32 bits), and
// gives what loading the line gives; a line never written reads 0 (the long
// way, as its cell holds no integer), a cell
// holding text goes the long way, and the loaded line's changes not yet
// packed back are what is read of it.
TEST_F(ListCellsTest, IntegersOfLinesNotLoadedReadAsTheirCells) {
    const int32_t values[] = {0,      1,      2,     255,     256,       -1,       32767,
                              -32767, -32768, 40000, -100000, INT32_MAX, INT32_MIN};
    const int32_t count = static_cast<int32_t>(std::size(values));
    ListObject* list = ListOfLines(1, count + 2);
    FullValueCell value;
    for (int32_t n = 0; n < count; ++n) {
        value.SetInteger(values[n]);
        list->SetCellValue(n + 1, 1, value, false);
    }
    SetText(*list, count + 1, "text");
    list->LoadLine(count + 1, false);
    for (int32_t n = 0; n < count; ++n) {
        int32_t read = -7;
        ASSERT_TRUE(list->PlainCellInteger(n + 1, 1, read)) << values[n];
        EXPECT_EQ(read, values[n]);
        list->GetCellValue(n + 1, 1, TypeInteger, 0, value, false);
        EXPECT_EQ(value.GetInteger(), values[n]);
        list->LoadLine(count + 2, false);
    }
    int32_t read = -7;
    if (!list->PlainCellInteger(count + 2, 1, read)) {
        list->GetCellValue(count + 2, 1, TypeInteger, 0, value, false);
        read = value.GetInteger();
    }
    EXPECT_EQ(read, 0);
    EXPECT_FALSE(list->PlainCellInteger(count + 1, 2, read));

    ASSERT_NE(list->CellAt(3, 1, true), nullptr);
    value.SetInteger(77);
    list->SetCellValue(3, 1, value, false);
    ASSERT_TRUE(list->PlainCellInteger(3, 1, read));
    EXPECT_EQ(read, 77);
    list->LoadLine(1, false);
    ASSERT_TRUE(list->PlainCellInteger(3, 1, read));
    EXPECT_EQ(read, 77);
}
