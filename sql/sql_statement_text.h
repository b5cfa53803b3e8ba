// The statement text of an SQL session: the module's texts, the
// placeholders of bind variables, the conversion of a statement back into
// method text, the module's rewrite of a text, and the session's separators.
//
// The module gives three texts with request 25, each fetched once and cut
// to 15 characters: the text after a column that allows null (kind 1), the
// one after a column that does not (kind 2), and the bind placeholder (kind
// 3), whose last byte, when 1 to 4, is the placeholder style rather than
// text. The placeholder of bind variable n is the placeholder text followed
// by nothing (style 0), n (1), the variable's bare name (2), its name with
// its file-class prefix (3), or its library's name, a period and that name
// (4). Turned back into method text, each placeholder becomes "@[" name "]";
// any other text, a placeholder's text met after the last bind variable
// included, is copied as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SqlConnection;
class SqlSession;

// The kinds of module texts.
constexpr int16_t SqlTextNull = 1;
constexpr int16_t SqlTextNotNull = 2;
constexpr int16_t SqlTextPlaceholder = 3;
// The longest module text kept.
constexpr int32_t SqlModuleTextLimit = 15;
// The default texts when the module gives none.
constexpr int32_t TextSqlNull = 8756;
constexpr int32_t TextSqlNotNull = 8757;
constexpr int32_t TextSqlPlaceholder = 8717;

// The module refused to rewrite a text, or answered a length it cannot have.
constexpr int16_t ErrorSqlRewriteRefused = 8720;
// The separator errors.
constexpr int16_t ErrorSqlSeparatorsForm = 8900;
constexpr int16_t ErrorSqlSeparatorsEqual = 8901;
constexpr int16_t ErrorSqlThousandsIsDecimal = 8902;
constexpr int16_t ErrorSqlDecimalIsThousands = 8903;

// The module text of the kind of the session (fetched on first use through
// the session's connection).
const std::string& SqlModuleText(SqlSession& session, int16_t kind);

// The names a placeholder style may write of one bind variable.
struct SqlBindName {
    std::string bareName;
    std::string prefixedName;
    std::string libraryName;
    // The name written back into method text.
    std::string methodName;
};

// The suffix of the placeholder of bind variable n (1-based) in the style.
std::string SqlPlaceholderSuffix(int16_t style, int32_t n, const SqlBindName& name);

// The statement with its placeholders turned into "@[" name "]", one bind
// variable after another.
std::string SqlStatementToMethodText(const std::string& statement, const std::string& placeholder,
                                     int16_t style, const std::vector<SqlBindName>& binds);

// Sends the text to the module to be rewritten (request 18): true when the
// rewritten text (at most 2048 bytes) became the session's statement; false
// with the error set (kept by the connection) and the statement unchanged
// otherwise.
bool SqlRewriteText(SqlConnection& connection, SqlSession& session, const std::string& text, int16_t& error);

// Sets the session's separators from "x", "/y", "x/" or "x/y" (blanks around
// ignored; an empty text changes nothing): 0 or 8900 to 8903, the separators
// unchanged then.
int16_t SetSqlSeparators(SqlSession& session, const std::string& text);
