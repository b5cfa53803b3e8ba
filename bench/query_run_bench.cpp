// Running a query against the sqlite3 shell: 100,000 items (ID, NAME,
// AMOUNT), the query "the items of an amount of at least 1,000, by name"
// (a hundredth of the item count)
// printed one line a row into a text file, three ways:
//
//   QueryRun/ours        the query document's native run over a data file
//   QuerySqlRun/ours     the same document bound to an SQL session, the
//                        statement run on SQLite through our access module
//   .../sqlite3          the sqlite3 shell writing the same SELECT to a
//                        file (".output"), the peer of both
//
// The shell runs as a child process, so every side's time is its CPU time
// (ours the process's, the shell's its children's) given as the benchmark's
// manual time. Each side counts the lines it wrote. ZERVA_BENCH_RECORDS sets
// the item count.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_cpu_times.h"
#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/class_store.h"
#include "method/text/calculation_words.h"
#include "output/channels.h"
#include "output/query_report_output.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "sql/query_document.h"
#include "sql/query_run.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_services.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "tests/support/query_builder.h"
#include "tests/support/road_library.h"

namespace {

// There are two goals against one peer: the sqlite3 benchmark is registered under both work names
// below.
BenchGoal nativeGoal("QueryRun", "sqlite3", 3.0);
BenchGoal sqlGoal("QuerySqlRun", "sqlite3", 3.0);

// These numbers address the fields that ItemsFields() gives ITEMS, in the native document and the
// SQL one alike, so they have to agree with it.
constexpr int16_t IdField = 1, NameField = 2, AmountField = 3;
// The condition: an amount of at least a hundredth of the item count (1,000
// of 100,000 items: 96% of them).
std::string AtLeast() {
    // Amounts are id / 4, so with 100,000 items the limit of 1,000 is first met by id 4,000 and
    // 96,001 rows pass. The division is a whole one: below 100 items the limit is 0 and every item
    // passes.
    static const std::string text = std::to_string(BenchRecordCount(100000) / 100);
    return text;
}

std::string NameOf(int id, int count) {
    char name[16];
    // Scatters the names so that ordering by name differs from the order of writing: of 100,000
    // items, id 1 gives N0007919 and id 13 gives 102,947 % 100,007, N0002940. Since 7919 is prime,
    // names stay distinct unless count + 7 is a multiple of it. The product is taken in 64 bits
    // because it passes the 32-bit range above id 271,181.
    std::snprintf(name, sizeof name, "N%07d", static_cast<int>((static_cast<int64_t>(id) * 7919) % (count + 7)));
    return name;
}

// The data file and the document of the native run, the database and the
// document of the SQL run, made once.
class QueryStores {
public:
    QueryStores() {
        // A writable array, because mkdtemp puts the folder's real name over the X's.
        char pattern[] = "/tmp/zerva-bench-query-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // The folder for temporary files lies inside the bench's own, so the destructor's
        // remove_all takes it away too.
        std::filesystem::create_directories(m_folder + "/tmp");
        ::setenv("TMPDIR", (m_folder + "/tmp").c_str(), 1);
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts != nullptr)
            SetResourceLibrary(m_texts);
        // Answers true to any message box, so that none waits for a person during a run.
        SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
        ClassStore().SetConvertedContent(true);
        // Has to be set before Make(), which writes this many items to both stores.
        m_count = BenchRecordCount(100000);
        InstallQueryDocumentServices();
        InstallQueryReportOutput();
        // The order counts: data management is not started without the resource library, and
        // Make() runs only once it has started.
        m_ok = m_texts != nullptr && StartDataManagement() == 0 && Make();
    }
    // Takes things down in the reverse of their making: the documents go before the SQL layer and
    // data management they were made under, the data file stops being the current one before its
    // link is closed, and the folder is removed last, when its files are no longer in use.
    ~QueryStores() {
        m_native.reset();
        m_sql.reset();
        StopSqlLayer();
        SetCurrentDataFile(nullptr);
        if (m_link != nullptr)
            CloseDataFileLink(m_link);
        StopDataManagement();
        SetMessageBoxResponder(nullptr);
        std::filesystem::remove_all(m_folder);
    }
    bool Ok() const { return m_ok; }
    std::string Path(const char* name) const { return m_folder + "/" + name; }

    // Runs a document into the file: its line count, -1 on failure.
    long Run(bool sql, const std::string& out) {
        // Both pointers are filled only when Make() succeeds, so callers check Ok() first.
        QueryDocument& document = sql ? *m_sql : *m_native;
        if (OpenChannel(ChannelOutputFile, String255(out.c_str()), nullptr) != 0)
            return -1;
        QueryRunRequest request;
        request.queryClass = sql ? m_sqlQuery : m_nativeQuery;
        request.dataFile = m_link;
        request.destination = QueryToFile;
        // The result is kept rather than returned at once, so that the channel is closed after a
        // failed run too. Closing comes before CountLines, which reads the file back by its name.
        int16_t result = RunQuery(&document, request);
        CloseChannel(ChannelOutputFile);
        return result == 0 ? CountLines(out) : -1;
    }

private:
    // Builds the native side first, then the database, then the SQL side, and stops at the first
    // failure. What was made by then is left to the destructor, which closes the link only if it
    // was opened.
    bool Make() {
        String255 folder((m_folder + "/").c_str());
        if (CreateDataFile(String255("ITEMS.DF1"), &folder, 0, false, false, nullptr) != 0 ||
            OpenDataFileByName(m_link, String255("ITEMS.DF1"), &folder, false, false, false, nullptr) != 0)
            return false;
        SetCurrentDataFile(m_link);
        int32_t items = 0;
        if (!MakeDocument(m_native, items, m_nativeQuery) || !WriteItems(*m_native, items))
            return false;
        if (!MakeDatabase(Path("items.db")))
            return false;
        // The statement's names as SQL writes them (ITEMS.ID), the fields
        // reading the session's row.
        MethodWords& words = MethodWords::Get();
        // The first three separators are passed back unchanged; only the fourth becomes a dot. The
        // native document is already made by now, but the setting stays in force while it runs.
        words.SetSeparators(words.DecimalSeparator(), words.ThousandsSeparator(), words.Separator(), '.');
        RowServices().references.boundColumnValue = ReadSqlBoundColumnValue;
        StartSqlLayer();
        if (Connect(Path("items.db")) != 0)
            return false;
        int32_t sqlItems = 0;
        if (!MakeDocument(m_sql, sqlItems, m_sqlQuery))
            return false;
        // The name has to be the one Connect() opened the session under.
        m_sql->BindSession(true, "SALES");
        return true;
    }
    bool MakeDocument(std::unique_ptr<QueryDocument>& document, int32_t& items, ItemAddress& query) {
        int16_t error = 0;
        document.reset(new QueryDocument(error));
        // Each step needs the one before: AddFileClass fills in items, which the query and the
        // report then use. The report's columns are given as field, start and width, and they
        // adjoin: 0 + 9 = 9, 9 + 10 = 19. AtLeast() returns a temporary, so its c_str() pointer is
        // good only until this return statement ends.
        return error == 0 &&
               test_support::AddFileClass(document.get(), "ITEMS", test_support::ItemsFields(), items) == 0 &&
               query_builder::MakeQueryClass(*document, items,
                                             {{IdField, "Id"}, {NameField, "Name", 1},
                                              {AmountField, "Amount", 0, false, AtLeast().c_str()}},
                                             m_count, query) &&
               query_builder::MakeRecordReport(*document, items,
                                               {{IdField, 0, 9}, {NameField, 9, 10}, {AmountField, 19, 12}});
    }
    bool WriteItems(QueryDocument& document, int32_t items) {
        DataSession* session = MainDataSession();
        for (int id = 1; id <= m_count; ++id) {
            FullValueCell value;
            value.SetInteger(id);
            VariableReference field = query_builder::ItemsField(document, items, IdField);
            session->SetValue(field, value);
            std::string name = NameOf(id, m_count);
            value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
            VariableReference nameField = query_builder::ItemsField(document, items, NameField);
            session->SetValue(nameField, value);
            // Quarters are exact in binary and need two decimals at most (id 4,001 gives 1000.25),
            // so the data file and the database get equal amounts.
            value.SetNumber(id / 4.0, 2);
            VariableReference amount = query_builder::ItemsField(document, items, AmountField);
            session->SetValue(amount, value);
            value.Release();
            if (session->WriteRecords(true, &field, true) != 0)
                return false;
            // Commits in batches of 1,000. The EndUpdate after the loop takes the rest: with 2,500
            // items, the last 500.
            if (id % 1000 == 0 && session->EndUpdate(true, false, false) != 0)
                return false;
        }
        return session->EndUpdate(true, false, false) == 0;
    }
    bool MakeDatabase(const std::string& path) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return false;
        // The begin puts all the inserts into one transaction; without it SQLite would commit each
        // row by itself.
        bool made = sqlite3_exec(db, "create table ITEMS (ID integer, NAME text, AMOUNT real); begin", nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        // If this fails, insert stays null, sqlite3_step answers something other than SQLITE_DONE,
        // and made turns false in the first pass.
        sqlite3_prepare_v2(db, "insert into ITEMS values (?, ?, ?)", -1, &insert, nullptr);
        for (int id = 1; made && id <= m_count; ++id) {
            std::string name = NameOf(id, m_count);
            sqlite3_bind_int(insert, 1, id);
            // SQLITE_TRANSIENT has SQLite take its own copy, as name is gone at the end of the
            // pass.
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, id / 4.0);
            made = sqlite3_step(insert) == SQLITE_DONE;
            // A statement that has been stepped must be reset before the next pass can bind new
            // values to it.
            sqlite3_reset(insert);
        }
        // Comes before the close, because sqlite3_close refuses a connection that still has
        // statements. When made is false nothing is committed, and closing rolls the transaction
        // back.
        sqlite3_finalize(insert);
        made = made && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return made;
    }
    // Answers 0 on success, or the code of the step that failed.
    static int16_t Connect(const std::string& file) {
        if (int16_t result = OpenSqlSession(false, "SALES", false); result != 0)
            return result;
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_BENCH_SQL_MODULES};
        if (int16_t result = StartSqlSessionIn(*session->connection, "", &folders); result != 0)
            return result;
        // The database file is named once the session has started and before the reconnect, which
        // is the step that logs on to it.
        session->connection->SetDataSourceName(file);
        session->MakeCurrent(true);
        return ReconnectSqlSession(SqlReconnectLogOn);
    }

    std::string m_folder;
    platform::HMODULE m_texts = nullptr;
    int m_count = 0;
    bool m_ok = false;
    OpenDataFile* m_link = nullptr;
    std::unique_ptr<QueryDocument> m_native;
    std::unique_ptr<QueryDocument> m_sql;
    ItemAddress m_nativeQuery;
    ItemAddress m_sqlQuery;
};

// The stores are made on the first call, which comes from an Ok() check ahead of the timing, and
// are shared by all the benchmarks here until the program ends.
QueryStores& Stores() {
    static QueryStores stores;
    return stores;
}

void QueryRun_ours(benchmark::State& state) {
    if (!Stores().Ok())
        return state.SkipWithError("no stores");
    TimeOurs(state, [] { return Stores().Run(false, Stores().Path("native.txt")); });
}

void QuerySqlRun_ours(benchmark::State& state) {
    if (!Stores().Ok())
        return state.SkipWithError("no stores");
    TimeOurs(state, [] { return Stores().Run(true, Stores().Path("sql.txt")); });
}

void QueryRun_sqlite3(benchmark::State& state) {
    if (!Stores().Ok())
        return state.SkipWithError("no stores");
    std::string out = Stores().Path("shell.txt");
    // The quotes make the path, the .output command and the SELECT one argument each, and sqlite3
    // carries out the last two in that order. The limit is the same text the documents' condition
    // uses, and printf gives the amounts two decimals.
    std::string command = "sqlite3 -batch '" + Stores().Path("items.db") + "' '.output " + out +
                          "' \"select ID, NAME, printf('%.2f', AMOUNT) from ITEMS where AMOUNT >= " + AtLeast() +
                          " order by NAME\"";
    // std::system returns after the child has ended and been waited for, which is when its CPU
    // time joins the children's total.
    TimeChild(state, [&] { return std::system(command.c_str()) == 0 ? CountLines(out) : -1L; });
}

} // namespace

BENCHMARK(QueryRun_ours)->Name("QueryRun/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QueryRun_sqlite3)->Name("QueryRun/sqlite3")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuerySqlRun_ours)->Name("QuerySqlRun/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
// The same function as QueryRun/sqlite3, registered again so that QuerySqlRun/ours has a peer
// under its own work name.
BENCHMARK(QueryRun_sqlite3)->Name("QuerySqlRun/sqlite3")->UseManualTime()->Unit(benchmark::kMillisecond);
