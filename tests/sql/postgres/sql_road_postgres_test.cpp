// The SQL road on PostgreSQL: the real program started headless with the
// SQL example's library, made from examples/sql/ with the module name, the
// data source (the test server's socket, database "road", its user "road",
// who needs no password) and the question for the table changed. The first
// run makes the table and its 10,000 rows, the second finds them; both write
// the same figures, and the server holds the rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sql/sql_road_fixture.h"
#include "tests/support/postgres_server.h"

namespace {

using namespace sql_road_test;

void Replace(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

class SqlRoad : public SqlRoadFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(postgres_test::PostgresServer::Get().Ready()) << "no PostgreSQL server";
        MakeRoot("zerva-sqlroad-pg-", "postgres.so", {"texts"});
        postgres_test::RunSql(postgres_test::PostgresServer::Get().Folder(), "DROP TABLE IF EXISTS items",
                              "road");
    }
};

TEST_F(SqlRoad, Postgres) {
    const std::string folder = postgres_test::PostgresServer::Get().Folder();
    std::vector<std::string> make{ZERVA_EXAMPLE_TOOL, (m_root / "bin/zervares.so").string(), Work().string(),
                                  "SQL Road.zv7"};
    for (const auto& entry : fs::directory_iterator(ZERVA_EXAMPLES_DIR "/sql")) {
        if (entry.path().extension() != ".txt")
            continue;
        std::string text = ReadFile(entry.path());
        if (entry.path().filename() == "0-Start.txt") {
            Replace(text, "Start SQL session {}", "Start SQL session {postgres}");
            Replace(text, "Set data source {road.db}",
                    "Set data source {host=" + folder + " dbname=road user=road}");
            Replace(text, "SELECT count(*) FROM sqlite_master WHERE name = 'items'",
                    "SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'items'");
        }
        fs::path copy = m_root / "texts" / entry.path().filename();
        std::ofstream(copy, std::ios::binary) << text;
        make.push_back(copy.string());
    }
    ASSERT_NO_FATAL_FAILURE(RunRoadTwice(make));
    EXPECT_TRUE(postgres_test::RunSql(folder,
                                      "DO $$ BEGIN IF (SELECT count(*) FROM items) <> 10000 THEN "
                                      "RAISE EXCEPTION 'rows'; END IF; END $$",
                                      "road"));
}

} // namespace
