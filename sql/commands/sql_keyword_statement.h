// Keyword statements: an SQL text that begins with a keyword in angle
// brackets ("<COMMIT>", "<DATA SOURCE>mydb") runs one session operation,
// the rest of the text being its operand.
//
// Keyword k is resource text 3699 + k, compared in upper case; the list
// ends at the first empty text. The five directive keywords (28 to 32)
// match by prefix and make the text an ordinary statement (prepared by
// sql_text_preparation.h). A keyword in brackets that matches none goes to
// the module as it stands (request 18), and so does keyword 39 with its
// keyword kept. The keyword and its operand may be written as bracketed
// calculations. Keyword 41 takes its text and sends nothing.
#pragma once

#include <cstdint>
#include <string>

struct ItemAddress;

// The first keyword's text number and the keyword numbers with a meaning of
// their own here.
constexpr int32_t TextSqlKeywordBase = 3699;
constexpr int16_t SqlKeywordFirstDirective = 28;
constexpr int16_t SqlKeywordLastDirective = 32;
constexpr int16_t SqlKeywordBindColumns = 18;
constexpr int16_t SqlKeywordOpenSession = 20;
constexpr int16_t SqlKeywordUseSession = 33;
constexpr int16_t SqlKeywordServerText = 39;
constexpr int16_t SqlKeywordPrepareOnly = 41;
// The words of the operands of closing and ending (every session, the
// connection's sessions) and of the commit mode.
constexpr int32_t TextSqlWordAll = 8701;
constexpr int32_t TextSqlWordAutomatic = 8702;
constexpr int32_t TextSqlWordManual = 8703;
constexpr int32_t TextSqlWordConnection = 8705;

// The keyword number of the text's bracketed keyword: k, 0 for an ordinary
// statement (no keyword, or a directive), -1 for a keyword that matches
// none. keywordEnd is the position after its ">".
int16_t FindSqlKeyword(const ItemAddress& caller, const std::string& text, size_t& keywordEnd);

// Runs the text as a keyword statement in the active session (made when
// there is none): true with the result when it was one (or empty), false
// for an ordinary statement.
bool RunSqlKeywordStatement(const ItemAddress& caller, const std::string& text, int16_t& result);

// Runs session operation k with the operand: its result.
int16_t RunSqlOperation(int16_t code, const std::string& operand, size_t keywordEnd,
                        const ItemAddress& caller, const std::string& statement);
