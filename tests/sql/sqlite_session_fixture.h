// A module session test on the SQLite access module over a database file of
// a new folder of its own: the session "MAIN" logged on to test.db there
// when the test starts, the folder removed once the SQL layer stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "tests/sql/module_session_fixture.h"

namespace sql_module_test {

class SqliteSessionTest : public ModuleSessionTest {
protected:
    // pattern: the folder's name as mkdtemp takes it.
    explicit SqliteSessionTest(const char* pattern) : m_pattern(pattern) {}
    void SetUp() override {
        ModuleSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        std::vector<char> folder(m_pattern.begin(), m_pattern.end());
        folder.push_back(0);
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder.data();
        ASSERT_EQ(Connect("MAIN", m_folder + "/test.db"), 0);
    }
    void RemoveStore() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    // A session on the module (an empty module name), logged on to the file.
    int16_t Connect(const std::string& name, const std::string& file) {
        int16_t result = OpenSqlSession(false, name, false);
        if (result != 0)
            return result;
        SqlSession* session = SqlSessions().current;
        session->MakeCurrent(true);
        std::vector<std::string> folders{ZERVA_SQL_MODULE_FOLDER};
        if ((result = StartSqlSessionIn(*session->connection, "", &folders)) != 0)
            return result;
        session->connection->SetDataSourceName(file);
        session->MakeCurrent(true);
        return ReconnectSqlSession(SqlReconnectLogOn);
    }

    std::string m_pattern;
    std::string m_folder;
};

} // namespace sql_module_test
