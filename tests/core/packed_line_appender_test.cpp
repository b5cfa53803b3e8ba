// Lines appended to a list a batch at a time hold what adding each line
// and storing each cell leaves.
#include "core/lists/packed_line_appender.h"

#include <functional>

#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

using Setter = std::function<void(FullValueCell&)>;

Setter Integer(int32_t n) {
    return [n](FullValueCell& v) { v.SetInteger(n); };
}
Setter Number(double n) {
    return [n](FullValueCell& v) { v.SetNumber(n, 0); };
}
Setter Text(std::string t) {
    return [t](FullValueCell& v) {
        v.SetData(TypeCharacter, t.data(), static_cast<int32_t>(t.size()), SubtypeNotGiven);
    };
}
Setter Null(int32_t type) {
    return [type](FullValueCell& v) { v.SetNullOfType(type, 0); };
}
Setter Empty(int32_t type) {
    return [type](FullValueCell& v) { v.SetEmptyOfType(type, 0); };
}
Setter Date(int16_t year, uint8_t hour, bool withTime) {
    return [=](FullValueCell& v) {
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
    };
}
Setter Boolean(int16_t b) {
    return [b](FullValueCell& v) { v.SetBoolean(b, 0); };
}

class PackedLineAppenderTest : public RowTest {
protected:
    void SetUp() override {
        RowTest::SetUp();
        m_typed.Add(TypeInteger)
            .Add(TypeNumber, 2)
            .Add(TypeCharacter, 0, 30)
            .Add(TypeCharacter, 0, 400)
            .Add(TypeCharacter)
            .Add(TypeDateTime)
            .Add(TypeBoolean)
            .Add(TypeInteger, SubtypeStoredSmall)
            .Add(TypeNumber, SubtypeStoredSmall | 2);
    }
    // Adds the lines to the list cell by cell.
    static void StoreCellByCell(ListObject& list, const std::vector<std::vector<Setter>>& lines) {
        FullValueCell value;
        for (const auto& cells : lines) {
            int32_t line = 0;
            ASSERT_EQ(list.AddLine(line), 0);
            for (size_t column = 0; column < cells.size(); ++column) {
                cells[column](value);
                list.SetCellValue(line, static_cast<int16_t>(column + 1), value, false);
            }
        }
    }
    // Both lists hold the same lines, byte for byte, read the same text
    // from every cell and are changed alike.
    static void ExpectSameLists(ListObject& appended, ListObject& cellByCell) {
        cellByCell.LoadLine(-1, false);
        appended.LoadLine(-1, false);
        ASSERT_EQ(appended.LineCount(), cellByCell.LineCount());
        EXPECT_EQ(appended.LineDataLength(), cellByCell.LineDataLength());
        EXPECT_EQ(appended.MaximumLineCount(), cellByCell.MaximumLineCount());
        EXPECT_EQ(appended.IsListChanged(), cellByCell.IsListChanged());
        for (int32_t line = 0; line <= appended.LineCount(); ++line)
            ExpectSameLine(appended, cellByCell, line, appended.ColumnCount());
    }
    FakeDefinition m_typed;
};

} // namespace

// Integers in each narrowed width, numbers rounded to their places, an
// integer given for a number, texts cut to their field's length in fields
// with and without a length, empty and null values of every column, dates
// with and without a time, booleans, a text given for an integer, numbers
// given for integers and figures of small integer and hundredths columns: the
// batch, appended behind lines stored cell by cell (one still loaded for
// change), leaves the bytes and marks that storing cell by cell leaves.
TEST_F(PackedLineAppenderTest, AppendedLinesHoldWhatStoringEachCellLeaves) {
    const std::vector<std::vector<Setter>> lines = {
        {Integer(0), Number(0), Text(""), Text(""), Text(""), Empty(TypeDateTime), Boolean(0), Integer(0),
         Number(0)},
        {Integer(1), Number(1.005), Text("a"), Text("b"), Text("c"), Date(2024, 0, false), Boolean(1),
         Integer(300), Number(1.005)},
        {Integer(200), Integer(7), Text(std::string(31, 'x')), Text(std::string(300, 'y')),
         Text(std::string(70000, 'z')), Date(1999, 23, true), Null(TypeBoolean), Integer(-1), Integer(7)},
        {Number(-5.5), Number(-12345.678), Null(TypeCharacter), Text(std::string(401, 'q')), Text(""),
         Null(TypeDateTime), Empty(TypeBoolean), Number(2.5), Number(-12345.678)},
        {Integer(40000), Number(1e300), Text(std::string(30, 'p')), Null(TypeCharacter), Null(TypeCharacter),
         Date(1, 0, true), Boolean(1), Number(255.5), Number(1e9)},
        {Integer(INT32_MIN + 1), Null(TypeNumber), Empty(TypeCharacter), Empty(TypeCharacter),
         Empty(TypeCharacter), Date(9999, 12, true), Boolean(0), Null(TypeInteger), Null(TypeNumber)},
        {Text("123"), Empty(TypeNumber), Text("\xe9t\xe9"), Text(""), Text(std::string(254, 'n')),
         Date(2000, 1, false), Boolean(1), Text("12"), Empty(TypeNumber)},
        {Null(TypeInteger), Number(0.125), Text(" "), Text(" "), Text(" "), Empty(TypeDateTime), Boolean(0),
         Number(-7.5), Number(0.125)},
    };
    const std::vector<std::vector<Setter>> before = {lines[1], lines[2]};
    ListObject* cellByCell = NewList(1, &m_typed);
    ListObject* appended = NewList(1, &m_typed);
    StoreCellByCell(*cellByCell, before);
    StoreCellByCell(*cellByCell, lines);
    StoreCellByCell(*appended, before);
    appended->LoadLine(2, true);
    FullValueCell changed;
    changed.SetInteger(77);
    cellByCell->SetCellValue(2, 1, changed, false);
    appended->SetCellValue(2, 1, changed, false);

    PackedLineAppender appender;
    ASSERT_TRUE(appender.Open(*appended));
    EXPECT_EQ(appended->LoadedLine(), -1);
    ASSERT_EQ(appender.Reserve(static_cast<int32_t>(lines.size())), 0);
    std::vector<FullValueCell> values(m_typed.fields.size());
    for (const auto& cells : lines) {
        appender.BeginLine();
        for (size_t column = 0; column < cells.size(); ++column) {
            cells[column](values[column]);
            ASSERT_TRUE(appender.PutValue(values[column])) << column;
        }
        ASSERT_EQ(appender.EndLine(), 0);
    }
    ExpectSameLists(*appended, *cellByCell);
}

// Texts put as bytes are cut to their fields as a text value is: empty
// texts, texts longer than a field of 30 characters, of 400 and of none.
TEST_F(PackedLineAppenderTest, TextsPutAsBytesAreStoredAsTextValues) {
    FakeDefinition texts;
    texts.Add(TypeCharacter, 0, 30).Add(TypeCharacter, 0, 400).Add(TypeCharacter).Add(TypeInteger);
    const std::vector<std::vector<std::string>> lines = {
        {"", "", "", "1"},
        {"a", "b", "c", "2"},
        {std::string(31, 'x'), std::string(401, 'y'), std::string(70000, 'z'), "3"},
        {std::string(30, 'p'), std::string(255, 'q'), " ", "4"},
    };
    std::vector<std::vector<Setter>> asValues;
    for (const auto& cells : lines)
        asValues.push_back({Text(cells[0]), Text(cells[1]), Text(cells[2]), Integer(std::stoi(cells[3]))});
    ListObject* cellByCell = NewList(1, &texts);
    ListObject* appended = NewList(1, &texts);
    StoreCellByCell(*cellByCell, asValues);
    StoreCellByCell(*appended, {asValues[0]});
    PackedLineAppender appender;
    ASSERT_TRUE(appender.Open(*appended));
    FullValueCell number;
    for (size_t n = 1; n < lines.size(); ++n) {
        appender.BeginLine();
        for (size_t column = 0; column < 3; ++column) {
            const std::string& text = lines[n][column];
            ASSERT_TRUE(appender.PutText(reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size())));
        }
        EXPECT_FALSE(appender.PutText(reinterpret_cast<const uint8_t*>("5"), 1));
        number.SetInteger(std::stoi(lines[n][3]));
        ASSERT_TRUE(appender.PutValue(number));
        ASSERT_EQ(appender.EndLine(), 0);
    }
    ExpectSameLists(*appended, *cellByCell);
}

// Lists that do not take lines so, a line short of its columns, a text
// lying in the list's own lines, a batch past what the line storage holds
// and a batch of no lines: nothing is changed.
TEST_F(PackedLineAppenderTest, WhatIsNotAppendedChangesNothing) {
    PackedLineAppender appender;
    ListObject* fresh = NewList(1, &m_typed);
    EXPECT_FALSE(appender.Open(*fresh)) << "no line storage yet";
    FakeDefinition withList;
    withList.Add(TypeInteger).Add(TypeList);
    ListObject* mixed = NewList(1, &withList);
    int32_t line = 0;
    ASSERT_EQ(mixed->AddLine(line), 0);
    EXPECT_FALSE(appender.Open(*mixed));
    ListObject* textLines = NewList(2);
    ASSERT_EQ(textLines->AddLine(line), 0);
    EXPECT_FALSE(appender.Open(*textLines));

    FakeDefinition texts;
    texts.Add(TypeCharacter, 0, 30).Add(TypeCharacter);
    ListObject* list = NewList(1, &texts);
    StoreCellByCell(*list, {{Text("one"), Text("two")}});
    list->LoadLine(-1, false);
    list->SetListChanged(false);
    const int32_t length = list->LineDataLength();
    ASSERT_TRUE(appender.Open(*list));
    EXPECT_EQ(appender.Reserve(0), 0);
    EXPECT_EQ(appender.Reserve(INT32_MAX), ErrorNoListMemory);
    appender.BeginLine();
    ASSERT_TRUE(appender.PutText(reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_NE(appender.EndLine(), 0) << "a column short";
    ListObject::StoredText own[2];
    ASSERT_TRUE(list->PackedLineTexts(1, 2, own));
    appender.BeginLine();
    EXPECT_FALSE(appender.PutText(own[0].bytes, own[0].length));
    appender.DropLine();
    EXPECT_EQ(list->LineCount(), 1);
    EXPECT_EQ(list->LineDataLength(), length);
    EXPECT_FALSE(list->IsListChanged());
}
