// Starting, stopping and logging on the connection of an SQL session.
//
// StartSqlSession loads the access module (or takes the one another
// connection started under the same name) and runs the start: request 21
// with the start record, during which the module may ask for the type table
// (request 28 for each entry, inside 21), request 0 for the starting
// session's word, request 31 for the long-value mode and request 24 for the
// interface version, which must be 3; a shared module gets neither 21 nor
// 24. Every other session on an equal connection then gets its own word
// from request 0. CloseSqlSessions ends the current session, its
// connection's sessions or all of them, with or without removing them;
// SqlConnection::Reconnect logs off (request 6) and, in mode 9, on again
// (request 1). The password reaches the module in request 1 only: the log-on
// record's copy is zeroed once the request is answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SqlConnection;

// The module an empty module name starts: the SQLite module of this build.
constexpr const char* SqlDefaultModuleName = "SQLITE";

// The close modes.
constexpr int16_t SqlCloseCurrent = 0;
constexpr int16_t SqlCloseConnection = 1;
constexpr int16_t SqlCloseAll = 2;
// The reconnect mode that logs on again.
constexpr int16_t SqlReconnectLogOn = 9;

// Starts the current session's connection on the named module: 0, -6 when
// the module cannot be loaded, -1 when its interface version is not 3, or
// the module's negative answer.
int16_t StartSqlSession(SqlConnection& connection, const std::string& moduleName);
// The same, looking for modules in the given folders (tests).
int16_t StartSqlSessionIn(SqlConnection& connection, const std::string& moduleName,
                          const std::vector<std::string>* folders);

void CloseSqlSessions(int16_t mode, bool remove);

// On the active connection: logs off; in mode 9 logs on again. 0 or the
// error (kept as the connection's last error).
int16_t ReconnectSqlSession(int16_t mode);

// The four numbers of a version text "a.b.c.d" (missing ones 0).
void SqlVersionNumbers(const std::string& text, int32_t (&numbers)[4]);

// The routines handed to the module.
int16_t SqlSendTypeTableCallback();
int32_t SqlCancelTestCallback();
