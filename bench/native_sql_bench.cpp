// SQL text over the program's own data file, through the native access
// module, against SQLite given the same text through sqlite3_prepare_v2.
// The rows are the selection workload's (selection_workload.h): 100,000
// items (ZERVA_BENCH_RECORDS sets another count) of Number (n mod 1000),
// Code, Text and the id of one of 1,000 owners, and the owners with their
// Name; both sides index the items' Number, Code and Owner and the owners'
// Id and Name. The works:
//   NativeRangeOrder  a 10% range of Number ordered by the unindexed Text
//   NativeGroup       GROUP BY Number with COUNT, SUM and AVG
//   NativeJoin        every item with its owner's name
//   NativeUpdate      UPDATE of the 1,000 items of ten Numbers
// Our side is the program's SQL session on the module "native", logged on
// to the data file; its rows are fetched into a list, as a method fetches
// them. SQLite's rows are stepped and every column read. Both count the
// rows they give and sum their numbers, so a ratio is never read off two
// sides doing different work. Each statement of ours commits on its own, so
// the update's peer commits each row ("sqlite"); the ratio of one SQLite
// transaction over the 1,000 rows stands beside it ("sqlitetransaction").
// Medians of 5: --benchmark_filter=Native --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/bench_size.h"
#include "bench/current_list_variable.h"
#include "bench/selection_workload.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/files/block_cache.h"
#include "data/files/storage_manager.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "notation/properties/current_list.h"
#include "platform/modules/modules.h"
#include "sql/commands/sql_command_handler.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"

namespace {

using namespace selection_workload;

const BenchGoal RangeOrderGoal("NativeRangeOrder", 3.0);
const BenchGoal GroupGoal("NativeGroup", 3.0);
const BenchGoal JoinGoal("NativeJoin", 3.0);
const BenchGoal UpdateGoal("NativeUpdate", "sqlite", 1.5);

constexpr int CacheEntries = 1024;

int ItemCount() {
    static const int count = BenchRecordCount(100000);
    return count;
}

std::string Folder() {
    static std::string folder;
    if (folder.empty()) {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/zerva-nativesql-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        folder = ::mkdtemp(name.data());
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder;
}

// A query: the text both sides are given, the types of its columns (for
// our list) and which columns are numbers summed into the result.
struct Query {
    const char* sql;
    std::vector<int32_t> types;
    std::vector<int> summed; // 0-based columns
};

const Query RangeOrder{"SELECT number, code, text, owner FROM items WHERE number >= 100 AND number < 200 "
                       "ORDER BY text",
                       {TypeInteger, TypeCharacter, TypeCharacter, TypeInteger},
                       {0, 3}};
const Query Group{"SELECT number, COUNT(*), SUM(owner), AVG(owner) FROM items GROUP BY number",
                  {TypeInteger, TypeInteger, TypeNumber, TypeNumber},
                  {0, 1, 2, 3}};
const Query Join{"SELECT i.code, o.name, i.owner FROM items i, owners o WHERE i.owner = o.id",
                 {TypeCharacter, TypeCharacter, TypeInteger},
                 {2}};
const char* const Update = "UPDATE items SET owner = 1001 - owner WHERE number >= 100 AND number < 110";
const char* const UpdatedCount = "SELECT COUNT(*) FROM items WHERE number >= 100 AND number < 110";

std::string ItemValues(int32_t n) {
    return std::to_string(n % 1000) + ", '" + CodeOf(n) + "', '" + TextOf(n) + "', " +
           std::to_string(n % OwnerCount + 1);
}

// Our side: data management, the SQL layer and one session on the native
// module logged on to NATIVE.DF1, for one benchmark (other benchmarks start
// and stop data management of their own). The data file is made once for
// the run, by the first session.
class NativeSession {
public:
    NativeSession() {
        ::setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
        // The texts: the type names of the columns a statement makes among
        // them.
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts == nullptr)
            return;
        SetResourceLibrary(m_texts);
        m_ok = StartDataManagement() == 0 && TheStorageManager()->Cache().Allocate(CacheEntries);
        if (!m_ok)
            return;
        CommandTable::Instance();
        StartSqlLayer();
        // The current list: the one library variable of a scope of its own.
        MakeCurrentListVariable(m_scope);

        static bool made = false;
        bool make = !made;
        made = true;
        if (make) {
            String255 folder((Folder() + "/").c_str());
            m_ok = CreateDataFile(String255("NATIVE.DF1"), &folder, 0, false, false, nullptr) == 0;
        }
        OpenSqlSession(false, "NATIVE", false);
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_BENCH_SQL_MODULES};
        m_ok = m_ok && StartSqlSessionIn(*session->connection, "native", &folders) == 0;
        session->connection->SetDataSourceName(Folder() + "/NATIVE.DF1");
        session->MakeCurrent(true);
        m_ok = m_ok && ReconnectSqlSession(SqlReconnectLogOn) == 0;
        if (make)
            m_ok = m_ok && MakeRows();
    }
    ~NativeSession() {
        StopSqlLayer();
        RunState().Init();
        StopDataManagement();
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    bool Ok() const { return m_ok; }

    // The statement sent and its rows fetched into the cleared list: the
    // lines plus the sum of the summed columns.
    double Fetch(benchmark::State& state, const Query& query) {
        state.PauseTiming();
        DefineList(query.types);
        state.ResumeTiming();
        if (!Send(query.sql))
            m_ok = false;
        EditableCommandLine fetch(CommandSqlFetchIntoList);
        fetch.SetOption(2);
        ExecuteSqlCommands(fetch, m_scope);
        state.PauseTiming();
        double result = Sum(query.summed, true);
        state.ResumeTiming();
        return result;
    }
    bool Send(const std::string& text) {
        SqlSession& session = *SqlSessions().current;
        session.MakeCurrent(true);
        ResetSqlSessionStatements(SqlScopeCurrent);
        session.statement = text;
        return SendSqlStatement(session) == 0;
    }
    // The one number a query of one row and column gives.
    double Single(const char* sql) {
        DefineList({TypeNumber});
        if (!Send(sql))
            return -1;
        EditableCommandLine fetch(CommandSqlFetchIntoList);
        fetch.SetOption(2);
        ExecuteSqlCommands(fetch, m_scope);
        return Sum({0}, false);
    }

private:
    bool MakeRows() {
        for (const char* sql :
             {"CREATE TABLE owners (id INTEGER, name CHAR(20))",
              "CREATE TABLE items (number INTEGER, code CHAR(20), text CHAR(20), owner INTEGER)",
              "CREATE INDEX owners_id ON owners (id)", "CREATE INDEX owners_name ON owners (name)",
              "CREATE INDEX items_number ON items (number)", "CREATE INDEX items_code ON items (code)",
              "CREATE INDEX items_owner ON items (owner)"})
            if (!Send(sql))
                return false;
        for (int32_t n = 0; n < OwnerCount; ++n)
            if (!Send("INSERT INTO owners VALUES (" + std::to_string(n + 1) + ", '" + OwnerNameOf(n) + "')"))
                return false;
        for (int32_t n = 0; n < ItemCount(); ++n)
            if (!Send("INSERT INTO items VALUES (" + ItemValues(n) + ")"))
                return false;
        return true;
    }
    void DefineList(const std::vector<int32_t>& types) {
        ListHandle current;
        GetCurrentList(current);
        current.ResetList(current.StorageKind());
        for (size_t c = 0; c < types.size(); ++c) {
            FieldType type;
            type.valueType = types[c];
            type.length = type.valueType == TypeCharacter ? 30 : 0;
            if (type.valueType == TypeNumber)
                type.subtype = SubtypeFloating;
            current.DefineColumn(static_cast<int16_t>(c + 1), type);
        }
        current.SetMaximumLineCount(ItemCount() + 1);
    }
    // The sum of the columns over the list's lines, and its line count
    // when asked.
    double Sum(const std::vector<int>& columns, bool withLines) {
        ListHandle current;
        GetCurrentList(current);
        double result = withLines ? current.LineCount() : 0;
        for (int32_t line = 1; line <= current.LineCount(); ++line)
            for (int c : columns) {
                FullValueCell cell;
                current.GetCellValue(line, static_cast<int16_t>(c + 1), TypeNumber, 0, cell, false);
                double number = 0;
                int16_t decimals = 0;
                bool ok = true;
                cell.GetNumber(number, decimals, ok);
                result += number;
            }
        return result;
    }

    bool m_ok = false;
    ItemAddress m_scope;
    platform::ModuleRecord* m_previous = nullptr;
    platform::ModuleRecord* m_texts = nullptr;
};

// SQLite with the rows and indexes of ours, set up as the selection
// benchmark sets it up.
class SqliteStore {
public:
    static SqliteStore& Get() {
        static SqliteStore store;
        return store;
    }
    bool Ok() const { return m_ok; }
    sqlite3* Db() const { return m_db; }

    double Run(const Query& query) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, query.sql, -1, &statement, nullptr) != SQLITE_OK) {
            m_ok = false;
            return 0;
        }
        double result = 0;
        std::string text;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            result += 1;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                    text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                static_cast<size_t>(sqlite3_column_bytes(statement, c)));
                    benchmark::DoNotOptimize(text.data());
                } else {
                    double number = sqlite3_column_double(statement, c);
                    for (int summed : query.summed)
                        if (summed == c)
                            result += number;
                }
            }
        }
        sqlite3_finalize(statement);
        return result;
    }
    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    double Single(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        double number = -1;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            number = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        return number;
    }

private:
    SqliteStore() {
        m_ok = sqlite3_open((Folder() + "/native.db").c_str(), &m_db) == SQLITE_OK;
        std::string setup =
            "PRAGMA page_size=512; PRAGMA cache_size=" + std::to_string(CacheEntries) +
            "; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE;"
            " PRAGMA synchronous=NORMAL;"
            "CREATE TABLE owners (id INTEGER, name TEXT);"
            "CREATE INDEX owners_id ON owners (id); CREATE INDEX owners_name ON owners (name);"
            "CREATE TABLE items (number INTEGER, code TEXT, text TEXT, owner INTEGER);"
            "CREATE INDEX items_number ON items (number); CREATE INDEX items_code ON items (code);"
            "CREATE INDEX items_owner ON items (owner); BEGIN";
        m_ok = m_ok && Exec(setup.c_str());
        for (int32_t n = 0; n < OwnerCount && m_ok; ++n)
            m_ok =
                Exec(("INSERT INTO owners VALUES (" + std::to_string(n + 1) + ", '" + OwnerNameOf(n) + "')")
                         .c_str());
        for (int32_t n = 0; n < ItemCount() && m_ok; ++n)
            m_ok = Exec(("INSERT INTO items VALUES (" + ItemValues(n) + ")").c_str());
        m_ok = m_ok && Exec("COMMIT") && Exec("ANALYZE");
    }
    ~SqliteStore() { sqlite3_close(m_db); }

    bool m_ok = false;
    sqlite3* m_db = nullptr;
};

void RunOurs(benchmark::State& state, const Query& query) {
    NativeSession store;
    if (!store.Ok()) {
        state.SkipWithError("the native module's data file could not be made");
        return;
    }
    double result = 0;
    for (auto _ : state)
        result = store.Fetch(state, query);
    if (!store.Ok()) {
        state.SkipWithError("the statement failed");
        return;
    }
    state.counters[BenchResultCounter] = result;
}

void RunSqlite(benchmark::State& state, const Query& query) {
    SqliteStore& store = SqliteStore::Get();
    if (!store.Ok()) {
        state.SkipWithError("the SQLite database could not be made");
        return;
    }
    double result = 0;
    for (auto _ : state)
        result = store.Run(query);
    state.counters[BenchResultCounter] = result;
}

void NativeRangeOrderOurs(benchmark::State& state) {
    RunOurs(state, RangeOrder);
}
void NativeRangeOrderSqlite(benchmark::State& state) {
    RunSqlite(state, RangeOrder);
}
void NativeGroupOurs(benchmark::State& state) {
    RunOurs(state, Group);
}
void NativeGroupSqlite(benchmark::State& state) {
    RunSqlite(state, Group);
}
void NativeJoinOurs(benchmark::State& state) {
    RunOurs(state, Join);
}
void NativeJoinSqlite(benchmark::State& state) {
    RunSqlite(state, Join);
}

// The update flips the owners of its 1,000 items, so each run of it leaves
// the rows the other works count as they were or turned back; its result is
// the count of the rows it covers.
void NativeUpdateOurs(benchmark::State& state) {
    NativeSession store;
    if (!store.Ok()) {
        state.SkipWithError("the native module's data file could not be made");
        return;
    }
    bool ok = true;
    for (auto _ : state)
        ok = store.Send(Update) && ok;
    if (!ok) {
        state.SkipWithError("the update failed");
        return;
    }
    state.counters[BenchResultCounter] = store.Single(UpdatedCount);
}

void NativeUpdateSqliteEachRow(benchmark::State& state) {
    SqliteStore& store = SqliteStore::Get();
    if (!store.Ok()) {
        state.SkipWithError("the SQLite database could not be made");
        return;
    }
    std::vector<sqlite3_int64> rows;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(store.Db(), "SELECT rowid FROM items WHERE number >= 100 AND number < 110", -1,
                       &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    bool ok = true;
    for (auto _ : state) {
        // Each row its own statement and its own commit.
        for (sqlite3_int64 row : rows)
            ok =
                store.Exec(
                    ("UPDATE items SET owner = 1001 - owner WHERE rowid = " + std::to_string(row)).c_str()) &&
                ok;
    }
    if (!ok) {
        state.SkipWithError("the update failed");
        return;
    }
    state.counters[BenchResultCounter] = store.Single(UpdatedCount);
}

void NativeUpdateSqliteTransaction(benchmark::State& state) {
    SqliteStore& store = SqliteStore::Get();
    if (!store.Ok()) {
        state.SkipWithError("the SQLite database could not be made");
        return;
    }
    bool ok = true;
    for (auto _ : state)
        ok = store.Exec("BEGIN") && store.Exec(Update) && store.Exec("COMMIT") && ok;
    if (!ok) {
        state.SkipWithError("the update failed");
        return;
    }
    state.counters[BenchResultCounter] = store.Single(UpdatedCount);
}

BENCHMARK(NativeRangeOrderOurs)->Name("NativeRangeOrder/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeRangeOrderSqlite)->Name("NativeRangeOrder/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeGroupOurs)->Name("NativeGroup/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeGroupSqlite)->Name("NativeGroup/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeJoinOurs)->Name("NativeJoin/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeJoinSqlite)->Name("NativeJoin/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeUpdateOurs)->Name("NativeUpdate/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeUpdateSqliteEachRow)->Name("NativeUpdate/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(NativeUpdateSqliteTransaction)
    ->Name("NativeUpdate/sqlitetransaction")
    ->Unit(benchmark::kMillisecond);

} // namespace
