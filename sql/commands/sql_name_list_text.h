// Statement text from name lists: the calculation functions that turn a
// list of variable and file-class names into a column list (87), the
// column and value part of an INSERT statement (88), the SET part of an
// UPDATE statement (89), column definitions (90) and a WHERE condition
// list (91 and 100).
//
// Outside SQL commands a function returns its text, each value written as
// a bind variable "@[" name "]", to be placed into a statement later.
// While an SQL command or SQL text command runs, it writes its text
// straight into the active session's statement, each value as the
// module's placeholder of a new bind variable, and its own value stays
// empty. An item of the list written in brackets is a calculation whose
// value is a list of names in turn: file classes stand for their fields,
// "-" before a name takes it out again, and "/N", "/NN" or "/Q" after a
// name give its column option.
#pragma once

#include <cstdint>
#include <string>

class ValueCell;
class VariableReference;
struct ItemAddress;

// The function codes.
constexpr int16_t SqlFunctionColumnList = 87;
constexpr int16_t SqlFunctionInsertPart = 88;
constexpr int16_t SqlFunctionUpdatePart = 89;
constexpr int16_t SqlFunctionColumnDefinitions = 90;
constexpr int16_t SqlFunctionWherePart = 91;
constexpr int16_t SqlFunctionWherePartToo = 100;
// The module whose column names are SQL column names (text 8706), the
// operator words of WHERE lists (3340, "$" between them) and the operator
// of word 11 (3341).
constexpr int32_t TextSqlNativeModule = 8706;
constexpr int32_t TextSqlOperatorWords = 3340;
constexpr int32_t TextSqlOperatorEleven = 3341;

// The name of the variable as statement text in the caller's scope for the
// column option: false when the name holds "?".
bool GetSqlColumnName(const ItemAddress& caller, const VariableReference& reference, int32_t option,
                      std::string& out);

// Function code's text of the name list in the cell, in the caller's scope:
// the cell's value replaced by the text (empty inside SQL commands).
void BuildSqlNameListText(int16_t code, const ItemAddress& caller, ValueCell& value);
