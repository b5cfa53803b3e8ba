// The SQL command handlers over the recording fake module: each command's
// request and the result the method sees, the session a command finds or
// makes, the errors of bad operands, the separators put back after every
// command, the call context of a command that closes its own session, and
// the statement commands that build and run SQL text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "method/application_error.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "sql/commands/sql_command_handler.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_text_command.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/character_table_files.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

constexpr int16_t Calculation = 1;

class SqlCommands : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        StartSqlLayer();
        SetApplicationErrorCodeAndText(0, nullptr);
    }
    void TearDown() override {
        StopSqlLayer();
        ParameterTextTest::TearDown();
    }
    // A session on the fake module, started and logged on.
    SqlSession* Connected(const std::string& name) {
        EXPECT_EQ(OpenSqlSession(false, name, false), 0);
        SqlSession* session = SqlSessions().current;
        fake.Attach(*session->connection, true);
        session->connection->module->interfaceVersion = SqlModuleInterfaceVersion;
        session->connection->connected = true;
        return session;
    }
    struct Line {
        uint16_t command;
        std::string text = {}; // parameter 0 as a calculation, empty for none
        int32_t number = 0;    // the first number column
        std::vector<int16_t> options = {};
    };
    int16_t Run(const Line& l) {
        EditableCommandLine line(l.command);
        if (!l.text.empty()) {
            Compiled compiled = Compile(Calculation, l.text);
            EXPECT_EQ(compiled.error, 0) << l.text;
            line.SetParameter(0, Calculation, compiled.bytes.data(),
                              static_cast<int32_t>(compiled.bytes.size()));
        }
        if (l.number != 0)
            line.SetFirstNumber(l.number);
        for (int16_t option : l.options)
            line.SetOption(option);
        RunState().commandFlag = 2;
        if (l.command == CommandSqlBuildStatement || l.command == CommandSqlBuildAndRun ||
            l.command == CommandSqlBuildInSession)
            return ExecuteAccessModuleCommands(line, Scope());
        return ExecuteSqlCommands(line, Scope());
    }
    int16_t RunSqlText(uint16_t command, const std::string& text) {
        EditableCommandLine line(command);
        Compiled compiled = Compile(SqlTextParameterKind, text);
        EXPECT_EQ(compiled.error, 0) << text;
        line.SetParameter(0, SqlTextParameterKind, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()));
        RunState().commandFlag = 2;
        return ExecuteAccessModuleCommands(line, Scope());
    }
    int32_t ApplicationError() {
        int32_t number = 0;
        String255 text;
        GetApplicationErrorCodeAndText(number, text);
        return number;
    }
    std::vector<int32_t> Codes() const {
        return std::vector<int32_t>(fake.script->codes, fake.script->codes + fake.script->count);
    }

    FakeSqlModule fake;
};

TEST_F(SqlCommands, EachCommandSendsItsRequestAndMapsItsAnswer) {
    struct Case {
        Line line;
        int32_t request; // the code sent last
        int32_t answer;  // the module's answer to it
        uint8_t flag;
        int32_t error; // the application error afterwards
    } cases[] = {
        {{CommandSqlCommit}, SqlRequestCommit, 0, 1, 0},
        {{CommandSqlRollback}, SqlRequestRollback, -1, 0, 8908},
        {{CommandSqlCommitMode, "", 24}, SqlRequestCommitMode, 0, 1, 0},
        {{CommandSqlTables, "", 23}, SqlRequestCommand, 0, 1, 0},
        {{CommandSqlTables, "", 24}, SqlRequestSavepoint, 0, 1, 0},
        {{CommandSqlTableColumns, "'people'", 23}, SqlRequestCommandText, 0, 1, 0},
        {{CommandSqlTableColumns, "'people/U'", 24}, SqlRequestTextKind, 0, 1, 0},
        {{CommandSqlBatchRows, "'250'"}, SqlRequestSetNumber, 0, 1, 0},
        {{CommandSqlResetStatement}, SqlRequestEndStatement, 0, 1, 0},
        {{CommandSqlLogOn}, SqlRequestLogOn, -1, 0, 8908},
        {{CommandSqlLogOff}, SqlRequestLogOff, 0, 1, 0},
    };
    SqlSession* session = Connected("ONE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.command);
        session->connection->connected = true;
        std::memset(fake.script->answers, 0, sizeof fake.script->answers);
        fake.script->answers[c.request] = c.answer;
        fake.script->count = 0;
        SetApplicationErrorCodeAndText(0, nullptr);
        EXPECT_EQ(Run(c.line), 0);
        ASSERT_GT(fake.script->count, 0);
        EXPECT_EQ(fake.script->codes[fake.script->count - 1], c.request);
        EXPECT_EQ(RunState().commandFlag, c.flag);
        EXPECT_EQ(ApplicationError(), c.error);
    }
    // The arguments the records carry.
    fake.script->count = 0;
    Run({CommandSqlCommitMode, "", 24});
    EXPECT_EQ(fake.script->arguments[0], 0);
    EXPECT_EQ(session->connection->commitMode, 0);
}

// 470 hands the server prefix and its text to the module's rewriting, whose
// answer becomes the statement, and names the connection by the text;
// 479 loads the session's character tables by name and drops them with an
// empty one.
TEST_F(SqlCommands, PrefixedTextAndCharacterTables) {
    SqlSession* session = Connected("ONE");
    std::snprintf(fake.script->rewrite, sizeof fake.script->rewrite, "SELECT 1");
    fake.script->rewriteLength = 8;
    EXPECT_EQ(Run({CommandSqlPrefixedText, "'ACCOUNTS-SERVER-EAST'"}), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_STREQ(fake.script->rewriteAsked, "<SERVER>ACCOUNTS-SERVER-EAST");
    EXPECT_EQ(session->statement, "SELECT 1");
    EXPECT_EQ(session->connection->shortName, "ACCOUNTS-SERVER");
    // Refused: error 8720, the name kept.
    fake.script->answers[SqlRequestRewrite] = 3;
    EXPECT_NE(Run({CommandSqlPrefixedText, "'OTHER'"}), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(session->connection->lastError, 8720);
    EXPECT_EQ(session->connection->shortName, "ACCOUNTS-SERVER");

    // Tables that are not there: a false flag and 8908, no tables.
    EXPECT_EQ(Run({CommandSqlCharacterTables, "'NOSUCHTABLE'"}), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(ApplicationError(), 8908);
    EXPECT_EQ(session->incomingTable, nullptr);
    EXPECT_EQ(session->outgoingTable, nullptr);
    // Both files there: both tables; then an empty name drops them.
    std::string folder = SqlCharacterTableFolder();
    ASSERT_TRUE(WriteCharacterTableFile(folder + "cmdtest.out", IdentityCharacterMap()));
    ASSERT_TRUE(WriteCharacterTableFile(folder + "cmdtest.in", IdentityCharacterMap()));
    EXPECT_EQ(Run({CommandSqlCharacterTables, "'cmdtest'"}), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_NE(session->incomingTable, nullptr);
    EXPECT_NE(session->outgoingTable, nullptr);
    // One file gone: both dropped.
    std::remove((folder + "cmdtest.in").c_str());
    EXPECT_EQ(Run({CommandSqlCharacterTables, "'cmdtest'"}), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(session->outgoingTable, nullptr);
    EXPECT_EQ(Run({CommandSqlCharacterTables, "''"}), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    std::remove((folder + "cmdtest.out").c_str());
}

// The listing option's setting goes to the module's rewriting with the
// text after its ">" taken as a text parameter in the caller's scope: its
// bracketed calculations evaluated, the rest as it is.
TEST_F(SqlCommands, TheListingOptionIsSentWithItsValueEvaluated) {
    SqlSession* session = Connected("ONE");
    EXPECT_EQ(SetSqlSessionOption(Scope(), *session->connection, TextSqlOptionOn), 0);
    EXPECT_STREQ(fake.script->rewriteAsked, "<LISTING>ALL");
    EXPECT_EQ(SqlTextSteps().evaluateText(Scope(), "A[2+3]B"), "A5B");
    // The session's statement is not the setting's.
    EXPECT_EQ(session->statement, "");
}

TEST_F(SqlCommands, ACommandFindsOrMakesItsSession) {
    // Without any session a fetch into a list and the session listings
    // make none and only clear the flag.
    for (uint16_t command :
         {CommandSqlFetchIntoList, CommandSqlListSessions, CommandSqlListConnectionSessions}) {
        SetApplicationErrorCodeAndText(0, nullptr);
        EXPECT_EQ(Run({command, "'LIST'"}), 0);
        EXPECT_EQ(RunState().commandFlag, 0);
        EXPECT_EQ(ApplicationError(), 8908);
        EXPECT_EQ(SqlSessions().newest, nullptr);
    }
    // Another command makes the default session and leaves it current.
    Run({CommandSqlCommit});
    ASSERT_NE(SqlSessions().current, nullptr);
    EXPECT_EQ(SqlSessions().current->name, ResourceTextString(TextSqlDefaultSession));
    // With sessions but none current the newest is taken and stays current.
    SqlSession* newest = Connected("NEWEST");
    SqlSessions().current = nullptr;
    Run({CommandSqlCommit});
    EXPECT_EQ(SqlSessions().current, newest);
    EXPECT_EQ(SqlSessions().active, nullptr);
}

TEST_F(SqlCommands, BadOperandsGiveTheirErrors) {
    SqlSession* session = Connected("ONE");
    struct Case {
        Line line;
        bool connected;
        int16_t error;
    } cases[] = {
        {{CommandSqlOpenSession, "''"}, true, 8728},
        {{CommandSqlUseSession, "''"}, true, 8728},
        {{CommandSqlCommitMode, "", 26}, false, 8750},
        {{CommandSqlBatchRows, "'abc'"}, true, 8743},
        {{CommandSqlBatchRows, "'-5'"}, true, 8745},
        {{CommandSqlFetchIntoList, "'TOTAL'"}, true, 2865},
        {{CommandSqlTableColumns, "''", 23}, true, 8725},
        {{CommandSqlClassDefinition, "'NOSUCHLIB:People'"}, true, 8749},
        {{CommandSqlClassDefinition, "'People;NOLIST'"}, true, 2865},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.command);
        session->connection->connected = c.connected;
        int16_t answer = Run(c.line);
        EXPECT_NE(answer, 0);
        EXPECT_EQ(RunState().commandFlag, 0);
        EXPECT_EQ(session->connection->lastError, c.error);
    }
    // The unchanged commit mode is sent again when connected, and the
    // module's answer decides.
    session->connection->connected = true;
    fake.script->count = 0;
    EXPECT_EQ(Run({CommandSqlCommitMode, "", 26}), 0);
    EXPECT_EQ(fake.script->codes[0], SqlRequestCommitMode);
}

TEST_F(SqlCommands, SeparatorsAreThoseOfBeforeAfterEveryCommand) {
    SqlSession* session = Connected("ONE");
    uint8_t decimal = DecimalSeparator(), thousands = ThousandsSeparator();
    session->decimalSeparator = ',';
    session->thousandsSeparator = '.';
    for (uint16_t command : {CommandSqlCommit, CommandSqlRunStatement, CommandSqlTables, CommandSqlBatchRows,
                             CommandSqlOpenSession, CommandSqlSeparators}) {
        Run({command, "'x'", 99});
        EXPECT_EQ(DecimalSeparator(), decimal) << command;
        EXPECT_EQ(ThousandsSeparator(), thousands) << command;
        EXPECT_FALSE(SqlSessions().inSqlCommand);
        EXPECT_EQ(SqlSessions().nameScope, nullptr);
    }
}

TEST_F(SqlCommands, StatementCommandsBuildAndRunSqlText) {
    SqlSession* session = Connected("ONE");
    // 478 resets the statement (request 8), builds it and runs it.
    EXPECT_EQ(RunSqlText(CommandSqlBuildAndRun, "INSERT INTO t VALUES (@[TOTAL])"), 0);
    EXPECT_EQ(RunState().commandFlag, 1);
    // The placeholder text is asked once, as the first bind variable needs it.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{SqlRequestEndStatement, SqlRequestText, SqlRequestPrepare,
                                             SqlRequestExecute}));
    EXPECT_EQ(std::string(fake.script->preparedText), "INSERT INTO t VALUES (?)");
    EXPECT_EQ(fake.script->boundColumns, 1);
    // 97 adds to the statement; 373 runs it.
    fake.script->count = 0;
    EXPECT_EQ(RunSqlText(CommandSqlBuildInSession, "SELECT 1"), 0);
    EXPECT_EQ(RunSqlText(CommandSqlBuildStatement, "FROM t"), 0);
    EXPECT_EQ(session->statement, "SELECT 1 FROM t");
    EXPECT_EQ(Run({CommandSqlRunStatement}), 0);
    EXPECT_EQ(std::string(fake.script->preparedText), "SELECT 1 FROM t");
    // A failing execution clears the flag with error 8908.
    fake.script->answers[SqlRequestExecute] = -1;
    EXPECT_EQ(RunSqlText(CommandSqlBuildAndRun, "DELETE FROM t"), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    EXPECT_EQ(ApplicationError(), 8908);
    // 1813 runs the statement of the session it names.
    fake.script->answers[SqlRequestExecute] = 0;
    SqlSession* other = Connected("OTHER");
    ASSERT_EQ(SqlSessions().current, other);
    session->statement = "SELECT 2";
    session->sendStatement = true;
    EXPECT_EQ(Run({CommandSqlRunNamed, "'ONE'"}), 0);
    EXPECT_EQ(std::string(fake.script->preparedText), "SELECT 2");
    EXPECT_EQ(SqlSessions().current, session);
    // 1803 closes it.
    EXPECT_EQ(Run({CommandSqlCloseNamed, "'ONE'"}), 0);
    EXPECT_EQ(FindSqlSessionByName("ONE"), nullptr);
    EXPECT_EQ(SqlSessions().current, other);
}

// A command sets its connection's call context for its run and puts the one
// before back at its end, but only into a connection still open: these
// commands close the session they run in, and its connection goes with it.
// The next session's connection starts without a context, and the one that
// is still open has its own back.
TEST_F(SqlCommands, ACommandThatClosesItsOwnSessionLeavesNoCallContextBehind) {
    const Line closings[] = {
        {CommandSqlCloseSessions, "", SqlScopeCurrent},
        {CommandSqlCloseSessions, "", SqlScopeConnection},
        {CommandSqlCloseSessions, "", SqlScopeAll},
        {CommandSqlCloseNamed, "'ONE'"},
    };
    const ItemAddress outer{};
    for (const Line& closing : closings) {
        SCOPED_TRACE(closing.command * 100 + closing.number);
        SqlSession* kept = Connected("KEPT");
        kept->connection->callContext = &outer;
        Connected("ONE");
        EXPECT_EQ(Run(closing), 0);
        EXPECT_EQ(FindSqlSessionByName("ONE"), nullptr);
        if (closing.number != SqlScopeAll)
            EXPECT_EQ(kept->connection->callContext, &outer);
        EXPECT_EQ(Connected("NEXT")->connection->callContext, nullptr);
        CloseSqlSessions(SqlCloseAll, true);
    }
    // A command that leaves its session open puts the context back.
    SqlSession* session = Connected("ONE");
    session->connection->callContext = &outer;
    EXPECT_EQ(Run({CommandSqlCommit}), 0);
    EXPECT_EQ(session->connection->callContext, &outer);
}

} // namespace
