// The session operations that the SQL commands and the keyword statements
// share: each works on the active session as the SQL command handler runs
// it, and answers the error number the method sees (module results mapped
// through the active connection, which keeps them as its last error).
#pragma once

#include <cstdint>
#include <string>

class SqlConnection;
class SqlSession;
struct ItemAddress;

// The module result mapped through the active connection (without one, as
// such).
int16_t SqlOperationMapped(int16_t result);
// The current session and its connection made active (neither without one).
void SqlOperationMakeActive();
// The named session made current (open kind 33: it must exist) and active.
int16_t SqlOperationOpenSession(int16_t kind, const std::string& name);
// The session's statement sent: -1 mapped when it is not connected.
int16_t SqlOperationRunStatement(SqlSession& session);
// A fetch-type session command with the operand (the list's name for
// fetches into a list), the rows added to the list.
int16_t SqlOperationFetch(SqlSession& session, const ItemAddress& caller, int16_t fetchCode,
                          const std::string& text);
// The listings of tables, columns, indexes and views (scope 23 or 24) after
// the statement reset.
int16_t SqlOperationListing(SqlSession& session, int32_t scope, const std::string& text, bool withText);
// The batch size of fetches sent (request 23).
int16_t SqlOperationBatchRows(SqlConnection& connection, const std::string& text);
