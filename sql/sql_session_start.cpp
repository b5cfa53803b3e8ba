/*
 * Starts an SQL module for a connection, closes sessions with their connections, and logs the
 * active connection off and on. A start first closes the current session's connection but keeps
 * its sessions, then shares the module another connection holds under the same name or loads and
 * starts a new one. The functions work through one session registry and move its current and
 * active entries as they go, so the order in which these are set and put back matters. Logging on
 * needs a connection whose start ran to its end, because only then is its started flag set.
 */
#include "sql/sql_session_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/host/program_state.h"
#include "core/host/system_sources.h"
#include "core/memory/counted_string.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"

namespace {

// Module names are brought to one case here, so the exact comparison in SharedModule finds a
// module whatever case the caller wrote. Bytes outside a to z stay as they are.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The module record another connection started under the name, or null.
std::shared_ptr<SqlModuleRecord> SharedModule(const SqlConnection& connection, const std::string& name) {
    // The connection being started is passed over, so a module only it holds doesn't count as
    // shared. The caller gets a share in the record's ownership, not a copy.
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        if (s->connection != nullptr && s->connection != &connection && s->connection->module != nullptr &&
            s->connection->module->name == name)
            return s->connection->module;
    return nullptr;
}

// Ends one session's part: request 7 while started, its fetch file closed,
// its word, statement and bind variables cleared.
void ResetSession(SqlSession* session) {
    // The session and its connection are made active for the request and both entries are null
    // afterwards, not restored. A caller that still needs an active session has to set it again.
    SqlSessionRegistry& registry = SqlSessions();
    registry.active = session;
    registry.activeConnection = session->connection;
    if (session->connection != nullptr && session->connection->started)
        session->connection->CallModule(SqlRequestReleaseSession, 0);
    session->fetchFile.Close();
    session->moduleWord = 0;
    ResetSqlStatement(*session);
    registry.active = nullptr;
    registry.activeConnection = nullptr;
}

// With a null session no session is left out, so the answer is whether any listed session uses the
// connection.
bool OtherSessionUses(const SqlSession* session, const SqlConnection* connection) {
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        if (s != session && s->connection == connection)
            return true;
    return false;
}

} // namespace

// Fills the four numbers from the left, and a part counts only when a period follows it. "4.12.3"
// gives 4, 12, 0, 0: after two rounds the rest is "3", which holds no period, and the remaining
// numbers become 0.
void SqlVersionNumbers(const std::string& text, int32_t (&numbers)[4]) {
    std::string rest = text;
    for (int32_t& number : numbers) {
        size_t period = rest.find('.');
        if (period == std::string::npos) {
            number = 0;
            continue;
        }
        number = static_cast<int32_t>(std::strtol(rest.substr(0, period).c_str(), nullptr, 10));
        rest.erase(0, period + 1);
    }
}

// The module gets this function in its start record. It takes no arguments, so it finds the
// connection through the registry's current session and answers 0 when there is none.
int16_t SqlSendTypeTableCallback() {
    SqlSession* current = SqlSessions().current;
    if (current == nullptr || current->connection == nullptr)
        return 0;
    return current->connection->SendTypeTable(1);
}

int32_t SqlCancelTestCallback() {
    return SystemSources().time.pollForCancel(true) ? 1 : 0;
}

int16_t StartSqlSession(SqlConnection& connection, const std::string& moduleName) {
    return StartSqlSessionIn(connection, moduleName, nullptr);
}

int16_t StartSqlSessionIn(SqlConnection& connection, const std::string& moduleName,
                          const std::vector<std::string>* folders) {
    SqlSessionRegistry& registry = SqlSessions();
    CloseSqlSessions(SqlCloseConnection, false);
    SqlSession* starting = registry.current;
    std::string name = UpperAscii(moduleName);
    if (name.empty())
        name = SqlDefaultModuleName;

    // Used once the connection holds the module: it closes the connection, makes the registry's
    // current session current again and hands the code back, so a caller can return it directly.
    auto fail = [&](int16_t result) {
        connection.Close();
        if (registry.current != nullptr)
            registry.current->MakeCurrent(true);
        return result;
    };

    std::shared_ptr<SqlModuleRecord> module = SharedModule(connection, name);
    bool shared = module != nullptr;
    if (!shared) {
        module = std::make_shared<SqlModuleRecord>();
        // A failed load returns directly instead of through fail, since the connection hasn't been
        // given the new module yet.
        int16_t loaded =
            folders != nullptr ? module->library.LoadFrom(*folders, name) : module->library.Load(name);
        if (loaded != SqlModuleLoaded)
            return -6;
        module->name = name;
    }
    connection.module = module;
    connection.moduleReady = 1;
    if (starting != nullptr)
        starting->MakeCurrent(true);

    // A shared module has already had its start request from the connection that loaded it, so
    // only a newly loaded one gets it here. The strings are kept in locals because the record
    // holds bare pointers into them, which must stay valid during the call.
    if (!shared) {
        String255 version;
        ProgramState().files.versionNumberText(version);
        SqlStartRecord start{};
        SqlVersionNumbers(std::string(reinterpret_cast<const char*>(version.Text()), version.Length()),
                          start.version);
        std::string libraryFile;
        const SqlModuleFile& file = module->library.File();
        std::string folder = file.folder;
        std::string fileName = file.fileName.substr(0, 80);
        start.libraryFileName = libraryFile.c_str();
        start.moduleFolder = folder.c_str();
        start.moduleFileName = fileName.c_str();
        start.sendTypeTable = SqlSendTypeTableCallback;
        int16_t result = connection.CallModule(SqlRequestStart, reinterpret_cast<SqlWord>(&start));
        if (result < 0)
            return fail(result);
    }
    int16_t result = connection.CallModule(SqlRequestOpenSession, 0);
    if (result < 0)
        return fail(result);
    // Only a positive answer gives mode 1. Zero and negative answers both give 2, so a failure of
    // this request doesn't stop the start.
    connection.longValueMode = connection.CallModule(SqlRequestLongValueMode, 0) > 0 ? 1 : 2;
    if (!shared) {
        module->interfaceVersion = connection.CallModule(SqlRequestInterfaceVersion, 0);
        if (module->interfaceVersion != SqlModuleInterfaceVersion)
            return fail(-1);
    }
    SqlWord startingWord = starting != nullptr ? starting->moduleWord : 0;
    // The starting session was opened above and is skipped. Each other session whose connection
    // compares equal gets its own open request, carrying the starting session's word. The
    // registry's current entry moves along with the loop, which is why it is put back afterwards.
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s)) {
        if (s == starting || s->connection == nullptr || !s->connection->Equals(connection))
            continue;
        registry.current = s;
        s->MakeCurrent(true);
        s->connection->CallModule(SqlRequestOpenSession, startingWord);
        registry.active = nullptr;
        registry.activeConnection = nullptr;
    }
    registry.current = starting;
    if (starting != nullptr)
        starting->MakeCurrent(true);
    // Set last, so a start that fails on the way never reaches it. ResetSession and
    // ReconnectSqlSession both test this flag before they send requests.
    connection.started = true;
    return 0;
}

void CloseSqlSessions(int16_t mode, bool remove) {
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* remembered = registry.current;
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    // This mode removes the current session whatever the remove argument says. Its connection is
    // closed only when no remaining session uses it, which is checked after the unlinking so that
    // the session doesn't count itself.
    if (mode == SqlCloseCurrent) {
        SqlSession* session = registry.current;
        if (session != nullptr) {
            SqlConnection* connection = session->connection;
            bool owner = session->ownsConnection;
            ResetSession(session);
            registry.Unlink(session);
            session->ownsConnection = false;
            delete session;
            if (connection != nullptr && !OtherSessionUses(nullptr, connection)) {
                connection->Close();
                if (owner)
                    delete connection;
            } else if (connection != nullptr && owner) {
                // Another session still uses it: that one owns it now.
                for (SqlSession* s = registry.newest; s != nullptr; s = s->older)
                    if (s->connection == connection) {
                        // The newest remaining user takes over, and the loop stops there so that
                        // ownership passes to one session only.
                        s->ownsConnection = true;
                        break;
                    }
            }
        }
        registry.current = nullptr;
        return;
    }

    // The connections to close, newest first.
    std::vector<SqlConnection*> connections;
    // Each connection is listed once, however many sessions share it: three sessions, two of them
    // on one connection, give two entries. Sessions without a connection add nothing, and closing
    // by connection with no current session leaves the list empty.
    for (SqlSession* s = registry.newest; s != nullptr; s = s->older) {
        if (mode == SqlCloseConnection && (remembered == nullptr || s->connection != remembered->connection))
            continue;
        if (s->connection != nullptr &&
            std::find(connections.begin(), connections.end(), s->connection) == connections.end())
            connections.push_back(s->connection);
    }
    for (SqlConnection* connection : connections) {
        bool owned = false;
        for (SqlSession* s = registry.newest; s != nullptr;) {
            // Read before the session may be deleted, as its link is gone afterwards.
            SqlSession* older = s->older;
            if (s->connection == connection) {
                ResetSession(s);
                if (remove) {
                    // Any of the removed sessions may be the owner, so the flag is gathered over
                    // all of them and the connection deleted after the last has gone.
                    owned = owned || s->ownsConnection;
                    registry.Unlink(s);
                    s->ownsConnection = false;
                    delete s;
                }
            }
            s = older;
        }
        // Closed only after its sessions were reset, because their release requests still go
        // through this connection.
        connection->Close();
        if (remove && owned)
            delete connection;
    }
    // After a removal the remembered pointer may be stale, so remove is tested first and the
    // pointer isn't looked at.
    registry.current = remove || !IsLiveSqlSession(remembered) ? nullptr : remembered;
    if (registry.current != nullptr)
        registry.current->MakeCurrent(true);
}

int16_t ReconnectSqlSession(int16_t mode) {
    SqlSessionRegistry& registry = SqlSessions();
    // Works on the active connection, not the current session's, so the caller must have made one
    // active. Without one, or before it is started, the result is the code for -1.
    SqlConnection* connection = registry.activeConnection;
    int16_t error = 0;
    if (connection == nullptr)
        return SqlConnection::ResultCodeOf(-1, error);
    if (!connection->started)
        return connection->SetResultCode(-1, error);
    if (connection->connected)
        connection->CallModule(SqlRequestLogOff, 0);
    connection->connected = false;
    // Every mode other than logging on ends here, with the connection logged off.
    if (mode != SqlReconnectLogOn)
        return 0;
    SqlLogOnRecord record{connection->DataSourceName(), connection->UserName(), nullptr,
                          SqlCancelTestCallback};
    // The module sees a copy of the password that lives only for the request.
    char password[SqlConnectTextSize];
    // Copies the full buffer size, not just up to the terminator, so Password() must point to at
    // least SqlConnectTextSize bytes.
    std::memcpy(password, connection->Password(), sizeof password);
    record.password = password;
    int16_t result = connection->CallModule(SqlRequestLogOn, reinterpret_cast<SqlWord>(&record));
    // Both are wiped before the result is looked at, so the success and the error path leave
    // neither behind.
    ZeroSecret(password, sizeof password);
    ZeroSecret(&record, sizeof record);
    if (result == 0) {
        connection->connected = true;
        return 0;
    }
    return connection->SetResultCode(result, error);
}
