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

} // namespace
