// Values in packed field form: the bytes each field type gets, the presence
// byte, cutting to a maximum, clamping, and reading back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "tests/core/row_test_support.h"
#include "tests/core/value_test_support.h"

namespace {

using row_test::Bytes;
using row_test::Hex;
using value_test::Date;

// Packs a cell and returns just the bytes written. The buffer is 16 bytes longer than the maximum
// and filled with 0xEE, so a write past the reported size shows up. A negative maximum must give
// size 0.
Bytes Pack(ValueCell& cell, int16_t fieldType, bool withPresence = false, int32_t maximum = 1000,
           bool keepCell = true) {
    Bytes out(static_cast<size_t>(maximum > 0 ? maximum : 1) + 16, 0xEE);
    // Starts at -1, so a call that never sets the size fails the check below.
    int32_t size = -1;
    cell.PackForField(fieldType, withPresence, maximum, out.data(), size, keepCell);
    EXPECT_GE(size, 0);
    EXPECT_LE(size, maximum < 0 ? 0 : maximum);
    // Nothing is written past the size given back.
    for (size_t i = static_cast<size_t>(size); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "byte " << i << " of type " << fieldType;
    out.resize(static_cast<size_t>(size));
    return out;
}

// A null output pointer asks for the size alone. The cell is kept, so the same one can be measured
// and then packed.
int32_t SizeOf(ValueCell& cell, int16_t fieldType, bool withPresence, int32_t maximum = 1000) {
    int32_t size = -1;
    cell.PackForField(fieldType, withPresence, maximum, nullptr, size, true);
    return size;
}

DateTime TimeOnly(int hour, int minute) {
    DateTime time;
    time.hour = static_cast<uint8_t>(hour);
    time.minute = static_cast<uint8_t>(minute);
    // Without this flag the hour and minute would not count as a time; the date flag stays unset.
    time.hasTime = 1;
    return time;
}

// Makers of the cells of the cases.
using Maker = std::function<void(FullValueCell&)>;

// The makers capture by value, so a case table can hold them after their arguments are gone.
Maker Integer(int32_t value) {
    return [value](FullValueCell& cell) { cell.SetInteger(value); };
}

Maker Number(double value, uint8_t decimals = 2) {
    return [value, decimals](FullValueCell& cell) { cell.SetNumber(value, decimals); };
}

Maker DateCell(const DateTime& date, uint8_t subtype = 4) {
    return [date, subtype](FullValueCell& cell) { cell.SetDateTime(date, subtype); };
}

Maker Text(const std::string& text) {
    // Holds its own copy of the string and passes the length, so no terminator is needed.
    return [text](FullValueCell& cell) {
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    };
}

class FieldFormTest : public value_test::ValueTest {};

// Types 36 and 37 hold a date in 16 bits: years since the base times 512, plus month times 32,
// plus day. 1998-07-04 from 1900 is 98 * 512 + 7 * 32 + 4 = 0xC4E4, stored low byte first. Dates
// past the century become the last day it can hold, 31 December of the base plus 99 years; earlier
// ones become 0.
TEST_F(FieldFormTest, FixedFormsOfTheCases) {
    // Type 10 stores year and hour one higher, so 0 can mean absent: 1998 becomes 07 CF and hour 9
    // becomes 0A. A date without a time is written as midnight, hour byte 01. Type 8 stores the
    // year as it is, 07 CE.
    struct Case {
        const char* what;
        Maker make;
        int16_t fieldType;
        // Integers stand high byte first, while the double and the date words stand low byte
        // first. A 16-bit value out of range becomes 80 01, that is -32767, whether it was too
        // large or too small.
        const char* bytes;
    };
    // The packed and offset forms add a constant so that negative numbers become positive ones,
    // which sort correctly as plain bytes. Packed decimal adds 99,999,999,999 after scaling: 12.34
    // with two decimals is 1234 and gives 100000001233, two digits to a byte. The offset form adds
    // 999,999,999: 5 gives 1,000,000,004, or 3B 9A CA 04. Values beyond either end are clamped, to
    // 0 below and to twice the constant above.
    const Case cases[] = {
        {"1998-07-04 from 1900", DateCell(Date(1998, 7, 4)), 36, "E4 C4"},
        {"1998-07-04 from 1980", DateCell(Date(1998, 7, 4)), 37, "E4 24"},
        {"2000 is past 1900's century", DateCell(Date(2000, 1, 1)), 36, "9F C7"},
        {"2080 is past 1980's century", DateCell(Date(2080, 3, 3)), 37, "9F C7"},
        {"1899 is before the base", DateCell(Date(1899, 12, 31)), 36, "00 00"},
        {"a time has no date word", DateCell(TimeOnly(9, 5), 6), 36, "00 00"},
        {"300 as a byte", Integer(300), 7, "FF"},
        {"-5 as a byte", Integer(-5), 7, "00"},
        {"40000 as 16 bits", Integer(40000), 17, "80 01"},
        {"-40000 as 16 bits", Integer(-40000), 17, "80 01"},
        {"32767 as 16 bits", Integer(32767), 17, "7F FF"},
        {"-2 as 16 bits", Integer(-2), 17, "FF FE"},
        {"70000 as a constant", Integer(70000), 20, "80 01"},
        {"-2 as 32 bits", Integer(-2), 4, "FF FF FF FE"},
        {"0.125 in hundredths, rounded", Number(0.125, 3), 5, "00 00 00 0D"},
        {"1.5 as a double", Number(1.5), 3, "00 00 00 00 00 00 F8 3F"},
        {"packed decimal zero", Number(0), 42, "09 99 99 99 99 99"},
        {"12.34 packed, 2 decimals", Number(12.34), 42, "10 00 00 00 12 33"},
        {"-1 packed", Number(-1, 0), 40, "09 99 99 99 99 98"},
        {"too big packed", Number(1e12, 0), 40, "19 99 99 99 99 98"},
        {"too small packed", Number(-1e12, 0), 40, "00 00 00 00 00 00"},
        {"5 offset", Integer(5), 60, "3B 9A CA 04"},
        {"1.5 offset, 2 decimals", Number(1.5), 62, "3B 9A CA 95"},
        {"too big offset", Integer(1000000000), 60, "77 35 93 FE"},
        {"too small offset", Integer(-1000000000), 60, "00 00 00 00"},
        {"date only as 10 marks the time", DateCell(Date(1998, 7, 4), 1), 10, "07 CF 07 04 01 00 01 01"},
        {"time only as 10", DateCell(TimeOnly(9, 5), 6), 10, "00 00 00 00 0A 05 01 01"},
        {"date as 8", DateCell(Date(1998, 7, 4)), 8, "07 CE 07 04"},
        {"no time as 9", DateCell(Date(1998, 7, 4)), 9, "00 00"},
        {"true", [](FullValueCell& cell) { cell.SetBoolean(2, 0); }, 11, "02"},
        {"inline token", [](FullValueCell& cell) { cell.SetReferenceToken(0x81, 7); }, 19, "81 07"},
        {"the ten-byte number writes zeros", Number(3), 39, "00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        FullValueCell cell;
        c.make(cell);
        EXPECT_EQ(Hex(Pack(cell, c.fieldType)), c.bytes) << c.what;
    }
}

TEST_F(FieldFormTest, PresenceByteAndMaximum) {
    FullValueCell number;
    // Four different bytes, so a cut result shows that the high ones are kept.
    number.SetInteger(0x01020304);
    EXPECT_EQ(Hex(Pack(number, 4, true)), "01 01 02 03 04");
    // The presence byte counts towards the maximum, leaving room for two of the four bytes.
    EXPECT_EQ(Hex(Pack(number, 4, true, 3)), "01 01 02") << "cut to the maximum";
    EXPECT_EQ(Hex(Pack(number, 4, false, 3)), "01 02 03");
    EXPECT_EQ(Hex(Pack(number, 4, true, 0)), "") << "not even the presence byte fits";
    // Asking for the size only ignores the maximum of fixed forms.
    EXPECT_EQ(SizeOf(number, 4, true, 2), 5);
    EXPECT_EQ(SizeOf(number, 4, false), 4);

    FullValueCell bytes;
    bytes.SetData(TypeBinary, "\x10\x20\x30", 3, 0);
    EXPECT_EQ(Hex(Pack(bytes, 12, true, 1)), "01");
    EXPECT_EQ(Hex(Pack(bytes, 12, true, 3)), "01 10 20");
    EXPECT_EQ(Hex(Pack(bytes, 12, false, 2)), "10 20");
    EXPECT_EQ(SizeOf(bytes, 12, true), 4);

    FullValueCell null;
    // A null is a presence byte of 0 with no data, and without that byte it leaves no trace. The
    // untouched cell below is empty but not null, so it gets a 1.
    null.SetNullOfType(TypeCharacter, 0);
    EXPECT_EQ(Hex(Pack(null, 1, true)), "00");
    EXPECT_EQ(Hex(Pack(null, 1, false)), "");
    FullValueCell empty;
    EXPECT_EQ(Hex(Pack(empty, 1, true)), "01");
}

TEST_F(FieldFormTest, KeepCellPacksACopy) {
    FullValueCell kept;
    kept.SetNumber(12.5, 1);
    // The text "12.5" in ASCII. Packing a number into a character field needs a conversion; with
    // keepCell it happens on a copy, and without it the cell itself becomes text, as its type
    // shows below.
    EXPECT_EQ(Hex(Pack(kept, 1, false, 100, true)), "31 32 2E 35");
    EXPECT_EQ(kept.Type(), TypeNumber);
    FullValueCell converted;
    converted.SetNumber(12.5, 1);
    EXPECT_EQ(Hex(Pack(converted, 1, false, 100, false)), "31 32 2E 35");
    EXPECT_EQ(converted.Type(), TypeCharacter);
}

TEST_F(FieldFormTest, ReadingBack) {
    struct Case {
        const char* what;
        Maker make;
        int16_t fieldType;
    };
    // The values are ones their field can hold exactly, some at its limit: 2079-12-31 is the last
    // day counted from 1980, and -999999999 is stored as offset 0.
    const Case cases[] = {
        {"double", Number(-3.25), 3},
        {"integer", Integer(-123456), 4},
        {"hundredths", Number(-7.5), 5},
        {"byte", Integer(200), 7},
        {"date", DateCell(Date(2024, 2, 29), 1), 8},
        {"time", DateCell(TimeOnly(23, 59), 6), 9},
        {"date word", DateCell(Date(1998, 7, 4), 0), 36},
        {"date word from 1980", DateCell(Date(2079, 12, 31), 1), 37},
        {"16 bits", Integer(-32000), 17},
        {"packed decimal", Number(-1234.56), 42},
        {"packed decimal zero", Number(0, 0), 40},
        {"offset integer", Integer(-999999999), 60},
        {"offset number", Number(12.3, 1), 61},
        {"text", Text("hello"), 1},
    };
    for (const Case& c : cases) {
        FullValueCell cell;
        c.make(cell);
        Bytes bytes = Pack(cell, c.fieldType, true);
        FullValueCell back;
        back.UnpackFromField(c.fieldType, cell.Subtype(), true, bytes.data(),
                             static_cast<int32_t>(bytes.size()));
        // The type must come from the field type alone, while Compare checks that the value
        // survived.
        EXPECT_EQ(back.Type(), FieldTypeToValueType(c.fieldType)) << c.what;
        EXPECT_EQ(back.Compare(cell), 0) << c.what;
    }
    // The field type decides the type read back.
    FullValueCell constant;
    const uint8_t word[] = {0xFF, 0xFE};
    // The two bytes are read as a signed number, so FF FE is -2 and not 65534.
    constant.UnpackFromField(20, 255, false, word, 2);
    EXPECT_EQ(constant.Type(), TypeInteger);
    EXPECT_EQ(constant.GetInteger(), -2);
    const uint8_t offset[] = {0x3B, 0x9A, 0xCA, 0x04};
    FullValueCell scaled;
    // 1,000,000,004 less 999,999,999 is 5, and two decimals make it 0.05. The subtype 255 passed
    // in gives way to the 2 that the field type implies.
    scaled.UnpackFromField(62, 255, false, offset, 4);
    EXPECT_EQ(scaled.Type(), TypeNumber);
    EXPECT_EQ(scaled.Subtype(), 2);
    EXPECT_DOUBLE_EQ(scaled.InlineNumber(), 0.05);
}

TEST_F(FieldFormTest, OddBytesReadBack) {
    // A first byte 0 is a null character value whatever the type.
    const uint8_t absent[] = {0, 1, 2, 3, 4};
    FullValueCell null;
    null.UnpackFromField(4, 0, true, absent, 5);
    EXPECT_EQ(null.Type(), TypeCharacter);
    EXPECT_TRUE(null.IsNull());

    // These digits are the constant itself, so taking it away leaves 0.
    const uint8_t zero[] = {0x09, 0x99, 0x99, 0x99, 0x99, 0x99};
    FullValueCell packed;
    packed.UnpackFromField(42, 255, false, zero, 6);
    EXPECT_EQ(packed.Type(), TypeNumber);
    EXPECT_EQ(packed.InlineNumber(), 0);
    EXPECT_EQ(packed.Subtype(), 2);

    // A token takes two bytes; with the second missing, the type stays but the cell is empty.
    const uint8_t one[] = {0x81};
    FullValueCell token;
    token.UnpackFromField(19, 255, false, one, 1);
    EXPECT_EQ(token.Type(), TypeReferenceToken);
    EXPECT_EQ(token.Kind(), KindEmpty);

    // The ten-byte number is read only from exactly 8 bytes.
    double value = 2.5;
    // One byte longer than the double, so the same buffer serves both lengths; the ninth byte
    // alone turns the result to 0.
    uint8_t eight[9] = {};
    std::memcpy(eight, &value, 8);
    FullValueCell exact;
    exact.UnpackFromField(39, 1, false, eight, 8);
    EXPECT_EQ(exact.InlineNumber(), 2.5);
    FullValueCell other;
    other.UnpackFromField(39, 1, false, eight, 9);
    EXPECT_EQ(other.InlineNumber(), 0);

    // Short fixed forms read the missing bytes as 0; a month of 0 is no date.
    const uint8_t shortInteger[] = {0x01};
    FullValueCell cut;
    cut.UnpackFromField(4, 255, false, shortInteger, 1);
    // The byte present is the highest one, and the three missing low bytes count as 0.
    EXPECT_EQ(cut.GetInteger(), 0x01000000);
    // The word 0xC404 has year 98 and day 4 but month 0. The cell still becomes a date value, only
    // without a date in it.
    const uint8_t noMonth[] = {0x04, 0xC4};
    FullValueCell noDate;
    noDate.UnpackFromField(36, 0, false, noMonth, 2);
    EXPECT_EQ(noDate.Type(), TypeDateTime);
    EXPECT_FALSE(noDate.InlineDateTime().hasDate);

    // Any other field type keeps the bytes as its value type.
    FullValueCell raw;
    raw.UnpackFromField(23, 0, false, reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(raw.Type(), TypeBinary);
    EXPECT_EQ(raw.DataLength(), 2);
}

class FieldFormContainerTest : public row_test::RealDefinitionsTest {};

TEST_F(FieldFormContainerTest, AListTravelsInItsStoredForm) {
    int16_t error = 0;
    // The list gets two lines, which the count at the end looks for.
    ListObject* list = ListObject::NewList(error, [](ListObject& made) {
        int32_t line = 0;
        made.AddLine(line);
        return made.AddLine(line);
    });
    ASSERT_NE(list, nullptr);
    FullValueCell cell;
    cell.SetList(list, true);
    int32_t stored = list->StoredSize(false);
    ASSERT_GT(stored, 0);
    EXPECT_EQ(SizeOf(cell, 14, true), stored + 1);
    // The maximum is one byte short, as the presence byte needs room too. Unlike the fixed forms,
    // a list is never cut, and its size request does respect the maximum.
    EXPECT_EQ(SizeOf(cell, 14, true, stored), 0) << "a list that does not fit is not written";
    EXPECT_EQ(Hex(Pack(cell, 14, true, stored)), "");
    EXPECT_EQ(SizeOf(cell, 12, false), 0) << "a list goes only into a list field";
    Bytes bytes = Pack(cell, 14, true, stored + 1);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(stored + 1));
    EXPECT_EQ(bytes[0], 1);
    // The stored form of the list begins right after the presence byte.
    EXPECT_EQ(bytes[1], 0x81);

    FullValueCell back;
    back.UnpackFromField(14, 0, true, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(back.Kind(), KindList);
    // Unpacking builds a new list, which the cell that received it owns.
    EXPECT_TRUE(back.Owns());
    EXPECT_EQ(static_cast<ListObject*>(back.Pointer())->LineCount(), 2);
}

} // namespace
