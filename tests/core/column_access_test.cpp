// Column access: storing values with conversion to the column's type,
// reading straight from the packed entries, references followed and
// calculated columns.
#include <cstring>
#include <functional>

#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class ColumnAccessTest : public RowTest {};

// The value carries no subtype of its own, so the column's subtype decides the rounding. The last
// argument is left false because true would keep the value as given.
void SetNumber(ListObject& row, int16_t column, double value) {
    FullValueCell cell;
    cell.SetNumber(value, SubtypeNotGiven);
    row.SetColumnValue(column, cell, false, false);
}

} // namespace

TEST_F(ColumnAccessTest, HeaderWordsAndTheRowItself) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    // The header byte 04 is followed by the four bytes 00 00 01 00, high byte first, which column
    // -1 reads as 256. C7 is the whole entry of column 1, the integer 1 in a single byte, and E0
    // ends the row.
    ListObject* row = RowWithBytes(definition, {0x04, 0x00, 0x00, 0x01, 0x00, 0xC7, 0xE0});
    FullValueCell value;
    row->GetColumnValue(-1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 256);
    // Column 0 stands for the row itself and holds no value, so reading it must replace the 256
    // left in the cell by an empty value.
    row->GetColumnValue(0, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Type(), TypeEmpty);
    value.SetInteger(9);
    // Negative columns can be written as well as read, and the value lands in the header word of
    // the same number.
    row->SetColumnValue(-2, value, false, false);
    EXPECT_EQ(row->GetRowHeaderWord(-2), 9);
    // A store to column 0 is ignored: column 1 keeps the 1 it was built with and does not take the
    // 9.
    row->SetColumnValue(0, value, false, false);
    EXPECT_EQ(row->GetColumnInteger(1), 1);
}

TEST_F(ColumnAccessTest, NumbersAreRoundedToTheColumnsDecimals) {
    struct Case {
        uint8_t subtype;
        double stored;
        double read;
        const char* entry;
    };
    // Halves round away from zero: 2.5 becomes 3 at no places, and -2.345 becomes -2.35 at two.
    // Entry 63 holds the eight bytes of the double, low byte first. Subtype 0x22 also has two
    // places but packs as 65 with a scaled integer: 00 00 00 EB is 235, for 2.35. The floating
    // subtype rounds nothing.
    const Case cases[] = {
        {2, 2.345, 2.35, "63 CD CC CC CC CC CC 02 40"},
        {2, -2.345, -2.35, "63 CD CC CC CC CC CC 02 C0"},
        {0x22, 2.345, 2.35, "65 00 00 00 EB"},
        {0, 2.5, 3, "63 00 00 00 00 00 00 08 40"},
        {SubtypeFloating, 2.345, 2.345, "63 C3 F5 28 5C 8F C2 02 40"},
        // Beyond 22 places the scale is the power pow gives, which for 23
        // places is not the nearest double to 10^23.
        {0x17, 1.7, 1.6999999999999997, "63 32 33 33 33 33 33 FB 3F"},
        {0x1B, 12.5, 12.500000000000002, "63 01 00 00 00 00 00 29 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        FakeDefinition definition;
        definition.Add(TypeNumber, c.subtype);
        ListObject* row = NewRow(definition);
        SetNumber(*row, 1, c.stored);
        FullValueCell value;
        row->GetColumnValue(1, TypeAsStored, 0, value, false);
        // This comparison accepts a difference of a few units in the last place, so it cannot tell
        // 1.6999999999999997 from 1.7. The last bit is checked by the packed bytes below, where
        // the entry starts with 32 and not 33.
        EXPECT_DOUBLE_EQ(value.InlineNumber(), c.read);
        EXPECT_EQ(value.Subtype(), c.subtype);
        // The case gives just the column's entry; 00 before it is the row header and E0 after it
        // ends the row.
        EXPECT_EQ(Hex(Packed(*row)), std::string("00 ") + c.entry + " E0");
    }
    // Keep subtype leaves the value as given.
    FakeDefinition definition;
    definition.Add(TypeNumber, 2);
    ListObject* row = NewRow(definition);
    FullValueCell cell;
    cell.SetNumber(2.345, SubtypeNotGiven);
    // The last argument asks to keep the subtype. The column has two places, so without it the
    // cell would hold 2.35.
    row->SetColumnValue(1, cell, false, true);
    EXPECT_DOUBLE_EQ(row->ColumnCell(1, false)->InlineNumber(), 2.345);
}

TEST_F(ColumnAccessTest, ShortIntegersAreClampedToAByte) {
    FakeDefinition definition;
    // Subtype 0x20 makes the first column a one-byte integer. The second has the same type without
    // it, to show that the limit comes from the subtype and not from the type.
    definition.Add(TypeInteger, 0x20).Add(TypeInteger);
    struct Case {
        int32_t value;
        int32_t stored;
        const char* packed;
    };
    // Values outside 0 to 255 go to the nearer limit and do not wrap: 300 is stored as 255, where
    // keeping its low byte would give 44, and -4 is stored as 0. In the packed row 67 is followed
    // by that one byte. Column 2 was not stored, so no entry for it stands before E0.
    const Case cases[] = {
        {300, 255, "00 67 FF E0"},
        {-4, 0, "00 67 00 E0"},
        {1, 1, "00 67 01 E0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case needs a new row, since a value left by the case before could hide a store that
        // did nothing.
        ListObject* row = NewRow(definition);
        SetInteger(*row, 1, c.value);
        EXPECT_EQ(row->GetColumnInteger(1), c.stored);
        EXPECT_EQ(Hex(Packed(*row)), c.packed);
    }
    // A plain integer column keeps 300.
    ListObject* row = NewRow(definition);
    SetInteger(*row, 2, 300);
    EXPECT_EQ(row->GetColumnInteger(2), 300);
}

// A text of 300 characters meets a column of at most 255. The store cuts it and writes the entry
// into the row's bytes straight away, so the cell afterwards refers to the row's data and the
// column no longer waits for packing, though it still counts as changed.
TEST_F(ColumnAccessTest, LongTextIsCutAndPackedAtOnce) {
    FakeDefinition definition;
    definition.Add(TypeCharacter, 0, 255).Add(TypeInteger);
    ListObject* row = NewRow(definition);
    SetText(*row, 1, std::string(300, 'x'));
    ValueCell& cell = row->RawCell(1);
    EXPECT_EQ(cell.Kind(), KindRowColumn);
    EXPECT_EQ(row->ColumnDefinitionOf(1).state & ColumnNeedsPacking, 0);
    EXPECT_TRUE(row->IsColumnChanged(1));
    EXPECT_TRUE(row->IsChanged());
    // Taken before the value is read and before Packed is called, so that the last comparison can
    // show that neither disturbs the entry.
    Bytes bytes = Data(*row);
    // One header byte, four bytes that introduce the text, 255 characters and the end byte: 261 in
    // all.
    ASSERT_EQ(bytes.size(), 1u + 4 + 255 + 1);
    // After the header 00, 81 begins a text. FE says that the length follows in two bytes, here 00
    // FF for 255; a short text such as "7" has its length directly after 81.
    EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 5)), "00 81 FE 00 FF");
    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), std::string(255, 'x'));
    EXPECT_EQ(row->ColumnDataLength(1), 255);
    // Packing leaves the entry as written.
    EXPECT_EQ(Packed(*row), bytes);
}

// Conversion happens twice over: on storing, to the type of the column, and on reading, to the
// type asked for. The packed bytes at the end show what the stores left, which the converted read
// must not have altered.
TEST_F(ColumnAccessTest, ValuesAreConvertedToTheColumnsType) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter).Add(TypeBinary);
    ListObject* row = NewRow(definition);
    SetText(*row, 1, "42");
    SetInteger(*row, 2, 7);
    SetInteger(*row, 3, 5);
    EXPECT_EQ(row->GetColumnInteger(1), 42);
    FullValueCell value;
    row->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "7");
    // A binary column takes any value unconverted.
    row->GetColumnValue(3, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Type(), TypeInteger);
    // Reading converts to the asked type.
    row->GetColumnValue(1, TypeCharacter, 0, value, false);
    EXPECT_EQ(TextOf(value), "42");
    // The text "42" was stored as the integer 2A, the integer 7 as a text of one character (81 01
    // 37), and the 5 in the binary column stayed an integer (67 05).
    EXPECT_EQ(Hex(Packed(*row)), "00 67 2A 81 01 37 67 05 E0");
}

TEST_F(ColumnAccessTest, DatesLoseThePartsTheirFormatDoesNotShow) {
    // Subtype 0 takes the first default format: day, month and year only.
    const uint8_t dateOnly[] = {7, '.', 4, '.', 2, 0x70, 1};
    // This default is shared by the whole program and is not part of the row. It has to be set
    // before the store, because the store uses it to decide which parts of the date remain.
    ValueDefaults().defaultDateFormats[0].SetBytes(dateOnly, sizeof dateOnly);
    FakeDefinition definition;
    definition.Add(TypeDateTime, 0).Add(TypeDateTime, 4);
    DateTime date;
    date.year = 2031;
    date.month = 7;
    date.day = 15;
    date.hour = 10;
    date.minute = 20;
    date.hasDate = 1;
    date.hasTime = 1;
    ListObject* row = NewRow(definition);
    FullValueCell cell;
    cell.SetDateTime(date, 4);
    row->SetColumnValue(1, cell, false, false);
    // The cell is filled again so that the second column starts from the complete date and time,
    // whatever the first store did to the cell passed to it.
    cell.SetDateTime(date, 4);
    row->SetColumnValue(2, cell, false, false);
    // The first entry keeps year, month and day: 07 EF is 2031, then 7 and 15. The second also
    // holds the time. There the year bytes 07 F0 and the hour byte 0B are one more than 2031 and
    // 10, while month, day and the minute (14, which is 20) are written unchanged. A change to
    // either encoding shows up here.
    EXPECT_EQ(Hex(Packed(*row)), "00 68 07 EF 07 0F 6A 07 F0 07 0F 0B 14 01 01 E0");
}

TEST_F(ColumnAccessTest, PackedEntriesAreReadWithoutDecoding) {
    FakeDefinition definition;
    // Binary columns take entries of whatever type unconverted, so eight different encodings can
    // stand side by side in one row.
    for (int i = 0; i < 8; ++i)
        definition.Add(TypeBinary, 0, 0);
    // In column order: 64 with four bytes, 00 01 11 70 for 70000; 67 with one byte, C8 for 200; 71
    // with two signed bytes, FF FB for -5; C7, which is 1 by itself; 73 with group 5 and field 7;
    // 93 with three bytes after its length; 93 with eight; and 81, the text "ab". Lengths must
    // agree with what follows, or the columns after them are found at the wrong place.
    ListObject* row =
        RowWithBytes(definition, {0x00, 0x64, 0x00, 0x01, 0x11, 0x70, 0x67, 0xC8, 0x71, 0xFF, 0xFB, 0xC7,
                                  0x73, 0x05, 0x07, 0x93, 0x03, 0x02, 0x85, 0x09, 0x93, 0x08, 0x02, 0x7F,
                                  0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x81, 0x02, 0x61, 0x62, 0xE0});
    EXPECT_EQ(row->GetColumnAsInteger(1), 70000);
    EXPECT_EQ(row->GetColumnAsInteger(2), 200);
    EXPECT_EQ(row->GetColumnAsInteger(3), -5);
    EXPECT_EQ(row->GetColumnAsInteger(4), 1);
    // A text that is no number reads as 0 and not as an error.
    EXPECT_EQ(row->GetColumnAsInteger(8), 0);
    int32_t group = 0;
    int16_t field = 0;
    EXPECT_TRUE(row->GetColumnReference(5, group, field));
    EXPECT_EQ(group, 5);
    EXPECT_EQ(field, 7);
    // The same group as in column 5 but in the longer form: 93 03 gives the length, 02 the kind,
    // and 85 09 stand for group 5 and field 9.
    EXPECT_TRUE(row->GetColumnReference(6, group, field));
    EXPECT_EQ(group, 5);
    EXPECT_EQ(field, 9);
    // A group too large for one byte is written after 7F in four bytes, 00 00 01 00 for 256, and
    // the field follows in two, 00 03.
    EXPECT_TRUE(row->GetColumnReference(7, group, field));
    EXPECT_EQ(group, 256);
    EXPECT_EQ(field, 3);
    // A text entry is no reference, so the answer is false. The group and field left in the
    // variables from column 7 are not checked here.
    EXPECT_FALSE(row->GetColumnReference(8, group, field));
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // The two bytes reported are 85 09; the length byte and the kind byte before them are not
    // counted.
    row->GetColumnTokenBytes(6, kind, bytes, length);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(length, 2);
    // An entry that is not of the 93 form gives kind 16 and length 0, so a caller has to look at
    // the kind before using the bytes.
    row->GetColumnTokenBytes(1, kind, bytes, length);
    EXPECT_EQ(kind, 16);
    EXPECT_EQ(length, 0);
    row->GetColumnDataBytes(8, bytes, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "ab");
    int16_t error = 0;
    // The length is that of the value's bytes without the leading byte: 4 for the integer after
    // 64, and 2 for "ab". C7 has nothing after it and still counts as 1.
    EXPECT_EQ(row->ColumnStoredLength(1, error), 4);
    EXPECT_EQ(row->ColumnStoredLength(4, error), 1);
    EXPECT_EQ(row->ColumnStoredLength(8, error), 2);
    // None of them built a value.
    for (int16_t c = 1; c <= 8; ++c)
        EXPECT_EQ(row->ColumnDefinitionOf(c).reload, 1) << c;
    // Once loaded and changed, the cell answers.
    SetInteger(*row, 2, 9);
    EXPECT_EQ(row->GetColumnAsInteger(2), 9);
}

TEST_F(ColumnAccessTest, TypesAndLengthsOfColumns) {
    FakeDefinition definition;
    definition.Add(TypeCharacter, 0, 30).Add(TypeInteger2).Add(TypeNumber, 2);
    ListObject* row = NewRow(definition);
    FieldType type;
    row->ColumnInfo(1, type, false);
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(type.length, 30);
    row->ColumnInfo(3, type, false);
    EXPECT_EQ(type.valueType, TypeNumber);
    EXPECT_EQ(type.subtype, 2);
    // Number columns report length 0, unlike the character column above, whose length of 30 comes
    // from its definition.
    EXPECT_EQ(type.length, 0);
    // The row has three columns. Asking about a fourth does not fail: it is described as binary,
    // the type that takes values unconverted.
    row->ColumnInfo(4, type, false);
    EXPECT_EQ(type.valueType, TypeBinary);
    EXPECT_EQ(row->ColumnMaximumLength(1), 30);
    EXPECT_TRUE(row->IsRecordNumberColumn(2));
    EXPECT_FALSE(row->IsRecordNumberColumn(3));
    // The decimals a hash-variable group stands for become the subtype.
    row->SetColumnSubtypeFromGroup(104, 3);
    EXPECT_EQ(row->ColumnDefinitionOf(3).subtype, 3);
    // The subtype is written through to the definition as well as to the row's own column, so the
    // change is not confined to this row. Field 2 counts from 0 and is column 3.
    EXPECT_EQ(definition.fields[2].type.subtype, 3);
    // Group 124 does not stand for a number of decimals: the column becomes floating, replacing
    // the 3 places set just before.
    row->SetColumnSubtypeFromGroup(124, 3);
    EXPECT_EQ(row->ColumnDefinitionOf(3).subtype, SubtypeFloating);
}

TEST_F(ColumnAccessTest, ChangeMarks) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger);
    ListObject* row = NewRow(definition);
    // Column 0 carries the mark of the row as a whole. Marking a column sets it too, which is why
    // it is asked about before and after column 2 is marked.
    EXPECT_FALSE(row->IsColumnChanged(0));
    row->MarkColumnChanged(2);
    EXPECT_TRUE(row->IsColumnChanged(0));
    EXPECT_TRUE(row->IsColumnChanged(2));
    EXPECT_FALSE(row->IsColumnChanged(1));
    // A column beyond those defined counts as unchanged, so callers may ask without checking the
    // range first.
    EXPECT_FALSE(row->IsColumnChanged(9));
    row->ClearColumnChanged(2);
    EXPECT_FALSE(row->IsColumnChanged(2));
    // Clearing the mark of column 2 leaves the row's own mark set, although no column is marked
    // now. AnyColumnChanged turns false after column 0 is cleared as well.
    EXPECT_TRUE(row->AnyColumnChanged());
    row->ClearColumnChanged(0);
    EXPECT_FALSE(row->AnyColumnChanged());
    row->SetColumnInteger(1, 4);
    EXPECT_TRUE(row->IsColumnChanged(1));
    // Column 2 was marked too: its empty value is written.
    EXPECT_EQ(Hex(Packed(*row)), "00 67 04 24 E0");
}

// A number or an integer stored in its cell in place is stored as
// SetColumnValue stores it: the same value, type, subtype, packed entry and
// change marks; any other value or column is left to SetColumnValue.
TEST_F(ColumnAccessTest, AFigureStoredInPlaceIsStoredAsSetColumnValueStoresIt) {
    struct Case {
        int32_t columnType;
        uint8_t columnSubtype;
        bool integer; // the value given is an integer, else a number
        double value;
        // Matters for numbers alone; an integer is given without a subtype.
        uint8_t valueSubtype;
        // Whether SetPlainColumnFigure is expected to take the value. False means that it must
        // decline and leave the row unmarked.
        bool inPlace;
    };
    // What counts is the value after scaling. 2^52 is 4503599627370496: at 2 places 45035996273704
    // scales to 4503599627370400, just below it, and 45035996273705 to 4503599627370500, just
    // above. At 14 places 45 and 46 lie on either side. 1e307 at 2 places would scale to 1e309,
    // beyond the range of a double. The cases of -0.0 and -0.4 are there for the sign of a zero
    // result.
    const Case cases[] = {
        {TypeNumber, 0, false, 2.5, SubtypeFloating, true},
        {TypeNumber, 0, false, -2.5, 2, true},
        {TypeNumber, 2, false, 2.345, SubtypeFloating, true},
        {TypeNumber, 2, false, -1e15 / 3, 0, true},
        {TypeNumber, 0x22, false, 2.345, 4, true},
        {TypeNumber, SubtypeFloating, false, 0.1, 3, true},
        // Numbers already at the column's places, of its subtype or not.
        {TypeNumber, 0, false, 3, 0, true},
        {TypeNumber, 0, false, 3, 2, true},
        {TypeNumber, 2, false, 2.25, 2, true},
        {TypeNumber, 0x22, false, 2.25, 2, true},
        {TypeNumber, 0, false, -0.0, 0, true},
        {TypeNumber, 0, false, -0.4, 0, true},
        {TypeNumber, 0, false, 1e300, 0, true},
        {TypeNumber, 2, false, 1e307, 2, true},
        // Whole numbers on both sides of 2^52 once scaled, where rounding
        // begins to move odd ones, and -0 at places.
        {TypeNumber, 0, false, 4503599627370495.0, 0, true},
        {TypeNumber, 0, false, 4503599627370497.0, 0, true},
        {TypeNumber, 0, false, -4503599627370495.0, 0, true},
        {TypeNumber, 0, false, -4503599627370497.0, 0, true},
        {TypeNumber, 0, false, 9007199254740994.0, 0, true},
        {TypeNumber, 2, false, 45035996273704.0, 0, true},
        {TypeNumber, 2, false, 45035996273705.0, 0, true},
        {TypeNumber, 2, false, -45035996273705.0, 2, true},
        {TypeNumber, 3, false, 4503599627370.0, 0, true},
        {TypeNumber, 3, false, 4503599627371.0, 0, true},
        {TypeNumber, 14, false, 45.0, 0, true},
        {TypeNumber, 14, false, 46.0, 0, true},
        {TypeNumber, 2, false, -0.0, 2, true},
        {TypeNumber, 0x22, false, -0.0, 0, true},
        {TypeNumber, 2, true, 7, 0, true},
        {TypeNumber, 0, true, -2147483647, 0, true},
        {TypeInteger, 0, true, 300, 0, true},
        {TypeInteger, 0x20, true, 300, 0, true},
        {TypeInteger, 0x20, true, -4, 0, true},
        {TypeInteger, 0x03, true, 12, 0, true},
        {TypeInteger, 0, false, 2.5, 0, false},
        {TypeCharacter, 0, false, 2.5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columnType) + "/" + std::to_string(c.columnSubtype) + " " +
                     std::to_string(c.value));
        FakeDefinition definition;
        definition.Add(c.columnType, c.columnSubtype).Add(TypeInteger);
        // Two rows of the same definition get the same value, one through SetColumnValue and one
        // in place. The first supplies the expected results, so no results are written in the
        // table and both paths have to change together.
        ListObject* ordinary = NewRow(definition);
        ListObject* inPlace = NewRow(definition);
        // Both columns first hold a stored value, and the marks that store made are cleared.
        // Otherwise the marks compared later would be set already and would prove nothing about
        // the store under test.
        for (ListObject* row : {ordinary, inPlace}) {
            FullValueCell start;
            start.SetInteger(0);
            row->SetColumnValue(1, start, false, false);
            row->ClearColumnChanged(0);
            row->ClearColumnChanged(1);
        }
        auto given = [&](ValueCell& cell) {
            if (c.integer)
                cell.SetInteger(static_cast<int32_t>(c.value));
            else
                cell.SetNumber(c.value, c.valueSubtype);
        };
        FullValueCell first;
        given(first);
        ordinary->SetColumnValue(1, first, false, false);
        ValueCell second;
        given(second);
        // The test stops here on a wrong answer, because after an unexpected refusal the
        // comparisons below would be between unrelated values.
        ASSERT_EQ(inPlace->SetPlainColumnFigure(1, second), c.inPlace);
        if (!c.inPlace) {
            // A refused store must leave no trace in the row's mark, since the caller goes on to
            // store the same value with SetColumnValue.
            EXPECT_FALSE(inPlace->IsColumnChanged(0));
            continue;
        }
        FullValueCell expected;
        FullValueCell stored;
        ordinary->GetColumnValue(1, TypeAsStored, 0, expected, false);
        inPlace->GetColumnValue(1, TypeAsStored, 0, stored, false);
        EXPECT_EQ(stored.Type(), expected.Type());
        EXPECT_EQ(stored.Subtype(), expected.Subtype());
        EXPECT_EQ(stored.Kind(), expected.Kind());
        double storedPayload = stored.InlineNumber();
        double expectedPayload = expected.InlineNumber();
        // The bytes are compared because == treats 0.0 and -0.0 as equal, and the sign of a zero
        // must match as well.
        EXPECT_EQ(std::memcmp(&storedPayload, &expectedPayload, sizeof(double)), 0);
        // The marks are compared before Packed is called, so nothing that packing does can
        // influence them.
        EXPECT_EQ(inPlace->IsColumnChanged(0), ordinary->IsColumnChanged(0));
        EXPECT_EQ(inPlace->IsColumnChanged(1), ordinary->IsColumnChanged(1));
        EXPECT_EQ(Hex(Packed(*inPlace)), Hex(Packed(*ordinary)));
    }
}

// A call's value or a returned value stored by SetPlainColumnValue is
// stored as SetColumnValue stores it, whatever the cell held before (never
// stored, a figure, a text, an entry still packed in the row): the same
// value, type, subtype, packed entry and change marks. A text is converted
// for the column as SetColumnValue converts it. Values of another kind,
// columns of another type or not loaded are left to SetColumnValue.
TEST_F(ColumnAccessTest, AValueStoredPlainlyIsStoredAsSetColumnValueStoresIt) {
    // Kinds of value to store. Number, Integer and Boolean take their figure from the case; the
    // others are fixed in the give function below, which needs a branch for each name added here.
    enum class Given {
        Number,
        Integer,
        Empty,
        EmptyText,
        Null,
        NullText,
        Boolean,
        Text,
        Digit,
        DecimalText,
        Word,
        Large
    };
    // State of column 1 before the store. Nothing means that no value was stored, Figure and Text
    // that one went in through SetColumnValue, and Packed that the row was rebuilt from bytes and
    // its cells are not loaded yet.
    enum class Before { Nothing, Figure, Text, Packed };
    struct Case {
        int32_t columnType;
        uint8_t columnSubtype;
        Given given;
        double value;
        uint8_t valueSubtype;
        Before before;
        // Whether SetPlainColumnValue is expected to take the value; false means that it declines
        // and changes no mark.
        bool plain;
    };
    // The cases pair a value with what the cell held before, because a store over a text has
    // something to replace that a store over a figure has not. Both ends of the 32-bit range
    // appear, as do 300 and -4 for the one-byte column, whose limits are 0 and 255. The expected
    // value is not listed: it is whatever SetColumnValue makes of the same input.
    const Case cases[] = {
        // Figures of each kind into each column, over each earlier cell.
        {TypeNumber, 0, Given::Number, 2.5, SubtypeFloating, Before::Nothing, true},
        {TypeNumber, 0, Given::Number, 2.5, SubtypeFloating, Before::Figure, true},
        {TypeNumber, 0, Given::Number, 2.5, SubtypeFloating, Before::Text, true},
        {TypeNumber, 2, Given::Number, -2.345, 4, Before::Text, true},
        {TypeNumber, 0x22, Given::Number, 2.345, 0, Before::Figure, true},
        {TypeNumber, SubtypeFloating, Given::Number, 0.1, 3, Before::Figure, true},
        {TypeNumber, 0, Given::Number, 1e300, 0, Before::Nothing, true},
        {TypeNumber, 2, Given::Integer, 7, 0, Before::Figure, true},
        {TypeNumber, 0, Given::Integer, 2147483647, 0, Before::Text, true},
        {TypeNumber, 0, Given::Integer, -2147483647 - 1, 0, Before::Nothing, true},
        {TypeInteger, 0, Given::Integer, 2147483647, 0, Before::Figure, true},
        {TypeInteger, 0, Given::Integer, -2147483647 - 1, 0, Before::Text, true},
        {TypeInteger, 0x20, Given::Integer, 300, 0, Before::Figure, true},
        {TypeInteger, 0x20, Given::Integer, -4, 0, Before::Text, true},
        {TypeInteger, 0x03, Given::Integer, 12, 0, Before::Nothing, true},
        // The empty value a call's return target is given first.
        {TypeNumber, 0, Given::Empty, 0, 0, Before::Nothing, true},
        {TypeNumber, 2, Given::Empty, 0, 0, Before::Figure, true},
        {TypeNumber, SubtypeFloating, Given::Empty, 0, 0, Before::Text, true},
        {TypeInteger, 0, Given::Empty, 0, 0, Before::Figure, true},
        {TypeInteger, 0x22, Given::Empty, 0, 0, Before::Text, true},
        {TypeInteger, SubtypeNotGiven, Given::Empty, 0, 0, Before::Figure, true},
        {TypeNumber, SubtypeNotGiven, Given::Empty, 0, 0, Before::Nothing, true},
        // Texts, such as the empty text of an external function's value.
        {TypeNumber, 0, Given::EmptyText, 0, 0, Before::Figure, true},
        {TypeNumber, 2, Given::EmptyText, 0, 0, Before::Text, true},
        {TypeInteger, 0x22, Given::EmptyText, 0, 0, Before::Nothing, true},
        {TypeNumber, SubtypeNotGiven, Given::EmptyText, 0, 0, Before::Figure, true},
        {TypeNumber, SubtypeFloating, Given::EmptyText, 0, 0, Before::Figure, true},
        {TypeInteger, 0, Given::EmptyText, 0, 0, Before::Text, true},
        {TypeInteger, SubtypeNotGiven, Given::EmptyText, 0, 0, Before::Figure, true},
        {TypeNumber, 0, Given::Text, 0, 0, Before::Figure, true},
        {TypeInteger, 0x20, Given::Text, 0, 0, Before::Text, true},
        {TypeNumber, 0, Given::Digit, 0, 0, Before::Text, true},
        {TypeInteger, 0, Given::Digit, 0, 0, Before::Figure, true},
        {TypeNumber, 0, Given::DecimalText, 0, 0, Before::Figure, true},
        {TypeNumber, 1, Given::DecimalText, 0, 0, Before::Nothing, true},
        {TypeNumber, SubtypeFloating, Given::DecimalText, 0, 0, Before::Text, true},
        {TypeInteger, 0, Given::DecimalText, 0, 0, Before::Figure, true},
        {TypeNumber, 2, Given::Word, 0, 0, Before::Figure, true},
        {TypeInteger, 0, Given::Word, 0, 0, Before::Text, true},
        {TypeInteger, 0x20, Given::Large, 0, 0, Before::Figure, true},
        {TypeInteger, 0x22, Given::DecimalText, 0, 0, Before::Text, true},
        {TypeNumber, 0x22, Given::Large, 0, 0, Before::Nothing, true},
        {TypeNumber, SubtypeNotGiven, Given::Large, 0, 0, Before::Figure, true},
        // Left to SetColumnValue: a row whose cells wait to be rebuilt
        // from its packed bytes, values of other kinds, other columns.
        {TypeNumber, 0, Given::Number, 2.5, SubtypeFloating, Before::Packed, false},
        {TypeInteger, 0, Given::Empty, 0, 0, Before::Packed, false},
        {TypeInteger, 0, Given::Number, 2.5, 0, Before::Figure, false},
        {TypeNumber, 0, Given::EmptyText, 0, 0, Before::Packed, false},
        {TypeNumber, 0, Given::Text, 0, 0, Before::Packed, false},
        {TypeNumber, 0, Given::Null, 0, 0, Before::Figure, false},
        {TypeNumber, 0, Given::NullText, 0, 0, Before::Figure, false},
        {TypeInteger, 0, Given::NullText, 0, 0, Before::Text, false},
        {TypeNumber, 0, Given::Boolean, 1, 0, Before::Figure, false},
        {TypeCharacter, 0, Given::Text, 0, 0, Before::Text, false},
        {TypeCharacter, 0, Given::Number, 2.5, 0, Before::Text, false},
        {TypeCharacter, 0, Given::Empty, 0, 0, Before::Text, false},
    };
    // It takes the base cell type, so the same function fills a compact cell and a full one, and
    // both rows are given equal input.
    auto give = [](const Case& c, ValueCell& cell) {
        switch (c.given) {
        case Given::Number:
            cell.SetNumber(c.value, c.valueSubtype);
            break;
        case Given::Integer:
            cell.SetInteger(static_cast<int32_t>(c.value));
            break;
        case Given::Empty:
            cell.SetEmptyOfType(TypeEmpty, SubtypeNotGiven);
            break;
        case Given::EmptyText:
            // An empty text has a type, unlike the plain empty value above. The null text further
            // down has this same type but is null, and that alone makes the plain store decline
            // it.
            cell.SetEmptyOfType(TypeCharacter, 0);
            break;
        case Given::Null:
            cell.SetNullOfType(TypeEmpty, SubtypeNotGiven);
            break;
        case Given::Boolean:
            cell.SetBoolean(static_cast<int16_t>(c.value), 0);
            break;
        case Given::Text:
            cell.SetData(TypeCharacter, "12", 2, 0);
            break;
        case Given::Digit:
            cell.SetData(TypeCharacter, "7", 1, 0);
            break;
        case Given::DecimalText:
            cell.SetData(TypeCharacter, "-2.75", 5, 0);
            break;
        case Given::Word:
            cell.SetData(TypeCharacter, "x", 1, 0);
            break;
        case Given::NullText:
            cell.SetNullOfType(TypeCharacter, 0);
            break;
        case Given::Large:
            cell.SetData(TypeCharacter, "300", 3, 0);
            break;
        }
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        FakeDefinition definition;
        definition.Add(c.columnType, c.columnSubtype).Add(TypeInteger);
        // Called once for each of the two rows, so that they begin in the same state without
        // sharing anything that the first store could change.
        auto prepare = [&]() {
            ListObject* row = NewRow(definition);
            FullValueCell start;
            // The start value goes through SetColumnValue, so a number or integer column holds its
            // own conversion of "abc" and not the text itself.
            if (c.before == Before::Text)
                start.SetData(TypeCharacter, "abc", 3, 0);
            else
                start.SetInteger(5);
            if (c.before != Before::Nothing)
                row->SetColumnValue(1, start, false, false);
            // The first row serves just to produce the bytes. The row built from them has loaded
            // no cells, which is the state the plain store must decline.
            if (c.before == Before::Packed)
                row = RowWithBytes(definition, Packed(*row));
            // Done last, since the preparing store sets marks too. Both rows then start unmarked,
            // and later marks come from the store under test.
            row->ClearColumnChanged(0);
            row->ClearColumnChanged(1);
            return row;
        };
        // The value given in a compact cell and in a full one, whose text
        // may be read apart from its bytes.
        for (bool fullCell : {false, true}) {
            SCOPED_TRACE(fullCell ? "full cell" : "compact cell");
            ListObject* ordinary = prepare();
            ListObject* plain = prepare();
            FullValueCell first;
            give(c, first);
            ordinary->SetColumnValue(1, first, false, false);
            ValueCell compact;
            FullValueCell full;
            // Bound to the base type, so the call below is the same for both kinds of cell and
            // nothing but the cell behind it differs.
            ValueCell& second = fullCell ? full : compact;
            give(c, second);
            // Stops the test on a wrong answer, as the comparisons that follow assume that the
            // plain store took the value exactly where the case says so.
            ASSERT_EQ(plain->SetPlainColumnValue(1, second), c.plain);
            if (!c.plain) {
                EXPECT_FALSE(plain->IsColumnChanged(0));
                continue;
            }
            FullValueCell expected;
            FullValueCell stored;
            ordinary->GetColumnValue(1, TypeAsStored, 0, expected, false);
            plain->GetColumnValue(1, TypeAsStored, 0, stored, false);
            EXPECT_EQ(stored.Type(), expected.Type());
            EXPECT_EQ(stored.Subtype(), expected.Subtype());
            EXPECT_EQ(stored.Kind(), expected.Kind());
            // Numbers are compared by their bytes to catch a zero of the wrong sign. Other values
            // held in the cell itself are compared as integers, and values held elsewhere are
            // covered by the packed bytes at the end.
            if (expected.Type() == TypeNumber) {
                double storedPayload = stored.InlineNumber();
                double expectedPayload = expected.InlineNumber();
                EXPECT_EQ(std::memcmp(&storedPayload, &expectedPayload, sizeof(double)), 0);
            } else if (expected.Kind() == KindInline) {
                EXPECT_EQ(stored.InlineInteger(), expected.InlineInteger());
            }
            // The value given is left as SetColumnValue leaves it.
            EXPECT_EQ(second.Type(), first.Type());
            EXPECT_EQ(second.Subtype(), first.Subtype());
            EXPECT_EQ(second.Kind(), first.Kind());
            // The caller's cell is compared with the one passed to SetColumnValue and not with the
            // original input, because it is the effect on the argument that has to agree.
            if (first.Kind() == KindInline && first.Type() == TypeInteger) {
                EXPECT_EQ(second.InlineInteger(), first.InlineInteger());
            } else if (first.Kind() == KindInline && first.Type() == TypeNumber) {
                EXPECT_EQ(second.InlineNumber(), first.InlineNumber());
            }
            EXPECT_EQ(plain->IsColumnChanged(0), ordinary->IsColumnChanged(0));
            EXPECT_EQ(plain->IsColumnChanged(1), ordinary->IsColumnChanged(1));
            EXPECT_EQ(Hex(Packed(*plain)), Hex(Packed(*ordinary)));
        }
    }
    // A column the row does not have yet, or a calculated one, is left too.
    FakeDefinition definition;
    definition.Add(TypeNumber);
    ListObject* row = NewRow(definition);
    ValueCell value;
    value.SetInteger(3);
    // The definition has one column, so column 2 does not exist yet. The plain store adds no
    // columns.
    EXPECT_FALSE(row->SetPlainColumnValue(2, value));
    // The switch is for the row as a whole. This test gives column 1 no calculation, and the plain
    // store declines it all the same.
    row->SetCalculatedColumns(true);
    EXPECT_FALSE(row->SetPlainColumnValue(1, value));
}

TEST_F(ColumnAccessTest, CalculatedColumnsAreEvaluatedOncePerRecord) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger);
    // The calculation belongs to the definition. Column 2 gets none and keeps reading its stored
    // value.
    definition.fields[0].calculation = {0x01, 0x02};
    ListObject* row = RowWithBytes(definition, {0x00, 0x27, 0x67, 0x05, 0xE0});
    row->SetCalculatedColumns(true);
    row->SetRowPresent(true);
    // The fake evaluator's result rises with each evaluation, so the value read tells which
    // evaluation it came from. The second read again gives 1: the result was kept.
    EXPECT_EQ(row->GetColumnInteger(1), 1);
    EXPECT_EQ(row->GetColumnInteger(1), 1);
    EXPECT_EQ(row->GetColumnInteger(2), 5);
    EXPECT_EQ(Evaluations(), 1);
    // Announcing the row once more counts as a new record, even though it was present already. The
    // kept result is dropped and the next read gives 2.
    row->SetRowPresent(true);
    EXPECT_EQ(row->GetColumnInteger(1), 2);
    EXPECT_EQ(Evaluations(), 2);
    const uint8_t other[] = {0x03};
    // Replacing the calculation also drops the kept result: the next read evaluates again and
    // gives 3 without the row being announced anew.
    row->SetColumnCalculation(1, other, 1, 1);
    EXPECT_EQ(definition.fields[0].calculation, Bytes{0x03});
    EXPECT_EQ(row->GetColumnInteger(1), 3);
    EXPECT_EQ(Evaluations(), 3);
}

// Rows 0 to n - 1 each hold in column 1 a reference to column 1 of the next
// row; row n holds the value 99.
class ReferenceChain {
public:
    // The function that makes rows is passed in because it belongs to the test fixture, which this
    // class is not part of.
    ReferenceChain(const std::function<ListObject*(FakeDefinition&)>& make, int references) {
        m_references.Add(32);
        m_values.Add(TypeInteger);
        // The loop includes the end value, so there is one row more than there are references; the
        // extra last row has an integer column for the value.
        for (int i = 0; i <= references; ++i)
            m_rows.push_back(make(i < references ? m_references : m_values));
        SetInteger(*m_rows.back(), 1, 99);
        for (int i = 0; i < references; ++i)
            Link(i, i + 1);
    }
    // Linking a row a second time replaces its earlier reference, which is how a test turns a
    // finished chain into a cycle.
    void Link(int from, int to) {
        FakeReference target{m_rows[static_cast<size_t>(to)], 1};
        EXPECT_TRUE(m_rows[static_cast<size_t>(from)]->SetColumnVariableReference(1, target.AsReference()));
    }
    ListObject& Row(int i) { return *m_rows[static_cast<size_t>(i)]; }

private:
    FakeDefinition m_references;
    FakeDefinition m_values;
    // The chain does not delete these rows; it just keeps the pointers it was given.
    std::vector<ListObject*> m_rows;
};

class ReferenceTest : public RowTest {
protected:
    // Wraps the fixture's NewRow so that ReferenceChain can call it.
    std::function<ListObject*(FakeDefinition&)> MakeRow = [this](FakeDefinition& d) { return NewRow(d); };
};

TEST_F(ReferenceTest, TwentyReferencesReadThroughAndACycleReadsEmpty) {
    ReferenceChain twenty(MakeRow, 20);
    FullValueCell value;
    twenty.Row(0).GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 99);
    // The conversion applies to the value at the end of the chain: the integer 99 comes back as
    // the text "99".
    twenty.Row(0).GetColumnValue(1, TypeCharacter, 0, value, false);
    EXPECT_EQ(TextOf(value), "99");
    // Read raw, the column gives the reference's own cell.
    twenty.Row(0).GetColumnValue(1, TypeAsStored, 0, value, true);
    EXPECT_EQ(value.Kind(), KindReference);

    // One reference more than the limit. From row 0 there are 21 to follow and the read gives up
    // with an empty value; from row 1 of the same chain there are 20, and it reaches 99.
    ReferenceChain twentyOne(MakeRow, 21);
    twentyOne.Row(0).GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_TRUE(value.IsEmpty());
    twentyOne.Row(1).GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 99);

    ReferenceChain cycle(MakeRow, 3);
    // Row 2 now points back to row 0, so the path runs 0, 1, 2, 0 and does not come to row 3,
    // which holds 99. The limit on references is what ends the read.
    cycle.Link(2, 0);
    cycle.Row(0).GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_TRUE(value.IsEmpty());
    // The count of dereferences is back at 0: a fresh chain reads through.
    twenty.Row(0).GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.GetInteger(), 99);
}

TEST_F(ReferenceTest, StoringGoesThroughTheReference) {
    ReferenceChain chain(MakeRow, 2);
    // The store follows the path from row 0 through row 1 and replaces the 99 in row 2. The
    // references themselves stay in place.
    SetInteger(chain.Row(0), 1, 7);
    EXPECT_EQ(chain.Row(2).GetColumnInteger(1), 7);
    EXPECT_FALSE(AssignmentRefused);

    // An object column whose reference names nothing refuses the value.
    FakeDefinition objects;
    objects.Add(TypeObject);
    ListObject* row = NewRow(objects);
    SetInteger(*row, 1, 7);
    // The refusal is reported through this flag, and the column stays empty: the 7 is not stored
    // in place of the missing target.
    EXPECT_TRUE(AssignmentRefused);
    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_TRUE(value.IsEmpty());
    // Only a reference column takes a reference.
    FakeReference target{row, 1};
    EXPECT_FALSE(row->SetColumnVariableReference(1, target.AsReference()));
}
