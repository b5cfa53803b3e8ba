// The module's callback: the requests it serves and answers, and the
// pending message of the requests whose service this program does not
// give, which the module reads back with request 7.
#include <gtest/gtest.h>

#include <string>

#include "sql/sql_connection.h"
#include "sql/sql_module_callback.h"
#include "tests/sql/fake_sql_module.h"
#include "tests/support/resource_library_fixture.h"

namespace {

TEST(ModuleCallbackTest, RequestsAnswerByTheirNumber) {
    test_support::ResourceLibraryScope texts;
    struct Case {
        SqlWord request;
        int16_t answer;
        int16_t pending;
    } cases[] = {
        {0, -1, 8851}, {1, -1, 8851}, {2, -1, 8851}, {6, -1, 8851}, {15, -1, 8851},        {16, -1, 8851},
        {12, 0, 77},   {17, 0, 77},   {18, 0, 77},   {-3, 0, 77},   {0x10000 + 12, 0, 77},
    };
    for (const Case& c : cases) {
        SqlCallbacks().pendingMessage = 77;
        EXPECT_EQ(SqlModuleCallback(c.request, 0), c.answer) << c.request;
        EXPECT_EQ(SqlCallbacks().pendingMessage, c.pending) << c.request;
    }
    // Request 8 sets the message, request 7 gives it (made positive) with
    // its text; 0 gives the text 8800.
    SqlMessageRecord message{-8851};
    EXPECT_EQ(SqlModuleCallback(SqlCallbackSetMessage, reinterpret_cast<SqlWord>(&message)), 0);
    SqlErrorTextRecord error{};
    EXPECT_EQ(SqlModuleCallback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&error)), 0);
    EXPECT_EQ(error.number, 8851);
    EXPECT_EQ(SqlCallbacks().pendingMessage, 8851);
    EXPECT_EQ(std::string(error.text), "This program does not give the SQL access module that service.");
    message.number = 0;
    SqlModuleCallback(SqlCallbackSetMessage, reinterpret_cast<SqlWord>(&message));
    SqlModuleCallback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&error));
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(std::string(error.text), "The SQL access module's request did not fail.");
}

TEST(ModuleCallbackTest, TheModuleReadsThePendingMessageDuringItsRequest) {
    test_support::ResourceLibraryScope texts;
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    fake.Attach(connection, true);
    fake.script->callbackDuring = SqlRequestCommand;
    fake.script->callbackRequest = 2;
    EXPECT_EQ(connection.CallModule(SqlRequestCommand, 0), 0);
    EXPECT_EQ(fake.script->callbackAnswer, -1);
    EXPECT_EQ(fake.script->callbackMessage, 8851);
    EXPECT_EQ(std::string(fake.script->callbackText),
              "This program does not give the SQL access module that service.");
}

} // namespace
