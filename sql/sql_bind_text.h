// Statement text built from SQL text with bind variables, and the way
// between a variable's method text and a session's statement.
//
// SQL text, as a method line gives it, is compiled into elements (a kind
// byte, a 16-bit big-endian length, the data): plain text (35), a name
// text in brackets (0) whose value is SQL text in turn, a listed call or
// tag (1 and 34) evaluated for its effect, and a bind variable "@[" name
// "]" (33). Building a statement appends the plain text, the texts that
// names give, and for each bind variable the session's placeholder (with
// the suffix of its style) while the variable joins the bind list.
//
// CollectBindVariables moves a statement between a character variable and
// the session: direction 0 compiles the variable's text into the statement
// and its bind list, direction 1 writes the statement back as method text,
// each placeholder as "@[" name "]".
#pragma once

#include <cstdint>
#include <string>

class SqlSession;
class VariableReference;
struct ItemAddress;

// The variable to collect into or from is not a name that resolves.
constexpr int16_t ErrorSqlBindVariableName = 8732;
// The result that says the error is already set.
constexpr int16_t SqlResultErrorSet = 99;

// The parameter kind of compiled SQL text.
constexpr int16_t SqlTextParameterKind = 32;

// Appends the statement text of the elements to the session's statement,
// with a blank first when the flag is set and the statement holds text.
// A name text that does not compile as SQL text is appended as it stands,
// its error kept by the session's connection (unless it is an unclosed
// string).
void BuildSqlTextFromTokens(const ItemAddress& address, const uint8_t* tokens, int32_t length,
                            SqlSession& session, bool leadingBlank);

// Adds the variable to the session's bind list and appends its
// placeholder to the statement.
void AppendSqlBindVariable(SqlSession& session, const VariableReference& reference);

// The placeholder of bind variable n (1-based) as the statement holds it.
std::string SqlBindPlaceholder(SqlSession& session, int32_t n);

// Between the named variable and the session's statement: direction 0
// from the variable's text, 1 back into it. 0, or 99 with the error set on
// the connection (8732 for a name that does not resolve).
int16_t CollectSqlBindVariables(SqlSession& session, const std::string& variableName, int16_t direction,
                                const ItemAddress& caller);
