// The literals of constants and value lists answer their own rows on a
// PostgreSQL server as they do on SQLite.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/sql/select_statement_fixture.h"
#include "tests/support/postgres_server.h"

namespace {

using namespace select_test;

// Runs the fixture's literal statements on a PostgreSQL server and compares the ids they find with
// the expected ones. The rows and the statements come from LiteralRows and LiteralCases; the table
// is loaded over a direct libpq connection, and each case is then one query whose first column is
// read as the id.
TEST(SelectStatementsPostgres, ConstantsAndListsAnswerTheirOwnRows) {
    postgres_test::PostgresServer& server = postgres_test::PostgresServer::Get();
    ASSERT_TRUE(server.Ready()) << "no PostgreSQL server";
    // A database of its own: other tests of the server have tables of this
    // name. It may be there from an earlier run.
    postgres_test::RunSql(server.Folder(), "CREATE DATABASE selects");
    std::string source = postgres_test::DataSource(server.Folder(), "selects") +
                         " user=" + postgres_test::Superuser + " password=" + postgres_test::Password;
    PGconn* conn = PQconnectdb(source.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    auto exec = [&](const std::string& sql) {
        PGresult* result = PQexec(conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(conn);
        PQclear(result);
    };
    // The database outlives the test, so a table left by a run that stopped early has to go before
    // it is made again.
    exec("drop table if exists items");
    exec("create table items (id integer, name text, amount double precision)");
    for (const LiteralRow& row : LiteralRows()) {
        std::string id = std::to_string(row.id);
        std::string amount = std::to_string(row.amount);
        // The array just points into id and amount, which must live until PQexecParams has
        // returned. The casts in the statement turn the texts into numbers on the server.
        const char* values[] = {id.c_str(), row.name, amount.c_str()};
        PGresult* result =
            PQexecParams(conn, "insert into items values ($1::integer, $2, $3::double precision)", 3, nullptr,
                         values, nullptr, nullptr, 0);
        ASSERT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(result);
    }
    for (const LiteralCase& test : LiteralCases()) {
        std::string text = LiteralStatement(test);
        PGresult* result = PQexec(conn, text.c_str());
        ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << text << ": " << PQerrorMessage(conn);
        // The statements promise no order, so the ids are compared as a set; a row delivered twice
        // counts once.
        std::set<int> found;
        for (int row = 0; row < PQntuples(result); ++row)
            found.insert(std::atoi(PQgetvalue(result, row, 0)));
        PQclear(result);
        EXPECT_EQ(test.expected, found) << test.name << ": " << text;
    }
    exec("drop table items");
    PQfinish(conn);
}

} // namespace
