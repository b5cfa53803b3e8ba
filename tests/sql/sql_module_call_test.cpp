// The gate of the module calls against the recording fake module: what is
// sent before the start, the context word, the result's low 16 bits, and
// the error numbers of the module results.
#include <gtest/gtest.h>

#include "core/host/program_state.h"
#include "sql/sql_connection.h"
#include "sql/sql_errors.h"
#include "tests/sql/fake_sql_module.h"
#include "tests/support/host_snapshot.h"

namespace {

// The tests drive a connection against a fake module that records the requests it receives and
// gives scripted answers. The first runs a table of connection states through the call gate, where
// an answer of 7 means the module was reached and -1 that the gate held the request back. The
// second follows the context word and the width of the result over several calls on one
// connection. The third needs no module and checks how results become error numbers.
TEST(ModuleCallTest, TheGateSendsOnlyWhatMayGoAndMakesNoCallOtherwise) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    // Before the start, the text and log on requests are held back while the others listed pass.
    // The gate decides by the low byte: 0x100 with the text code is held back like the plain code,
    // and 0x300 with the interface version passes.
    struct Case {
        bool ready;
        bool started;
        bool hasModule;
        int32_t request;
        bool reaches;
    } cases[] = {
        {false, true, true, SqlRequestInterfaceVersion, false},
        {true, false, true, SqlRequestText, false},
        {true, false, true, SqlRequestLogOn, false},
        {true, false, true, SqlRequestInterfaceVersion, true},
        {true, false, true, SqlRequestOpenSession, true},
        {true, false, true, SqlRequestStart, true},
        {true, false, true, SqlRequestTypeTableEntry, true},
        {true, false, true, 30, true},
        {true, false, true, SqlRequestLongValueMode, true},
        {true, false, true, 0x100 | SqlRequestText, false},
        {true, false, true, 0x300 | SqlRequestInterfaceVersion, true},
        {true, true, true, SqlRequestText, true},
        {true, true, false, SqlRequestText, false},
    };
    for (const Case& c : cases) {
        SqlConnection connection;
        fake.Attach(connection, c.started);
        connection.moduleReady = c.ready ? 1 : 0;
        if (!c.hasModule)
            connection.module.reset();
        // The script is shared by all cases, so the count starts again at zero and codes[0] is
        // this case's own request.
        fake.script->count = 0;
        fake.script->answers[c.request & 0xFF] = 7;
        int16_t result = connection.CallModule(c.request, 0);
        fake.script->answers[c.request & 0xFF] = 0;
        EXPECT_EQ(result, c.reaches ? 7 : -1) << c.request;
        // A count of zero shows that the -1 came from the gate and not from the module.
        ASSERT_EQ(fake.script->count, c.reaches ? 1 : 0) << c.request;
        if (c.reaches) {
            EXPECT_EQ(fake.script->codes[0], c.request & 0xFF);
        }
    }
}

TEST(ModuleCallTest, TheContextWordIsKeptOnlyAfterZeroAndTheResultIsItsLowHalf) {
    FakeSqlModule fake;
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    std::shared_ptr<SqlModuleRecord> record = fake.Attach(connection, true);
    record->contextWord = 0x55;
    fake.script->writeContext = 1;
    fake.script->contextWordToWrite = static_cast<SqlWord>(0x123456789ABCLL);

    // The module writes a new context word here but answers 3, so the word is dropped and 0x55
    // stays. The same call answered with 0 stores it.
    fake.script->answers[SqlRequestCommit] = 3;
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), 3);
    EXPECT_EQ(record->contextWord, 0x55);
    EXPECT_EQ(fake.script->contexts[0], 0x55);
    fake.script->answers[SqlRequestCommit] = 0;
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), 0);
    EXPECT_EQ(record->contextWord, static_cast<SqlWord>(0x123456789ABCLL));

    fake.script->writeContext = 0;
    // Only the low 16 bits count, read as a signed number: 0x12345 gives 0x2345, 0x1FFFF gives
    // 0xFFFF, which is -1, and 0x10000 gives 0.
    fake.script->answers[SqlRequestCommit] = 0x12345;
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), 0x2345);
    fake.script->answers[SqlRequestCommit] = 0x1FFFF;
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), -1);
    fake.script->answers[SqlRequestCommit] = 0x10000;
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), 0);
}

TEST(ModuleCallTest, ResultsBecomeErrorNumbers) {
    // Results from -1000 down to -9000 turn positive; -999 and -9001 lie just outside that range
    // and stay as they are, as does -4.
    struct Case {
        int16_t result;
        int16_t error;
    } cases[] = {{0, 0},        {5, 5},        {-1, 1},      {-3, 1109},     {-7, ErrorSqlModuleRefused},
                 {-1000, 1000}, {-9000, 9000}, {-999, -999}, {-9001, -9001}, {-4, -4}};
    for (const Case& c : cases) {
        SqlConnection connection;
        // The start value 12 shows that a result of 0 also writes the error.
        int16_t error = 12;
        EXPECT_EQ(connection.SetResultCode(c.result, error), c.error) << c.result;
        EXPECT_EQ(error, c.error) << c.result;
        EXPECT_EQ(connection.lastError, c.error) << c.result;
    }

    // -2 also sets the application's error.
    HostSnapshot snapshot;
    // It is static because a lambda without captures can use a static local but not an automatic
    // one.
    static int32_t set = 0;
    ProgramState().application.setErrorCodeAndText = [](int32_t number, const CountedString*) {
        set = number;
        return true;
    };
    int16_t error = 0;
    EXPECT_EQ(SqlConnection::ResultCodeOf(-2, error), 1);
    EXPECT_EQ(set, ErrorSqlModuleCancelled);
}

} // namespace
