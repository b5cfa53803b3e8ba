// The SQL values of calculations, through the evaluator against the fake
// module: the session attributes of the system values 130 to 139 and the
// connection information function with its keywords and questions.
#include <gtest/gtest.h>

#include <string>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "method/application_error.h"
#include "method/method_services.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_values.h"
#include "tests/method/parameter_text_fixture.h"
#include "tests/sql/fake_sql_module.h"

using namespace parameter_text_test;

namespace {

// Calculation texts are compiled, evaluated and turned into text, so that the system values and
// sqlinfo are tested as a calculation sees them. The SQL layer starts after the base fixture and
// stops before it. One test runs with no session open; the other opens two, attaches a fake module
// to the current connection and plants a different value behind most attributes, so that a
// mixed-up number shows.
class SqlValuesThroughEvaluator : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        StartSqlLayer();
    }
    void TearDown() override {
        StopSqlLayer();
        ParameterTextTest::TearDown();
    }
    std::string Value(const std::string& text) {
        Compiled compiled = Compile(1, text);
        EXPECT_EQ(compiled.error, 0) << text;
        FullValueCell out;
        // The result passes through a String255 below, so a test can compare at most 255
        // characters of a value.
        EvaluateParameter(CurrentDataSession(), Scope(), 1, compiled.bytes.data(),
                          static_cast<int32_t>(compiled.bytes.size()), 127, SubtypeNotGiven, out);
        String255 shown;
        out.FormatText(shown, false);
        return std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length());
    }
    int32_t ApplicationError() {
        int32_t number = 0;
        String255 text;
        GetApplicationErrorCodeAndText(number, text);
        return number;
    }
};

TEST_F(SqlValuesThroughEvaluator, WithoutASessionTheValuesAreEmpty) {
    EXPECT_EQ(Value("sys(130)"), "");
    EXPECT_EQ(Value("sys(131)"), "0");
    EXPECT_EQ(Value("sys(136)"), "");
    // The error is cleared first, so the number read afterwards can only come from the sqlinfo
    // call.
    SetApplicationErrorCodeAndText(0, nullptr);
    EXPECT_EQ(Value("sqlinfo('module name')"), "");
    EXPECT_EQ(ApplicationError(), ErrorSqlConnectionInfo);
}

TEST_F(SqlValuesThroughEvaluator, AttributesAndConnectionInformationComeFromTheSession) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    ASSERT_EQ(OpenSqlSession(false, "FIRST", false), 0);
    ASSERT_EQ(OpenSqlSession(true, "SECOND", false), 0);
    // The session opened last is the current one, so this is the connection of SECOND.
    SqlConnection& connection = *SqlSessions().current->connection;
    std::shared_ptr<SqlModuleRecord> module = fake.Attach(connection, true);
    fake.script->infoFill = 'z';
    fake.script->infoNumbers[0] = 94;
    fake.script->infoNumbers[1] = 98;
    fake.script->infoNumbers[2] = 7;
    SqlSessions().accessValue = 5;
    struct Case {
        const char* calculation;
        std::string value;
    } cases[] = {
        {"sys(130)", std::string(80, 'z')},
        {"sys(131)", "98"},
        {"sys(133)", "0"},
        {"sys(134)", "94"},
        {"sys(135)", "0"},
        {"sys(136)", "SECOND"},
        {"sys(137)", "FIRST"},
        {"sys(138)", "7"},
        {"sys(139)", "5"},
        {"sqlinfo('Module Name')", "FAKESQL"},
        {"sqlinfo('module')", "FAKESQL"},
        {"sqlinfo('MODULE FILE')", module->library.File().fileName},
        {"sqlinfo('MODULE FOLDER')", module->library.File().folder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.calculation), c.value) << c.calculation;
    // The text is 2048 characters long, more than the helper can return, so its length is taken
    // inside the calculation.
    EXPECT_EQ(Value("len(sys(132))"), "2048");

    // Any other text is a question for the module (request 17).
    fake.script->askFill = 'a';
    fake.script->askLength = 3;
    // Earlier calculations may already have called the module, so the check is relative: one more
    // request, recorded at the old count.
    int32_t before = fake.script->count;
    EXPECT_EQ(Value("sqlinfo('SELECT VERSION')"), "aaa");
    ASSERT_EQ(fake.script->count, before + 1);
    EXPECT_EQ(fake.script->codes[before], SqlRequestAsk);
    SetApplicationErrorCodeAndText(0, nullptr);
    // A negative answer makes the value empty and sets the application error; the calculation
    // itself still compiles and evaluates.
    fake.script->answers[SqlRequestAsk] = -1;
    EXPECT_EQ(Value("sqlinfo('SELECT VERSION')"), "");
    EXPECT_EQ(ApplicationError(), ErrorSqlConnectionInfo);
    // No session may stay marked active once the failed call has returned.
    EXPECT_EQ(SqlSessions().active, nullptr);
}

} // namespace
