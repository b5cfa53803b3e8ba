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
class SqlSession;
struct FieldType;

// The loop ends: no more rows, the target list is full.
constexpr int16_t SqlResultListFull = -4;
// The user stopped the loop.
constexpr int16_t SqlResultStopped = -2;

// The first and last text of the type names.
constexpr int32_t TextSqlTypeNames = 8760;
constexpr int32_t TextSqlTypeNamesLast = 8859;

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
