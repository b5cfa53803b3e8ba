// The SQL road without windows: the real program started headless with the
// SQL example's library, made by the example's tool from examples/sql/,
// whose start-up method starts a session on the SQLite module (no module
// name) over "road.db", logs on, makes a table and inserts 10,000 rows with
// bind variables when the table is not there, selects rows with a bind into
// a list and row by row into variables, and writes the count and the sum.
// The second run opens the same database and writes the same figures. Each
// run ends by itself with exit code 0 and nothing on standard error, and
// SQLite finds the database sound afterwards.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/files/storage_manager.h"
#include "tests/sql/sql_road_fixture.h"

namespace {

using namespace sql_road_test;

class SqlRoad : public SqlRoadFixture {
protected:
    void SetUp() override { MakeRoot("zerva-sqlroad-", "sqlite.so"); }
};

TEST_F(SqlRoad, TwoRunsOverOneDatabase) {
    std::vector<std::string> make{ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(), Work().string(),
                                  "SQL Road.zv7"};
    for (const auto& entry : fs::directory_iterator(ZERVA_EXAMPLES_DIR "/sql"))
        if (entry.path().extension() == ".txt")
            make.push_back(entry.path().string());
    ASSERT_NO_FATAL_FAILURE(RunRoadTwice(make));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((Work() / "road.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(amount) FROM items", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 10000);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(statement, 1), 12501250.0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// The road on the native module over a data file of the program's own,
// which the start-up method makes: a table made, 1,000 rows inserted with
// bind variables, one updated, a hundred deleted, rows selected into a
// list and the count and sum read back. The data file checks clean after.
TEST_F(SqlRoad, Native) {
    fs::copy_file(ZERVA_BIN_DIR "/sqlmodules/native.so", m_root / "bin/sqlmodules/native.so");
    const char* method =
        "Local variable I (Long integer)\r\n"
        "Local variable NAME (Character   30)\r\n"
        "Local variable AMOUNT (Number 2dp)\r\n"
        "Local variable COUNT (Long integer)\r\n"
        "Local variable TOTAL (Number 2dp)\r\n"
        "Local variable LINES (Long integer)\r\n"
        "Local variable ROWS (List)\r\n"
        "Create data file {road.df1}\r\n"
        "Close data file {road}\r\n"
        "Start SQL session {NATIVE}\r\n"
        "Set data source {road.df1}\r\n"
        "Log on to server\r\n"
        "Send to access module {CREATE TABLE items (id INTEGER NOT NULL, name CHAR(30), "
        "amount FLOAT)}\r\n"
        "For I from 1 to 1000 step 1\r\n"
        "Calculate NAME as {con('Item ';I)}\r\n"
        "Calculate AMOUNT as {I/4}\r\n"
        "Send to access module {INSERT INTO items VALUES (@[I], @[NAME], @[AMOUNT])}\r\n"
        "End for\r\n"
        "Send to access module {UPDATE items SET amount = amount + 1000 WHERE id = 500}\r\n"
        "Send to access module {DELETE FROM items WHERE id > 900}\r\n"
        "Send to access module {SELECT id, name, amount FROM items WHERE id >= 101 ORDER BY id}\r\n"
        "Set current list ROWS\r\n"
        "Define list {I;NAME;AMOUNT}\r\n"
        "Fetch rows ROWS into\r\n"
        "Calculate LINES as {#LN}\r\n"
        "Send to access module {SELECT COUNT(*), SUM(amount) FROM items}\r\n"
        "Run statement with COUNT;TOTAL\r\n"
        "Close sessions\r\n"
        "Set output file {native-figures.txt}\r\n"
        "Write to file (Line end) {records [COUNT]}\r\n"
        "Write to file (Line end) {total [TOTAL]}\r\n"
        "Write to file (Line end) {list [LINES]}\r\n"
        "Close output file\r\n"
        "Quit program\r\n";
    fs::path text = Work() / "0-Start.txt";
    std::ofstream(text, std::ios::binary) << method;
    auto made = RunIn({ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(), Work().string(),
                       "SQL Road.zv7", text.string()});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    auto run = RunIn({(m_root / "bin/zerva7").string(), "SQL Road"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    // Ids 1 to 900 with amounts id / 4, the one of 500 raised by 1,000; the
    // list holds ids 101 to 900.
    EXPECT_EQ(ReadFile(Work() / "native-figures.txt"), "records 900\r\ntotal 102362.50\r\nlist 800\r\n");

    SetCacheMemoryFigure(2000000);
    ASSERT_EQ(StartDataManagement(), 0);
    String255 folder((Work().string() + "/").c_str());
    OpenDataFile* link = nullptr;
    std::string files;
    for (const auto& entry : fs::directory_iterator(Work()))
        files += entry.path().filename().string() + " ";
    EXPECT_EQ(OpenDataFileByName(link, String255("road.df1"), &folder, true, false, false, nullptr), 0)
        << files;
    if (link != nullptr) {
        EXPECT_EQ(CheckDataFile(link, nullptr, true, true, true, false), 0);
        CloseDataFileLink(link);
    }
    StopDataManagement();
    SetCacheMemoryFigure(0);
}

} // namespace
