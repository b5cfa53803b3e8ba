// The start, close and log-on of sessions against the recording fake module:
// the requests it sees, in order and nesting, and what stays of the password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/program_state.h"
#include "method/run/trace_log.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "tests/sql/fake_sql_module.h"

namespace {

// Sessions are opened and started against a fake module whose script records the request codes,
// their nesting depths and the log-on texts, and also supplies the answers the session code acts
// on. A test sets the answers, calls Start or one of the close and reconnect functions, then
// compares the recorded codes and the state of the connection. Start works through the current
// session, so the order in which sessions are opened or selected decides which connection a step
// acts on. Setting the script's count to 0 begins a new recording between two steps of one test.
class SessionStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartSqlLayer();
        // A fatal failure here keeps the test body from running, so the tests can use the script
        // without checking it again.
        ASSERT_NE(fake.script, nullptr);
        // A start succeeds only with an interface version it accepts. With the answer 2 it returns
        // -1, so the accepted version is the default for the tests here.
        fake.script->answers[SqlRequestInterfaceVersion] = SqlModuleInterfaceVersion;
    }
    // Runs before the fixture's members are destroyed, so the layer stops while the fake is still
    // there.
    void TearDown() override { StopSqlLayer(); }

    // A successful open makes the new session current, and its connection is then started. The
    // open is checked with EXPECT because an ASSERT can't be used in a function that returns a
    // value; after a failed open the start would work on whatever session is current.
    int16_t Start(const char* session, bool share = false) {
        EXPECT_EQ(OpenSqlSession(share, session, false), 0);
        return StartSqlSessionIn(*SqlSessions().current->connection, "fakesql", &folders);
    }
    // Copies just the first count entries, so codes left in the array from before a reset of count
    // don't appear.
    std::vector<int32_t> Codes() const {
        return std::vector<int32_t>(fake.script->codes, fake.script->codes + fake.script->count);
    }
    int32_t CountOf(int32_t code) const {
        int32_t n = 0;
        for (int32_t c : Codes())
            n += c == code ? 1 : 0;
        return n;
    }

    FakeSqlModule fake;
    std::vector<std::string> folders{ZERVA_FAKE_SQL_FOLDER};
};

TEST(SessionStartVersionTest, TheVersionTextGivesFourNumbers) {
    struct Case {
        const char* text;
        int32_t numbers[4];
    } cases[] = {{"7.1.2.30", {7, 1, 2, 0}},
                 {"7.1.2.30.", {7, 1, 2, 30}},
                 {"12", {0, 0, 0, 0}},
                 {"", {0, 0, 0, 0}},
                 {"3.x.5.", {3, 0, 5, 0}}};
    for (const Case& c : cases) {
        // Filled with -1 so that an expected 0 proves the function wrote that element.
        int32_t numbers[4] = {-1, -1, -1, -1};
        SqlVersionNumbers(c.text, numbers);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(numbers[i], c.numbers[i]) << c.text << " " << i;
    }
}

TEST_F(SessionStartTest, TheStartSendsItsRequestsWithTheTypeTableInsideTheStart) {
    // Makes the fake send its type table entries while it is still answering the start request,
    // which the depths below make visible.
    fake.script->sendTypeTableInStart = 1;
    fake.script->answers[SqlRequestLongValueMode] = 1;
    ASSERT_EQ(Start("MAIN"), 0);
    std::vector<int32_t> expected{SqlRequestStart};
    for (int i = 0; i < 13; ++i)
        expected.push_back(SqlRequestTypeTableEntry);
    expected.insert(expected.end(),
                    {SqlRequestOpenSession, SqlRequestLongValueMode, SqlRequestInterfaceVersion});
    EXPECT_EQ(Codes(), expected);
    // Index 0 is the start itself, 1 to 13 are the entries nested one level inside it, and 14 is
    // the open request, back at depth 0.
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(fake.script->depths[i], 1) << i;
    EXPECT_EQ(fake.script->depths[14], 0);
    SqlConnection& connection = *SqlSessions().current->connection;
    EXPECT_TRUE(connection.started);
    EXPECT_EQ(connection.moduleReady, 1);
    EXPECT_EQ(connection.longValueMode, 1);
    EXPECT_EQ(connection.module->interfaceVersion, SqlModuleInterfaceVersion);
    // The module was asked for as "fakesql"; the name is kept in upper case, and the library file
    // carries that same spelling.
    EXPECT_EQ(connection.module->name, "FAKESQL");
    EXPECT_EQ(connection.module->library.File().fileName, "FAKESQL.so");
}

TEST_F(SessionStartTest, AWrongInterfaceVersionUnloadsTheModuleWithoutRequest22) {
    fake.script->answers[SqlRequestInterfaceVersion] = 2;
    // The version is the last thing asked, after the session has been opened in the module, so a
    // refusal has to undo a start that had otherwise succeeded.
    EXPECT_EQ(Start("MAIN"), -1);
    SqlConnection& connection = *SqlSessions().current->connection;
    EXPECT_FALSE(connection.started);
    EXPECT_EQ(connection.module, nullptr);
    EXPECT_EQ(connection.moduleReady, 0);
    EXPECT_EQ(CountOf(SqlRequestPrepareUnload), 0);
    EXPECT_EQ(connection.longValueMode, 2);

    fake.script->count = 0;
    fake.script->answers[SqlRequestInterfaceVersion] = 3;
    // A negative answer to the start request comes back unchanged and ends the start there: no
    // open and no version request follow.
    fake.script->answers[SqlRequestStart] = -1005;
    EXPECT_EQ(StartSqlSessionIn(connection, "fakesql", &folders), -1005);
    EXPECT_EQ(Codes(), std::vector<int32_t>{SqlRequestStart});
    // A name with no library in the folders gives -6. The same connection can be tried again after
    // each failed start.
    EXPECT_EQ(StartSqlSessionIn(connection, "nosuch", &folders), -6);
}

TEST_F(SessionStartTest, ASharedModuleGetsNeitherStartNorVersion) {
    ASSERT_EQ(Start("FIRST"), 0);
    fake.script->count = 0;
    ASSERT_EQ(Start("SECOND"), 0);
    // SECOND has its own connection but finds the module already loaded for FIRST, so just the
    // requests that belong to a session are sent.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{SqlRequestOpenSession, SqlRequestLongValueMode}));
    EXPECT_EQ(FindSqlSessionByName("SECOND")->connection->module,
              FindSqlSessionByName("FIRST")->connection->module);
}

TEST_F(SessionStartTest, CloseModesWithAndWithoutRemoval) {
    // A and B share one connection, C has its own on the same module.
    ASSERT_EQ(Start("A"), 0);
    // A is current here, so B joins A's connection and needs no start of its own.
    ASSERT_EQ(OpenSqlSession(true, "B", false), 0);
    ASSERT_EQ(Start("C"), 0);
    SqlConnection* shared = FindSqlSessionByName("A")->connection;
    SqlConnection* own = FindSqlSessionByName("C")->connection;
    // Walks from the newest session to the oldest. With A, B and C opened in that order the text
    // is "CBA", and "CA" once B has gone.
    auto names = [] {
        std::string text;
        for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
            text += s->name;
        return text;
    };

    // Mode 0 on B: B goes, its connection stays started for A.
    ASSERT_EQ(OpenSqlSession(false, "B", true), 0);
    fake.script->count = 0;
    CloseSqlSessions(SqlCloseCurrent, false);
    EXPECT_EQ(names(), "CA");
    EXPECT_EQ(Codes(), std::vector<int32_t>{SqlRequestReleaseSession});
    EXPECT_TRUE(shared->started);
    // Removing the current session leaves none current, which is why A is selected by name before
    // the next close.
    EXPECT_EQ(SqlSessions().current, nullptr);

    // Mode 1 without removal: A stays, reset, its connection closed; the
    // module stays, C still uses it.
    ASSERT_EQ(OpenSqlSession(false, "A", true), 0);
    fake.script->count = 0;
    CloseSqlSessions(SqlCloseConnection, false);
    EXPECT_EQ(names(), "CA");
    // No request to prepare the unload appears, because C's connection still holds the module.
    EXPECT_EQ(Codes(), std::vector<int32_t>{SqlRequestReleaseSession});
    EXPECT_FALSE(shared->started);
    EXPECT_TRUE(own->started);
    EXPECT_EQ(SqlSessions().current->name, "A");

    // Mode 2 without removal: every connection closed, the sessions kept.
    fake.script->count = 0;
    CloseSqlSessions(SqlCloseAll, false);
    EXPECT_EQ(names(), "CA");
    // A's connection is already closed and adds nothing here. C's is the last one on the module,
    // so its release is followed by the request to prepare the unload.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{SqlRequestReleaseSession, SqlRequestPrepareUnload}));
    EXPECT_FALSE(own->started);

    // Mode 2 with removal: nothing left.
    CloseSqlSessions(SqlCloseAll, true);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(SqlSessions().current, nullptr);
}

TEST_F(SessionStartTest, ReconnectLogsOffAndOnAndThePasswordGoesOnlyToRequestOne) {
    ASSERT_EQ(Start("MAIN"), 0);
    SqlConnection& connection = *SqlSessions().current->connection;
    connection.SetDataSourceName("source");
    connection.SetUserName("user");
    const char secret[] = "s3cret";
    connection.SetPassword(secret, 6);

    fake.script->count = 0;
    // With code 10 a connection that isn't logged on has nothing to log off, so the result is 0
    // and the module sees no request.
    EXPECT_EQ(ReconnectSqlSession(10), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
    EXPECT_EQ(ReconnectSqlSession(SqlReconnectLogOn), 0);
    EXPECT_TRUE(connection.connected);
    EXPECT_EQ(std::string(fake.script->password), "s3cret");
    EXPECT_EQ(std::string(fake.script->userName), "user");
    EXPECT_EQ(std::string(fake.script->dataSource), "source");
    EXPECT_EQ(ReconnectSqlSession(10), 0);
    EXPECT_FALSE(connection.connected);
    // One log-on and one log-off: the second call with 10 ended the connection's log-on without
    // starting another.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{SqlRequestLogOn, SqlRequestLogOff}));

    fake.script->answers[SqlRequestLogOn] = -1200;
    // The module's negative answer is handed back with its sign turned, -1200 as 1200, and the
    // same positive number is kept as the last error.
    EXPECT_EQ(ReconnectSqlSession(SqlReconnectLogOn), 1200);
    EXPECT_FALSE(connection.connected);
    EXPECT_EQ(connection.lastError, 1200);

    // A new password overwrites the old one's bytes; closing zeroes it.
    connection.SetPassword("ab", 2);
    EXPECT_EQ(std::string(connection.Password()), "ab");
    // The old password had six characters and the new one has two, so "cret" would remain from
    // index 2 on if the rest of the buffer weren't cleared.
    for (int i = 2; i < SqlConnectTextSize; ++i)
        ASSERT_EQ(connection.Password()[i], 0) << i;
    connection.Close();
    for (int i = 0; i < SqlConnectTextSize; ++i)
        ASSERT_EQ(connection.Password()[i], 0) << i;
    fake.script->count = 0;
    // After the close a log-on returns 1 before any request is sent.
    EXPECT_EQ(ReconnectSqlSession(SqlReconnectLogOn), 1);
    EXPECT_EQ(fake.script->count, 0);
}

TEST_F(SessionStartTest, ATracedLogOnShowsThePasswordNowhere) {
    ASSERT_EQ(Start("TRACED"), 0);
    SqlConnection& connection = *SqlSessions().current->connection;
    connection.SetUserName("user");
    connection.SetPassword("Hidden77", 8);
    // Marks where this log-on's lines begin, so the check at the end skips what was traced
    // earlier.
    size_t before = TheTraceLog().ListLines().size();
    ::testing::internal::CaptureStderr();
    ProgramState().externals.setTrace(true);
    EXPECT_EQ(ReconnectSqlSession(SqlReconnectLogOn), 0);
    SqlSessionAttribute attribute;
    // Reads the session's attributes one by one over the whole code range while tracing is on, so
    // both their texts and the lines they cause are covered.
    for (int16_t code = FirstSqlSessionAttribute; code <= LastSqlSessionAttribute; ++code) {
        GetSqlSessionAttribute(code, attribute);
        EXPECT_EQ(attribute.text.find("Hidden77"), std::string::npos) << code;
    }
    ProgramState().externals.setTrace(false);
    std::string errors = ::testing::internal::GetCapturedStderr();
    // Shows that the module really received the password; without this the searches could succeed
    // merely because it was never sent.
    EXPECT_EQ(std::string(fake.script->password), "Hidden77");
    EXPECT_EQ(errors.find("Hidden77"), std::string::npos);
    const auto& lines = TheTraceLog().ListLines();
    // The log must have grown, or the loop below would pass without looking at a single line.
    EXPECT_GT(lines.size(), before);
    for (size_t i = before; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text.find("Hidden77"), std::string::npos) << lines[i].text;
}

} // namespace
