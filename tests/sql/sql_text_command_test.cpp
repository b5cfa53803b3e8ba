// The SQL text command: the text appended to the statement by default, and
// the separators, the command flag and the name scope put back after the
// text, after an error and after the unwind of a fatal error.
#include <gtest/gtest.h>

#include "core/memory/fatal_error.h"
#include "core/text/number_text.h"
#include "data/context/variable_reference.h"
#include "sql/sql_sessions.h"
#include "sql/sql_text_command.h"
#include "sql/statement_operation.h"

namespace {

// Checks that an SQL text command changes shared state only while its text runs. Each test
// replaces one text step with a lambda that calls Record, which copies the state in mid-command.
// Once the command has returned or thrown, ExpectRestored compares that copy with the session's
// values and the live state with the values from before.
struct Seen {
    bool inCommand = false;
    const ItemAddress* scope = nullptr;
    uint8_t decimal = 0, thousands = 0;
};
// Kept at file scope because the step lambdas capture nothing.
Seen seen;

void Record() {
    seen.inCommand = SqlSessions().inSqlCommand;
    seen.scope = SqlSessions().nameScope;
    seen.decimal = DecimalSeparator();
    seen.thousands = ThousandsSeparator();
}

class StatementTextCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartSqlLayer();
        saved = SqlTextSteps();
        previousDecimal = DecimalSeparator();
        previousThousands = ThousandsSeparator();
        SetNumberSeparators('.', ',');
        ASSERT_EQ(OpenSqlSession(false, "MAIN", false), 0);
        // These differ from the global separators set above, so a missing switch or a missing
        // restore shows up.
        SqlSessions().current->decimalSeparator = ';';
        SqlSessions().current->thousandsSeparator = '\'';
        seen = Seen{};
    }
    void TearDown() override {
        // The step table outlives the test, so a lambda left in it would run in later tests.
        SqlTextSteps() = saved;
        SetNumberSeparators(previousDecimal, previousThousands);
        StopSqlLayer();
    }
    // Holds only after a step that called Record, since the last four checks read what it stored.
    void ExpectRestored() {
        EXPECT_FALSE(SqlSessions().inSqlCommand);
        EXPECT_EQ(SqlSessions().nameScope, nullptr);
        EXPECT_EQ(SqlSessions().active, nullptr);
        EXPECT_EQ(DecimalSeparator(), '.');
        EXPECT_EQ(ThousandsSeparator(), ',');
        EXPECT_EQ(seen.decimal, ';');
        EXPECT_EQ(seen.thousands, '\'');
        EXPECT_TRUE(seen.inCommand);
        EXPECT_EQ(seen.scope, &caller);
    }

    SqlTextStepTable saved{};
    uint8_t previousDecimal = 0, previousThousands = 0;
    ItemAddress caller;
};

TEST_F(StatementTextCommandTest, TheTextIsAppendedToTheStatement) {
    SqlTextSteps().prepareStatement = [](SqlSession& session, const std::string& text) -> int16_t {
        Record();
        session.statement += text;
        return 0;
    };
    EXPECT_EQ(RunSqlTextCommand(caller, "SELECT ", 7), 0);
    EXPECT_EQ(RunSqlTextCommand(caller, "1", 1), 0);
    // Empty text succeeds and leaves the statement alone.
    EXPECT_EQ(RunSqlTextCommand(caller, "", 0), 0);
    EXPECT_EQ(SqlSessions().current->statement, "SELECT 1");
    ExpectRestored();
    const uint8_t more[] = {' ', 'X'};
    EXPECT_EQ(RunSqlStatementOperation(caller, more, 2), 0);
    EXPECT_EQ(SqlSessions().current->statement, "SELECT 1 X");

    StopSqlLayer();
    // With the layer stopped, the text command still returns 0, while the statement operation
    // reports the missing session.
    EXPECT_EQ(RunSqlTextCommand(caller, "x", 1), 0);
    EXPECT_EQ(RunSqlStatementOperation(caller, more, 2), ErrorNoSqlSession);
}

TEST_F(StatementTextCommandTest, AnErrorPutsEverythingBack) {
    SqlTextSteps().keywordStatement = [](SqlSession&, const std::string&, int16_t& result) {
        Record();
        // The step's result becomes the command's return value, and the text is not appended.
        result = 8729;
        return true;
    };
    EXPECT_EQ(RunSqlTextCommand(caller, "COMMIT", 6), 8729);
    ExpectRestored();
    EXPECT_EQ(SqlSessions().current->statement, "");
}

TEST_F(StatementTextCommandTest, AFatalUnwindPutsEverythingBack) {
    SqlTextSteps().prepareStatement = [](SqlSession&, const std::string&) -> int16_t {
        Record();
        // The throw skips any plain code after the step call, so the state has to be put back
        // during the unwind, and the exception must still reach the caller.
        throw FatalUnwind{};
    };
    EXPECT_THROW(RunSqlTextCommand(caller, "SELECT", 6), FatalUnwind);
    ExpectRestored();
}

} // namespace
