// A session's statement through the recording fake module: the text sent
// once or, with literals, at every execution; control characters blanked
// around whole bind markers; bind values reaching the module as they are,
// never in the text; types the table lacks refused; and rows fetched in
// batches into variables, a list (full or not, buffers the module's or the
// program's) and row cells.
#include <gtest/gtest.h>

#include "core/text/date_time.h"

#include <memory>
#include <string>

#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_column_value.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_type_table.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

// Statements are sent through a session whose module is the fake, and their rows are fetched back
// into variables, lists and cells. The fixture sets up three variables and one attached
// connection; Statement fills in text and binds, SendSqlStatement prepares and executes,
// PrepareSqlFetchTarget names the destination, and FetchSqlBatch delivers a row per call.
// RunSqlSessionCommand wraps the last two steps in a loop. The script counts prepares, executions
// and fetches across a whole test, so expected counts include earlier statements unless a test
// resets them.
std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

class StatementExecution : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        // A fatal failure in the base set-up ends only that function, so it is checked here before
        // anything builds on the half-made fixture.
        if (HasFatalFailure())
            return;
        RecordDefinition* variables = Fields({"TOTAL", "CITYNAME", "AMOUNT"});
        FieldType number;
        number.valueType = TypeNumber;
        // Field 3 is AMOUNT, the one numeric variable. The literal and conversion tests need it
        // beside the two others, which keep the default type.
        variables->SetFieldType(3, number);
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(variables);
        StartSqlLayer();
        ASSERT_EQ(OpenSqlSession(false, "RUN", false), 0);
        session = SqlSessions().current;
        fake.Attach(*session->connection, true);
        // SendSqlStatement refuses a module below interface version 3, so the attached module is
        // given the accepted version by hand.
        session->connection->module->interfaceVersion = SqlModuleInterfaceVersion;
        session->MakeCurrent(true);
    }
    void TearDown() override {
        // Undoes the set-up in reverse: the SQL layer goes first, while the base fixture's
        // variables still exist.
        StopSqlLayer();
        ParameterTextTest::TearDown();
    }
    // Zero means the name wasn't found. The caller owns the reference and has to Clear it after
    // use, as the helpers below do.
    VariableReference Resolve(const std::string& name) {
        VariableReference reference;
        reference.Reset();
        EXPECT_NE(ResolveVariableName(Scope(), String255(name.c_str()), reference, 0, true), 0) << name;
        return reference;
    }
    void Set(const std::string& name, const std::string& text) {
        VariableReference reference = Resolve(name);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, true);
        reference.Clear();
    }
    // Sets the value as a number of no decimals, so 12 reaches a literal marker as 12 and not as
    // text typed by the test.
    void SetNumber(const std::string& name, double number) {
        VariableReference reference = Resolve(name);
        FullValueCell value;
        value.SetNumber(number, 0);
        SetVariableValue(reference, value, true);
        reference.Clear();
    }
    // Asks for the value as text whatever the variable's type, so a numeric AMOUNT can be compared
    // with a string such as "42".
    std::string Get(const std::string& name) {
        VariableReference reference = Resolve(name);
        FullValueCell value;
        GetVariableValue(reference, TypeCharacter, 0, value, true);
        reference.Clear();
        return TextOf(value);
    }
    // The statement text with its bind variables by name.
    void Statement(const std::string& text, std::initializer_list<const char*> binds) {
        ResetSqlStatement(*session);
        session->statement = text;
        for (const char* name : binds) {
            VariableReference reference = Resolve(name);
            session->binds.Add(reference);
            reference.Clear();
        }
    }
    // Changes the type table of this session's connection, so values of the type are written into
    // the text instead of being bound. The type has to be in the table, as the entry is used
    // unchecked.
    void MarkLiteral(uint8_t type, int16_t subtype) {
        SqlTypeTable& table = session->connection->typeTable;
        table.EntryAt(table.IndexOf(type, subtype))->literalFlag = 1;
    }
    // Built from the recorded length and not up to a zero byte, because bind markers can contain
    // one.
    std::string Prepared() const {
        return std::string(fake.script->preparedText, fake.script->preparedLength);
    }
    // The column counts from 0 here, unlike the column numbers given to lists and slots.
    std::string Bound(int32_t column) const {
        return std::string(fake.script->boundData[column], fake.script->boundLengths[column]);
    }

    FakeSqlModule fake;
    SqlSession* session = nullptr;
};

TEST_F(StatementExecution, TextWithoutLiteralsGoesOnceAndBindsAtEveryExecution) {
    Statement("SELECT 1", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // Two sends of an unchanged text without literals make one prepare and two executions.
    EXPECT_EQ(fake.script->prepareCount, 1);
    EXPECT_EQ(fake.script->executeCount, 2);
    EXPECT_EQ(fake.script->boundSetGiven, 0);
    EXPECT_EQ(Prepared(), "SELECT 1");

    // Bind values are refilled, the text is not sent again.
    Statement("INSERT INTO T VALUES (?, ?)", {"TOTAL", "CITYNAME"});
    Set("TOTAL", "first");
    Set("CITYNAME", "Bern");
    ASSERT_EQ(SendSqlStatement(*session), 0);
    Set("TOTAL", "second");
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // The count still includes "SELECT 1", so 2 means this INSERT was prepared once although it
    // was sent twice.
    EXPECT_EQ(fake.script->prepareCount, 2);
    EXPECT_EQ(fake.script->boundColumns, 2);
    // The record holds the values of the latest execution: TOTAL was changed between the two
    // sends, CITYNAME was not.
    EXPECT_EQ(Bound(0), "second");
    EXPECT_EQ(Bound(1), "Bern");
    EXPECT_EQ(fake.script->boundCodes[0], SqlTypeCharacters);
}

TEST_F(StatementExecution, LiteralTypesAreWrittenInAtEveryExecution) {
    MarkLiteral(TypeCharacter, 0);
    Statement("INSERT INTO T VALUES (?)", {"TOTAL"});
    Set("TOTAL", "O'Hara");
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // The quote inside the value is doubled so that it doesn't end the literal.
    EXPECT_EQ(Prepared(), "INSERT INTO T VALUES ('O''Hara')");
    EXPECT_EQ(fake.script->boundSetGiven, 0);
    Set("TOTAL", "b");
    ASSERT_EQ(SendSqlStatement(*session), 0);
    EXPECT_EQ(Prepared(), "INSERT INTO T VALUES ('b')");
    // With a literal the text itself depends on the value, so each send needs its own prepare.
    // Nothing is bound, as the one marker has been replaced.
    EXPECT_EQ(fake.script->prepareCount, 2);
    // A null value is the module's null text, unquoted.
    VariableReference total = Resolve("TOTAL");
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    SetVariableValue(total, null, true);
    total.Clear();
    ASSERT_EQ(SendSqlStatement(*session), 0);
    EXPECT_EQ(Prepared(), "INSERT INTO T VALUES (NULL)");
}

TEST_F(StatementExecution, OnlyTheLiteralMarkerIsReplaced) {
    // The first "?" stays a bind variable and is passed over; the second,
    // of a literal type, is written in; the "?" inside the text literal
    // after them is left alone.
    MarkLiteral(TypeNumber, 0);
    Statement("UPDATE T SET A = ? WHERE B = ? AND C = 'x?'", {"TOTAL", "AMOUNT"});
    Set("TOTAL", "t");
    SetNumber("AMOUNT", 12);
    ASSERT_EQ(SendSqlStatement(*session), 0);
    EXPECT_EQ(Prepared(), "UPDATE T SET A = ? WHERE B = '12' AND C = 'x?'");
    // One of two binds went into the text, so just TOTAL is left to pass as a bound column.
    EXPECT_EQ(fake.script->boundColumns, 1);
    EXPECT_EQ(Bound(0), "t");
}

TEST_F(StatementExecution, BindMarkersReachTheModuleWhole) {
    // Markers of binds 1 and 300 carry bytes below 32; every other control
    // character becomes a blank.
    std::string one("@[\xFF\x01\x00]", 6);
    std::string three("@[\xFF\x2C\x01]", 6);
    Statement("SELECT\t" + one + "\n" + three + "\r", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // Tab, line feed and carriage return have become blanks, while the bytes 0x01, 0x00 and 0x2C
    // within the two markers are unchanged.
    EXPECT_EQ(Prepared(), "SELECT " + one + " " + three + " ");
    // A broken marker is no marker.
    std::string text = "A @[\xFF\x01]";
    ReplaceControlCharacters(text);
    EXPECT_EQ(text, "A @[\xFF ]");
}

TEST_F(StatementExecution, BoundValuesNeverEnterTheText) {
    // Contains a quote, a bracket and a semicolon, which would change the statement if the value
    // were pasted in without quoting.
    const std::string hostile = "x'); DROP TABLE t; --";
    Statement("INSERT INTO t VALUES (?)", {"TOTAL"});
    Set("TOTAL", hostile);
    ASSERT_EQ(SendSqlStatement(*session), 0);
    EXPECT_EQ(Prepared(), "INSERT INTO t VALUES (?)");
    EXPECT_EQ(Bound(0), hostile);
    // A type the table does not hold is refused before anything is sent.
    SqlTypeTable& table = session->connection->typeTable;
    SqlTypeEntry* entry = table.EntryAt(table.IndexOf(TypeCharacter, 0));
    // Overwriting the value type makes the lookup for character values fail, as if the table had
    // never held that type.
    entry->valueType = 99;
    Statement("INSERT INTO t VALUES (?)", {"TOTAL"});
    EXPECT_EQ(SendSqlStatement(*session), ErrorSqlBindLengthMissing);
    // Still the one prepare from the statement above, so the refusal came before the text was
    // sent.
    EXPECT_EQ(fake.script->prepareCount, 1);
}

TEST_F(StatementExecution, RefusedWithoutStartOrBelowInterfaceThree) {
    Statement("SELECT 1", {});
    session->connection->module->interfaceVersion = 2;
    EXPECT_EQ(SendSqlStatement(*session), ErrorSqlInterfaceTooOld);
    session->connection->started = false;
    // The version is still 2 here, yet the result is 1: the check for a started connection comes
    // before the version check.
    EXPECT_EQ(SendSqlStatement(*session), 1);
    EXPECT_EQ(fake.script->prepareCount, 0);
}

TEST_F(StatementExecution, RowsGoIntoTheSlotVariablesOneAtATime) {
    fake.script->resultColumns = 2;
    fake.script->resultRows = 3;
    fake.script->batchRows = 10;
    Statement("SELECT N, T FROM R", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // Slots are filled in the order of binding, so they are emptied first; then TOTAL takes column
    // 1 and CITYNAME column 2.
    ClearSqlColumnSlots(*session);
    for (const char* name : {"TOTAL", "CITYNAME"}) {
        VariableReference reference = Resolve(name);
        BindSqlColumn(*session, reference);
        reference.Clear();
    }
    PrepareSqlFetchTarget(*session, SqlFetchCodeVariables, nullptr, false);
    for (int32_t row = 1; row <= 3; ++row) {
        // The limit of one row overrides the module's batch of 10, so each row costs a fetch of
        // its own.
        ASSERT_EQ(FetchSqlBatch(*session, 1), 0) << row;
        EXPECT_EQ(Get("TOTAL"), std::to_string(row));
        EXPECT_EQ(Get("CITYNAME"), "r" + std::to_string(row));
    }
    EXPECT_EQ(FetchSqlBatch(*session, 1), SqlResultNoMoreRows);
    // Three fetches for the rows and a fourth that finds the end.
    EXPECT_EQ(fake.script->fetchCount, 4);
    EXPECT_EQ(fake.script->rowsWanted[0], 1);
    EXPECT_TRUE(session->describeResult);
}

TEST_F(StatementExecution, ListFetchesAskForTheFreeLinesInBatches) {
    for (int32_t programBuffers : {0, 1}) {
        SCOPED_TRACE(programBuffers);
        fake.script->resultColumns = 2;
        fake.script->resultRows = 25;
        fake.script->batchRows = 4;
        fake.script->programBuffers = programBuffers;
        // Both passes use the same script, and rowsWanted is read from index 0 below, so the count
        // has to begin again.
        fake.script->fetchCount = 0;
        Statement("SELECT N, T FROM R", {});
        ASSERT_EQ(SendSqlStatement(*session), 0);
        ListHandle list;
        ASSERT_EQ(list.ResetList(1), 0);
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 20;
        list.DefineColumn(1, type);
        list.DefineColumn(2, type);
        // The result has 25 rows and the list takes 10, so it is the full list that ends the loop
        // and not the end of the result.
        list.SetMaximumLineCount(10);
        PrepareSqlFetchTarget(*session, SqlFetchCodeList, &list, false);
        int16_t result = 0;
        int32_t rows = 0;
        // Each call that returns 0 has put one row in the list. Ten such calls need three batches,
        // of 4, 4 and 2 rows.
        while ((result = FetchSqlBatch(*session, 0)) == 0)
            ++rows;
        EXPECT_EQ(result, SqlResultNoMoreRows);
        EXPECT_EQ(rows, 10);
        EXPECT_EQ(list.LineCount(), 10);
        FullValueCell cell;
        list.GetCellValue(10, 2, TypeCharacter, 0, cell, false);
        EXPECT_EQ(TextOf(cell), "r10");
        // 10 free lines, then 6 and 2 after the batches of 4, and the full
        // list asks for none.
        EXPECT_EQ(fake.script->rowsWanted[0], 10);
        EXPECT_EQ(fake.script->rowsWanted[1], 6);
        EXPECT_EQ(fake.script->rowsWanted[2], 2);
        EXPECT_EQ(fake.script->rowsWanted[3], 0);
        // The sessions still point to this local list as their target, so the pointer is cleared
        // before the list is destroyed.
        SqlSessions().targetList = nullptr;
        list.DestroyList();
    }
}

TEST_F(StatementExecution, NoResultSetMeansNoRowsAtOnce) {
    Statement("DELETE FROM R", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // The fake reports no result columns here, so the end is returned without a fetch request.
    EXPECT_EQ(FetchSqlBatch(*session, 0), SqlResultNoMoreRows);
    EXPECT_EQ(fake.script->fetchCount, 0);
    EXPECT_TRUE(session->describeResult);
}

TEST_F(StatementExecution, RowCellsTakeTheRow) {
    fake.script->resultColumns = 2;
    fake.script->resultRows = 1;
    Statement("SELECT N, T FROM R", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    // One cell for two columns: the first column fills it, and the second, which has no cell,
    // doesn't make the fetch fail.
    session->rowCells.push_back(std::make_unique<FullValueCell>());
    PrepareSqlFetchTarget(*session, SqlFetchCodeRowCells, nullptr, false);
    ASSERT_EQ(FetchSqlBatch(*session, 0), 0);
    EXPECT_EQ(session->rowCells[0]->GetInteger(), 1);
}

// The row loop of the session commands, over the same fixture.
class SessionCommandRows : public StatementExecution {};

TEST_F(SessionCommandRows, ListCommandStopsQuietlyWhenTheListIsFull) {
    fake.script->resultColumns = 2;
    fake.script->resultRows = 25;
    fake.script->batchRows = 4;
    Statement("SELECT N, T FROM R", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    ListHandle list;
    ASSERT_EQ(list.ResetList(1), 0);
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 20;
    list.DefineColumn(1, type);
    list.DefineColumn(2, type);
    list.SetMaximumLineCount(10);
    // A full list counts as success here, although FetchSqlBatch itself ends with
    // SqlResultNoMoreRows. The command also takes back its target list, which the tests with bare
    // fetches do by hand.
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeList, &list, false, 0), 0);
    EXPECT_EQ(list.LineCount(), 10);
    EXPECT_EQ(SqlSessions().targetList, nullptr);
    // Appending after the lines a list has: room for 5 more takes 5.
    list.SetMaximumLineCount(15);
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeList, &list, false, 0), 0);
    EXPECT_EQ(list.LineCount(), 15);
    FullValueCell cell;
    list.GetCellValue(15, 1, TypeCharacter, 0, cell, false);
    EXPECT_EQ(TextOf(cell), "15");
    list.DestroyList();
}

TEST_F(SessionCommandRows, OneRowCommandFailsOnAnExhaustedResult) {
    fake.script->resultColumns = 2;
    fake.script->resultRows = 1;
    Statement("SELECT N, T FROM R", {});
    ASSERT_EQ(SendSqlStatement(*session), 0);
    VariableReference total = Resolve("TOTAL");
    // Just the first column gets a variable; the second is fetched without a place to go.
    BindSqlColumn(*session, total);
    total.Clear();
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeVariables, nullptr, false, 1), 0);
    EXPECT_EQ(Get("TOTAL"), "1");
    // With a row count of 1 the missing row is a failure, and its code is also kept as the
    // connection's last error. With a count of 0, as for the lists above, running out is the
    // normal end.
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeVariables, nullptr, false, 1), 1);
    EXPECT_EQ(session->connection->lastError, 1);
}

TEST_F(SessionCommandRows, TypeNamesLandOnTheirFieldTypes) {
    // Letter case doesn't matter, as "char" and "smallint" show. A name that isn't known, such as
    // "GEOMETRY" or "-", becomes character of the greatest length, 10000000. Types other than
    // character get length 0.
    struct Case {
        const char* name;
        int32_t type;
        uint8_t subtype;
        int32_t length;
    } cases[] = {
        {"char", TypeCharacter, 0, 10000000},
        {"VARCHAR", TypeCharacter, 1, 10000000},
        {"INTEGER", TypeNumber, 32, 0},
        {"BIGINT", TypeInteger, 0, 0},
        {"smallint", TypeInteger, 32, 0},
        {"REAL", TypeNumber, 24, 0},
        {"FLOAT", TypeNumber, 24, 0},
        {"BOOLEAN", TypeBoolean, 0, 0},
        {"DATE", TypeDateTime, 1, 0},
        {"TIME", TypeDateTime, 6, 0},
        {"DATETIME", TypeDateTime, 4, 0},
        {"BLOB", TypeBinary, 0, 0},
        {"TEXT", TypeCharacter, 0, 10000000},
        {"-", TypeCharacter, 0, 10000000},
        {"GEOMETRY", TypeCharacter, 0, 10000000},
    };
    for (const Case& c : cases) {
        FieldType type;
        FieldTypeFromTypeName(c.name, type);
        EXPECT_EQ(type.valueType, c.type) << c.name;
        EXPECT_EQ(type.subtype, c.subtype) << c.name;
        EXPECT_EQ(type.length, c.length) << c.name;
    }
    // The text is read as a number and rounded, so 40.6 gives 41. Negative numbers and text that
    // is no number give 0, and larger values are held to 10000000.
    EXPECT_EQ(ParseColumnLength("40.6"), 41);
    EXPECT_EQ(ParseColumnLength("-3"), 0);
    EXPECT_EQ(ParseColumnLength("99999999"), 10000000);
    EXPECT_EQ(ParseColumnLength("x"), 0);
}

// A single column value of each kind as the value it becomes, and handed
// to a variable (converted to its type) and to a list line (as text).
TEST_F(SessionCommandRows, ColumnValuesOfEachKindBecomeTheirValues) {
    // The two flags decide the subtype a date value gets: date alone gives 1, time alone 6, and
    // both together 4.
    DateTime dateOnly;
    dateOnly.year = 2024;
    dateOnly.month = 2;
    dateOnly.day = 29;
    dateOnly.hasDate = 1;
    DateTime timeOnly;
    timeOnly.hour = 7;
    timeOnly.hasTime = 1;
    DateTime both = dateOnly;
    both.hasTime = 1;
    const double half = 0.5;
    FullValueCell given;
    given.SetInteger(77);
    const uint8_t raw[] = {0, 1, 2, 200};
    // The kind says how the bytes are to be read and can outweigh the column's type: an integer
    // cell stays an integer in a character column, and a null comes out as character even in a
    // number column. A double counts only with its full 8 bytes; the same 0.5 given with length 4
    // becomes 0. Kind 0 keeps "12" as text although the type is number.
    struct Case {
        int16_t kind;
        int32_t type;
        const void* bytes;
        int32_t length;
        int32_t gotType;    // the value's type
        uint8_t gotSubtype; // checked for dates
        std::string text;   // its text; "null" for a null
    } cases[] = {
        {SqlColumnBytes, TypeNumber, "12.5", 4, TypeNumber, 0, "12.5"},
        {SqlColumnBytes, TypeNumber, "", 0, TypeNumber, 0, ""},
        {SqlColumnBytes, TypeBinary, raw, 4, TypeBinary, 0,
         std::string(reinterpret_cast<const char*>(raw), 4)},
        {SqlColumnBytes, TypeCharacter, "abc", 3, TypeCharacter, 0, "abc"},
        {SqlColumnDate, TypeCharacter, &dateOnly, 12, TypeDateTime, 1, ""},
        {SqlColumnDate, TypeCharacter, &timeOnly, 12, TypeDateTime, 6, ""},
        {SqlColumnDate, TypeCharacter, &both, 12, TypeDateTime, 4, ""},
        {SqlColumnCell, TypeCharacter, &given, 0, TypeInteger, 0, "77"},
        {SqlColumnDouble, TypeCharacter, &half, 8, TypeNumber, 0, "0.5"},
        {SqlColumnDouble, TypeCharacter, &half, 4, TypeNumber, 0, "0"},
        {SqlColumnNull, TypeNumber, nullptr, 0, TypeCharacter, 0, "null"},
        {0, TypeNumber, "12", 2, TypeCharacter, 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.text);
        FullValueCell value;
        ConvertSqlColumnValue(*session, c.type, 0, c.kind, c.length, c.bytes, value);
        EXPECT_EQ(value.Type(), c.gotType);
        if (c.gotType == TypeDateTime) {
            EXPECT_EQ(value.Subtype(), c.gotSubtype);
            continue;
        }
        // Has to come before the text comparison, because "null" in the table is a mark for a null
        // value and not its expected text.
        if (c.text == "null") {
            EXPECT_TRUE(value.IsNull());
            continue;
        }
        // Numbers are compared as doubles and not by their text form. The empty one goes on to the
        // byte comparison, since std::stod throws on an empty string.
        if (c.gotType == TypeNumber && !c.text.empty()) {
            double number = 0;
            int16_t decimals = 0;
            bool ok = true;
            value.GetNumber(number, decimals, ok);
            EXPECT_DOUBLE_EQ(number, std::stod(c.text));
            continue;
        }
        if (c.gotType == TypeInteger) {
            EXPECT_EQ(std::to_string(value.GetInteger()), c.text);
            continue;
        }
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        // A negative length would turn into a huge size_t, so it is raised to 0. The length is
        // needed at all because the raw bytes begin with a zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0))),
                  c.text);
    }
    // Into a variable: text bytes take the variable's type (a number of no
    // decimals); a text number stands in for the bytes.
    ClearSqlColumnSlots(*session);
    VariableReference amount = Resolve("AMOUNT");
    BindSqlColumn(*session, amount);
    amount.Clear();
    PrepareSqlFetchTarget(*session, SqlFetchCodeVariables, nullptr, false);
    EXPECT_EQ(DeliverSqlColumnValue(*session, 1, "41.75", 5, 0, SqlColumnBytes), 0);
    // AMOUNT has no decimals, so 41.75 is rounded to 42 and not cut to 41.
    EXPECT_EQ(Get("AMOUNT"), "42");
    // Empties slot 1, so that CITYNAME and not AMOUNT receives the next value for column 1. The
    // fetch target stays as prepared.
    ClearSqlColumnSlots(*session);
    VariableReference city = Resolve("CITYNAME");
    BindSqlColumn(*session, city);
    city.Clear();
    // Text number 8757 supplies "NOT NULL"; the seven bytes passed beside it are not used.
    EXPECT_EQ(DeliverSqlColumnValue(*session, 1, "ignored", 7, 8757, 0), 0);
    EXPECT_EQ(Get("CITYNAME"), "NOT NULL");
}

TEST_F(SessionCommandRows, ListingsOfTheSessionsTakeTheModulesPlace) {
    // SECOND shares RUN's connection and OTHER gets its own, so the two kinds of listing below
    // must differ.
    ASSERT_EQ(OpenSqlSession(true, "SECOND", false), 0);
    ASSERT_EQ(OpenSqlSession(false, "OTHER", false), 0);
    // Opening OTHER made it current, so RUN is selected again before its listing is asked for.
    ASSERT_EQ(OpenSqlSession(false, "RUN", true), 0);
    session->MakeCurrent(true);
    ListHandle list;
    ASSERT_EQ(list.ResetList(1), 0);
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 20;
    for (int16_t c = 1; c <= 5; ++c)
        list.DefineColumn(c, type);
    list.SetMaximumLineCount(10);
    auto cell = [&](int32_t line, int16_t column) {
        FullValueCell value;
        list.GetCellValue(line, column, TypeCharacter, 0, value, false);
        return TextOf(value);
    };
    // Every session, oldest first, with the oldest on its connection and
    // its module's name; then the module's rows again.
    ListAllSqlSessionsNext(*session);
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeList, &list, false, 0), 0);
    ASSERT_EQ(list.LineCount(), 3);
    EXPECT_EQ(cell(1, 1), "RUN");
    EXPECT_EQ(cell(2, 1), "SECOND");
    // Column 2 names the oldest session on the same connection, which is RUN for SECOND, while
    // OTHER is the oldest on its own.
    EXPECT_EQ(cell(2, 2), "RUN");
    EXPECT_EQ(cell(3, 1), "OTHER");
    EXPECT_EQ(cell(3, 2), "OTHER");
    EXPECT_EQ(cell(1, 4), "FAKESQL");
    // The request for a listing holds for one command; the flag is down again afterwards.
    EXPECT_FALSE(session->listAll);
    // The sessions of its connection, newest first.
    list.ClearLines();
    ListConnectionSqlSessionsNext(*session);
    EXPECT_EQ(RunSqlSessionCommand(*session, SqlFetchCodeList, &list, false, 0), 0);
    // OTHER is missing because it has its own connection.
    ASSERT_EQ(list.LineCount(), 2);
    EXPECT_EQ(cell(1, 1), "SECOND");
    EXPECT_EQ(cell(2, 1), "RUN");
    // Walking through the sessions for the listing must not change which one is current.
    EXPECT_EQ(SqlSessions().current, session);
    list.DestroyList();
}

} // namespace
