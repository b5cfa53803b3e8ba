// Row property lists: the overrides of a repeating-row field given out as a
// list value with its trailer and taken back, on this machine and from one
// of the other byte order, and lists that are refused with the field's
// overrides kept; and the numbered properties the field answers itself.
// Expected bytes are written by hand from the record and
// trailer tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/values/value_cell.h"
#include "fields/field_properties.h"
#include "fields/row_properties.h"
#include "notation/core/notation_item.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/support/field_property_request.h"

namespace {

using repeating_row_test::BothBands;
using repeating_row_test::SampleLayout;
using Bytes = std::vector<uint8_t>;

// The cells' object numbers, used both in the set and get calls and as the index in a record. The
// ident in the record is 1000 higher, so FirstCell writes 1004 with index 4.
constexpr int16_t FirstCell = 4;
constexpr int16_t SecondCell = 5;

// Least significant byte first: 464 (0x1D0) gives D0 01 00 00.
void Little32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Little16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Big32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Big16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
// A record in this machine's (little-endian) order or the other one.
Bytes Record(int32_t ident, int32_t property, int16_t index, int32_t value, bool big = false) {
    // A record is 14 bytes with no padding: ident, property, index, value in 4 + 4 + 2 + 4 bytes.
    // Record(1004, 464, 4, 11) gives EC 03 00 00, D0 01 00 00, 04 00, 0B 00 00 00. Writing the
    // bytes one by one keeps the expected values free of struct layout.
    Bytes out;
    auto put32 = big ? Big32 : Little32;
    auto put16 = big ? Big16 : Little16;
    // The casts keep the bit pattern of negative numbers, so property -500 is written as
    // 0xFFFFFE0C.
    put32(out, static_cast<uint32_t>(ident));
    put32(out, static_cast<uint32_t>(property));
    put16(out, static_cast<uint16_t>(index));
    put32(out, static_cast<uint32_t>(value));
    return out;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
// Six bytes with the closing zero, which is part of the trailer: a list that lacks it is refused.
// The first byte tells the byte order, 0x2A for this machine's and 0x6A for the other.
const Bytes Trailer = {0x2A, 'E', 'L', 'S', 'T', 0};

// Adds to the override fixture a way to build list values byte by byte and to read single cells
// back, so the layout is checked without relying on the field's own reading to confirm its
// writing.
class RowPropertyListsTest : public repeating_row_test::RowOverridesTest {
protected:
    // A list value of the lines' two cells, in columns of the type.
    static void MakeList(FullValueCell& out, const std::vector<std::pair<Bytes, Bytes>>& lines,
                         int32_t columnType = TypeBinary, int16_t columns = 2) {
        // A failed ASSERT here leaves only this helper, not the calling test, which then goes on
        // with a value that was given no list.
        ListHandle list;
        ASSERT_EQ(list.ResetList(1), 0);
        FieldType type{columnType, 0, 0};
        for (int16_t column = 1; column <= columns; ++column)
            ASSERT_EQ(list.DefineColumn(column, type), column);
        // With no lines given, the list still has its columns; that is the empty list a test
        // needs.
        ASSERT_EQ(list.SetLineCount(static_cast<int32_t>(lines.size())), 0);
        // Lines and columns of a list count from 1, the vector from 0. Only two cells exist per
        // line, so a one-column list leaves out the second and columns past 2 would stay unset.
        for (size_t n = 0; n < lines.size(); ++n)
            for (int16_t column = 1; column <= columns && column <= 2; ++column) {
                const Bytes& bytes = column == 1 ? lines[n].first : lines[n].second;
                FullValueCell value;
                value.SetData(columnType, bytes.empty() ? nullptr : bytes.data(),
                              static_cast<int32_t>(bytes.size()), 0);
                list.SetCellValue(static_cast<int32_t>(n + 1), column, value, false);
            }
        out.SetList(list.List(), true);
    }
    // Gives the cell's bytes, or none both for a cell that is not there and for one without data;
    // a caller can't tell the two apart.
    static Bytes Cell(FullValueCell& value, int32_t line, int16_t column) {
        ListHandle list(static_cast<ListObject*>(value.GetList(false)));
        ValueCell* cell = list.CellAt(line, column, false);
        if (cell == nullptr)
            return {};
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell->GetBytes(bytes, length);
        return bytes == nullptr ? Bytes{} : Bytes(bytes, bytes + length);
    }
};

// Two kinds of empty are refused on the way back: the list value the field itself gives when it
// has no overrides, and a list with columns defined but no lines.
TEST_F(RowPropertyListsTest, WithoutOverridesTheListIsEmptyAndAnEmptyListIsRefused) {
    FullValueCell out;
    rows->GetRowPropertyList(out);
    EXPECT_EQ(out.Type(), TypeList);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(rows->SetRowPropertyList(out));
    FullValueCell none;
    MakeList(none, {});
    EXPECT_FALSE(rows->SetRowPropertyList(none));
}

TEST_F(RowPropertyListsTest, LineOneColumnOneHoldsTheRecordsAndTheTrailer) {
    ASSERT_TRUE(SetN(FirstCell, 1, 464, 12));
    ASSERT_TRUE(SetS(SecondCell, 1, 500, "ab"));
    ASSERT_TRUE(SetN(FirstCell, 3, 417, 2));
    FullValueCell out;
    rows->GetRowPropertyList(out);
    ASSERT_EQ(out.Type(), TypeList);
    ListHandle list(static_cast<ListObject*>(out.GetList(false)));
    EXPECT_EQ(list.LineCount(), 5);
    // Field idents are 1000 + the object's number; 464 = 12 is stored as 11;
    // a text is property -500 with its length, its bytes in column 2.
    EXPECT_EQ(Cell(out, 1, 1), Join({Record(1004, 464, 4, 11), Record(1005, -500, 5, 2), Trailer}));
    EXPECT_EQ(Cell(out, 1, 2), (Bytes{'a', 'b'}));
    EXPECT_EQ(Cell(out, 3, 1), Record(1004, 417, 4, 1));
    EXPECT_TRUE(Cell(out, 2, 1).empty());
}

TEST_F(RowPropertyListsTest, AListTakenBackFollowsTheFieldsLinesAndLosesItsTrailer) {
    ASSERT_TRUE(SetN(FirstCell, 1, 464, 12));
    ASSERT_TRUE(SetN(FirstCell, 5, 464, 20));
    FullValueCell out;
    rows->GetRowPropertyList(out);
    // Cleared so that the 12 and 20 read below can come only from the list.
    rows->ClearRowProperties(0, 0);
    // The field now shows 8 lines.
    FillList(8);
    // The field has to be told of the new data before the list is taken back, as the overrides are
    // fitted to its line count at that time.
    rows->OnDataChanged(true);
    ASSERT_EQ(rows->LineCount(), 8);
    ASSERT_TRUE(rows->SetRowPropertyList(out));
    EXPECT_EQ(Get(FirstCell, 1, 464), 12);
    EXPECT_EQ(Get(FirstCell, 5, 464), 20);
    for (int32_t line : {2, 6, 7, 8})
        EXPECT_EQ(Get(FirstCell, line, 464), -1) << line;
    RowPropertyCells cells;
    rows->RowPropertiesOfLine(1, cells);
    // The first cell held 14 + 6 = 20 bytes; the field keeps just the 14 of the record. A trailer
    // left in would be read as part of a record.
    EXPECT_EQ(cells.records, Record(1004, 464, 4, 11));
    // Lines beyond the field's are dropped.
    FillList(3);
    rows->OnDataChanged(true);
    ASSERT_TRUE(rows->SetRowPropertyList(out));
    EXPECT_EQ(Get(FirstCell, 1, 464), 12);
    EXPECT_EQ(rows->LineCount(), 3);
}

TEST_F(RowPropertyListsTest, AListOfTheOtherByteOrderIsSwapped) {
    Bytes group = {0, 0, 0, 9, 0, 2}; // big-endian group 9, field 2
    // Property -443 has its data in column 2, and its record's value is the length: 6 bytes, the
    // size of the group and field above.
    Bytes records = Join({Record(1004, 464, 4, 11, true), Record(1005, -443, 5, 6, true)});
    // The letters stay as they are in either order; the first byte alone marks the records as
    // big-endian.
    records.insert(records.end(), {0x6A, 'E', 'L', 'S', 'T', 0});
    FullValueCell value;
    MakeList(value, {{records, group}});
    ASSERT_TRUE(rows->SetRowPropertyList(value));
    EXPECT_EQ(Get(FirstCell, 1, 464), 12);
    RowPropertyCells cells;
    rows->RowPropertiesOfLine(1, cells);
    EXPECT_EQ(cells.records, Join({Record(1004, 464, 4, 11), Record(1005, -443, 5, 6)}));
    // The data is swapped number by number: 00 00 00 09 becomes 09 00 00 00 and 00 02 becomes 02
    // 00. Reversing all six bytes at once would give 02 00 09 00 00 00.
    EXPECT_EQ(cells.data, (Bytes{9, 0, 0, 0, 2, 0}));
}

TEST_F(RowPropertyListsTest, BadListsAreRefusedAndTheOverridesKept) {
    // Stored 2 reads as 3, unlike the 12 set beforehand, so a list taken by mistake would show in
    // the value.
    const Bytes good = Join({Record(1004, 464, 4, 2), Trailer});
    struct Case {
        const char* name;
        std::vector<std::pair<Bytes, Bytes>> lines;
        int32_t columnType;
        int16_t columns;
    };
    // Each case has one fault. The 13 bytes are one short of a record; lengths of 10 and 2 against
    // 3 bytes of data fail in both directions, as the data must be used up exactly. The last case
    // has a good first line, so it shows that nothing is applied until every line has passed.
    const Case cases[] = {
        {"no trailer", {{Record(1004, 464, 4, 2), {}}}, TypeBinary, 2},
        {"a trailer without its zero byte",
         {{Join({Record(1004, 464, 4, 2), Bytes{0x2A, 'E', 'L', 'S', 'T'}}), {}}},
         TypeBinary,
         2},
        {"one column", {{good, {}}}, TypeBinary, 1},
        {"character columns", {{good, {}}}, TypeCharacter, 2},
        {"records cut short", {{Join({Bytes(13, 1), Trailer}), {}}}, TypeBinary, 2},
        {"data past column 2",
         {{Join({Record(1005, -500, 5, 10), Trailer}), Bytes{'a', 'b', 'c'}}},
         TypeBinary,
         2},
        {"a negative data length", {{Join({Record(1005, -500, 5, -1), Trailer}), {}}}, TypeBinary, 2},
        {"data left over",
         {{Join({Record(1005, -500, 5, 2), Trailer}), Bytes{'a', 'b', 'c'}}},
         TypeBinary,
         2},
        {"a data name of 4 bytes",
         {{Join({Record(1005, -443, 5, 4), Trailer}), Bytes{1, 2, 3, 4}}},
         TypeBinary,
         2},
        {"a bad second line", {{good, {}}, {Record(1005, -500, 5, 3), {}}}, TypeBinary, 2},
    };
    ASSERT_TRUE(SetN(FirstCell, 1, 464, 12));
    for (const Case& c : cases) {
        FullValueCell value;
        MakeList(value, c.lines, c.columnType, c.columns);
        EXPECT_FALSE(rows->SetRowPropertyList(value)) << c.name;
        // Checked after each case, so the case that disturbed the overrides is the one named.
        EXPECT_EQ(Get(FirstCell, 1, 464), 12) << c.name;
    }
    FullValueCell number;
    number.SetInteger(3);
    EXPECT_FALSE(rows->SetRowPropertyList(number));
    // The good list is taken.
    FullValueCell value;
    // Built by the same helper as the bad lists, so the refusals above come from their faults and
    // not from the way they were made. The new value replaces the 12.
    MakeList(value, {{good, {}}});
    EXPECT_TRUE(rows->SetRowPropertyList(value));
    EXPECT_EQ(Get(FirstCell, 1, 464), 3);
}

} // namespace

namespace {

class RepeatingRowOwnProperties : public RowPropertyListsTest {
protected:
    // Returns whether the field answered the request; the answer itself is in m_result, which the
    // next request overwrites.
    bool Ask(VisualObject& field, int32_t property, int16_t operation, ValueCell* argument = nullptr) {
        return test_support::AskFieldProperty(field, property, operation, argument, false, m_result);
    }
    bool Assign(int32_t property, int32_t value) {
        FullValueCell argument;
        argument.SetInteger(value);
        return Ask(*rows, property, FieldPropertyAssign, &argument);
    }
    // A failed read is reported but does not stop the test; the number returned is then whatever
    // m_result holds.
    int32_t Read(int32_t property) {
        EXPECT_TRUE(Ask(*rows, property, FieldPropertyRead)) << property;
        return m_result.GetInteger();
    }
    FullValueCell m_result;
};

TEST_F(RepeatingRowOwnProperties, SelectionLinesAndTheListAnswerAsAListDoes) {
    // Single selection: 501 and 502 are the current line.
    ASSERT_TRUE(Assign(501, 4));
    EXPECT_EQ(rows->CurrentLine(), 4);
    EXPECT_EQ(Read(502), 4);
    // Multiple selection with lines 1, 2 and 5 selected: 501 = 3 leaves 3
    // and 5 selected.
    ASSERT_TRUE(Assign(463, 1));
    ASSERT_TRUE(rows->HasMultipleSelection());
    for (int32_t line = 1; line <= 5; ++line)
        rows->SetLineSelected(line, line == 1 || line == 2 || line == 5);
    ASSERT_TRUE(Assign(501, 3));
    std::vector<int32_t> selected;
    for (int32_t line = 1; line <= 5; ++line)
        if (rows->IsLineSelected(line))
            selected.push_back(line);
    EXPECT_EQ(selected, (std::vector<int32_t>{3, 5}));
    // With several lines selected, 501 reads the first of them and 502 the last.
    EXPECT_EQ(Read(501), 3);
    EXPECT_EQ(Read(502), 5);
    // 502 = 4 selects from the first selected line at or before it.
    ASSERT_TRUE(Assign(502, 4));
    selected.clear();
    for (int32_t line = 1; line <= 5; ++line)
        if (rows->IsLineSelected(line))
            selected.push_back(line);
    // From {3, 5}, the first selected line at or before 4 is 3, so 3 to 4 are selected and 5, past
    // the new end, is dropped.
    EXPECT_EQ(selected, (std::vector<int32_t>{3, 4}));

    // The list: a copy of the data's list, not assignable.
    ASSERT_TRUE(Ask(*rows, 500, FieldPropertyRead));
    ASSERT_EQ(m_result.Type(), TypeList);
    EXPECT_EQ(ListHandle(static_cast<ListObject*>(m_result.GetList(false))).LineCount(), 5);
    // The request succeeds although its answer is no: the return value says the field knows the
    // property, the result 0 that it can't be assigned.
    ASSERT_TRUE(Ask(*rows, 500, FieldPropertyCanAssign));
    EXPECT_EQ(m_result.GetInteger(), 0);
    EXPECT_FALSE(Assign(500, 1));
    // Lines shown: none before the field is realised.
    EXPECT_EQ(Read(503), -1);
    window->Realise();
    // Once realised, 503 is the first line shown and 504 the last; all five fit.
    EXPECT_EQ(Read(503), 1);
    EXPECT_EQ(Read(504), 5);
    // Other properties go on to the common ones.
    EXPECT_FALSE(Ask(*rows, 464, FieldPropertyRead));
}

TEST_F(RepeatingRowOwnProperties, APaneAnswersNone) {
    builder->Iterator().DeleteAllObjects();
    RepeatingRowField* pane = BuildOverList(0, BothBands | RowOptionPane, SampleLayout());
    // Stops the test here if the build failed, because the pane is dereferenced next. The pane
    // refuses 501, which a field without RowOptionPane answers.
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(Ask(*pane, 501, FieldPropertyRead));
}

} // namespace
