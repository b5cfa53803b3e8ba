// Statement text prepared from an SQL text: what an SQL text command that
// is no keyword statement adds to the session's statement.
//
// The text is taken through three steps before it is appended. The
// statement functions written in it (the names of text 3352) are
// evaluated and replaced by the text they give, "@[" name "]" included.
// Brackets then run from left to right: "@[" name "]" becomes a bind
// marker ("@[", byte 255, the bind number low byte first, "]") and adds
// the variable to the session's bind list, "[[" stays as it is, and any
// other bracket is a calculation replaced by its value and scanned again.
// Last, each directive ("<" keyword name-list ">", keywords 3727 to 3731)
// is expanded into a column list, an INSERT, UPDATE, column-definition or
// WHERE part, the variables joining the bind list in the order they are
// met. Every marker carries the number AddBindVariable gave its variable,
// so markers and binds always match however many sources the statement
// has. A text that keeps growing as it is substituted (a value that holds
// its own bracket again, a function that calls itself) stops with 8721
// once it passes the statement's limit, and so does one that goes round
// without growing (two values that give back each other's bracket).
#pragma once

#include <cstdint>
#include <string>

#include "sql/sql_errors.h"

class SqlSession;
class VariableReference;
struct ItemAddress;

// The statement functions' names ("$" between them) and the first
// directive keyword.
constexpr int32_t TextSqlStatementFunctions = 3352;
constexpr int32_t TextSqlFirstDirective = 3727;
constexpr int32_t SqlDirectiveCount = 5;

// The kinds of name-list text: plain lists (column lists, INSERT and
// UPDATE parts), column definitions and WHERE parts; and the options a
// name's suffix gives its entry ("/N", "/NN", "/Q").
constexpr int16_t SqlPlainNameList = 60;
constexpr int16_t SqlDefinitionNameList = 61;
constexpr int16_t SqlWhereNameList = 10;
constexpr int32_t SqlNameOptionNull = 1;
constexpr int32_t SqlNameOptionNotNull = 2;
constexpr int32_t SqlNameOptionQualified = 3;

// The bind marker of bind variable n.
std::string SqlBindMarker(int32_t n);
// Whether a bind marker starts at text[at] (at the "@").
bool IsSqlBindMarkerAt(const std::string& text, size_t at);

// The text upper-cased (ASCII letters).
std::string UpperSqlText(const std::string& text);

// The calculation text evaluated in the caller's scope to character text.
std::string EvaluateSqlCalculation(const ItemAddress& caller, const std::string& calculation);

// The text with each "[" calculation "]" replaced by its value, brackets
// in a value substituted again; a text that passes the statement limit
// stops growing there, and one that goes round stops going round.
std::string SubstituteSqlBracketCalculations(const ItemAddress& caller, const std::string& text);

// The error mapped and kept by the session's connection; its number.
int16_t SqlPreparationError(SqlSession& session, int16_t code);

// The module's type text of the variable's column (request 14): 0, or the
// module's negative answer.
int16_t SqlColumnTypeText(SqlSession& session, const VariableReference& reference, std::string& out);

// Prepares the statement text in the caller's scope and appends it to the
// session's statement: 0 or the error (kept by the connection too). Text
// appended before an error stays.
int16_t PrepareSqlStatementText(SqlSession& session, const ItemAddress& caller, const std::string& statement);
