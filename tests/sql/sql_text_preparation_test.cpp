// SQL texts run as SQL text commands over the recording fake module: the
// keyword statements and the operations they send, and the statement text
// prepared from brackets, bind variables and directives, with the numbers
// its bind markers carry and the errors of bad texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "method/application_error.h"
#include "sql/commands/sql_text_preparation.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "sql/sql_text_command.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

std::string Marker(int32_t n) {
    return std::string("@[\xff", 3) + static_cast<char>(n & 255) + static_cast<char>(n >> 8) + "]";
}

class SqlTextTest : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        RecordDefinition* variables = Fields({"TOTAL", "OTHER", "ROWS"});
        FieldType listType;
        listType.valueType = TypeList;
        variables->SetFieldType(3, listType);
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(variables);
        StartSqlLayer();
        SetApplicationErrorCodeAndText(0, nullptr);
        ASSERT_EQ(OpenSqlSession(false, "ONE", false), 0);
        session = SqlSessions().current;
        fake.Attach(*session->connection, true);
        session->connection->module->interfaceVersion = SqlModuleInterfaceVersion;
        session->connection->connected = true;
        fake.script->count = 0;
    }
    void TearDown() override {
        StopSqlLayer();
        ParameterTextTest::TearDown();
    }
    int16_t Run(const std::string& text) {
        return RunSqlTextCommand(Scope(), text.data(), static_cast<int32_t>(text.size()));
    }
    std::vector<int32_t> Codes() const {
        return std::vector<int32_t>(fake.script->codes, fake.script->codes + fake.script->count);
    }
    // The names of the session's bind variables in order.
    std::vector<std::string> Binds() const {
        std::vector<std::string> names;
        for (int32_t n = 1; n <= session->binds.Count(); ++n) {
            String255 name;
            GetVariableBareName(*session->binds.At(n), name);
            names.emplace_back(reinterpret_cast<const char*>(name.Text()), name.Length());
        }
        return names;
    }
    void SetTotal(const std::string& value, const char* name = "TOTAL") {
        VariableReference total;
        total.Reset();
        ASSERT_NE(ResolveVariableName(Scope(), String255(name), total, 0, true), 0);
        FullValueCell cell;
        cell.SetData(TypeCharacter, value.data(), static_cast<int32_t>(value.size()), 0);
        SetVariableValue(total, cell, false);
        total.Clear();
    }
    void Clear() {
        session->statement.clear();
        session->binds.Clear();
    }

    FakeSqlModule fake;
    SqlSession* session = nullptr;
};

using KeywordStatements = SqlTextTest;
using TextPreparation = SqlTextTest;

TEST_F(KeywordStatements, EachKeywordRunsItsOperation) {
    struct Case {
        std::string text;
        std::vector<int32_t> codes; // the requests sent
    } cases[] = {
        {"<COMMIT>", {SqlRequestCommit}},
        {"<rollback>", {SqlRequestRollback}},
        {"<TABLES>", {SqlRequestEndStatement, SqlRequestCommand}},
        {"<COLUMNS OF> people", {SqlRequestEndStatement, SqlRequestCommandText}},
        {"<VIEWS>", {SqlRequestEndStatement, SqlRequestSavepoint}},
        {"<BATCH ROWS>250", {SqlRequestSetNumber}},
        {"<SEND MODE>", {SqlRequestCommitMode}},
        {"<COMMIT MODE>MANUAL", {SqlRequestCommitMode}},
        {"<LOG OFF>", {SqlRequestLogOff}},
        // A keyword of none of the texts, and the server-text keyword, go to
        // the module as server text.
        {"<NOTHING LIKE IT> x", {SqlRequestRewrite}},
        {"<SERVER>SELECT 1", {SqlRequestRewrite}},
        // Text taken and nothing sent.
        {"<PREPARE>SELECT 1", {}},
        {"<NO OPERATION>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        session->connection->connected = true;
        fake.script->count = 0;
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(session->statement, "");
    }
    EXPECT_EQ(session->connection->commitMode, 0);
}

TEST_F(KeywordStatements, OperandsAreEvaluatedAndBadWordsRefused) {
    EXPECT_EQ(Run("<DATA SOURCE>  [con('my';'db')]"), 0);
    EXPECT_STREQ(session->connection->DataSourceName(), "mydb");
    EXPECT_EQ(Run("<USER NAME>me"), 0);
    EXPECT_STREQ(session->connection->UserName(), "me");
    // A keyword written as a bracketed calculation.
    fake.script->count = 0;
    EXPECT_EQ(Run("[con('<COM';'MIT>')]"), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{SqlRequestCommit});
    EXPECT_EQ(Run("<CLOSE>SOME"), 8723);
    EXPECT_EQ(Run("<END ALL>SOME"), 8729);
    EXPECT_EQ(Run("<COMMIT MODE>SOMETIMES"), 8722);
    EXPECT_EQ(session->connection->commitMode, 1);
}

// The close keyword ends the session the statement runs in, and with it the
// connection whose call context the statement set: nothing of the statement's
// context reaches the next session's connection.
TEST_F(KeywordStatements, CloseEndsTheSessionTheStatementRunsIn) {
    for (const char* text : {"<CLOSE>", "<CLOSE>CONNECTION", "<CLOSE>ALL"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Run(text), 0);
        EXPECT_EQ(FindSqlSessionByName("ONE"), nullptr);
        ASSERT_EQ(OpenSqlSession(false, "ONE", false), 0);
        session = SqlSessions().current;
        EXPECT_EQ(session->connection->callContext, nullptr);
        fake.Attach(*session->connection, true);
        session->connection->connected = true;
    }
}

TEST_F(KeywordStatements, OrdinaryStatementsArePrepared) {
    // No closing bracket, a comparison and a directive keyword: statement
    // text, the directive's keyword expanded.
    EXPECT_EQ(Run("<SELECT 1"), 0);
    EXPECT_EQ(session->statement, "<SELECT 1");
    Clear();
    EXPECT_EQ(Run("SELECT 1 WHERE 2 < 3 AND 4 > 1"), 0);
    EXPECT_EQ(session->statement, "SELECT 1 WHERE 2 < 3 AND 4 > 1");
    Clear();
    EXPECT_EQ(Run("<COLUMNLIST NAME;CITY> FROM Orders"), 0);
    EXPECT_EQ(session->statement, " NAME, CITY FROM Orders");
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
}

TEST_F(TextPreparation, MarkersCarryTheBindNumberLowByteFirst) {
    EXPECT_EQ(SqlBindMarker(1), std::string("@[\xff\x01\x00]", 6));
    EXPECT_EQ(SqlBindMarker(255), std::string("@[\xff\xff\x00]", 6));
    EXPECT_EQ(SqlBindMarker(256), std::string("@[\xff\x00\x01]", 6));
    EXPECT_EQ(SqlBindMarker(300), std::string("@[\xff\x2c\x01]", 6));
    // A marker whose number byte is a bracket is still one marker.
    for (int32_t n = 1; n <= 90; ++n) {
        VariableReference total;
        total.Reset();
        ResolveVariableName(Scope(), String255("TOTAL"), total, 0, true);
        session->binds.Add(total);
        total.Clear();
    }
    EXPECT_EQ(Run("a = @[TOTAL] AND b = @[TOTAL] AND c = [con('[';'[')]"), 0);
    EXPECT_EQ(session->statement, "a = " + Marker(91) + " AND b = " + Marker(92) + " AND c = [[");
    EXPECT_EQ(session->binds.Count(), 92);
}

TEST_F(TextPreparation, TextsBuildOneStatement) {
    SetTotal("42");
    struct Case {
        std::string text;
        std::string statement;
        std::vector<std::string> binds;
    } cases[] = {
        {"SELECT * FROM t WHERE a = @[TOTAL]", "SELECT * FROM t WHERE a = " + Marker(1), {"TOTAL"}},
        {"SELECT [TOTAL+1], [[x]]", "SELECT 43, [[x]]", {}},
        {"@[TOTAL]=@[TOTAL]", Marker(1) + "=" + Marker(2), {"TOTAL", "TOTAL"}},
        {"INSERT INTO t<INSERTLIST NAME;CITY>",
         "INSERT INTO t (NAME, CITY) VALUES (" + Marker(1) + ", " + Marker(2) + ")",
         {"NAME", "CITY"}},
        {"UPDATE t<updatelist NAME;CITY>",
         "UPDATE t SET NAME=" + Marker(1) + ", CITY=" + Marker(2),
         {"NAME", "CITY"}},
        {"WHERE<WHERELIST NAME;CITY>",
         "WHERE NAME = " + Marker(1) + " AND CITY = " + Marker(2),
         {"NAME", "CITY"}},
        {"WHERE<WHERELIST <> or NAME;CITY> ORDER BY 1",
         "WHERE NAME <> " + Marker(1) + " OR CITY <> " + Marker(2) + " ORDER BY 1",
         {"NAME", "CITY"}},
        {"SELECT<COLUMNLIST Orders/Q>", "SELECT Orders:NAME, Orders:CITY", {}},
        // Bind variables of the text come before those of directives, and
        // every marker names its own bind.
        {"WHERE a = @[TOTAL] AND<WHERELIST NAME;CITY>",
         "WHERE a = " + Marker(1) + " AND NAME = " + Marker(2) + " AND CITY = " + Marker(3),
         {"TOTAL", "NAME", "CITY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Clear();
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(session->statement, c.statement);
        EXPECT_EQ(Binds(), c.binds);
    }
    // Two texts in a row: one statement, a carriage return between.
    Clear();
    EXPECT_EQ(Run("SELECT 1"), 0);
    EXPECT_EQ(Run("FROM t"), 0);
    EXPECT_EQ(session->statement, "SELECT 1\rFROM t");
}

TEST_F(TextPreparation, BadTextsStopWithTheirErrors) {
    struct Case {
        std::string text;
        int16_t error;
    } cases[] = {
        {"SELECT [TOTAL", 8721},
        {"SELECT @[TOTAL", 5072},
        {"SELECT @[NO_SUCH_NAME]", 8721},
        {"WHERE<WHERELIST NAME", 8734},
        {"WHERE<WHERELIST == NAME>", 8734},
        {"SELECT<COLUMNLIST NAME/N>", 8752},
        {"CREATE TABLE t (<OUTPUTLIST NAME/Q>)", 8752},
        {"SELECT<COLUMNLIST NAME/X>", 8751},
        {"SELECT<COLUMNLIST /Q>", 8753},
        {"SELECT COLUMNLIST('NAME'", 809},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Clear();
        EXPECT_EQ(Run(c.text), c.error);
        EXPECT_EQ(session->connection->lastError, c.error);
    }
    // A text past the limit is dropped whole.
    Clear();
    EXPECT_EQ(Run(std::string(SqlStatementLimit + 1, 'x')), 8730);
    EXPECT_EQ(session->statement, "");
}

TEST_F(TextPreparation, AListNamesTheVariablesOfADirective) {
    // ROWS holds a list whose lines name variables in their first column.
    VariableReference rows;
    rows.Reset();
    ASSERT_NE(ResolveVariableName(Scope(), String255("ROWS"), rows, 0, true), 0);
    int16_t error = 0;
    auto* list = new ListObject();
    list->InitList(1, error);
    FullValueCell holder;
    holder.SetList(list, true);
    SetVariableValue(rows, holder, false);
    ListHandle lines(&rows);
    ASSERT_TRUE(lines.IsValid());
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 30;
    lines.DefineColumn(1, type);
    for (const char* name : {"TOTAL", "OTHER"}) {
        int32_t line = lines.InsertLine(lines.LineCount() + 1, nullptr, 0);
        FullValueCell cell;
        cell.SetData(TypeCharacter, name, static_cast<int32_t>(std::strlen(name)), 0);
        lines.SetCellValue(line, 1, cell, false);
    }
    EXPECT_EQ(Run("SELECT<COLUMNLIST ^ROWS/Q>"), 0);
    EXPECT_EQ(session->statement, "SELECT TOTAL, OTHER");
    Clear();
    EXPECT_EQ(Run("SELECT<COLUMNLIST ^TOTAL/Q>"), 2865);
    FullValueCell cell;
    cell.SetData(TypeCharacter, "NOPE", 4, 0);
    lines.SetCellValue(2, 1, cell, false);
    Clear();
    EXPECT_EQ(Run("SELECT<COLUMNLIST ^ROWS/Q>"), 8755);
    rows.Clear();
}

TEST_F(TextPreparation, SubstitutionThatNeverEndsStops) {
    // A value that holds its own bracket again grows the text at every
    // turn; the preparation ends once it passes the statement's limit.
    SetTotal("a[TOTAL]");
    EXPECT_EQ(Run("SELECT [TOTAL]"), 8721);
    // A value that begins with its own text is refused at once.
    SetTotal("[TOTAL]");
    Clear();
    EXPECT_EQ(Run("SELECT [TOTAL]"), 8721);
    // Two values that give back each other's bracket go round without
    // growing, and end too.
    SetTotal("[OTHER]");
    SetTotal("[TOTAL]", "OTHER");
    Clear();
    EXPECT_EQ(Run("SELECT [TOTAL]"), 8721);
    EXPECT_EQ(Run("<DATA SOURCE>[TOTAL]"), 0);
}

} // namespace

namespace {

using NameListText = SqlTextTest;

TEST_F(NameListText, FunctionsWriteBindVariablesOutsideSqlCommands) {
    SqlSessions().current = nullptr;
    SqlSessions().active = nullptr;
    struct Case {
        std::string calculation;
        std::string text;
    } cases[] = {
        {"columnlist(TOTAL;NAME)", " TOTAL, NAME"},
        {"insertlist(TOTAL;NAME)", " (TOTAL, NAME) VALUES (@[TOTAL], @[Orders:NAME])"},
        {"updatelist(TOTAL;NAME)", " SET TOTAL=@[TOTAL], NAME=@[Orders:NAME]"},
        {"wherelist(TOTAL;NAME)", " TOTAL = @[TOTAL] AND NAME = @[Orders:NAME]"},
        {"outputlist(TOTAL;NAME)", " TOTAL , NAME "},
        {"columnlist(TOTAL;NAME/Q)", " TOTAL, Orders:NAME"},
        // An empty list.
        {"insertlist()", ") VALUES)"},
        {"columnlist()", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calculation);
        EXPECT_EQ(EvaluateSqlCalculation(Scope(), c.calculation), c.text);
    }
}

// The special names of a WHERE list are operator words, never columns: the
// first of words 1 and 2 sets the joiner, the first other word the
// comparison; later words change nothing.
TEST_F(NameListText, OperatorWordsSetTheJoinerAndTheComparison) {
    SqlSessions().current = nullptr;
    SqlSessions().active = nullptr;
    struct Case {
        std::string calculation;
        std::string text;
    } cases[] = {
        {"wherelist(TOTAL;'DATE';NAME)", " TOTAL = @[TOTAL] DATE NAME = @[Orders:NAME]"},
        {"wherelist('TIME';TOTAL;NAME)", " TOTAL TIME @[TOTAL] AND NAME TIME @[Orders:NAME]"},
        {"wherelist('PAGE';TOTAL;'LINE';NAME;'DATE';'BLANK')",
         " TOTAL LINE @[TOTAL] PAGE NAME LINE @[Orders:NAME]"},
        {"wherelist('PAGE')", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calculation);
        EXPECT_EQ(EvaluateSqlCalculation(Scope(), c.calculation), c.text);
    }
}

TEST_F(NameListText, BracketedItemsListNamesAgain) {
    SqlSessions().current = nullptr;
    // A file class, then one of its fields taken out again.
    SetTotal("Orders;-CITY");
    EXPECT_EQ(EvaluateSqlCalculation(Scope(), "columnlist([TOTAL])"), " NAME");
    SetTotal("Orders");
    EXPECT_EQ(EvaluateSqlCalculation(Scope(), "columnlist([TOTAL])"), " NAME, CITY");
    // A suffix in lower case is still the qualified option.
    SetTotal("CITY/q;NAME");
    EXPECT_EQ(EvaluateSqlCalculation(Scope(), "columnlist([TOTAL])"), " Orders:CITY, NAME");
}

TEST_F(NameListText, InsideSqlCommandsTheStatementTakesTheText) {
    std::strcpy(fake.script->texts[SqlTextPlaceholder], "$\x01");
    SqlSessions().active = session;
    {
        ScopedValue<bool> inCommand(SqlSessions().inSqlCommand, true);
        EXPECT_EQ(EvaluateSqlCalculation(Scope(), "wherelist(TOTAL;NAME)"), "");
        EXPECT_EQ(EvaluateSqlCalculation(Scope(), "insertlist(CITY)"), "");
    }
    SqlSessions().active = nullptr;
    EXPECT_EQ(session->statement, " TOTAL = $1 AND NAME = $2 (CITY) VALUES ($3)");
    EXPECT_EQ(Binds(), (std::vector<std::string>{"TOTAL", "NAME", "CITY"}));
    // In prepared SQL text a function gives its text, whose bind variables
    // become markers.
    Clear();
    EXPECT_EQ(Run("INSERT INTO t INSERTLIST(TOTAL;NAME)"), 0);
    EXPECT_EQ(session->statement,
              "INSERT INTO t  (TOTAL, NAME) VALUES (" + Marker(1) + ", " + Marker(2) + ")");
    EXPECT_EQ(Binds(), (std::vector<std::string>{"TOTAL", "NAME"}));
}

} // namespace
