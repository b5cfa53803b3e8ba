// Column sets and the conversion of their values: every module type code
// into a cell, nulls and empties of the target's type, long values in
// pieces (request 29) and through the receiver (request 32), the shape of
// a set of 400 columns, and bind columns described and stored from values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "sql/sql_column_set.h"
#include "sql/sql_column_value.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_type_table.h"
#include "tests/sql/fake_sql_module.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Reads by length, so the zero bytes inside binary values come through.
std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// The bytes run 3, 10, 17 and so on, and repeat after 256 steps because 7 is odd. Neither 3000 nor
// 1004, the piece sizes used below, is a multiple of 256, so pieces lost or out of order change
// the result. The fake module has to send this same run.
std::string Pattern(int32_t length) {
    std::string bytes(static_cast<size_t>(length), 0);
    for (int32_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 7 + 3) & 255);
    return bytes;
}

// A session on the fake module, started.
struct FakeSession {
    // ASSERT cannot be used in a constructor, so a failed open is only recorded here.
    FakeSession() {
        StartSqlLayer();
        EXPECT_EQ(OpenSqlSession(false, "COLUMNS", false), 0);
        session = SqlSessions().current;
        fake.Attach(*session->connection, true);
    }
    // The body runs before the members are destroyed, so the layer stops while the fake module
    // still exists.
    ~FakeSession() { StopSqlLayer(); }
    FakeSqlModule fake;
    SqlSession* session = nullptr;
};

TEST(ColumnSetsTest, EveryModuleCodeGivesItsValue) {
    // Code 12 carries the number of a text, not the text itself, so the resource library has to be
    // open to turn 8756 into its words.
    test_support::ResourceLibraryScope texts;
    FakeSession f;
    ASSERT_NE(f.fake.script, nullptr);
    SqlColumnSetStore set;
    // Two rows, of which only row 1 is filled and read: a conversion that forgot the row offset
    // would find zero bytes.
    ASSERT_EQ(set.Make(15, 2, nullptr), 0);
    ValueCell pointed;
    pointed.SetData(TypeCharacter, "shared", 6, 0);
    // Code 11 carries the address of a cell, so the bytes copied are those of this pointer and the
    // cell has to live through the test.
    ValueCell* pointedAddress = &pointed;
    SqlDateTime date{2026, 12, 20, 4, 30, 15, 0, 1, 1, 1, 0};
    int16_t i16 = -1234;
    int32_t i32 = 123456789;
    float f32 = 2.5f;
    double f64 = -7.25;
    int32_t textNumber = 8756;
    // The size is what is copied into the row, the length what the module reports for it. They
    // differ for code 15, where two prefix bytes stand before the text: the prefix begins with 7,
    // yet the text is the 3 characters reported. The byte C8 is 200 under code 6 and, as a signed
    // byte, 200 - 256 = -56 under code 7.
    struct Case {
        int16_t code;
        const void* bytes;
        int32_t size;
        int32_t length;
        int32_t type;
        std::string text;
        double number;
        // Codes 9, 13 and 14 send the same date and time; the subtypes 4, 1 and 6 are what tells
        // the results apart.
        uint8_t subtype;
    } cases[] = {
        {1, "abc  ", 5, 5, TypeCharacter, "abc  ", 0, 0},
        {2, &i16, 2, 2, TypeInteger, "", -1234, 0},
        {3, &i32, 4, 4, TypeInteger, "", 123456789, 0},
        {4, &f32, 4, 4, TypeNumber, "", 2.5, 0},
        {5, &f64, 8, 8, TypeNumber, "", -7.25, 0},
        {6, "\xC8", 1, 1, TypeInteger, "", 200, 0},
        {7, "\xC8", 1, 1, TypeInteger, "", -56, 0},
        {8, "\x01\x00\x02", 3, 3, TypeBinary, std::string("\x01\x00\x02", 3), 0, 0},
        {9, &date, 12, 12, TypeDateTime, "", 0, 4},
        {10, &f64, 8, 8, TypeNumber, "", -7.25, 0},
        {11, &pointedAddress, sizeof pointedAddress, 8, TypeCharacter, "shared", 0, 0},
        {12, &textNumber, 4, 4, TypeCharacter, "NULL", 0, 0},
        {13, &date, 12, 12, TypeDateTime, "", 0, 1},
        {14, &date, 12, 12, TypeDateTime, "", 0, 6},
        {15, "\x07\x00xyz", 5, 3, TypeCharacter, "xyz", 0, 0},
    };
    for (int32_t i = 0; i < 15; ++i) {
        const Case& c = cases[i];
        SqlColumn& column = set.Column(i);
        static uint8_t storage[15][2 * 16];
        column.moduleType = c.code;
        column.valueType = static_cast<int16_t>(SqlLongValueType(c.code));
        column.width = 16;
        column.decimals = 2;
        column.data = storage[i];
        // Row 1 starts one width, 16 bytes, into the column's data. The bytes are copied because
        // the values have different types.
        std::memcpy(column.data + 16, c.bytes, static_cast<size_t>(c.size));
        column.lengths[1] = c.length;
        ValueCell cell;
        ASSERT_EQ(SqlColumnToValueCell(column, cell, nullptr, *f.session, 1, false,
                                       static_cast<int16_t>(i + 1), nullptr),
                  0);
        EXPECT_EQ(cell.Type(), c.type) << c.code;
        if (c.type == TypeCharacter || c.type == TypeBinary)
            EXPECT_EQ(TextOf(cell), c.text) << c.code;
        else if (c.type == TypeDateTime) {
            EXPECT_EQ(cell.Subtype(), c.subtype) << c.code;
            EXPECT_EQ(cell.InlineDateTime().year, 2026) << c.code;
            EXPECT_EQ(cell.InlineDateTime().minute, 30) << c.code;
        } else {
            // Integer and number cells are both read as a double here, so one comparison serves
            // the two types.
            double number = 0;
            int16_t decimals = 0;
            bool ok = false;
            cell.GetNumber(number, decimals, ok);
            EXPECT_DOUBLE_EQ(number, c.number) << c.code;
        }
    }
    // The trim flag takes the trailing blanks off a character column only.
    ValueCell trimmed;
    // Column 0 still holds the five characters of the first case in row 1.
    SqlColumnToValueCell(set.Column(0), trimmed, nullptr, *f.session, 1, true, 1, nullptr);
    EXPECT_EQ(TextOf(trimmed), "abc");
    // Nothing was sent: every value was ordinary.
    EXPECT_EQ(f.fake.script->count, 0);
}

TEST(ColumnSetsTest, NullsAndEmptiesTakeTheTargetsTypeAndSkippedRowsStoreNothing) {
    FakeSession f;
    SqlColumnSetStore set;
    ASSERT_EQ(set.Make(1, 3, nullptr), 0);
    SqlColumn& column = set.Column(0);
    static uint8_t data[3 * 8];
    column.valueType = TypeCharacter;
    column.moduleType = SqlTypeCharacters;
    column.width = 8;
    column.data = data;
    // An indicator of -1 makes the row null and -2 makes it skipped. Row 2 keeps the indicator it
    // got from Make and counts as an ordinary value.
    column.indicators[0] = -1;
    column.indicators[1] = -2;
    column.lengths[2] = 0;
    SqlValueTarget target{TypeInteger, 0};

    ValueCell cell;
    // A null takes the type of the target, here an integer; without a target, as in the next call,
    // it takes the column's own type.
    SqlColumnToValueCell(column, cell, &target, *f.session, 0, false, 1, nullptr);
    EXPECT_TRUE(cell.IsNull());
    EXPECT_EQ(cell.Type(), TypeInteger);
    SqlColumnToValueCell(column, cell, nullptr, *f.session, 0, false, 1, nullptr);
    EXPECT_TRUE(cell.IsNull());
    EXPECT_EQ(cell.Type(), TypeCharacter);

    // The 77 has to outlast the next conversion, which shows that a skipped row leaves the cell
    // untouched instead of making it null.
    cell.SetInteger(77);
    EXPECT_TRUE(IsSqlColumnSkipped(column, 1));
    SqlColumnToValueCell(column, cell, &target, *f.session, 1, false, 1, nullptr);
    EXPECT_EQ(cell.GetInteger(), 77);

    // Length 0 gives a value that is empty but not null, and it too takes the target's type.
    SqlColumnToValueCell(column, cell, &target, *f.session, 2, false, 1, nullptr);
    EXPECT_FALSE(cell.IsNull());
    EXPECT_EQ(cell.Type(), TypeInteger);
    EXPECT_TRUE(cell.IsEmpty());

    // A length the module wrote past the width reads the width alone.
    std::memcpy(data + 16, "12345678", 8);
    column.lengths[2] = 100000;
    SqlColumnToValueCell(column, cell, nullptr, *f.session, 2, false, 1, nullptr);
    EXPECT_EQ(TextOf(cell), "12345678");
}

TEST(ColumnSetsTest, FourHundredColumnsShareTheRowAreas) {
    SqlColumnSetStore set;
    ASSERT_EQ(set.Make(400, 25, nullptr), 0);
    EXPECT_EQ(set.StoredColumnCount(), 400);
    EXPECT_EQ(set.Set().columnCount, 400);
    EXPECT_EQ(set.Set().rowsPerBatch, 25);
    for (int32_t i = 0; i < 400; ++i) {
        // The set has one area for each kind of row entry, and a column points to its own stretch
        // of 25 in it: column 2 begins at entry 50.
        EXPECT_EQ(set.Column(i).lengths, set.Set().lengthArea + i * 25);
        EXPECT_EQ(set.Column(i).indicators, set.Set().indicatorArea + i * 25);
        EXPECT_EQ(set.Column(i).longLengths, set.Set().longLengthArea + i * 25);
    }
    // The last row of the last column is entry 399 * 25 + 24 = 9999, the final one of the area,
    // and the write has to show there.
    set.Column(399).lengths[24] = 5;
    EXPECT_EQ(set.Set().lengthArea[400 * 25 - 1], 5);
    // 400 columns is the most a set takes. The refused call does not keep the earlier set either:
    // its columns are gone.
    EXPECT_EQ(set.Make(401, 1, nullptr), 1109);
    EXPECT_EQ(set.Set().columns, nullptr);
    EXPECT_EQ(set.Make(0, 1, nullptr), 1109);
}

// In mode 1 a single request makes the module hand its pieces to the receiver; in mode 2 the value
// is asked for part by part into a buffer.
struct LongCase {
    int32_t length;
    int32_t mode;
};

TEST(ColumnSetsTest, LongValuesArriveWholeInPiecesAndThroughTheReceiver) {
    for (LongCase c : {LongCase{40000, 2}, LongCase{1000000, 2}, LongCase{40000, 1}, LongCase{1000000, 1}}) {
        FakeSession f;
        ASSERT_NE(f.fake.script, nullptr);
        f.fake.script->answers[SqlRequestLongValueMode] = c.mode == 1 ? 1 : 0;
        f.fake.script->longLength = c.length;
        // This is the size of the pieces for the receiver: 40000 bytes arrive as 13 of 3000 and
        // one of 1000. In mode 2 the whole value comes with one request.
        f.fake.script->longPiece = 3000;
        SqlColumnSetStore set;
        ASSERT_EQ(set.Make(1, 1, nullptr), 0);
        SqlColumn& column = set.Column(0);
        column.valueType = TypeBinary;
        column.moduleType = SqlTypeBytes;
        column.longLengths[0] = c.length;
        // Only the address matters, and nothing may be read through it: the conversion puts a
        // collector of its own in this place and has to bring the old one back.
        SqlLongValueCollector* before = reinterpret_cast<SqlLongValueCollector*>(&set);
        SqlSessions().longValueCollector = before;
        ValueCell cell;
        ASSERT_EQ(SqlColumnToValueCell(column, cell, nullptr, *f.session, 0, false, 1, nullptr), 0);
        EXPECT_EQ(SqlSessions().longValueCollector, before);
        // Cleared before the session closes, as the address belongs to no collector.
        SqlSessions().longValueCollector = nullptr;
        EXPECT_EQ(cell.Type(), TypeBinary) << c.length;
        EXPECT_TRUE(TextOf(cell) == Pattern(c.length)) << c.length << " mode " << c.mode;
        // The mode is asked once and kept; the collector of before is back.
        EXPECT_EQ(f.session->connection->longValueMode, c.mode);
        EXPECT_EQ(f.fake.script->codes[0], SqlRequestLongValueMode);
        EXPECT_EQ(f.fake.script->codes[1], c.mode == 1 ? SqlRequestLongValue : SqlRequestLongValuePart);
        // One request asks for the mode and one for the value. The announced length is the true
        // one here, so the first part is shorter than the buffer and no second is needed.
        EXPECT_EQ(f.fake.script->count, 2) << c.length;
        EXPECT_EQ(f.fake.script->receiverAnswers, 0);
    }
}

TEST(ColumnSetsTest, PiecesThatFillTheBufferAreFollowedUntilAShorterOne) {
    FakeSession f;
    f.fake.script->answers[SqlRequestLongValueMode] = 0;
    // Announced 1000 long; the buffer is 1004 bytes and the value 3012.
    f.fake.script->longLength = 3012;
    SqlColumnSetStore set;
    ASSERT_EQ(set.Make(1, 1, nullptr), 0);
    SqlColumn& column = set.Column(0);
    column.valueType = TypeCharacter;
    column.moduleType = SqlTypeCharacters;
    column.longLengths[0] = 1000;
    ValueCell cell;
    ASSERT_EQ(SqlColumnToValueCell(column, cell, nullptr, *f.session, 0, false, 1, nullptr), 0);
    EXPECT_TRUE(TextOf(cell) == Pattern(3012));
    // One request for the mode and four for parts. 3012 is 3 * 1004, so three parts fill the
    // buffer exactly and a fourth, empty one is needed to show the end.
    EXPECT_EQ(f.fake.script->count, 1 + 4);
    // The receiver refuses pieces while nothing is being gathered.
    EXPECT_EQ(SqlReceiveLongPiece("x", 1, 1), -1);
}

TEST(ColumnSetsTest, BindColumnsAreDescribedAndStoredByTheTypeTable) {
    SqlTypeTable table;
    SqlColumnSetStore set;
    ASSERT_EQ(set.Make(4, 1, nullptr), 0);

    // A character value of 40000 is long with the default table's 32767.
    SqlBindVariable text{TypeCharacter, 0, 50000, "CUSTOMER.NOTES"};
    SqlColumn& notes = set.Column(0);
    // The variable declares 50000, but the width stops at the table's maximum.
    ASSERT_EQ(DescribeSqlBind(notes, text, table, 1, set), 0);
    EXPECT_EQ(notes.moduleType, SqlTypeCharacters);
    EXPECT_EQ(notes.width, 32767);
    EXPECT_EQ(std::string(notes.name, static_cast<size_t>(notes.nameLength)), "CUSTOMER.NOTES");
    EXPECT_EQ(notes.name[notes.nameLength], 0);
    std::string big(40000, 'n');
    ValueCell value;
    value.SetData(TypeCharacter, big.data(), static_cast<int32_t>(big.size()), 0);
    ASSERT_EQ(StoreSqlBindValue(set, notes, value, table, 0), 0);
    // The long length announces at most the column's width, while lengths keeps the real size.
    EXPECT_EQ(notes.longLengths[0], 32767);
    EXPECT_EQ(notes.lengths[0], 40000);
    EXPECT_EQ(notes.currentType, TypeCharacter);

    // A short text goes into the data, a zero byte behind it; one longer
    // than the declared length is 8910.
    SqlBindVariable name{TypeCharacter, 0, 10, "NAME"};
    SqlColumn& shortText = set.Column(1);
    ASSERT_EQ(DescribeSqlBind(shortText, name, table, 2, set), 0);
    EXPECT_EQ(shortText.width, 10);
    value.SetData(TypeCharacter, "Smith", 5, 0);
    // Bind numbers count from 1 and pool positions from 0, so bind 2 is stored at position 1.
    ASSERT_EQ(StoreSqlBindValue(set, shortText, value, table, 1), 0);
    EXPECT_EQ(shortText.lengths[0], 5);
    EXPECT_EQ(shortText.longLengths[0], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(shortText.data), "Smith");
    value.SetData(TypeCharacter, "Smithsonian", 11, 0);
    // 11 characters do not fit the declared 10, and the text is refused, not cut.
    EXPECT_EQ(StoreSqlBindValue(set, shortText, value, table, 1), ErrorSqlBindTooLarge);
    // The pool record of the position is reused, not made again.
    EXPECT_EQ(set.Set().valuePoolCount, 2);
    value.SetNullOfType(TypeCharacter, 0);
    ASSERT_EQ(StoreSqlBindValue(set, shortText, value, table, 1), 0);
    // A null is told by the indicator, the same -1 that marks a null in a fetched row.
    EXPECT_EQ(shortText.indicators[0], -1);

    // An integer number: its class, decimals and numeric class.
    SqlBindVariable count{TypeNumber, static_cast<uint8_t>(SqlIntegerSubtype | 2), 0, "COUNT"};
    SqlColumn& number = set.Column(2);
    ASSERT_EQ(DescribeSqlBind(number, count, table, 3, set), 0);
    EXPECT_EQ(number.moduleType, SqlTypeDouble);
    EXPECT_EQ(number.decimals, 2);
    EXPECT_EQ(number.numericClass, 9);
    EXPECT_EQ(number.width, 40);
    value.SetNumber(12.5, 2);
    ASSERT_EQ(StoreSqlBindValue(set, number, value, table, 2), 0);
    double stored = 0;
    std::memcpy(&stored, number.data, sizeof stored);
    EXPECT_DOUBLE_EQ(stored, 12.5);
    EXPECT_EQ(number.lengths[0], 8);

    // A binary variable the table gives neither a maximum nor -1.
    table.SetEntry(10, TypeBinary, 0, SqlTypeBytes, false, false, "", "", "", 0, 0);
    SqlBindVariable picture{TypeBinary, 0, 0, "PICTURE"};
    // The variable declares a length of 0 as well, so nothing is left to take the width from.
    EXPECT_EQ(DescribeSqlBind(set.Column(3), picture, table, 4, set), ErrorSqlBindLengthMissing);
}

TEST(ColumnSetsTest, ModuleValuesOfEveryBindCodeFitTheirWidth) {
    uint8_t buffer[64];
    ValueCell cell;
    // Starts at 9 so that the 0 expected after the call has to be written by it.
    int32_t longLength = 9;
    // The size goes in as the room allowed and comes back as the bytes used, 40 in and 2 out for
    // this integer, so it is set again before each kind of value.
    int32_t size = 40;
    cell.SetInteger(-3);
    ASSERT_EQ(ConvertToSqlModuleValue(cell, buffer, size, longLength, SqlTypeInt16, 0, ""), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(longLength, 0);
    int16_t small = 0;
    std::memcpy(&small, buffer, 2);
    EXPECT_EQ(small, -3);
    size = 40;
    cell.SetNumber(1.5, 1);
    ASSERT_EQ(ConvertToSqlModuleValue(cell, buffer, size, longLength, SqlTypeNumber, 1, ""), 0);
    EXPECT_EQ(size, 10);
    // The room counts the characters alone: a size of 3 takes abc although the text starts behind
    // a two-byte prefix and is closed by a zero byte, which the comparison below reads up to. The
    // buffer itself has to be larger than the size says.
    size = 3;
    cell.SetData(TypeCharacter, "abc", 3, 0);
    ASSERT_EQ(ConvertToSqlModuleValue(cell, buffer, size, longLength, SqlTypePrefixedCharacters, 0, ""), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2), "abc");
    size = 2;
    // Three characters against a room of 2: an error, not a shortened text.
    EXPECT_EQ(ConvertToSqlModuleValue(cell, buffer, size, longLength, SqlTypeCharacters, 0, ""),
              ErrorSqlBindTooLarge);
    DateTime date;
    date.year = 2027;
    date.month = 1;
    date.day = 2;
    date.hasDate = 1;
    cell.SetDateTime(date, 1);
    size = 40;
    ASSERT_EQ(ConvertToSqlModuleValue(cell, buffer, size, longLength, SqlTypeDate, 0, ""), 0);
    EXPECT_EQ(size, 12);
    SqlDateTime sent;
    // Copied out because the buffer holds plain bytes; 12 is the size of the whole date structure,
    // also for a value with only a date.
    std::memcpy(&sent, buffer, sizeof sent);
    EXPECT_EQ(sent.year, 2027);
    EXPECT_EQ(sent.day, 2);
}

} // namespace
