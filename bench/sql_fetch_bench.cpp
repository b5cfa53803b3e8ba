// Fetching a result into a list through the SQLite access module: 100,000
// rows of 5 columns (two integers, a real and two texts) fetched by the
// list fetch command (377) into a list variable of 5 columns, at batches of
// 1, 100 and 1000 rows (set by the server option command, 471), against a
// bare sqlite3_step loop reading the same columns of the same rows. Both
// sides count the rows and sum the first column.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_goals.h"
#include "bench/bench_size.h"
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

namespace {

const BenchGoal FetchGoal("SqlFetchBatch1000", 2.0);

constexpr const char* Query = "SELECT id, amount, name, city, quantity FROM items";

int Rows() {
    return BenchRecordCount(100000);
}

// The database of the rows, made once for the run.
const std::string& Database() {
    static std::string path;
    if (!path.empty())
        return path;
    char pattern[] = "/tmp/zerva-sqlbench-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    path = folder + "/items.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE items (id INTEGER, amount REAL, name VARCHAR(30), city VARCHAR(20),"
                 " quantity INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    for (int n = 1; n <= Rows(); ++n) {
        std::string name = "Item " + std::to_string(n);
        const char* city = n % 3 == 0 ? "Bern" : n % 3 == 1 ? "Basel" : "Chur";
        sqlite3_bind_int(insert, 1, n);
        sqlite3_bind_double(insert, 2, n / 4.0);
        sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, city, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, n % 97);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
    return path;
}

class OurFetch {
public:
    explicit OurFetch(int batch) {
        char pattern[] = "/tmp/zerva-bench-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        StartDataManagement();
        CommandTable::Instance();
        StartSqlLayer();
        m_scope.m_library = reinterpret_cast<Library*>(0x1000);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType listType;
        listType.valueType = TypeList;
        definition->SetFieldType(1, listType);
        definition->SetFieldName(1, String255("L"));
        CurrentDataContext()->FindFileClassEntry(m_scope, GroupLibraryVariables)->SetDefinitions(definition);
        auto* list = new ListObject();
        list->InitList(1, error);
        FullValueCell value;
        value.SetList(list, true);
        VariableReference l = Reference(1);
        SetVariableValue(l, value, false);
        RunState().currentList.Assign(l);
        l.Clear();
        ListHandle current;
        GetCurrentList(current);
        const int32_t types[] = {TypeInteger, TypeNumber, TypeCharacter, TypeCharacter, TypeInteger};
        for (int16_t column = 1; column <= 5; ++column) {
            FieldType type;
            type.valueType = types[column - 1];
            type.length = type.valueType == TypeCharacter ? 30 : 0;
            current.DefineColumn(column, type);
        }
        current.SetMaximumLineCount(Rows() + 1);

        OpenSqlSession(false, "BENCH", false);
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_BENCH_SQL_MODULES};
        StartSqlSessionIn(*session->connection, "", &folders);
        session->connection->SetDataSourceName(Database());
        session->MakeCurrent(true);
        ReconnectSqlSession(SqlReconnectLogOn);
        std::string rows = std::to_string(batch);
        EditableCommandLine option(CommandSqlBatchRows);
        option.SetParameter(0, 1, reinterpret_cast<const uint8_t*>(rows.data()),
                            static_cast<int32_t>(rows.size()));
        ExecuteSqlCommands(option, m_scope);
    }
    ~OurFetch() {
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
        ResetSqlSessionStatements(SqlScopeCurrent);
        session.statement = Query;
        SendSqlStatement(session);
        EditableCommandLine fetch(CommandSqlFetchIntoList);
        fetch.SetOption(2);
        ExecuteSqlCommands(fetch, m_scope);
        state.PauseTiming();
        ListHandle current;
        GetCurrentList(current);
        lines = current.LineCount();
        double sum = 0;
        for (int32_t line = 1; line <= current.LineCount(); ++line) {
            FullValueCell cell;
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
    Database();
    OurFetch fetch(Batch);
    double sum = 0;
    int64_t lines = 0;
    for (auto _ : state)
        sum = fetch.Fetch(state, lines);
    state.counters[BenchResultCounter] = sum + static_cast<double>(lines);
}

void Fetch_sqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(Database().c_str(), &db);
    double sum = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, Query, -1, &statement, nullptr);
        sum = 0;
        lines = 0;
        std::string name, city;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            int id = sqlite3_column_int(statement, 0);
            double amount = sqlite3_column_double(statement, 1);
            name.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 2)));
            city.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 3)));
            int quantity = sqlite3_column_int(statement, 4);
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

} // namespace

BENCHMARK(Fetch_ours<1>)->Name("SqlFetchBatch1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch1/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_ours<100>)->Name("SqlFetchBatch100/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch100/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_ours<1000>)->Name("SqlFetchBatch1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Fetch_sqlite)->Name("SqlFetchBatch1000/sqlite")->Unit(benchmark::kMillisecond);
