// The SQL sessions of the program and the registry that holds them.
//
// An application talks to SQL servers through named sessions. A session has
// its name (1 to 15 characters of the identifier set, the first no digit,
// kept in upper case), its connection and the word by which the module knows
// it. The sessions form one list, newest to oldest; one session is current
// (the one the SQL commands address) and, for the length of one operation,
// one session and its connection are active. Sessions may share a
// connection: the session that made it owns it.
//
// The registry is one object (SqlSessions()); OpenSqlSession either makes
// an existing session current or adds a new one, and a failure leaves the
// list and the current session as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_bind_list.h"
#include "sql/sql_fetch_file.h"

class CharacterTable;
class FullValueCell;
class ListHandle;
class SqlColumnSetStore;
class SqlConnection;
class SqlListDelivery;
struct SqlClassTarget;
struct ItemAddress;
struct SqlLongValueCollector;

// The longest session name.
constexpr int32_t SqlSessionNameLimit = 15;
// The longest statement text.
constexpr int32_t SqlStatementLimit = 32000;

// A field bound to the columns of a session's rows for the windows, fields
// and reports that read and write it: the field (group code and number),
// the type of its column and the column's current value.
struct SqlBoundField {
    SqlBoundField();
    ~SqlBoundField();
    SqlBoundField(SqlBoundField&& other) noexcept;
    SqlBoundField& operator=(SqlBoundField&& other) noexcept;

    int32_t group = 0;
    int16_t field = 0;
    int32_t valueType = 0;
    int16_t subtype = 0;
    int32_t length = 0;
    std::unique_ptr<FullValueCell> value;
};

class SqlSession {
public:
    SqlSession();
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;
    ~SqlSession();

    // With the flag and a current session: this session and its connection
    // become active; otherwise both are cleared. Whether a connection became
    // active.
    bool MakeCurrent(bool flag);
    bool HasConnection() const { return connection != nullptr; }
    // Appends the text to the statement: false with nothing appended when
    // the statement would pass SqlStatementLimit bytes.
    bool AppendStatementText(const std::string& text);

    std::string name;
    SqlSession* newer = nullptr;
    SqlSession* older = nullptr;
    SqlConnection* connection = nullptr;
    // Whether this session made the connection (and destroys it).
    bool ownsConnection = false;
    // The module's word for this session (request 0 writes it).
    SqlWord moduleWord = 0;

    // The statement text, bind variables standing as placeholders, and
    // the bind variables in order.
    std::string statement;
    SqlBindList binds;
    // The module's texts (sql_statement_text.h): after a column that allows
    // null, after one that does not, and the bind placeholder with its
    // style; empty until fetched.
    std::string nullText;
    std::string notNullText;
    std::string placeholder;
    int16_t placeholderStyle = 0;
    // The separators in force while statement text is built; the program's
    // when the session is made.
    uint8_t thousandsSeparator = 0;
    uint8_t decimalSeparator = 0;

    // The execution of the prepared statement (sql_statement_execution.h).
    // The fetch mode: where fetched rows go (SqlFetchMode).
    int32_t fetchMode = 0;
    // The column slots handed to the module, and the variable of each
    // slot, numbered alike.
    std::unique_ptr<SqlColumnSlots> columnSlots;
    SqlBindList slotVariables;
    // The statement's slots and their variables while fields are bound to
    // the session's columns (sql_session_services.h): the bound fields'
    // slots stand in their place. Made when fields are first bound.
    std::unique_ptr<SqlColumnSlots> spareColumnSlots;
    SqlBindList spareSlotVariables;
    // Rows delivered by the running fetch command.
    int32_t rowsFetched = 0;
    // Fetched character values lose their trailing blanks: the current
    // library's setting 17, read when a fetch target is prepared.
    bool trimFetchedTexts = false;
    // Request 26 is sent only while set, request 27 only while set, and the
    // bind set is made again on the next execution while set.
    bool sendStatement = true;
    bool describeResult = true;
    bool rebuildBinds = true;
    bool hasBindSet = false;
    // A bind variable was written into the text as a literal.
    bool literalSubstituted = false;
    // The module's description of the result (the module's), and the bind
    // set of the statement (the session's).
    SqlColumnSet* resultSet = nullptr;
    std::unique_ptr<SqlColumnSetStore> bindSet;
    // The buffers the program laid out for the result set.
    std::vector<std::unique_ptr<uint8_t[]>> fetchBuffers;
    // The cells a fetched row passes through on its way into a list line,
    // one a column (lineCellCount of them), made as a result first needs
    // them and kept for the rows after.
    std::unique_ptr<FullValueCell[]> lineCells;
    int32_t lineCellCount = 0;
    // The field lengths of the target list's character columns, read when
    // a fetch into it begins (its definition stays while it runs).
    std::vector<int32_t> lineFieldLengths;
    // How the rows of a fetch into a list are packed into its lines a run
    // at a time (sql_list_delivery.h); made when a fetch first needs it.
    std::unique_ptr<SqlListDelivery> listDelivery;
    // The row of value cells fetch mode 5 fills.
    std::vector<std::unique_ptr<FullValueCell>> rowCells;
    // While set, the next fetch-type command of the session lists every
    // session, or those of its connection, in place of the module's rows;
    // the session the listing came to.
    bool listAll = false;
    bool listConnection = false;
    SqlSession* listingPosition = nullptr;
    // The text file fetch mode 1 appends rows to.
    SqlFetchTextFile fetchFile;
    // The fields bound to the session's columns, in column order
    // (sql_session_services.h), and the list the session's listings of
    // tables and columns fill (the session's, made on first use).
    std::vector<SqlBoundField> boundFields;
    std::unique_ptr<ListHandle> resultList;
    // The character tables of statement text sent and of text values
    // fetched (sql_character_tables.h); none until a method loads them.
    std::unique_ptr<CharacterTable> outgoingTable;
    std::unique_ptr<CharacterTable> incomingTable;
};

class SqlSessionRegistry {
public:
    SqlSessionRegistry() = default;
    SqlSessionRegistry(const SqlSessionRegistry&) = delete;
    SqlSessionRegistry& operator=(const SqlSessionRegistry&) = delete;
    ~SqlSessionRegistry();

    // Every session unlinked and destroyed; the registry empty.
    void Clear();
    // Unlinks the session from the list (not destroyed).
    void Unlink(SqlSession* session);

    SqlSession* current = nullptr;
    SqlSession* active = nullptr;
    SqlConnection* activeConnection = nullptr;
    SqlSession* newest = nullptr;
    int32_t fetchDepth = 0;
    // Set while an SQL text command runs, with the address of the method
    // that gave it, in whose scope the statement's names are resolved.
    bool inSqlCommand = false;
    const ItemAddress* nameScope = nullptr;
    // Whether fetches are batched: the module's interface version is above 2.
    bool batchedFetch = false;
    // The long value a module is delivering piece by piece; null between
    // such values (sql_column_value.h).
    SqlLongValueCollector* longValueCollector = nullptr;
    // The access value last read by a module's statement services; the
    // attribute 139 reports it.
    int32_t accessValue = 0;
    // The list that fetch modes 2 and 4 fill, the line the next row goes
    // to, and the translate flag of its cells; set for one fetch command.
    ListHandle* targetList = nullptr;
    int32_t targetLine = 0;
    bool targetTranslate = false;
    // The class a described definition is built into (fetch mode 3), and
    // the list of column descriptions its rows come from in place of the
    // module's when the command names one.
    SqlClassTarget* targetClass = nullptr;
    ListHandle* descriptionList = nullptr;
};

// The program's registry.
SqlSessionRegistry& SqlSessions();
namespace sql_sessions_detail {
// The registry once made, for the walks every field read makes (no guard
// to pass on each call); null before: no session exists then.
extern SqlSessionRegistry* made;
inline SqlSession* Newest() { return made != nullptr ? made->newest : nullptr; }
} // namespace sql_sessions_detail

// Finds the named session and makes it current, or makes a new one (sharing
// the current session's connection with the share flag): 0, -8728 for an
// empty or too long name, -8731 for a character not allowed, -8907 when it
// does not exist and must, -3 without memory, or the module's negative
// answer to request 0.
int16_t OpenSqlSession(bool share, const std::string& name, bool mustExist);

// Whether the name (already upper-cased) is a session name: 0, -8728 or
// -8731.
int16_t CheckSqlSessionName(const std::string& name);

// The next older session, or the newest for null.
inline SqlSession* NextSqlSession(const SqlSession* session) {
    return session == nullptr ? sql_sessions_detail::Newest() : session->older;
}
// Whether some session holds bound fields (an SQL query's run does).
inline bool SqlSessionsHoldBoundFields() {
    for (const SqlSession* s = sql_sessions_detail::Newest(); s != nullptr; s = s->older)
        if (!s->boundFields.empty())
            return true;
    return false;
}
bool IsLiveSqlSession(const SqlSession* session);
SqlSession* FindSqlSessionByName(const std::string& name);

// The registry emptied at start-up, and every session destroyed at the end.
void StartSqlLayer();
void StopSqlLayer();
