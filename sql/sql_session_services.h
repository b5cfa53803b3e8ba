// What windows, fields, reports and the query tool ask of a named SQL
// session without going through SQL commands: running a statement text on
// it, fields bound to its columns and their values, the lists of its
// tables and of a table's columns, the module's listing option, the session
// names for a combo box, and whether a query document's session is ready.
//
// Every operation works only on a live session, most only on a connected
// one, and answers 1 (or false) without touching anything otherwise. Those
// that send session operations make the session current for the time of
// the call (EnterSqlSessionFor) and put the previous current session back
// afterwards (LeaveSqlSessionFor, or SqlSessionVisit as a guard), the names
// of the statement resolving in the current library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/live_objects.h"
#include "sql/sql_sessions.h"

class ComboBoxField;
class ValueCell;
class VariableReference;

// The fetch after the last row.
constexpr int16_t SqlNoRowLeft = 22;
// The session operations the listings run.
constexpr int16_t SqlOperationTables = 25;
constexpr int16_t SqlOperationColumns = 26;
// The listing option: its name (asked with request 17), its two values, and
// the text the setting is sent with (request 18; the part after its ">" is
// evaluated).
constexpr int32_t TextSqlOptionPrefix = 22150;
constexpr int32_t TextSqlOptionName = 22151;
constexpr int32_t TextSqlOptionOn = 22152;
constexpr int32_t TextSqlOptionOff = 22153;
// A query document's session: none of that name, or not connected ("$" is
// the name).
constexpr int32_t TextSqlNoSession = 24500;
constexpr int32_t TextSqlNotConnected = 24501;
// The widths of the listing columns: a table's name; a column's name, type
// name, length, subtype, null text, display length and description.
constexpr int32_t SqlListingNameWidth = 256;

// The current session before EnterSqlSessionFor, by its name (empty for
// none), and the active session and connection then. The work in between
// may close that session and its connection, so the connection is known by
// its serial number.
struct SqlSavedSession {
    std::string name;
    SqlSession* active = nullptr;
    LiveObjectId activeConnection = 0;
};

void EnterSqlSessionFor(SqlSession& session, SqlSavedSession& saved);
// The saved session current again (nothing when there was none): 0 or the
// error of opening it.
int16_t LeaveSqlSessionFor(const SqlSavedSession& saved);

// Enters the session for its life and leaves it at its end.
class SqlSessionVisit {
public:
    explicit SqlSessionVisit(SqlSession& session) { EnterSqlSessionFor(session, m_saved); }
    ~SqlSessionVisit() { LeaveSqlSessionFor(m_saved); }
    SqlSessionVisit(const SqlSessionVisit&) = delete;
    SqlSessionVisit& operator=(const SqlSessionVisit&) = delete;

private:
    SqlSavedSession m_saved;
};

// The session keeps the fields (connected sessions only: 1 otherwise).
int16_t BindSqlSessionFields(SqlSession& session, std::vector<SqlBoundField> fields);
// The bound fields dropped, and the session's statements ended when it is
// connected.
void UnbindSqlSessionFields(SqlSession& session);
// The text run as the session's statement (built as an SQL text command
// builds it, then sent): 0 or the error; 1 for a session not connected.
int16_t ExecuteSqlSessionText(SqlSession& session, const std::string& text);
// The next row into the bound fields' values: 0, 22 when no row is left,
// or the error; 1 for a session not live.
int16_t FetchSqlSessionBoundCells(SqlSession& session);
// The value of the bound field the reference names (through its owner
// object when it has one), converted to the type (127: as it is) and
// translated through the program's character table: false when it names
// none.
bool GetSqlBoundColumnValue(SqlSession& session, const VariableReference& reference, int32_t type,
                            uint8_t subtype, ValueCell& out);
bool SetSqlBoundColumnValue(SqlSession& session, const VariableReference& reference, ValueCell& value);
// The value of the bound field the reference names in the first live
// session that binds it, converted as above but untranslated: false (the
// value untouched) when none binds it. The data context, rows and lists read
// a bound field through it (RowServices().references.boundColumnValue)
// before anything else, each translating as its values are held.
bool ReadSqlBoundColumnValue(const VariableReference* reference, int32_t type, uint8_t subtype,
                             ValueCell& out);

// The session's result list filled with the names of its tables, or with
// the seven descriptions of each column of the table; with the option the
// module's listing option is set for the time of the listing. 0 or the
// error; 1 for a session not connected.
int16_t ListSqlSessionTables(SqlSession& session, bool option);
int16_t ListSqlSessionColumns(SqlSession& session, const std::string& table, bool option);

// The module's listing option on the current session's connection: 22152
// or 22153.
int32_t GetSqlSessionOption();
// Sends the option's setting of the text number (in the caller's scope).
int16_t SetSqlSessionOption(const ItemAddress& caller, SqlConnection& connection, int32_t textNumber);

// The names of every session, newest first, each followed by "+", fill the
// combo's list; the name given is selected.
void FillSessionNameCombo(ComboBoxField* combo, const std::string* name);

// The query document's side of its session: the name it is bound to, and
// whether the session is ready: true when connected, otherwise message
// 24500 (no such session) or 24501 (not connected) with the name, and the
// box's answer.
class SqlSessionDocument {
public:
    virtual ~SqlSessionDocument() = default;
    virtual std::string SessionName() const = 0;
};
bool CheckSqlDocumentSession(const SqlSessionDocument& document);
