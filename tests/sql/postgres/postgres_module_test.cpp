// The PostgreSQL access module through the program's own path, on the test
// server (tests/support/postgres_server.h): each request, values both ways,
// bound values that look like SQL, the listings and the session services,
// commit modes, the log-on with a wrong password (whose text never carries
// the password), a data source holding a password, and a log-on given up
// by the stop routine against a socket that never answers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/host/system_sources.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/text/date_time.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_values.h"
#include "tests/sql/module_session_fixture.h"
#include "tests/support/postgres_server.h"

using namespace parameter_text_test;
using namespace sql_module_test;

namespace {

// Drives the PostgreSQL module against a live server through the program's own session calls, with
// a fresh database made for each test. Start opens a session and loads the module, LogOn hands
// over the credentials and reconnects, and Connect chains the two; tests that expect a refused
// log-on call Start and LogOn themselves. After that, statements go through Run, rows through Next
// or Rows, and program variables through Set and Get, all working on the current session. Opening
// another session changes which one that is, so the order of the OpenSqlSession calls matters.
class PostgresModule : public ModuleSessionTest {
protected:
    void SetUp() override {
        ModuleSessionTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(postgres_test::PostgresServer::Get().Ready()) << "no PostgreSQL server";
        m_folder = postgres_test::PostgresServer::Get().Folder();
        // Each test works in a database of its own.
        m_database = std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // PostgreSQL folds the unquoted name in CREATE DATABASE to lower case, but a connection
        // string takes dbname letter for letter. Lowered here, ValuesGoBothWays becomes
        // t_valuesgobothways in both places. The cast to unsigned char keeps tolower defined for
        // negative characters.
        for (char& c : m_database)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A run that broke off may have left the database behind, and CREATE DATABASE would then
        // fail. The result is ignored, since a database that is not there is the normal case.
        postgres_test::RunSql(m_folder, "DROP DATABASE IF EXISTS " + m_database);
        ASSERT_TRUE(postgres_test::RunSql(m_folder, "CREATE DATABASE " + m_database));
    }
    // The name is still empty when SetUp stopped before building it, and then there is nothing to
    // drop. PostgreSQL refuses to drop a database that still has connections, so the sessions have
    // to be closed before this runs.
    void RemoveStore() override {
        if (!m_database.empty())
            postgres_test::RunSql(m_folder, "DROP DATABASE IF EXISTS " + m_database);
    }
    // Opens the session and starts the module without logging on. The first result that is not 0
    // is handed back unchanged, so a test sees which code the failing step gave.
    int16_t Start(const std::string& name) {
        int16_t result = OpenSqlSession(false, name, false);
        if (result != 0)
            return result;
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_SQL_MODULE_FOLDER};
        return StartSqlSessionIn(*session->connection, "postgres", &folders);
    }
    // Needs a session from Start, because the credentials are stored on its connection and the
    // reconnect reads them there. Returns 0 when the server accepts the log-on. The password goes
    // with its length, so it does not depend on a terminating zero.
    int16_t LogOn(const std::string& source, const std::string& user, const std::string& password) {
        SqlSession& session = Session();
        session.connection->SetDataSourceName(source);
        session.connection->SetUserName(user);
        session.connection->SetPassword(password.data(), password.size());
        session.MakeCurrent(true);
        return ReconnectSqlSession(SqlReconnectLogOn);
    }
    int16_t Connect(const std::string& name) {
        if (int16_t result = Start(name); result != 0)
            return result;
        return LogOn(postgres_test::DataSource(m_folder, m_database), postgres_test::Superuser,
                     postgres_test::Password);
    }
    // The value takes the text by length and as plain characters, so quotes and semicolons in it
    // have no meaning here.
    void SetText(const std::string& name, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        Set(name, value);
    }
    // Every row's first column as text, through the list fetch.
    std::vector<std::string> Rows() { return ModuleSessionTest::Rows(100000); }
    // The session's information text (system value 132).
    std::string ServerText() {
        SqlSessionAttribute value;
        // GetSqlSessionAttribute takes no session argument, so the session has to be made current
        // first or the text could be another session's.
        Session().MakeCurrent(true);
        GetSqlSessionAttribute(132, value);
        return value.text;
    }

    std::string m_folder;
    std::string m_database;
};

// Each case makes a one-column table, binds a value from a program variable, inserts it and
// fetches it back into the same variable. The column is declared with the server's type while the
// variable has the program's type, so both conversions are covered in one round.
TEST_F(PostgresModule, ValuesGoBothWays) {
    ASSERT_EQ(Connect("MAIN"), 0);
    // 13 is odd, so i * 13 + 5 modulo 256 runs through all 256 byte values before it repeats: 5,
    // 18, 31 and so on. The data therefore holds zero bytes and bytes above 127, which a transfer
    // treating it as text would damage.
    std::string blob(1 << 20, 0);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>((i * 13 + 5) & 255);
    // Every seventh character depends on its position: index 0 gives a, 7 gives h, 14 gives o and
    // 28 gives c. A piece that is lost, doubled or moved then changes the text, which a run of the
    // same letter would hide.
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    DateTime stamp{};
    stamp.year = 2026, stamp.month = 12, stamp.day = 20, stamp.hasDate = 1;
    stamp.hour = 4, stamp.minute = 30, stamp.second = 15, stamp.hasTime = 1, stamp.hasSeconds = 1;
    // One column type: set makes the value to bind and check judges the one fetched. The figures
    // are picked at the edges: 9007199254740993 is 2^53 + 1, the first whole number a double
    // cannot hold, so a detour through a double would bring back 9007199254740992.
    struct Case {
        const char* name;
        const char* declared;
        const char* variable;
        std::function<void(ValueCell&)> set;
        std::function<void(FullValueCell&)> check;
    } cases[] = {
        {"null", "TEXT", "VTEXT", [](ValueCell& v) { v.SetNullOfType(TypeCharacter, 0); },
         [](FullValueCell& v) { EXPECT_TRUE(v.IsNull()); }},
        {"int4", "INTEGER", "VINT", [](ValueCell& v) { v.SetInteger(-7); },
         [](FullValueCell& v) { EXPECT_EQ(v.GetInteger(), -7); }},
        // int8 and numeric come as text, so no digit is lost on the way.
        {"int8", "BIGINT", "VTEXT", [](ValueCell& v) { v.SetData(TypeCharacter, "9007199254740993", 16, 0); },
         [](FullValueCell& v) { EXPECT_EQ(TextOf(v), "9007199254740993"); }},
        {"numeric", "NUMERIC", "VTEXT", [](ValueCell& v) { v.SetData(TypeCharacter, "1e-30", 5, 0); },
         [](FullValueCell& v) { EXPECT_EQ(TextOf(v), "0." + std::string(29, '0') + "1"); }},
        {"float8", "DOUBLE PRECISION", "VNUM", [](ValueCell& v) { v.SetNumber(1e300, 24); },
         [](FullValueCell& v) {
             double n = 0;
             int16_t d = 0;
             bool ok = true;
             v.GetNumber(n, d, ok);
             // The comparison is exact on purpose: a double written out with too few digits would
             // come back as a neighbouring value.
             EXPECT_EQ(n, 1e300);
         }},
        {"bool", "BOOLEAN", "VBOOL", [](ValueCell& v) { v.SetBoolean(2, 0); },
         [](FullValueCell& v) {
             bool ok = true;
             EXPECT_EQ(v.GetBoolean(ok), 2);
         }},
        {"timestamp", "TIMESTAMP", "VSTAMP", [&](ValueCell& v) { v.SetDateTime(stamp, 4); },
         [&](FullValueCell& v) {
             DateTime d;
             bool ok = true;
             v.GetDateTime(d, 4, ok);
             EXPECT_EQ(d.year, 2026);
             EXPECT_EQ(d.day, 20);
             EXPECT_EQ(d.hour, 4);
             EXPECT_EQ(d.minute, 30);
             EXPECT_EQ(d.second, 15);
         }},
        {"date", "DATE", "VDATE", [&](ValueCell& v) { v.SetDateTime(stamp, 1); },
         [&](FullValueCell& v) {
             // The same stamp goes in as for the timestamp, but a DATE column keeps no time of
             // day, so just the date parts are compared.
             DateTime d;
             bool ok = true;
             v.GetDateTime(d, 1, ok);
             EXPECT_EQ(d.month, 12);
             EXPECT_EQ(d.day, 20);
         }},
        {"long text", "TEXT", "VTEXT",
         [&](ValueCell& v) { v.SetData(TypeCharacter, big.data(), static_cast<int32_t>(big.size()), 0); },
         [&](FullValueCell& v) { EXPECT_TRUE(TextOf(v) == big); }},
        {"1 MB bytea", "BYTEA", "VBIN",
         [&](ValueCell& v) { v.SetData(TypeBinary, blob.data(), static_cast<int32_t>(blob.size()), 0); },
         [&](FullValueCell& v) { EXPECT_TRUE(TextOf(v) == blob); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The column type differs from case to case, so the table is made anew each time.
        ASSERT_EQ(Run("DROP TABLE IF EXISTS v"), 0);
        ASSERT_EQ(Run(std::string("CREATE TABLE v (x ") + c.declared + ")"), 0);
        FullValueCell in;
        c.set(in);
        Set(c.variable, in);
        ASSERT_EQ(Run("INSERT INTO v VALUES (" + Marker(1) + ")", {c.variable}), 0);
        FullValueCell other;
        // The variable still holds the value that was sent. Overwriting it with null means that a
        // fetch leaving the variable alone fails in the cases that expect a value.
        other.SetNullOfType(TypeCharacter, 0);
        Set(c.variable, other);
        ASSERT_EQ(Run("SELECT x FROM v"), 0);
        ASSERT_EQ(Next({c.variable}), 0);
        FullValueCell out;
        Get(c.variable, out);
        c.check(out);
        // 1 is the answer when no row is left, so the insert made one row and no more.
        EXPECT_EQ(Next({c.variable}), 1);
    }
}

// The server's doubles and integers reach a list as the C library reads
// their texts: the shortest forms, the extremes, the smallest subnormal,
// negative zero and the infinities.
TEST_F(PostgresModule, ServerFiguresAreTheValuesOfTheirTexts) {
    ASSERT_EQ(Connect("MAIN"), 0);
    ASSERT_EQ(Run("CREATE TABLE f (d DOUBLE PRECISION, i INTEGER, s SMALLINT)"), 0);
    // '-0' has to be quoted: unquoted, the server would read it as the integer 0 with a minus and
    // the sign would be lost. The infinities exist just as quoted input. The whole numbers include
    // both ends of INTEGER and of SMALLINT.
    ASSERT_EQ(Run("INSERT INTO f VALUES (0.1, 2147483647, -32768), ('-0', -2147483648, 32767),"
                  " (5e-324, 0, 1), (1.7976931348623157e308, 1, -1), (2.2250738585072014e-308, -1, 0),"
                  " ('Infinity', 7, 7), ('-Infinity', 8, 8), (123456.789e-3, 9, 9), (-1e-300, 10, 10)"),
              0);
    // Each figure travels beside the server's own text of it, columns 1 to 3 with columns 4 to 6.
    // A row carries its own expected values, so no ORDER BY is needed.
    ASSERT_EQ(Run("SELECT d, i, s, d::text, i::text, s::text FROM f"), 0);
    ListHandle list;
    ASSERT_EQ(list.ResetList(1), 0);
    const FieldType types[] = {
        {TypeNumber, SubtypeFloating, 0}, {TypeInteger, 0, 0},    {TypeInteger, 0, 0},
        {TypeCharacter, 0, 40},           {TypeCharacter, 0, 20}, {TypeCharacter, 0, 20}};
    // List columns count from 1 and the array from 0. The SMALLINT column is fetched into an
    // integer column like the INTEGER one.
    for (int16_t c = 1; c <= 6; ++c)
        list.DefineColumn(c, types[c - 1]);
    ASSERT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeList, &list, false, 0), 0);
    ASSERT_EQ(list.LineCount(), 9);
    for (int32_t line = 1; line <= list.LineCount(); ++line) {
        FullValueCell cell;
        list.GetCellValue(line, 4, TypeCharacter, 0, cell, false);
        const std::string text = TextOf(cell);
        list.GetCellValue(line, 1, TypeNumber, SubtypeFloating, cell, false);
        double number = 0;
        int16_t decimals = 0;
        bool ok = true;
        cell.GetNumber(number, decimals, ok);
        const double expected = std::strtod(text.c_str(), nullptr);
        // The bytes are compared because == calls 0.0 and -0.0 equal, and a lost minus sign would
        // then pass.
        EXPECT_EQ(std::memcmp(&number, &expected, sizeof number), 0) << text;
        for (int16_t c : {2, 3}) {
            // Column c has its text three columns further on: 2 goes with 5, and 3 with 6.
            list.GetCellValue(line, static_cast<int16_t>(c + 3), TypeCharacter, 0, cell, false);
            const std::string whole = TextOf(cell);
            list.GetCellValue(line, c, TypeInteger, 0, cell, false);
            EXPECT_EQ(cell.GetInteger(), static_cast<int32_t>(std::strtol(whole.c_str(), nullptr, 10)))
                << whole;
        }
    }
    list.DestroyList();
}

TEST_F(PostgresModule, BoundValuesAreValuesNeverStatementText) {
    ASSERT_EQ(Connect("MAIN"), 0);
    ASSERT_EQ(Run("CREATE TABLE t (a TEXT, b INTEGER)"), 0);
    SetText("VTEXT", "'; DROP TABLE t; --");
    FullValueCell number;
    number.SetInteger(5);
    Set("VINT", number);
    // A marker and a placeholder of the module's style side by side.
    ASSERT_EQ(Run("INSERT INTO t VALUES (" + Marker(1) + ", $2)", {"VTEXT", "VINT"}), 0);
    // Had the bound text been pasted into the statement, its quote would have ended the literal
    // and the rest would have dropped the table. The row found under 5 also shows that $2 took the
    // second variable.
    ASSERT_EQ(Run("SELECT a FROM t WHERE b = 5"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"'; DROP TABLE t; --"}));
}

// Goes through the module's requests in one session, so later steps build on earlier ones: the
// listings need the table, index and view made first, and the commit steps count on the 50 rows.
TEST_F(PostgresModule, EachRequestDoesItsWork) {
    ASSERT_EQ(Connect("MAIN"), 0);
    ASSERT_EQ(Run("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL, note TEXT)"), 0);
    ASSERT_EQ(Run("CREATE INDEX items_name ON items (name)"), 0);
    ASSERT_EQ(Run("CREATE VIEW named AS SELECT name FROM items"), 0);
    // Rows in batches of request 23's size.
    SqlConnection& connection = *Session().connection;
    // 50 rows in batches of 7 make seven full batches and a last one holding a single row, so the
    // rows must also be complete when the final batch is short.
    SqlNumberRecord batch{7};
    EXPECT_EQ(connection.CallModule(SqlRequestSetNumber, reinterpret_cast<SqlWord>(&batch)), 0);
    ASSERT_EQ(Run("INSERT INTO items SELECT n, 'item ' || n, NULL FROM generate_series(1, 50) n"), 0);
    ASSERT_EQ(Run("SELECT name FROM items ORDER BY id"), 0);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[49], "item 50");
    // The listings.
    EXPECT_EQ(connection.CallModule(SqlRequestCommand, 0), 0);
    // What a request lists follows from the call and not from its name: SqlRequestCommand with 0
    // gives the tables, SqlRequestSavepoint with 0 the views, and SqlRequestCommandText the
    // columns of the table named. The view must not turn up among the tables.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"items"}));
    EXPECT_EQ(connection.CallModule(SqlRequestSavepoint, 0), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"named"}));
    EXPECT_EQ(connection.CallModule(SqlRequestCommandText, reinterpret_cast<SqlWord>("items")), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"id", "name", "note"}));
    // The record holds the address of kind, so changing the variable below changes what the next
    // call asks for. 1 gives the index made by hand, 0 the one PostgreSQL made for the primary
    // key, named items_pkey.
    int16_t kind = 1;
    SqlTextKindRecord indexes{"items", &kind};
    EXPECT_EQ(connection.CallModule(SqlRequestTextKind, reinterpret_cast<SqlWord>(&indexes)), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"items_name"}));
    kind = 0;
    EXPECT_EQ(connection.CallModule(SqlRequestTextKind, reinterpret_cast<SqlWord>(&indexes)), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"items_pkey"}));
    // The session services list the same tables and columns.
    ASSERT_EQ(ListSqlSessionTables(Session(), false), 0);
    EXPECT_EQ(Session().resultList->LineCount(), 1);
    ASSERT_EQ(ListSqlSessionColumns(Session(), "items", false), 0);
    EXPECT_EQ(Session().resultList->LineCount(), 3);
    // Commit mode 0: a rollback takes the change back, a commit keeps it.
    EXPECT_EQ(connection.CallModule(SqlRequestCommitMode, 0), 0);
    ASSERT_EQ(Run("DELETE FROM items"), 0);
    EXPECT_EQ(connection.CallModule(SqlRequestRollback, 0), 0);
    ASSERT_EQ(Run("SELECT count(*) FROM items"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"50"}));
    // Of the ids 1 to 50 this leaves 1 to 10. Mode 1 is put back after the commit, so the count
    // that follows runs in the ordinary mode.
    ASSERT_EQ(Run("DELETE FROM items WHERE id > 10"), 0);
    EXPECT_EQ(connection.CallModule(SqlRequestCommit, 0), 0);
    EXPECT_EQ(connection.CallModule(SqlRequestCommitMode, 1), 0);
    ASSERT_EQ(Run("SELECT count(*) FROM items"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"10"}));
    // A server error: a false result, the SQLSTATE and the server's text.
    EXPECT_NE(Run("SELECT * FROM missing_table"), 0);
    EXPECT_NE(ServerText().find("missing_table"), std::string::npos);
    SqlSessionAttribute name;
    // Relies on ServerText having made the session current just before. 42P01 is PostgreSQL's code
    // for a table that does not exist.
    GetSqlSessionAttribute(130, name);
    EXPECT_EQ(name.text, "SQLSTATE 42P01");
}

// A query is read from a cursor of the server, FETCH by FETCH; whatever
// else uses the connection meanwhile (another session's statement, a
// commit) finds it free, and the query's rows go on where they stood.
TEST_F(PostgresModule, AQueryLeavesItsConnectionFreeForOtherStatements) {
    ASSERT_EQ(Connect("MAIN"), 0);
    SqlNumberRecord batch{7};
    // With 7 rows to a batch, the 300 rows cannot all have arrived with the first fetch, so the
    // query is still being read when the other statements come in.
    ASSERT_EQ(Session().connection->CallModule(SqlRequestSetNumber, reinterpret_cast<SqlWord>(&batch)), 0);
    ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)"), 0);
    ASSERT_EQ(Run("INSERT INTO t SELECT n FROM generate_series(1, 300) n"), 0);
    // Whether a row with the value is there for another connection.
    auto committed = [this](int value) {
        // RunSql tells just success or failure, so the block turns a missing row into a server
        // error. It uses a connection of its own and therefore sees nothing that is not committed.
        return postgres_test::RunSql(
            m_folder,
            "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM t WHERE a = " + std::to_string(value) +
                ") THEN RAISE EXCEPTION 'absent'; END IF; END$$",
            m_database);
    };
    auto next = [this]() {
        FullValueCell value;
        EXPECT_EQ(Next({"VINT"}), 0);
        Get("VINT", value);
        return value.GetInteger();
    };
    ASSERT_EQ(Run("SELECT a FROM t ORDER BY a"), 0);
    EXPECT_EQ(next(), 1);
    // Another session on the connection inserts in commit mode 1: the row
    // is committed at once, not held back by the query's transaction.
    ASSERT_EQ(OpenSqlSession(true, "SECOND", false), 0);
    ASSERT_EQ(Session().connection, SqlSessions().current->connection);
    ASSERT_EQ(Run("INSERT INTO t VALUES (1000)"), 0);
    EXPECT_TRUE(committed(1000));
    ASSERT_EQ(OpenSqlSession(false, "MAIN", true), 0);
    // Row 2 follows row 1 although another session's insert ran on the same connection in between.
    EXPECT_EQ(next(), 2);
    // A commit in commit mode 0 while a query is open.
    ASSERT_EQ(Session().connection->CallModule(SqlRequestCommitMode, 0), 0);
    ASSERT_EQ(Run("INSERT INTO t VALUES (2000)"), 0);
    // The bound keeps 1000 and 2000 out, which leaves the rows 1 to 300 and makes the counts below
    // predictable.
    ASSERT_EQ(Run("SELECT a FROM t WHERE a < 1000 ORDER BY a"), 0);
    EXPECT_EQ(next(), 1);
    // In PostgreSQL an ordinary cursor ends with its transaction. The query must outlive this
    // commit and still give 2 next.
    EXPECT_EQ(Session().connection->CallModule(SqlRequestCommit, 0), 0);
    EXPECT_TRUE(committed(2000));
    EXPECT_EQ(next(), 2);
    std::vector<std::string> rest = Rows();
    // 300 rows less the two already fetched.
    ASSERT_EQ(rest.size(), 298u);
    EXPECT_EQ(rest.front(), "3");
    EXPECT_EQ(rest.back(), "300");
    ASSERT_EQ(Session().connection->CallModule(SqlRequestCommitMode, 1), 0);
    // A statement executed again after another session prepared its own
    // runs itself, not the other's.
    ASSERT_EQ(Run("INSERT INTO t VALUES (5)"), 0);
    SqlSession& main = Session();
    ASSERT_EQ(OpenSqlSession(false, "SECOND", true), 0);
    ASSERT_EQ(Run("UPDATE t SET a = a + 1 WHERE a = 1000"), 0);
    ASSERT_EQ(OpenSqlSession(false, "MAIN", true), 0);
    // Executes the first session's INSERT of 5 again without preparing it anew, after the second
    // session used the connection for its UPDATE.
    ASSERT_EQ(ExecuteAndBindSqlStatement(main), 0);
    ASSERT_EQ(Run("SELECT count(*) FROM t WHERE a = 5"), 0);
    // One 5 comes from the series and two from the insert run twice. Had the repeat run the other
    // session's UPDATE, there would be two.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3"}));
    ASSERT_EQ(Run("SELECT a FROM t WHERE a > 1000 AND a < 2000"), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1001"}));
    // A query's bound values reach its cursor.
    FullValueCell from;
    // Bound as 298 with the upper limit 1000, the query leaves 299 and 300 and passes over 1001
    // and 2000.
    from.SetInteger(298);
    Set("VINT", from);
    ASSERT_EQ(Run("SELECT a FROM t WHERE a > " + Marker(1) + " AND a < 1000 ORDER BY a", {"VINT"}), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"299", "300"}));
}

TEST_F(PostgresModule, AWrongPasswordIsToldWithoutThePassword) {
    ASSERT_EQ(Start("MAIN"), 0);
    const std::string wrong = "Not-the-Secret-4711";
    ::testing::internal::CaptureStderr();
    // The capture of the error stream encloses the log-on alone, so what it holds was written
    // during the attempt.
    int16_t result = LogOn(postgres_test::DataSource(m_folder, m_database), postgres_test::Superuser, wrong);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(result, 0);
    EXPECT_FALSE(Session().connection->connected);
    std::string text = ServerText();
    EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    EXPECT_EQ(text.find(wrong), std::string::npos);
    EXPECT_EQ(errors.find(wrong), std::string::npos);
    // The server's log is searched as well, since a password placed in a statement or a connection
    // option could end up there.
    EXPECT_EQ(postgres_test::PostgresServer::Get().Log().find(wrong), std::string::npos);
    // Closed, the connection keeps no byte of it.
    Session().connection->Close();
    EXPECT_STREQ(Session().connection->Password(), "");
}

TEST_F(PostgresModule, ADataSourceWithAPasswordIsRefused) {
    ASSERT_EQ(Start("MAIN"), 0);
    // The password in the source is the right one, so the server would have let the user in. The
    // failure therefore comes from the rule about the source and not from the authentication.
    std::string source =
        postgres_test::DataSource(m_folder, m_database) + " password=" + postgres_test::Password;
    EXPECT_NE(LogOn(source, postgres_test::Superuser, ""), 0);
    EXPECT_FALSE(Session().connection->connected);
    EXPECT_NE(ServerText().find("may not hold a password"), std::string::npos);
    EXPECT_EQ(ServerText().find(postgres_test::Password), std::string::npos);
    EXPECT_NE(LogOn("host=", postgres_test::Superuser, "x"), 0);
}

// Answers the stop test: go on for a few looks, then stop.
int pollsBeforeStop = 0;

TEST_F(PostgresModule, TheStopRoutineGivesUpALogOnThatNeverAnswers) {
    // A socket that takes the connection and never says a word.
    std::string folder = postgres_test::MakeFolder();
    ASSERT_FALSE(folder.empty());
    // Nobody calls accept, but the kernel completes the connection from the listen queue. The
    // client then gets past connecting and waits for an answer that does not come.
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // libpq takes a host that begins with a slash as a folder and looks in it for a socket of this
    // name; 5432 is its default port.
    std::string path = folder + "/.s.PGSQL.5432";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    auto saved = SystemSources().time.pollForCancel.Installation();
    pollsBeforeStop = 20;
    // The routine is a lambda without captures, so the counter is a global. From 20 it answers
    // false nineteen times and true at the twentieth look, and stays true afterwards.
    SystemSources().time.pollForCancel = [](bool) { return --pollsBeforeStop <= 0; };
    ASSERT_EQ(Start("MAIN"), 0);
    // For libpq a connect_timeout of 0 means to wait without limit, so no timeout can end the
    // attempt in place of the stop routine.
    int16_t result = LogOn("host=" + folder + " dbname=x connect_timeout=0", "nobody", "");
    // The saved routine goes back before the checks, so a failing one cannot leave the stopping
    // routine in force for later tests.
    SystemSources().time.pollForCancel = saved;
    EXPECT_NE(result, 0);
    // Shows that the log-on was polled until the stop came, and did not fail early for another
    // reason.
    EXPECT_LE(pollsBeforeStop, 0);
    EXPECT_FALSE(Session().connection->connected);
    close(listener);
    postgres_test::RemoveFolder(folder);
}

} // namespace
