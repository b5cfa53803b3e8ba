// The type table: the default entries, lookups with dates normalised and
// defaults for a type the table lacks, the type schemes and their errors,
// and the table sent entry by entry.
#include <gtest/gtest.h>

#include "sql/sql_connection.h"
#include "sql/sql_type_table.h"
#include "tests/sql/fake_sql_module.h"

namespace {

// These tests pin a table that maps a value type and subtype to a module type code, length limits
// and literal quoting. The first reads the defaults and then overwrites an entry, the second
// builds a fresh table for each scheme so that no change carries over, and the third counts the
// requests a connection passes to a fake module. A scheme is a code from 23 to 26 with a length
// text that may be empty.
TEST(TypeTableTest, TheDefaultTableAndItsLookups) {
    SqlTypeTable table;
    ASSERT_EQ(table.Count(), 13);
    struct Case {
        uint8_t type;
        int16_t subtype;
        uint8_t code;
        int32_t maximum;
        int32_t longLength;
    } cases[] = {
        {21, 0, 1, 32767, 32767}, {22, 0, 6, 0, 0},   {23, 4, 9, 0, 0},   {23, 3, 9, 0, 0},
        {23, 0, 13, 0, 0},        {23, 2, 13, 0, 0},  {23, 6, 14, 0, 0},  {24, 0, 3, 0, 0},
        {25, 0, 10, 0, 0},        {25, 32, 5, 0, 0},  {26, 0, 3, 0, 0},   {26, 32, 7, 0, 0},
        {27, 0, 8, -1, -1},       {28, 0, 8, -1, -1}, {29, 0, 8, -1, -1}, {40, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.ModuleTypeCode(c.type, c.subtype), c.code) << int(c.type) << "/" << c.subtype;
        EXPECT_EQ(table.MaximumLength(c.type, c.subtype), c.maximum) << int(c.type) << "/" << c.subtype;
        EXPECT_EQ(table.LongLength(c.type, c.subtype), c.longLength) << int(c.type) << "/" << c.subtype;
        EXPECT_EQ(table.LiteralPrefix(c.type, c.subtype), "'");
        EXPECT_EQ(table.LiteralSuffix(c.type, c.subtype), "'");
    }
    EXPECT_FALSE(table.NeedsLiteral(21, 0));
    EXPECT_TRUE(table.NeedsLiteral(40, 0));
    // IndexOf takes the subtype as given: 23/3 has no entry and gives 0, although ModuleTypeCode
    // answers 9 for it, as for 23/4. Positions start at 1, so 13 is the last entry and 14 gives
    // null.
    EXPECT_EQ(table.IndexOf(23, 3), 0);
    EXPECT_EQ(table.IndexOf(23, 1), 13);
    EXPECT_EQ(table.EntryAt(14), nullptr);

    // Texts are cut to fit: of 17 prefix characters the first 15 stay, and of 40 type text
    // characters 32.
    table.SetEntry(1, 21, 0, 15, true, true, "0123456789ABCDEFG", "\"", std::string(40, 'x'), 10, 20);
    EXPECT_EQ(table.LiteralPrefix(21, 0), "0123456789ABCDE");
    EXPECT_EQ(table.TypeText(21, 0), std::string(32, 'x'));
    EXPECT_TRUE(table.CopyFlag(21, 0));
    // Position 99 lies outside the table, so the call must not make the table grow.
    table.SetEntry(99, 21, 0, 1, false, false, "", "", "", 0, 0);
    EXPECT_EQ(table.Count(), 13);
}

TEST(TypeTableTest, SchemesChangeTheLimitsOrFailLeavingTheTable) {
    // In scheme 26 the first number is the long length and the second the maximum: 100/400 gives
    // long 100 and maximum 400. 500/200 reports the maximum error although 200 is also below 500,
    // so that check wins.
    struct Case {
        int16_t code;
        const char* text;
        int16_t error;
        int32_t characterMax, characterLong, binaryMax, binaryLong;
    } cases[] = {
        {23, "", 0, 32767, 32767, -1, -1},
        {24, "", 0, 0, 0, -1, -1},
        {25, "300", 0, -1, 300, -1, 300},
        {25, "255", ErrorSqlSchemeLongLength, 32767, 32767, -1, -1},
        {26, "300/300", 0, 300, 300, 300, 300},
        {26, "500/300", ErrorSqlSchemeMaximumBelowLong, 32767, 32767, -1, -1},
        {26, "500/200", ErrorSqlSchemeMaximum, 32767, 32767, -1, -1},
        {26, "100/400", 0, 400, 100, 400, 100},
    };
    for (const Case& c : cases) {
        SqlTypeTable table;
        int16_t scheme = 0;
        EXPECT_EQ(table.ApplyScheme(c.code, c.text, scheme), c.error) << c.code << " " << c.text;
        if (c.error == 0) {
            EXPECT_EQ(scheme, c.code - 21);
        }
        EXPECT_EQ(table.MaximumLength(21, 0), c.characterMax) << c.code << " " << c.text;
        EXPECT_EQ(table.LongLength(21, 0), c.characterLong) << c.code << " " << c.text;
        EXPECT_EQ(table.MaximumLength(28, 0), c.binaryMax) << c.code << " " << c.text;
        EXPECT_EQ(table.LongLength(28, 0), c.binaryLong) << c.code << " " << c.text;
        EXPECT_EQ(table.MaximumLength(26, 0), 0);
    }
}

TEST(TypeTableTest, TheTableIsSentEntryByEntryUntilAnError) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    fake.Attach(connection, true);
    EXPECT_EQ(connection.ApplyTypeScheme(24, ""), 0);
    ASSERT_EQ(fake.script->count, 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(fake.script->codes[i], SqlRequestTypeTableEntry);
    fake.script->count = 0;
    EXPECT_EQ(connection.ApplyTypeScheme(25, "100"), ErrorSqlSchemeLongLength);
    EXPECT_EQ(fake.script->count, 0);
    fake.script->answers[SqlRequestTypeTableEntry] = -1001;
    // The module's -1001 comes back as 1001, and the count of 1 shows that the remaining entries
    // were not sent.
    EXPECT_EQ(connection.SendTypeTable(1), 1001);
    EXPECT_EQ(fake.script->count, 1);
}

} // namespace
