// The module's answers that fill fixed buffers: a question (request 17)
// and the session information (request 9), read no further than the
// buffers, terminated or not, and empty when the module fails.
#include <gtest/gtest.h>

#include <string>

#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_sessions.h"
#include "tests/sql/fake_sql_module.h"

namespace {

// Both tests let a fake module fill its answer with one repeated character and report lengths or
// numbers of the test's choosing, then check what the program takes from it. The first puts a
// question straight through a connection; the second reads session attributes by code, which needs
// the SQL layer started and a current session with the fake attached.
TEST(SqlValuesTest, TheAnswerToAQuestionStaysInsideItsBuffer) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    fake.Attach(connection, true);
    fake.script->askFill = 'x';
    // The reported length is held between 0 and 2048: 5000 gives 2048 characters and -7 gives
    // none. An answer other than 0 is returned as it is, and the old text is emptied whatever
    // length was reported.
    struct Case {
        int32_t answer;
        int32_t length;
        int16_t result;
        size_t size;
    } cases[] = {{0, 5, 0, 5},  {0, 2048, 0, 2048}, {0, 5000, 0, 2048},
                 {0, -7, 0, 0}, {-1, 40000, -1, 0}, {3, 10, 3, 0}};
    for (const Case& c : cases) {
        fake.script->answers[SqlRequestAsk] = c.answer;
        fake.script->askLength = c.length;
        std::string answer = "old";
        EXPECT_EQ(SqlAskModule(connection, std::string(3000, 'q'), answer), c.result) << c.length;
        EXPECT_EQ(answer, std::string(c.size, 'x')) << c.length;
    }
}

TEST(SqlValuesTest, SessionAttributesReadTheInformationWithinItsFields) {
    StartSqlLayer();
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlSessionAttribute value;
    // Without a session: empty texts, zero numbers, nothing asked.
    EXPECT_EQ(GetSqlSessionAttribute(130, value), 0);
    EXPECT_TRUE(value.isText);
    EXPECT_EQ(value.text, "");
    // 139 lies just past the last known code, 138, and is refused with 1.
    EXPECT_EQ(GetSqlSessionAttribute(139, value), 1);

    ASSERT_EQ(OpenSqlSession(false, "OLD", false), 0);
    // The session opened last becomes the current one: 136 gives its name and 137 the name of the
    // other.
    ASSERT_EQ(OpenSqlSession(true, "NEW", false), 0);
    fake.Attach(*SqlSessions().current->connection, true);
    fake.script->infoFill = 'z';
    // The numbers are not in the order of the codes: the first answers 134, the second 131 and the
    // third 138.
    fake.script->infoNumbers[0] = 94;
    fake.script->infoNumbers[1] = 98;
    fake.script->infoNumbers[2] = 7;
    struct Case {
        int16_t code;
        bool isText;
        std::string text;
        double number;
    } cases[] = {
        {130, true, std::string(80, 'z'), 0},
        {131, false, "", 98},
        {132, true, std::string(2048, 'z'), 0},
        {133, false, "", 0},
        {134, false, "", 94},
        {135, false, "", 0},
        {136, true, "NEW", 0},
        {137, true, "OLD", 0},
        {138, false, "", 7},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(GetSqlSessionAttribute(c.code, value), 0) << c.code;
        EXPECT_EQ(value.isText, c.isText) << c.code;
        EXPECT_EQ(value.text, c.text) << c.code;
        EXPECT_EQ(value.number, c.number) << c.code;
    }
    // Nine attributes make nine requests, so the information is not kept from one read to the
    // next.
    EXPECT_EQ(fake.script->count, 9);
    EXPECT_EQ(SqlSessions().active, nullptr);
    StopSqlLayer();
}

} // namespace
