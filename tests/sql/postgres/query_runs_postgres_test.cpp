// The standard query of the query runs on a PostgreSQL server through the
// access module: the same rows give the native run's text byte for byte.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <string>

#include "tests/sql/query_runs_fixture.h"
#include "tests/support/postgres_server.h"

namespace {

using namespace query_run_test;

// Fills a table with 10,000 generated items over a direct libpq connection, then lets the base
// fixture run the standard query on them through the access module. ConnectSales makes the
// database, loads it and only then connects the session, returning 1 as soon as a step fails. The
// tests compare the run's text with the expected one, in full and with a limit of 50 rows.
class QueryRunsPostgresTest : public QueryRunsSqlTest {
protected:
    int16_t ConnectSales() override {
        postgres_test::PostgresServer& server = postgres_test::PostgresServer::Get();
        if (!server.Ready())
            return 1;
        // Each test works in a database of its own, made afresh (the tests
        // of the server may run side by side).
        m_database = std::string("qr_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : m_database)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        postgres_test::RunSql(server.Folder(), "DROP DATABASE IF EXISTS " + m_database);
        if (!postgres_test::RunSql(server.Folder(), "CREATE DATABASE " + m_database))
            return 1;
        std::string source = postgres_test::DataSource(server.Folder(), m_database);
        if (!MakeItems(source + " user=" + postgres_test::Superuser + " password=" + postgres_test::Password))
            return 1;
        return Connect("SALES", "postgres", source, postgres_test::Superuser, postgres_test::Password);
    }
    void TearDown() override {
        // The base goes first, because PostgreSQL refuses to drop a database while a session is
        // connected to it.
        QueryRunsSqlTest::TearDown();
        postgres_test::PostgresServer& server = postgres_test::PostgresServer::Get();
        if (server.Ready() && !m_database.empty())
            postgres_test::RunSql(server.Folder(), "DROP DATABASE IF EXISTS " + m_database);
    }
    static bool MakeItems(const std::string& source) {
        PGconn* conn = PQconnectdb(source.c_str());
        bool made = PQstatus(conn) == CONNECTION_OK;
        auto exec = [&](const std::string& sql) {
            PGresult* result = PQexec(conn, sql.c_str());
            // Once false, made stays false. That matters for the commit at the end: on a failed
            // transaction the server rolls back and still reports a completed command.
            made = made && PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        };
        exec("create table items (id integer, name text, amount double precision, kind text)");
        // One transaction for all the rows spares the server a commit for each insert.
        exec("begin");
        for (int32_t n = 1; made && n <= 10000; ++n) {
            Item item = ItemOf(n);
            std::string id = std::to_string(item.id);
            std::string amount = std::to_string(item.amount);
            const char* values[] = {id.c_str(), item.name.c_str(), amount.c_str(), item.kind.c_str()};
            PGresult* result = PQexecParams(
                conn, "insert into items values ($1::integer, $2, $3::double precision, $4)", 4, nullptr,
                values, nullptr, nullptr, 0);
            made = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        }
        exec("commit");
        // libpq wants PQfinish even after a failed connection, since the object exists either way.
        PQfinish(conn);
        return made;
    }

    std::string m_database;
};

TEST_F(QueryRunsPostgresTest, TheSameRowsFromTheServerGiveTheNativeRunsText) {
    ExpectStandardRunText();
}

TEST_F(QueryRunsPostgresTest, ARowLimitOfFiftyPrintsFiftyRows) {
    ExpectStandardRunText(50);
}

} // namespace
