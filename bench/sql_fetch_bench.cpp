// Fetching a result into a list through the SQLite and PostgreSQL access
// modules: 100,000 rows of 5 columns (two integers, a real and two texts)
// fetched by the list fetch command (377) into a list variable of 5
// columns, at batches of 1, 100 and 1000 rows (set by the server option
// command, 471), against bare loops reading the same columns of the same
// rows: sqlite3_step for SQLite, and for PostgreSQL libpq three ways (every
// row by one PQexec, single-row mode, and a cursor read by FETCH 1000).
// Every side counts the rows and sums the first column. The PostgreSQL
// works run on the test server (tests/support/postgres_server.h).
#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_goals.h"
#include "bench/bench_size.h"
#include "bench/current_list_variable.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "notation/properties/current_list.h"
#include "sql/commands/sql_command_handler.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/support/postgres_server.h"

namespace {

// Times one query over the same generated rows, run through the SQL layer into a list variable and
// through the bare client libraries. Database() and PostgresSource() build the tables on first use
// and then hand back the stored path or source. OurFetch starts the layers, logs on and sets the
// batch size in its constructor, so its Fetch can be repeated inside a timed loop. The works end
// by reporting the sum of the ids plus the row count under BenchResultCounter, which makes the
// sides comparable as well as timed.
const BenchGoal FetchGoal("SqlFetchBatch1000", 2.0);
// At batches of 1000 the module takes at most 1.5 times the fastest way of
// libpq.
const BenchGoal PostgresFetchGoal("PgFetchBatch1000", 1.5);

// The column order matters: OurFetch defines its list columns in this order, and the bare loops
// read columns 0 to 4 by position.
constexpr const char* Query = "SELECT id, amount, name, city, quantity FROM items";

// Both tables and the list's line limit take their size from here, so they stay in step when the
// record count is changed.
int Rows() {
    return BenchRecordCount(100000);
}

// The database of the rows, made once for the run.
const std::string& Database() {
    // An empty path means the database has not been made yet; later calls return at once.
    static std::string path;
    if (!path.empty())
        return path;
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a literal.
    char pattern[] = "/tmp/zerva-sqlbench-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    path = folder + "/items.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The BEGIN at the end leaves a transaction open for all the inserts. Without it SQLite would
    // commit each row by itself, which is far slower.
    sqlite3_exec(db,
                 "CREATE TABLE items (id INTEGER, amount REAL, name VARCHAR(30), city VARCHAR(20),"
                 " quantity INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    // Ids run from 1 to Rows(), so at 100,000 rows they sum to 100000 * 100001 / 2 =
    // 5,000,050,000.
    for (int n = 1; n <= Rows(); ++n) {
        std::string name = "Item " + std::to_string(n);
        // Row 3 gets Bern, row 4 Basel and row 5 Chur; the CASE in PostgresSource() gives the same
        // cities.
        const char* city = n % 3 == 0 ? "Bern" : n % 3 == 1 ? "Basel" : "Chur";
        sqlite3_bind_int(insert, 1, n);
        sqlite3_bind_double(insert, 2, n / 4.0);
        // SQLite must take its own copy here because name is destroyed at the end of each turn.
        // The city is a literal that outlives the statement, so SQLITE_STATIC is enough for it.
        sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, city, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, n % 97);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    // The statement goes before the connection, as sqlite3_close refuses to close while a
    // statement is still open.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The lambda needs no capture because path is static. It is registered after path was set up,
    // so at exit it runs before path is destroyed.
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
    return path;
}

// The PostgreSQL database of the rows, made once for the run on the test
// server: its data source, or empty without a server.
const std::string& PostgresSource() {
    static std::string source;
    // A separate flag is needed because an empty source is a valid answer: it means no server, and
    // the server is then not tried again.
    static bool made = false;
    if (made)
        return source;
    made = true;
    postgres_test::PostgresServer& server = postgres_test::PostgresServer::Get();
    if (!server.Ready())
        return source;
    // Dropping and creating a database are sent apart because PostgreSQL refuses both inside a
    // transaction block, and several statements in one query string run as one transaction.
    postgres_test::RunSql(server.Folder(), "DROP DATABASE IF EXISTS bench");
    postgres_test::RunSql(server.Folder(), "CREATE DATABASE bench");
    std::string rows = std::to_string(Rows());
    // generate_series yields n from 1 to Rows(), and the expressions mirror the inserts of
    // Database(): row 5 is 5, 1.25, Item 5, Chur, 5 in both.
    postgres_test::RunSql(server.Folder(),
                          "CREATE TABLE items (id INTEGER, amount DOUBLE PRECISION, name VARCHAR(30),"
                          " city VARCHAR(20), quantity INTEGER);"
                          " INSERT INTO items SELECT n, n / 4.0, 'Item ' || n,"
                          " CASE n % 3 WHEN 0 THEN 'Bern' WHEN 1 THEN 'Basel' ELSE 'Chur' END, n % 97"
                          " FROM generate_series(1, " +
                              rows + ") n",
                          "bench");
    source = postgres_test::DataSource(server.Folder(), "bench");
    return source;
}

// Which module and database a fetch runs on.
struct FetchTarget {
    const char* module;
    // The file path from Database() or the source from PostgresSource().
    std::string source;
    const char* user;
    const char* password;
};

// Holds the running layers for one benchmark. They are reached through global functions such as
// SqlSessions(), so two objects alive at once would share them, and the first one destroyed would
// stop them for both.
class OurFetch {
public:
    explicit OurFetch(int batch, const FetchTarget& target) {
        char pattern[] = "/tmp/zerva-bench-XXXXXX";
        // The configuration folder is a new, empty one and is set before any layer starts, so
        // settings looked up through XDG_CONFIG_HOME do not come from the user's own folder.
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        StartDataManagement();
        CommandTable::Instance();
        StartSqlLayer();
        MakeCurrentListVariable(m_scope);
        ListHandle current;
        GetCurrentList(current);
        // One type for each column of Query, in its order; column numbers start at 1, hence the
        // column - 1 below.
        const int32_t types[] = {TypeInteger, TypeNumber, TypeCharacter, TypeCharacter, TypeInteger};
        for (int16_t column = 1; column <= 5; ++column) {
            FieldType type;
            type.valueType = types[column - 1];
            // 30 is the declared width of name and also covers city, which is declared with 20.
            type.length = type.valueType == TypeCharacter ? 30 : 0;
            current.DefineColumn(column, type);
        }
        // One line more than the query returns, so the limit is not what ends the fetch.
        current.SetMaximumLineCount(Rows() + 1);

        OpenSqlSession(false, "BENCH", false);
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_BENCH_SQL_MODULES};
        StartSqlSessionIn(*session->connection, target.module, &folders);
        // Source, user and password must be in place before the log-on below.
        session->connection->SetDataSourceName(target.source);
        session->connection->SetUserName(target.user);
        session->connection->SetPassword(target.password, std::strlen(target.password));
        session->MakeCurrent(true);
        ReconnectSqlSession(SqlReconnectLogOn);
        // The command takes the batch size as decimal text: 1000 is passed as the four bytes
        // "1000".
        std::string rows = std::to_string(batch);
        EditableCommandLine option(CommandSqlBatchRows);
        option.SetParameter(0, 1, reinterpret_cast<const uint8_t*>(rows.data()),
                            static_cast<int32_t>(rows.size()));
        ExecuteSqlCommands(option, m_scope);
    }
    ~OurFetch() {
        // The layers stop in the reverse of their starting order, and the folder is removed only
        // once they are down.
        StopSqlLayer();
        RunState().Init();
        StopDataManagement();
        std::filesystem::remove_all(m_folder);
    }
    VariableReference Reference(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_scope);
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    // The query sent and every row fetched into the cleared list: the
    // lines and the sum of the first column.
    double Fetch(benchmark::State& state, int64_t& lines) {
        SqlSession& session = *SqlSessions().current;
        session.MakeCurrent(true);
        // Each call starts from cleared statements, so every iteration sends the query again
        // instead of reading on in an earlier result.
        ResetSqlSessionStatements(SqlScopeCurrent);
        session.statement = Query;
        SendSqlStatement(session);
        EditableCommandLine fetch(CommandSqlFetchIntoList);
        fetch.SetOption(2);
        ExecuteSqlCommands(fetch, m_scope);
        // Counting and summing go cell by cell through the list and are a check, not part of the
        // fetch, so the clock is stopped for them.
        state.PauseTiming();
        ListHandle current;
        GetCurrentList(current);
        lines = current.LineCount();
        double sum = 0;
        for (int32_t line = 1; line <= current.LineCount(); ++line) {
            FullValueCell cell;
            // The integer column is asked for as TypeNumber so that GetNumber can hand it over as
            // a double for the sum.
            current.GetCellValue(line, 1, TypeNumber, 0, cell, false);
            double number = 0;
            int16_t decimals = 0;
            bool ok = true;
            cell.GetNumber(number, decimals, ok);
            sum += number;
        }
        state.ResumeTiming();
        return sum;
    }

private:
    std::string m_folder;
    ItemAddress m_scope;
};

template <int Batch> void Fetch_ours(benchmark::State& state) {
    // Built before the loop, so starting the layers, logging on and making the database are not
    // timed.
    OurFetch fetch(Batch, {"", Database(), "", ""});
    double sum = 0;
    int64_t lines = 0;
    for (auto _ : state)
        sum = fetch.Fetch(state, lines);
    // Each fetch overwrites both values, so this is the last fetch and not a total: 5,000,050,000
    // + 100,000 = 5,000,150,000 at the full size.
    state.counters[BenchResultCounter] = sum + static_cast<double>(lines);
}

void Fetch_sqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(Database().c_str(), &db);
    double sum = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // Prepared inside the loop because Fetch also sends its query each time.
        sqlite3_prepare_v2(db, Query, -1, &statement, nullptr);
        sum = 0;
        lines = 0;
        // Declared outside the row loop so their memory is reused from row to row.
        std::string name, city;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            int id = sqlite3_column_int(statement, 0);
            double amount = sqlite3_column_double(statement, 1);
            // SQLite's text pointer is good only until the next step, so the bytes are copied out.
            name.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 2)));
            city.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 3)));
            int quantity = sqlite3_column_int(statement, 4);
            // Without these calls the compiler could drop reads whose values are not used.
            benchmark::DoNotOptimize(amount);
            benchmark::DoNotOptimize(quantity);
            benchmark::DoNotOptimize(name.data());
            benchmark::DoNotOptimize(city.data());
            sum += id;
            ++lines;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters[BenchResultCounter] = sum + static_cast<double>(lines);
}

template <int Batch> void Fetch_postgres(benchmark::State& state) {
    // Checked before OurFetch is built, so without a server nothing is started and the work is
    // reported as skipped.
    if (PostgresSource().empty()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    OurFetch fetch(Batch, {"postgres", PostgresSource(), postgres_test::Superuser, postgres_test::Password});
    double sum = 0;
    int64_t lines = 0;
    for (auto _ : state)
        sum = fetch.Fetch(state, lines);
    state.counters[BenchResultCounter] = sum + static_cast<double>(lines);
}

// The columns of row r of a libpq result read as the module reads them:
// the numbers converted, the texts copied.
void ReadRow(const PGresult* result, int r, double& sum, int64_t& lines, std::string& name,
             std::string& city) {
    // PQexec and PQsendQuery return values as text, so numbers have to be parsed here.
    sum += std::strtol(PQgetvalue(result, r, 0), nullptr, 10);
    double amount = std::strtod(PQgetvalue(result, r, 1), nullptr);
    name.assign(PQgetvalue(result, r, 2), static_cast<size_t>(PQgetlength(result, r, 2)));
    city.assign(PQgetvalue(result, r, 3), static_cast<size_t>(PQgetlength(result, r, 3)));
    long quantity = std::strtol(PQgetvalue(result, r, 4), nullptr, 10);
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(quantity);
    benchmark::DoNotOptimize(name.data());
    benchmark::DoNotOptimize(city.data());
    ++lines;
}

// The three ways of bare libpq.
enum class LibpqWay { AllRows, SingleRow, Cursor };

template <LibpqWay Way> void Fetch_libpq(benchmark::State& state) {
    if (PostgresSource().empty()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    // libpq takes the source as keyword=value words, so the user and password are appended to it.
    std::string source =
        PostgresSource() + " user=" + postgres_test::Superuser + " password=" + postgres_test::Password;
    PGconn* conn = PQconnectdb(source.c_str());
    double sum = 0;
    int64_t lines = 0;
    std::string name, city;
    for (auto _ : state) {
        sum = 0;
        lines = 0;
        if (Way == LibpqWay::AllRows) {
            // PQexec returns only when the whole result is in client memory; the loop then reads
            // from that memory.
            PGresult* result = PQexec(conn, Query);
            for (int r = 0; r < PQntuples(result); ++r)
                ReadRow(result, r, sum, lines, name, city);
            PQclear(result);
        } else if (Way == LibpqWay::SingleRow) {
            PQsendQuery(conn, Query);
            // This must come straight after PQsendQuery and before the first PQgetResult, or libpq
            // does not switch modes.
            PQsetSingleRowMode(conn);
            while (PGresult* result = PQgetResult(conn)) {
                // After the last row comes a result with no rows and another status, which is
                // skipped. The loop still runs on to null, because the connection takes no new
                // query before that.
                if (PQresultStatus(result) == PGRES_SINGLE_TUPLE)
                    ReadRow(result, 0, sum, lines, name, city);
                PQclear(result);
            }
        } else {
            // A cursor declared without WITH HOLD exists only inside a transaction, hence the
            // BEGIN.
            PQclear(PQexec(conn, (std::string("BEGIN; DECLARE rows CURSOR FOR ") + Query).c_str()));
            for (;;) {
                PGresult* result = PQexec(conn, "FETCH 1000 FROM rows");
                // Kept in a variable because the end test below comes after the result is freed.
                int count = PQntuples(result);
                for (int r = 0; r < count; ++r)
                    ReadRow(result, r, sum, lines, name, city);
                PQclear(result);
                // An empty batch marks the end: 100,000 rows take 100 full fetches and one empty
                // one.
                if (count == 0)
                    break;
            }
            // Ends the transaction so that the next iteration can declare a cursor of the same
            // name.
            PQclear(PQexec(conn, "CLOSE rows; COMMIT"));
        }
    }
    PQfinish(conn);
    state.counters[BenchResultCounter] = sum + static_cast<double>(lines);
}

} // namespace

BENCHMARK(Fetch_ours<1>)->Name("SqlFetchBatch1/ours")->Unit(benchmark::kMillisecond);
// The bare loops have no batch size. The same function is registered under each batch name to give
// every one of our runs a peer beside it.
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch1/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_ours<100>)->Name("SqlFetchBatch100/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch100/sqlite")->Unit(benchmark::kMillisecond);
// The part before the slash is the name given to FetchGoal.
BENCHMARK(Fetch_ours<1000>)->Name("SqlFetchBatch1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch1000/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_postgres<1>)->Name("PgFetchBatch1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::AllRows>)->Name("PgFetchBatch1/pqexec")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::SingleRow>)->Name("PgFetchBatch1/singlerow")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::Cursor>)->Name("PgFetchBatch1/cursor")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_postgres<100>)->Name("PgFetchBatch100/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::AllRows>)->Name("PgFetchBatch100/pqexec")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::SingleRow>)->Name("PgFetchBatch100/singlerow")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::Cursor>)->Name("PgFetchBatch100/cursor")->Unit(benchmark::kMillisecond);
// The part before the slash is the name given to PostgresFetchGoal, whose peers are the three
// libpq ways that follow.
BENCHMARK(Fetch_postgres<1000>)->Name("PgFetchBatch1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::AllRows>)->Name("PgFetchBatch1000/pqexec")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::SingleRow>)
    ->Name("PgFetchBatch1000/singlerow")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_libpq<LibpqWay::Cursor>)->Name("PgFetchBatch1000/cursor")->Unit(benchmark::kMillisecond);
