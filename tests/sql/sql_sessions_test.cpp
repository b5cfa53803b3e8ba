// The session registry: names, lookups, sharing a connection, and failures
// that leave the list and the current session as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/sql_connection.h"
#include "sql/sql_errors.h"
#include "sql/sql_sessions.h"
#include "tests/sql/fake_sql_module.h"

namespace {

// Opens, selects and looks up sessions and checks the list, the current and active session and the
// connections after each step. OpenSqlSession does the work: its first argument asks to share the
// current session's connection, its last selects an existing session instead of making one.
// Failures come back as negative codes. The module matters just where a session joins a started
// connection, because the module must then accept the new session first; the other tests run
// without one.
class SqlSessionsTest : public ::testing::Test {
protected:
    void SetUp() override { StartSqlLayer(); }
    void TearDown() override { StopSqlLayer(); }

    // The walk starts at the newest session, so the expected lists read in the reverse order of
    // opening.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
            names.push_back(s->name);
        return names;
    }
};

TEST_F(SqlSessionsTest, NamesAreCheckedAndKeptInUpperCase) {
    // Fifteen characters are accepted and sixteen refused; an empty name counts as a length error.
    // A digit can't come first, and hyphen and blank are refused, while an underscore and the two
    // bytes above 127 pass.
    struct Case {
        std::string name;
        int16_t result;
    } cases[] = {
        {"ABCDEFGHIJKLMNO", 0},
        {"ABCDEFGHIJKLMNOP", -ErrorSqlSessionNameLength},
        {"", -ErrorSqlSessionNameLength},
        {"_UNDER", 0},
        {"\xC4X\xE9", 0},
        {"1ABC", -ErrorSqlSessionNameCharacter},
        {"A-B", -ErrorSqlSessionNameCharacter},
        {"A B", -ErrorSqlSessionNameCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenSqlSession(false, c.name, false), c.result) << c.name;
    ASSERT_EQ(OpenSqlSession(false, "lower", false), 0);
    EXPECT_EQ(SqlSessions().current->name, "LOWER");
    EXPECT_EQ(FindSqlSessionByName("LOWER"), SqlSessions().current);
    // Selecting works in any letter case because the name is put in upper case before the lookup.
    EXPECT_EQ(OpenSqlSession(false, "Lower", true), 0);
    // The refused names left no entry, and selecting "Lower" added no second one.
    EXPECT_EQ(Names(), (std::vector<std::string>{"LOWER", "\xC4X\xE9", "_UNDER", "ABCDEFGHIJKLMNO"}));
}

TEST_F(SqlSessionsTest, AFailureLeavesListAndCurrentSessionAsTheyWere) {
    ASSERT_EQ(OpenSqlSession(false, "ONE", false), 0);
    ASSERT_EQ(OpenSqlSession(false, "TWO", false), 0);
    // Selecting ONE makes it current but doesn't move it in the list, where TWO stays in front as
    // the newer session.
    ASSERT_EQ(OpenSqlSession(false, "ONE", true), 0);
    SqlSession* one = SqlSessions().current;
    EXPECT_EQ(one->name, "ONE");
    EXPECT_EQ(OpenSqlSession(false, "THREE", true), -ErrorSqlSessionMissing);
    EXPECT_EQ(OpenSqlSession(false, "9X", false), -ErrorSqlSessionNameCharacter);
    EXPECT_EQ(SqlSessions().current, one);
    EXPECT_EQ(SqlSessions().active, one);
    EXPECT_EQ(SqlSessions().activeConnection, one->connection);
    EXPECT_EQ(Names(), (std::vector<std::string>{"TWO", "ONE"}));
    EXPECT_TRUE(IsLiveSqlSession(one));
    // The links have to agree in both directions: the newest has nothing newer, and ONE points
    // back to TWO.
    EXPECT_EQ(NextSqlSession(nullptr)->newer, nullptr);
    EXPECT_EQ(one->newer, NextSqlSession(nullptr));
}

TEST_F(SqlSessionsTest, SharingWithoutAnySessionMakesItsOwnConnection) {
    // With no current session there is no connection to share, so the request falls back to a new
    // one that the session owns.
    ASSERT_EQ(OpenSqlSession(true, "FIRST", false), 0);
    SqlSession* first = SqlSessions().current;
    ASSERT_NE(first->connection, nullptr);
    EXPECT_TRUE(first->ownsConnection);
    EXPECT_EQ(first->connection->commitMode, 1);
    EXPECT_EQ(first->connection->moduleReady, 0);
    ASSERT_EQ(OpenSqlSession(false, "SECOND", false), 0);
    EXPECT_NE(SqlSessions().current->connection, first->connection);
}

TEST_F(SqlSessionsTest, ASharedStartedConnectionGivesTheNewSessionItsOwnWord) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    ASSERT_EQ(OpenSqlSession(false, "MAIN", false), 0);
    SqlSession* main = SqlSessions().current;
    fake.Attach(*main->connection, true);
    main->moduleWord = 0x1111;
    // The fake writes this word for the session being opened, so a mix-up of the two sessions
    // would show in main's 0x1111.
    fake.script->sessionWordToWrite = 0x2222;

    ASSERT_EQ(OpenSqlSession(true, "SIDE", false), 0);
    SqlSession* side = SqlSessions().current;
    EXPECT_EQ(side->connection, main->connection);
    EXPECT_FALSE(side->ownsConnection);
    EXPECT_EQ(side->moduleWord, 0x2222);
    EXPECT_EQ(main->moduleWord, 0x1111);
    ASSERT_EQ(fake.script->count, 1);
    EXPECT_EQ(fake.script->codes[0], SqlRequestOpenSession);
    // The request carries the word of the session whose connection is shared, and the new
    // session's address as the place it belongs to.
    EXPECT_EQ(fake.script->arguments[0], 0x1111);
    EXPECT_EQ(fake.script->sessions[0], reinterpret_cast<SqlWord>(side));

    // A refused request 0 leaves no session behind.
    ASSERT_EQ(OpenSqlSession(false, "MAIN", true), 0);
    fake.script->answers[SqlRequestOpenSession] = -4;
    // The module's -4 is returned as it is, and THIRD is taken out of the list again.
    EXPECT_EQ(OpenSqlSession(true, "THIRD", false), -4);
    EXPECT_EQ(SqlSessions().current, main);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SIDE", "MAIN"}));
}

} // namespace
