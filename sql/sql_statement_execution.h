// The path of a session's prepared statement through its access module:
// the text sent with the column slots (request 26), the bind variables
// described and filled into a bind set and handed over with the execution
// (request 4), the result described and its buffers laid out (request 27)
// and rows fetched in batches (request 5) into the fetch target.
//
// Module calls are few: the text goes once and the module keeps the
// prepared statement, unless a bind variable had to be written into it as a
// literal (then the text depends on the value and goes at every execution);
// the bind set is made on the first execution and only refilled after; a
// batch is asked for only when the rows of the last one are used up, as
// many rows as the target can take.
//
// A bind variable is written as a literal only when its type's entry in the
// connection's type table asks for it; a type the table does not hold is
// refused (it could be neither bound nor quoted safely). The statement's
// control characters become blanks, the six bytes of each bind marker
// ("@[", 255, the 16-bit number, "]") excepted, so that the markers reach
// the module whole.
#pragma once

#include <cstdint>
#include <string>

class ListHandle;
class SqlSession;
class VariableReference;

// The fetch modes: where each fetched row goes.
enum SqlFetchMode : int32_t {
    SqlFetchVariables = 0, // the variables of the column slots
    SqlFetchFile = 1,      // the session's fetch file
    SqlFetchList = 2,      // a list named by the command
    SqlFetchClass = 3,     // the field definitions of a file class
    SqlFetchResultList = 4,
    SqlFetchRowCells = 5, // the session's row of value cells
};

// The fetch codes of the session commands that choose the mode.
constexpr int16_t SqlFetchCodeFile = 15;
constexpr int16_t SqlFetchCodeList = 17;
constexpr int16_t SqlFetchCodeVariables = 19;
constexpr int16_t SqlFetchCodeClass = 27;
constexpr int16_t SqlFetchCodeResultList = 42;
constexpr int16_t SqlFetchCodeRowCells = 43;

// The scopes of a statement reset: the current session, the sessions of
// its connection, every session.
constexpr int16_t SqlScopeCurrent = 23;
constexpr int16_t SqlScopeConnection = 24;
constexpr int16_t SqlScopeAll = 25;

// The module's interface version is below 3: it takes no prepared
// statements.
constexpr int16_t ErrorSqlInterfaceTooOld = 8912;

// Rows fetched into a class definition at the most.
constexpr int32_t SqlClassFetchLimit = 400;

// A new statement: the bind set freed, the statement text and its bind
// variables cleared, the fetch buffers freed and the result set forgotten;
// the next execution sends the text, binds anew and describes the result.
void ResetSqlStatement(SqlSession& session);

// Blanks every byte below 32 of the text but the bytes of bind markers.
void ReplaceControlCharacters(std::string& text);

// The text sent with request 26: the statement with each bind variable
// whose type the module takes only as a literal written in (prefix, the
// value with the prefix's first character doubled, suffix; a null value as
// the module's null text) and marked substituted. 0, or 8909 for a bind
// variable of a type the type table does not hold.
int16_t BuildSqlStatementText(SqlSession& session, std::string& out);

// Request 26, while the text is to be sent: 0, 1 when the connection is not
// started, 8912 below interface version 3, 8909 from the text, or the
// module's mapped answer.
int16_t ExecuteSqlStatement(SqlSession& session);

// ExecuteSqlStatement, then the bind set made (first time) and filled and
// request 4: 0 or the mapped error.
int16_t ExecuteAndBindSqlStatement(SqlSession& session);

// Fills the bind set from the bind variables that stay bound, describing
// each column on the first execution: 0 or the first error.
int16_t FillSqlBindSet(SqlSession& session);

// Request 27 while the result is to be described, and the fetch buffers
// when the module asks the program for them: 0 or the mapped error (1109
// without memory).
int16_t DescribeSqlResult(SqlSession& session);

// One row of the result into the fetch target, a new batch fetched when
// the buffered rows are used up: 0, -5 when no more rows came, or the
// error of the module or of the row's delivery.
int16_t FetchSqlBatch(SqlSession& session, int16_t direction);

// Rows of the result into the target list (fetch modes 2 and 4), as many
// as FetchSqlBatch would deliver one by one up to limit (at least one) of
// them, within the buffered batch: 0 with delivered the rows delivered,
// -5 when no more rows came, or the error of the module or of the row
// that failed (the rows before it delivered).
int16_t FetchSqlListRows(SqlSession& session, int16_t direction, int32_t limit, int32_t& delivered);

// Sends the session's statement: 0 or the mapped error.
int16_t SendSqlStatement(SqlSession& session);

// Chooses the fetch mode of the fetch code; a list code takes the list
// (appending after its lines) and whether its cells are translated.
void PrepareSqlFetchTarget(SqlSession& session, int16_t fetchCode, ListHandle* list, bool translate);

// Request 8 for the sessions of the scope, each reset first: the mapped
// answer of the last request sent (0 when none was).
int16_t ResetSqlSessionStatements(int16_t scope);

// Appends the variable to the column slots with its field type (emptied
// first with the flag); a name holding "?" and slots beyond the 400th are
// left out.
void BindSqlColumn(SqlSession& session, VariableReference& reference);
void ClearSqlColumnSlots(SqlSession& session);
