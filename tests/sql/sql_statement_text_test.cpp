// Statement text against the recording fake module: the module's texts and
// the placeholder style, placeholders turned back into method text, the
// module's rewrite and its refusals, and the session's separators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_text.h"
#include "tests/sql/fake_sql_module.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Runs the statement text functions against a fake module and checks both their results and what
// they leave in the session. The fake's script supplies the texts, answers and lengths that come
// back, and it records the requests sent, so a test fills the script before the call and reads the
// record after it. Placeholder conversion and separator parsing need no module and run over plain
// case tables.
class StatementTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(fake.script, nullptr);
        session.connection = &connection;
        fake.Attach(connection, true);
    }
    // The session points at a connection that the fixture owns, so the link is cut before the
    // members are destroyed, the session first.
    void TearDown() override { session.connection = nullptr; }

    FakeSqlModule fake;
    SqlConnection connection;
    SqlSession session;
};

TEST_F(StatementTextTest, ModuleTextsAreFetchedOnceCutAndCarryTheStyle) {
    test_support::ResourceLibraryScope texts;
    ASSERT_NE(texts.Module(), nullptr);
    // The last byte is not text: it carries the placeholder style, so this entry gives ":p" and
    // style 1.
    std::strcpy(fake.script->texts[SqlTextPlaceholder], ":p\x01");
    std::strcpy(fake.script->texts[SqlTextNull], "ALLOWS NULL VALUES HERE");
    EXPECT_EQ(SqlModuleText(session, SqlTextPlaceholder), ":p");
    EXPECT_EQ(session.placeholderStyle, 1);
    // The 23 characters set above come back cut to the first 15.
    EXPECT_EQ(SqlModuleText(session, SqlTextNull), "ALLOWS NULL VAL");
    // Kind 2 has no text of the module: the default.
    EXPECT_EQ(SqlModuleText(session, SqlTextNotNull), "NOT NULL");
    // An unchanged request count proves that the second fetch was answered from the session and
    // not by the module.
    int32_t sent = fake.script->count;
    EXPECT_EQ(SqlModuleText(session, SqlTextPlaceholder), ":p");
    EXPECT_EQ(fake.script->count, sent);

    SqlSession other;
    other.connection = &connection;
    EXPECT_EQ(SqlModuleText(other, SqlTextPlaceholder), ":p");
    other.connection = nullptr;
    SqlSession plain;
    // Without a connection there is no module to ask, so the default placeholder and style 0
    // apply.
    EXPECT_EQ(SqlModuleText(plain, SqlTextPlaceholder), "?");
    EXPECT_EQ(plain.placeholderStyle, 0);
}

TEST(StatementTextStylesTest, PlaceholdersTurnBackIntoMethodText) {
    // The names differ so that the styles can be told apart: the first bind is written A in style
    // 2, F.A in style 3 and LIB.F.A in style 4, yet each turns back into @[F.A].
    std::vector<SqlBindName> binds{{"A", "F.A", "LIB", "F.A"}, {"B", "B", "LIB", "B"}};
    struct Case {
        int16_t style;
        std::string statement;
        std::string method;
    } cases[] = {
        {0, "WHERE X = ? AND Y = ?", "WHERE X = @[F.A] AND Y = @[B]"},
        {1, "WHERE X = :1 AND Y = :2", "WHERE X = @[F.A] AND Y = @[B]"},
        {2, "WHERE X = :A AND Y = :B", "WHERE X = @[F.A] AND Y = @[B]"},
        {3, "WHERE X = :F.A AND Y = :B", "WHERE X = @[F.A] AND Y = @[B]"},
        {4, "WHERE X = :LIB.F.A AND Y = :LIB.B", "WHERE X = @[F.A] AND Y = @[B]"},
        // Placeholder text after the last bind variable stays.
        {0, "WHERE X = ? AND Y = ? AND Z LIKE 'a?'", "WHERE X = @[F.A] AND Y = @[B] AND Z LIKE 'a?'"},
    };
    for (const Case& c : cases) {
        std::string placeholder = c.style == 0 ? "?" : ":";
        EXPECT_EQ(SqlStatementToMethodText(c.statement, placeholder, c.style, binds), c.method) << c.style;
    }
    EXPECT_EQ(SqlPlaceholderSuffix(1, 12, binds[0]), "12");
    EXPECT_EQ(SqlStatementToMethodText("", "?", 0, binds), "");
}

TEST_F(StatementTextTest, TheRewriteTakesUpTo2048BytesAndARefusalKeepsTheStatement) {
    session.statement = "SELECT 1";
    std::strcpy(fake.script->rewrite, "SELECT 2");
    fake.script->rewriteLength = 8;
    // Starts nonzero so that the check below proves a success clears it.
    int16_t error = 5;
    EXPECT_TRUE(SqlRewriteText(connection, session, "{fn} x", error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(session.statement, "SELECT 2");
    EXPECT_EQ(fake.script->codes[fake.script->count - 1], SqlRequestRewrite);

    // A negative answer fails whatever the length, and -1 gives error 1 where -4 gives the refusal
    // error. With answer 0 the length decides: -1 and 2049 lie just outside the range 0 to 2048.
    struct Refusal {
        int32_t answer;
        int32_t length;
        int16_t error;
    } refusals[] = {{-1, 8, 1},
                    {-4, 8, ErrorSqlRewriteRefused},
                    {0, -1, ErrorSqlRewriteRefused},
                    {0, 2049, ErrorSqlRewriteRefused}};
    for (const Refusal& r : refusals) {
        fake.script->answers[SqlRequestRewrite] = r.answer;
        fake.script->rewriteLength = r.length;
        EXPECT_FALSE(SqlRewriteText(connection, session, "x", error)) << r.answer << " " << r.length;
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(connection.lastError, r.error);
        EXPECT_EQ(session.statement, "SELECT 2");
    }
}

TEST(StatementTextSeparatorsTest, SeparatorTexts) {
    // The text before the slash sets the thousands separator, the text after it the decimal one,
    // and an empty side keeps its current value. A lone "." clashes with the current decimal
    // separator, but "./," passes because the two new values are compared with each other. Spaces
    // count as nothing.
    struct Case {
        const char* text;
        int16_t result;
        char thousands, decimal;
    } cases[] = {
        {".", ErrorSqlThousandsIsDecimal, ',', '.'},
        {"'", 0, '\'', '.'},
        {"/,", ErrorSqlDecimalIsThousands, ',', '.'},
        {"/;", 0, ',', ';'},
        {"./,", 0, '.', ','},
        {"x/", 0, 'x', '.'},
        {" ;/ ", 0, ';', '.'},
        {"./,x", ErrorSqlSeparatorsForm, ',', '.'},
        {"ab", ErrorSqlSeparatorsForm, ',', '.'},
        {"/ab", ErrorSqlSeparatorsForm, ',', '.'},
        {"./.", ErrorSqlSeparatorsEqual, ',', '.'},
        {"ab/", 0, ',', '.'},
        {"", 0, ',', '.'},
        {"   ", 0, ',', '.'},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps one case's separators out of the next, and shows that
        // an error leaves both as they were.
        SqlSession session;
        session.thousandsSeparator = ',';
        session.decimalSeparator = '.';
        EXPECT_EQ(SetSqlSeparators(session, c.text), c.result) << c.text;
        EXPECT_EQ(session.thousandsSeparator, c.thousands) << c.text;
        EXPECT_EQ(session.decimalSeparator, c.decimal) << c.text;
    }
}

} // namespace
