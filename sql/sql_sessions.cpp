/*
 * Keeps the program's list of SQL sessions and settles which one is current and which is active.
 * OpenSqlSession upper-cases and checks a name, looks it up, and builds a session only when none
 * is found, linking it in as the last step so that a failure has nothing to unlink. Clear takes
 * sessions off the list through Unlink and destroys them, leaving the owner of a connection until
 * no other session points at it. The registry's current, active and activeConnection pointers are
 * shared state that the steps here set and restore.
 */
#include "sql/sql_sessions.h"

#include <new>

#include "core/lists/list_handle.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"

#include "sql/sql_column_set.h"
#include "sql/sql_connection.h"
#include "sql/sql_errors.h"
#include "sql/sql_list_delivery.h"
#include "sql/sql_session_start.h"

namespace {

// Every byte from 128 up is accepted, so letters outside ASCII pass in whatever encoding they
// come.
bool IsIdentifierByte(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
}

// Changes a to z only: two names that differ in the case of a letter outside ASCII remain two
// sessions.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

SqlSession::SqlSession()
    : thousandsSeparator(ThousandsSeparator()), decimalSeparator(DecimalSeparator()),
      columnSlots(std::make_unique<SqlColumnSlots>()) {}

// Sharing sessions hold the same plain pointer, so they must be gone before the owner deletes the
// connection.
SqlSession::~SqlSession() {
    if (resultList != nullptr)
        resultList->DestroyList();
    if (ownsConnection)
        delete connection;
}

// These members are defined here because the header only declares FullValueCell, and unique_ptr
// needs the complete type to destroy it.
SqlBoundField::SqlBoundField() : value(std::make_unique<FullValueCell>()) {}
SqlBoundField::~SqlBoundField() = default;
SqlBoundField::SqlBoundField(SqlBoundField&& other) noexcept = default;
SqlBoundField& SqlBoundField::operator=(SqlBoundField&& other) noexcept = default;

bool SqlSession::AppendStatementText(const std::string& text) {
    // The limit itself is allowed: 31990 bytes take 10 more, but not 11.
    if (statement.size() + text.size() > static_cast<size_t>(SqlStatementLimit))
        return false;
    statement += text;
    return true;
}

// Does not set registry.current, only tests it, so a caller sets that first; the session activated
// is this one, even when another is current.
bool SqlSession::MakeCurrent(bool flag) {
    SqlSessionRegistry& registry = SqlSessions();
    if (flag && registry.current != nullptr) {
        registry.active = this;
        registry.activeConnection = connection;
        return connection != nullptr;
    }
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    return false;
}

SqlSessionRegistry::~SqlSessionRegistry() {
    Clear();
}

void SqlSessionRegistry::Unlink(SqlSession* session) {
    if (session->newer != nullptr)
        session->newer->older = session->older;
    if (session->older != nullptr)
        session->older->newer = session->newer;
    if (newest == session)
        newest = session->older;
    if (current == session)
        current = nullptr;
    if (active == session) {
        active = nullptr;
        activeConnection = nullptr;
    }
    session->newer = session->older = nullptr;
}

void SqlSessionRegistry::Clear() {
    // Sessions that share a connection go before the one that owns it.
    while (newest != nullptr) {
        SqlSession* session = newest;
        // An owner gives way to a session sharing its connection. That one owns nothing, which
        // ends the loop; each outer pass destroys one session and searches afresh.
        while (session != nullptr && session->ownsConnection && session->connection != nullptr) {
            SqlSession* sharer = nullptr;
            for (SqlSession* s = newest; s != nullptr; s = s->older)
                if (s != session && s->connection == session->connection)
                    sharer = s;
            if (sharer == nullptr)
                break;
            session = sharer;
        }
        Unlink(session);
        delete session;
    }
    current = active = nullptr;
    activeConnection = nullptr;
    fetchDepth = 0;
}

namespace sql_sessions_detail {
SqlSessionRegistry* made = nullptr;
} // namespace sql_sessions_detail

SqlSessionRegistry& SqlSessions() {
    static SqlSessionRegistry registry;
    sql_sessions_detail::made = &registry;
    return registry;
}

int16_t CheckSqlSessionName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<size_t>(SqlSessionNameLimit))
        return -ErrorSqlSessionNameLength;
    for (char c : name)
        if (!IsIdentifierByte(static_cast<uint8_t>(c)))
            return -ErrorSqlSessionNameCharacter;
    // Digits lie below 'A' and are refused here, while '_' and bytes from 128 lie above it: "9X"
    // fails, "_X" passes.
    if (static_cast<uint8_t>(name[0]) < 'A')
        return -ErrorSqlSessionNameCharacter;
    return 0;
}

// Compares addresses and never reads through the argument, so a pointer to a destroyed session may
// be asked about.
bool IsLiveSqlSession(const SqlSession* session) {
    if (session == nullptr)
        return false;
    for (SqlSession* s = SqlSessions().newest; s != nullptr; s = s->older)
        if (s == session)
            return true;
    return false;
}

SqlSession* FindSqlSessionByName(const std::string& name) {
    for (SqlSession* s = SqlSessions().newest; s != nullptr; s = s->older)
        if (s->name == name)
            return s;
    return nullptr;
}

int16_t OpenSqlSession(bool share, const std::string& givenName, bool mustExist) {
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* remembered = registry.current;
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    // The current session by its own name (a stored name is upper case and
    // passed the check; no two sessions share one): it stays current, as the
    // search by name below would find it.
    if (!share && remembered != nullptr && remembered->name == givenName) {
        remembered->MakeCurrent(true);
        return 0;
    }
    std::string name = UpperAscii(givenName);

    SqlSession* shared = nullptr;
    if (share) {
        // Without a current session the newest one lends its connection; with an empty list
        // nothing is shared and the new session makes its own.
        if (registry.current == nullptr)
            registry.current = registry.newest;
        shared = registry.current;
    }
    // On failure the current pointer is put back before the unfinished session is freed, so it
    // cannot dangle.
    auto finish = [&](int16_t result) {
        if (result != 0)
            registry.current = remembered;
        registry.active = nullptr;
        registry.activeConnection = nullptr;
        if (registry.current != nullptr)
            registry.current->MakeCurrent(true);
        return result;
    };

    if (int16_t bad = CheckSqlSessionName(name); bad != 0)
        return finish(bad);
    // An existing session is taken as it is: the share flag does not change its connection.
    if (SqlSession* found = FindSqlSessionByName(name)) {
        registry.current = found;
        return finish(0);
    }
    if (mustExist)
        return finish(-ErrorSqlSessionMissing);

    std::unique_ptr<SqlSession> session(new (std::nothrow) SqlSession);
    if (session == nullptr)
        return finish(-3);
    session->name = name;
    registry.current = session.get();
    registry.active = session.get();
    if (shared != nullptr) {
        session->connection = shared->connection;
        registry.activeConnection = shared->connection;
        if (shared->connection != nullptr && shared->connection->started) {
            // The module gets the lending session's word while the new session is already the
            // active one.
            int16_t result = shared->connection->CallModule(SqlRequestOpenSession, shared->moduleWord);
            if (result < 0) {
                registry.active = nullptr;
                registry.activeConnection = nullptr;
                return finish(result);
            }
        }
    } else {
        session->connection = new (std::nothrow) SqlConnection;
        if (session->connection == nullptr) {
            registry.active = nullptr;
            return finish(-3);
        }
        session->ownsConnection = true;
        registry.activeConnection = session->connection;
    }
    registry.active = nullptr;
    registry.activeConnection = nullptr;
    // From here the list holds the session by plain pointer, and Clear is what deletes it.
    SqlSession* added = session.release();
    added->older = registry.newest;
    if (registry.newest != nullptr)
        registry.newest->newer = added;
    registry.newest = added;
    return finish(0);
}

void StartSqlLayer() {
    SqlSessions().Clear();
}

void StopSqlLayer() {
    CloseSqlSessions(SqlCloseAll, true);
    SqlSessions().Clear();
}
