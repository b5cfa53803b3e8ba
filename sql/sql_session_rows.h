// The row loop of the fetch-type session commands, and the field types of
// the type names that column descriptions give.
//
// A fetch-type command (17 a list, 19 the slot variables, 42 the session's
// result list, 43 the row cells) runs a loop: each pass takes one row of
// the module's result (SqlSession's batched fetch) into the target the
// command chose. The one-row commands 19 and 43 stop after a row and fail
// when none came; the list commands end quietly when the rows run out (-5)
// or the list is full (-4), and ask the user between rows whether to stop.
//
// A column description names its type with a word; the words are resource
// texts 8760 to 8859, compared in upper case, whose number chooses the
// field type. The access modules of this build name their column types
// with these words.
#pragma once

#include <cstdint>
#include <string>

class Library;
class ListHandle;
class FullValueCell;
class SqlSession;
struct FieldType;

// The loop ends: no more rows, the target list is full.
constexpr int16_t SqlResultListFull = -4;
// The user stopped the loop.
constexpr int16_t SqlResultStopped = -2;

// The first and last text of the type names.
constexpr int32_t TextSqlTypeNames = 8760;
constexpr int32_t TextSqlTypeNamesLast = 8859;

// The kinds of a single column value handed to a fetch target: bytes to
// convert to the target's type, a 12-byte DateTime, the address of a
// value cell to copy, an 8-byte double (given with length 8 or 10) and a
// null; any other kind is character text.
enum SqlColumnValueKind : int16_t {
    SqlColumnBytes = 1001,
    SqlColumnDate = 1002,
    SqlColumnCell = 1003,
    SqlColumnDouble = 1004,
    SqlColumnNull = 1005,
};

// A raw column value of the kind as a value of the target type (and
// subtype): bytes of length 0 are the type's empty value, bytes for a
// binary type are taken as they are, other bytes are text converted to the
// type; a date takes subtype 1 with only its date present, 6 with only
// its time, 4 otherwise; a double of another length is 0. Every text
// passes through the session's incoming character table.
void ConvertSqlColumnValue(const SqlSession& session, int32_t type, uint8_t subtype, int16_t kind,
                           int32_t length, const void* bytes, FullValueCell& out);

// Gives one column value of the current row to the session's fetch
// target: the variable of the column's slot (converted to its type), the
// fetch file (display text of at most 255 characters and a tab), the
// target list's line (as text), the class described (the row's field) or
// the row's cells. A text number of 1 or more gives that resource text in
// place of the bytes. 0, or -1 when the file or the list fails.
int16_t DeliverSqlColumnValue(SqlSession& session, int32_t column, const void* bytes, int32_t length,
                              int32_t textNumber, int16_t kind);

// Runs the session command into its target (the list for 17 and 42, with
// whether its cells are translated) with the fetch direction: 0 or the
// error, mapped on the session's connection.
int16_t RunSqlSessionCommand(SqlSession& session, int16_t command, ListHandle* list, bool translate,
                             int16_t direction);

// Runs the session command that describes a file class: the rows of the
// result (the seven description columns of a table's columns) become the
// fields of the class of the name in the library, made when it does not
// exist; the class is saved when every row was taken (or a name was
// refused). With a list of descriptions, its lines are the rows, each of
// seven columns (-8733 otherwise), and the module is not asked. 0 or the
// error, mapped on the session's connection.
int16_t RunSqlClassDefinition(SqlSession& session, Library* library, const std::string& className,
                              ListHandle* descriptions = nullptr);

// The next fetch-type command of the session lists every session (oldest
// first: its name, the oldest session on its connection, the module's
// name for itself, the module's and the connection's short names) or the
// sessions of its connection (newest first, their names) in place of the
// module's rows.
void ListAllSqlSessionsNext(SqlSession& session);
void ListConnectionSqlSessionsNext(SqlSession& session);

// The field type of a type name (a character field of length 10000000 for
// a name that matches none) and the number of the text that matched (0 for
// none).
int32_t FieldTypeFromTypeName(const std::string& name, FieldType& out);

// A length from 0 to 10000000, rounded; 0 for a text that is no number.
int32_t ParseColumnLength(const std::string& text);
