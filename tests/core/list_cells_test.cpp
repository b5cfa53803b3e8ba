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
    // The packed list holds the bytes of each line the list filled cell by
    // cell holds, reads the same text from each cell and is changed as it
    // is (the cell-by-cell list's loaded line stored first).
    static void ExpectSameLines(ListObject& packedOnce, ListObject& cellByCell, int32_t lines,
                                int16_t columns) {
        cellByCell.LoadLine(-1, false);
        EXPECT_EQ(packedOnce.IsListChanged(), cellByCell.IsListChanged());
        for (int32_t line = 1; line <= lines; ++line)
            ExpectSameLine(packedOnce, cellByCell, line, columns);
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

// The texts of a line that is not loaded, read from its bytes in one walk,
// are what GetCellValue gives of each cell as a text: texts short and long
// (one- and three-byte length prefixes), empty, cleared, and columns past
// the line's last entry; a line with a column that is not a plain text (a
// default that is null, a column of another type) and the loaded line are left to GetCellValue. A number
// stored into a character column is its text.
TEST_F(ListCellsTest, TextsOfLinesNotLoadedReadAsTheirCells) {
    FakeDefinition texts;
    texts.Add(TypeCharacter)
        .Add(TypeCharacter, 0, 400)
        .Add(TypeCharacter)
        .Add(TypeCharacter, 0, 0, ColumnOptionDefaultNull);
    ListObject* list = NewList(1, &texts);
    list->SetLineCount(6);
    const std::string longText(300, 'x');
    FullValueCell value;
    auto set = [&](int32_t line, int16_t column, const std::string& text) {
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
        list->SetCellValue(line, column, value, false);
    };
    set(1, 1, "a\tb");
    set(1, 2, longText);
    set(1, 3, "");
    set(1, 4, "end");
    set(2, 2, "only two");
    set(3, 1, "cleared");
    set(3, 1, "");
    set(3, 4, "x");
    set(4, 1, "four");
    set(4, 4, "y");
    value.SetNumber(12.5, 2);
    list->SetCellValue(5, 3, value, false);
    set(5, 4, "z");
    list->LoadLine(6, false);

    ListObject::StoredText read[4];
    for (int32_t line : {1, 3, 4, 5}) {
        ASSERT_TRUE(list->PackedLineTexts(line, 4, read)) << line;
        for (int16_t column = 1; column <= 4; ++column) {
            const std::string stored(reinterpret_cast<const char*>(read[column - 1].bytes),
                                     static_cast<size_t>(read[column - 1].length));
            list->GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, value, false);
            EXPECT_EQ(stored, TextOf(value)) << line << "," << column;
            list->LoadLine(6, false);
            ASSERT_TRUE(list->PackedLineTexts(line, 4, read)) << line;
        }
    }
    // The first three columns of line 2 are plain; its fourth is a default
    // that is null.
    ASSERT_TRUE(list->PackedLineTexts(2, 3, read));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read[1].bytes), static_cast<size_t>(read[1].length)),
              "only two");
    EXPECT_EQ(read[0].length, 0);
    EXPECT_FALSE(list->PackedLineTexts(2, 4, read));
    EXPECT_FALSE(list->PackedLineTexts(6, 3, read));
    EXPECT_FALSE(list->PackedLineTexts(7, 3, read));

    // A list whose column is not a character column reads no texts.
    ListObject* mixed = ListOfLines(1, 2);
    EXPECT_FALSE(mixed->PackedLineTexts(1, 2, read));
}

// A line of texts packed once holds the bytes that storing each text with
// SetCellValue leaves: texts empty, short, cut to their field's length,
// longer than 253 and 65535 bytes (the longer length prefixes), over fields
// with and without a length, in lines whose lengths take each header code;
// and the list is changed as it is. A line that holds a value already, the
// loaded line, texts lying in the list's own lines and a list with a
// column of another type are left to SetCellValue.
TEST_F(ListCellsTest, LinesOfTextsPackedOnceHoldWhatStoringEachCellLeaves) {
    FakeDefinition texts;
    texts.Add(TypeCharacter).Add(TypeCharacter, 0, 40).Add(TypeCharacter, 0, 400).Add(TypeCharacter, 1);
    const std::vector<std::vector<std::string>> lines = {
        {"", "", "", ""},
        {"a", "b", "c", "d"},
        {std::string(41, 'x'), std::string(300, 'y'), std::string(254, 'z'), "\xe9t\xe9"},
        {std::string(70000, 'l'), "", std::string(500, 'm'), std::string(253, 'n')},
        {"", std::string(40, 'p'), "", ""},
    };
    ListObject* cellByCell = NewList(1, &texts);
    ListObject* packedOnce = NewList(1, &texts);
    FullValueCell value;
    for (const auto& cells : lines) {
        int32_t line = 0;
        ASSERT_EQ(cellByCell->AddLine(line), 0);
        for (int16_t column = 1; column <= 4; ++column) {
            const std::string& text = cells[static_cast<size_t>(column - 1)];
            value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
            cellByCell->SetCellValue(line, column, value, false);
        }
        ASSERT_EQ(packedOnce->AddLine(line), 0);
        std::vector<ListObject::StoredText> stored;
        for (const std::string& text : cells)
            stored.push_back(
                {reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())});
        ASSERT_TRUE(packedOnce->SetPackedLineTexts(line, 4, stored.data())) << line;
        EXPECT_FALSE(packedOnce->SetPackedLineTexts(line, 4, stored.data())) << line;
    }
    ExpectSameLines(*packedOnce, *cellByCell, static_cast<int32_t>(lines.size()), 4);

    ListObject::StoredText four[4] = {};
    int32_t line = 0;
    ASSERT_EQ(packedOnce->AddLine(line), 0);
    packedOnce->LoadLine(line, false);
    EXPECT_FALSE(packedOnce->SetPackedLineTexts(line, 4, four));
    packedOnce->LoadLine(-1, false);
    EXPECT_FALSE(packedOnce->SetPackedLineTexts(line, 3, four));
    EXPECT_TRUE(packedOnce->SetPackedLineTexts(line, 4, four));
    // Texts that lie in the list's own lines are not read while they move.
    ListObject::StoredText own[4];
    ASSERT_TRUE(packedOnce->PackedLineTexts(2, 4, own));
    ASSERT_EQ(packedOnce->AddLine(line), 0);
    EXPECT_FALSE(packedOnce->SetPackedLineTexts(line, 4, own));
    ListObject* mixed = ListOfLines(1, 1);
    EXPECT_FALSE(mixed->SetPackedLineTexts(1, 2, four));
}

// A line of typed values packed once holds the bytes that storing each
// value with SetCellValue leaves: integers in each narrowed width, numbers
// rounded to their column's places, an integer given for a number, texts
// cut to their field's length and in fields with and without a length,
// empty and null values, dates with and without a time, booleans, and a
// text given for an integer column, with the field lengths read by the
// list or given by the caller; the cells read back the same. A loaded
// line and a column of another type are left to SetCellValue.
TEST_F(ListCellsTest, LinesOfValuesPackedOnceHoldWhatStoringEachCellLeaves) {
    FakeDefinition typed;
    typed.Add(TypeInteger)
        .Add(TypeNumber, 2)
        .Add(TypeCharacter, 0, 30)
        .Add(TypeCharacter, 0, 400)
        .Add(TypeCharacter)
        .Add(TypeDateTime)
        .Add(TypeBoolean);
    using Setter = std::function<void(FullValueCell&)>;
    auto integer = [](int32_t n) { return Setter([n](FullValueCell& v) { v.SetInteger(n); }); };
    auto number = [](double n) { return Setter([n](FullValueCell& v) { v.SetNumber(n, 0); }); };
    auto text = [](std::string t) {
        return Setter([t](FullValueCell& v) {
            v.SetData(TypeCharacter, t.data(), static_cast<int32_t>(t.size()), SubtypeNotGiven);
        });
    };
    auto null = [](int32_t type) { return Setter([type](FullValueCell& v) { v.SetNullOfType(type, 0); }); };
    auto empty = [](int32_t type) { return Setter([type](FullValueCell& v) { v.SetEmptyOfType(type, 0); }); };
    auto date = [](int16_t year, uint8_t hour, bool withTime) {
        return Setter([=](FullValueCell& v) {
            DateTime d;
            d.year = year;
            d.month = 2;
            d.day = 28;
            d.hasDate = 1;
            if (withTime) {
                d.hour = hour;
                d.minute = 30;
                d.second = 15;
                d.hasTime = 1;
                d.hasSeconds = 1;
            }
            v.SetDateTime(d, 0);
        });
    };
    auto boolean = [](int16_t b) { return Setter([b](FullValueCell& v) { v.SetBoolean(b, 0); }); };
    const std::vector<std::vector<Setter>> lines = {
        {integer(0), number(0), text(""), text(""), text(""), empty(TypeDateTime), boolean(0)},
        {integer(1), number(1.005), text("a"), text("b"), text("c"), date(2024, 0, false), boolean(1)},
        {integer(200), integer(7), text(std::string(31, 'x')), text(std::string(300, 'y')),
         text(std::string(70000, 'z')), date(1999, 23, true), null(TypeBoolean)},
        {integer(-5), number(-12345.678), null(TypeCharacter), text(std::string(401, 'q')), text(""),
         null(TypeDateTime), empty(TypeBoolean)},
        {integer(40000), number(1e300), text(std::string(30, 'p')), null(TypeCharacter), null(TypeCharacter),
         date(1, 0, true), boolean(1)},
        {integer(INT32_MIN + 1), null(TypeNumber), empty(TypeCharacter), empty(TypeCharacter),
         empty(TypeCharacter), date(9999, 12, true), boolean(0)},
        {text("123"), empty(TypeNumber), text("\xe9t\xe9"), text(""), text(std::string(254, 'n')),
         date(2000, 1, false), boolean(1)},
        {null(TypeInteger), number(0.125), text(" "), text(" "), text(" "), empty(TypeDateTime), boolean(0)},
    };
    constexpr int16_t Columns = 7;
    ListObject* cellByCell = NewList(1, &typed);
    ListObject* packedOnce = NewList(1, &typed);
    FullValueCell value;
    for (const auto& cells : lines) {
        int32_t line = 0;
        ASSERT_EQ(cellByCell->AddLine(line), 0);
        for (int16_t column = 1; column <= Columns; ++column) {
            cells[static_cast<size_t>(column - 1)](value);
            cellByCell->SetCellValue(line, column, value, false);
        }
        ASSERT_EQ(packedOnce->AddLine(line), 0);
        FullValueCell values[Columns];
        for (int16_t column = 1; column <= Columns; ++column)
            cells[static_cast<size_t>(column - 1)](values[column - 1]);
        // Every other line with the field lengths read once.
        int32_t lengths[Columns];
        for (int16_t column = 1; column <= Columns; ++column)
            lengths[column - 1] = packedOnce->CharacterFieldLength(column);
        ASSERT_TRUE(packedOnce->SetPackedLineValues(line, Columns, values, line % 2 == 0 ? lengths : nullptr))
            << line;
        EXPECT_FALSE(packedOnce->SetPackedLineValues(line, Columns, values)) << line;
    }
    ExpectSameLines(*packedOnce, *cellByCell, static_cast<int32_t>(lines.size()), Columns);

    FullValueCell seven[Columns];
    int32_t line = 0;
    ASSERT_EQ(packedOnce->AddLine(line), 0);
    packedOnce->LoadLine(line, false);
    EXPECT_FALSE(packedOnce->SetPackedLineValues(line, Columns, seven));
    packedOnce->LoadLine(-1, false);
    EXPECT_FALSE(packedOnce->SetPackedLineValues(line, Columns - 1, seven));
    EXPECT_TRUE(packedOnce->SetPackedLineValues(line, Columns, seven));
    FakeDefinition other;
    other.Add(TypeInteger).Add(TypeList);
    ListObject* mixed = NewList(1, &other);
    ASSERT_EQ(mixed->AddLine(line), 0);
    EXPECT_FALSE(mixed->SetPackedLineValues(line, 2, seven));
}
