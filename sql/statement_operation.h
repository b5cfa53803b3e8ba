// The SQL statement operation of a method line: the stored data of a
// parameter sent to the current SQL session as a statement.
//
// The text runs as an SQL text command in the current session
// (sql_text_command.h). Without a current session the operation answers that
// there is none, so a method that relies on it sees an error, never a
// statement that silently did nothing.
#pragma once

#include <cstdint>

struct ItemAddress;

// There is no SQL session to run the statement in.
constexpr int16_t ErrorNoSqlSession = 8740;

// Runs the statement in the stored parameter data: 0 done, 1 no result,
// or an error.
int16_t RunSqlStatementOperation(const ItemAddress& address, const uint8_t* data, int32_t length);
