/*
 * Builds record definitions from column descriptions, one item at a time, and checks the names,
 * types, lengths, subtypes, null flags and texts that come out. SetSqlColumnDescription takes each
 * item with its field number and returns 0 or an error. Clashing names are let in at first and
 * settled by MakeSqlFieldNamesUnique, which has to run after the last row because it compares the
 * fields with one another. SqlClassNaming goes along with each item and says whether letter case
 * is kept and which names are already taken.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "sql/sql_class_definition.h"
#include "tests/data/data_management_fixture.h"

namespace {

std::string NameOf(const RecordDefinition& definition, int16_t n) {
    String255 name;
    definition.FieldName(n, name);
    return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
}

// One description row: name, type name, length, subtype, null text,
// display length, text.
int16_t Describe(RecordDefinition& definition, const SqlClassNaming& naming, int32_t field,
                 const std::string (&row)[7]) {
    // The order counts: length and subtype act on the type the field already has, so the type name
    // goes in before them. The first error ends the row and leaves the items before it in place.
    for (int16_t item = 1; item <= 7; ++item)
        if (int16_t error = SetSqlColumnDescription(definition, naming, field, item, row[item - 1]))
            return error;
    return 0;
}

// Field lists and the type names need the data engine and the resource
// library.
class SqlClassDefinition : public DataManagementTest {};

} // namespace

TEST_F(SqlClassDefinition, FourHundredDescriptionRowsMakeTheFieldsAndTheNextIsRefused) {
    int16_t error = 0;
    RecordDefinition definition(error);
    ASSERT_EQ(error, 0);
    SqlClassNaming naming;
    const char* types[] = {"VARCHAR", "BIGINT", "REAL", "DATE", "BLOB"};
    for (int32_t n = 1; n <= SqlClassFieldLimit; ++n) {
        // The type runs with n % 5, so field 1 is BIGINT and field 5 VARCHAR; the checks below
        // pick the expected type by the same remainder. Odd fields are NOT NULL and have to show 1
        // in column 4.
        const std::string row[7] = {
            "col " + std::to_string(n),   types[n % 5], "40", "", n % 2 ? "NOT NULL" : "NULL", "40",
            "column " + std::to_string(n)};
        ASSERT_EQ(Describe(definition, naming, n, row), 0) << n;
    }
    const std::string extra[7] = {"more", "INTEGER", "", "", "", "", ""};
    // The row is refused at its first item, so the field count below is still the limit.
    EXPECT_EQ(Describe(definition, naming, SqlClassFieldLimit + 1, extra), -1);
    // These names differ already, so the pass has to leave them as they are.
    MakeSqlFieldNamesUnique(definition);
    ASSERT_EQ(definition.FieldCount(), SqlClassFieldLimit);
    for (int16_t n = 1; n <= SqlClassFieldLimit; ++n) {
        EXPECT_EQ(NameOf(definition, n), "COL_" + std::to_string(n));
        FieldType type{};
        definition.FieldType(n, type);
        const int32_t expected[] = {TypeCharacter, TypeInteger, TypeNumber, TypeDateTime, TypeBinary};
        EXPECT_EQ(type.valueType, expected[n % 5]) << n;
        // The other types were given the length 40 too, but only character fields keep it.
        if (n % 5 == 0) {
            EXPECT_EQ(type.length, 40) << n;
        }
        EXPECT_EQ(definition.FieldColumn4(n), n % 2) << n;
        String255 text;
        definition.FieldText(n, text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()),
                  "column " + std::to_string(n));
    }
}

TEST_F(SqlClassDefinition, NamesAreFittedAndMadeUnique) {
    struct Case {
        const char* given;
        bool keepCase;
        const char* stored;
    };
    // Outer blanks go, letters become capitals unless the case is kept, and a blank or hyphen
    // inside becomes an underscore. A leading digit is replaced by X, so 1st gives XST, while a
    // leading underscore may stay. An empty name becomes XXX and the field number.
    const Case cases[] = {
        {"  amount  ", false, "AMOUNT"}, {"amount", true, "amount"}, {"", false, "XXX1"},
        {"1st", false, "XST"},           {"a-b c", false, "A_B_C"},  {"_x", false, "_X"},
    };
    for (const Case& c : cases) {
        int16_t error = 0;
        RecordDefinition definition(error);
        SqlClassNaming naming;
        naming.keepCase = c.keepCase;
        ASSERT_EQ(SetSqlColumnDescription(definition, naming, 1, SqlDescriptionName, c.given), 0);
        EXPECT_EQ(NameOf(definition, 1), c.stored) << c.given;
    }

    int16_t error = 0;
    RecordDefinition definition(error);
    SqlClassNaming naming;
    const char* names[] = {"A", "", "", "A", "A", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"};
    for (int32_t n = 1; n <= 8; ++n)
        ASSERT_EQ(SetSqlColumnDescription(definition, naming, n, SqlDescriptionName, names[n - 1]), 0);
    MakeSqlFieldNamesUnique(definition);
    // The second A tries AX; the third finds A and AX both in use and becomes AXX. A repeated name
    // of 15 letters is not lengthened but replaced by XXX and a number from 1001 on.
    const char* unique[] = {"A", "XXX2", "XXX3", "AX", "AXX", "ABCDEFGHIJKLMNO", "XXX1001", "XXX1002"};
    for (int16_t n = 1; n <= 8; ++n)
        EXPECT_EQ(NameOf(definition, n), unique[n - 1]) << n;

    // The callback knows only the capitals, so the refusal of total shows that the name is fitted
    // first and looked up afterwards.
    naming.nameTaken = [](const std::string& name) { return name == "TOTAL"; };
    EXPECT_EQ(SetSqlColumnDescription(definition, naming, 9, SqlDescriptionName, "total"),
              ErrorSqlFieldNameTaken);
}

TEST_F(SqlClassDefinition, TypeLengthAndSubtypeItems) {
    int16_t error = 0;
    RecordDefinition definition(error);
    SqlClassNaming naming;
    // An unknown type name: a character field of the longest length.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 1, SqlDescriptionTypeName, "GEOMETRY"), 0);
    FieldType type{};
    definition.FieldType(1, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(type.length, 10000000);
    // A length is kept for character fields only.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 2, SqlDescriptionTypeName, "BIGINT"), 0);
    // The length is accepted without an error and then ignored.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 2, SqlDescriptionLength, "12"), 0);
    definition.FieldType(2, type);
    EXPECT_EQ(type.valueType, TypeInteger);
    EXPECT_EQ(type.length, 0);
    // Number subtypes: flag values join a subtype of flag 32, others replace
    // it when they are known, unknown ones leave it.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 3, SqlDescriptionTypeName, "INTEGER"), 0);
    definition.FieldType(3, type);
    ASSERT_EQ(type.subtype, 32);
    // 32 joined with 2 gives 34. Then 24 replaces the whole subtype, flag 32 included, and the
    // unknown 7 returns 0 without changing it.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 3, SqlDescriptionSubtype, "2"), 0);
    definition.FieldType(3, type);
    EXPECT_EQ(type.subtype, 34);
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 3, SqlDescriptionSubtype, "24"), 0);
    definition.FieldType(3, type);
    EXPECT_EQ(type.subtype, 24);
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 3, SqlDescriptionSubtype, "7"), 0);
    definition.FieldType(3, type);
    EXPECT_EQ(type.subtype, 24);
    // Date subtypes are joined.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 4, SqlDescriptionTypeName, "DATE"), 0);
    // The 5 expected below is 1 and 4 joined, not 4 alone.
    ASSERT_EQ(SetSqlColumnDescription(definition, naming, 4, SqlDescriptionSubtype, "4"), 0);
    definition.FieldType(4, type);
    EXPECT_EQ(type.valueType, TypeDateTime);
    EXPECT_EQ(type.subtype, 5);
}
