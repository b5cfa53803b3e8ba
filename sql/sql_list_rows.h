// The rows an SQL access module lists into the current list (request 19).
//
// The program hands the module its row routine; the module calls it once
// for each row, with the row's number from 1 and a record of a text, the
// number of a program text, an unsigned and a signed number and a state.
// The row's line of the current list is made when the list is shorter, and
// the columns 1 to 5 that the list has take the record's values.
#pragma once

#include <cstdint>

#include "sql/modules/protocol/sql_module_protocol.h"

class SqlConnection;

// The longest text a row's first column takes.
constexpr int32_t SqlListRowTextLimit = 255;
// The texts of the fifth column: state 1, and any other state not negative.
constexpr int32_t TextSqlRowStateOne = 8756;
constexpr int32_t TextSqlRowStateOther = 8757;

// The row routine: 0 stored; -1 without a current list, -2 for a row
// beyond the list's maximum line count, -3 when the lines cannot be added.
int16_t SqlAddListRow(int32_t row, const SqlListRow* record);

// Request 19 with the row routine: 0, or the mapped error of a nonzero
// result (kept by the connection).
int16_t FillSqlListFromModule(SqlConnection& connection, int16_t& error);
