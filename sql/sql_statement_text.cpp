/*
 * Keeps the module's three texts in the session and uses them to translate a statement back into
 * method text. SqlModuleText fills that cache on first use; asking for the placeholder also sets
 * the session's placeholderStyle, so that call must come before the style is read. The conversion
 * takes both as parameters and touches no session. The rewrite and the separator setting write to
 * the session only after their checks, so a refused call leaves its statement and separators
 * alone.
 */
#include "sql/sql_statement_text.h"

#include <cstring>

#include "core/text/resource_text.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"

namespace {

std::string& CachedText(SqlSession& session, int16_t kind) {
    switch (kind) {
    case SqlTextNull:
        return session.nullText;
    case SqlTextNotNull:
        return session.notNullText;
    default:
        return session.placeholder;
    }
}

int32_t DefaultText(int16_t kind) {
    return kind == SqlTextNull ? TextSqlNull : kind == SqlTextNotNull ? TextSqlNotNull : TextSqlPlaceholder;
}

} // namespace

// The returned reference is to the session's own string, so it follows later changes to that
// field. An empty field counts as not yet fetched, so an empty result would be asked for again.
const std::string& SqlModuleText(SqlSession& session, int16_t kind) {
    std::string& cached = CachedText(session, kind);
    if (!cached.empty())
        return cached;
    char buffer[SqlTextBufferSize] = {};
    if (session.connection != nullptr) {
        SqlTextRecord record{kind, buffer};
        session.connection->CallModule(SqlRequestText, reinterpret_cast<SqlWord>(&record));
    }
    std::string text(buffer, strnlen(buffer, sizeof buffer - 1));
    int16_t style = 0;
    if (text.empty()) {
        text = ResourceTextString(DefaultText(kind));
    } else if (kind == SqlTextPlaceholder && text.back() >= 1 && text.back() <= 4) {
        style = text.back();
        text.pop_back();
    }
    // Cutting before the style byte is taken off would drop one standing behind 15 characters and
    // lose the style.
    if (text.size() > static_cast<size_t>(SqlModuleTextLimit))
        text.resize(SqlModuleTextLimit);
    if (kind == SqlTextPlaceholder)
        session.placeholderStyle = style;
    cached = text;
    return cached;
}

std::string SqlPlaceholderSuffix(int16_t style, int32_t n, const SqlBindName& name) {
    switch (style) {
    case 1:
        return std::to_string(n);
    case 2:
        return name.bareName;
    case 3:
        return name.prefixedName;
    case 4:
        return name.libraryName + "." + name.prefixedName;
    default:
        return std::string();
    }
}

std::string SqlStatementToMethodText(const std::string& statement, const std::string& placeholder,
                                     int16_t style, const std::vector<SqlBindName>& binds) {
    std::string out;
    size_t at = 0;
    // Each search starts behind the previous match, so the binds must come in statement order.
    // With placeholder ":" and style 1, "a = :1 and b = :2" and the method names x and y give "a =
    // @[x] and b = @[y]".
    for (size_t i = 0; i < binds.size(); ++i) {
        std::string wanted = placeholder + SqlPlaceholderSuffix(style, static_cast<int32_t>(i + 1), binds[i]);
        // An empty text would be found at once without moving on, and the markers would pile up at
        // one spot.
        if (wanted.empty())
            break;
        size_t found = statement.find(wanted, at);
        if (found == std::string::npos)
            break;
        out.append(statement, at, found - at);
        out += "@[" + binds[i].methodName + "]";
        at = found + wanted.size();
    }
    out.append(statement, at, std::string::npos);
    return out;
}

bool SqlRewriteText(SqlConnection& connection, SqlSession& session, const std::string& text, int16_t& error) {
    std::string block = text;
    // Goes in as the size of the text and is read back as the size of the answer, hence the range
    // check before the buffer is read.
    int32_t length = static_cast<int32_t>(block.size());
    std::vector<char> answer(SqlAskAnswerSize, 0);
    SqlAskRecord record{&length, block.c_str(), answer.data()};
    int16_t result = connection.CallModule(SqlRequestRewrite, reinterpret_cast<SqlWord>(&record));
    if (result == -1) {
        connection.SetResultCode(-1, error);
        return false;
    }
    if (result != 0 || length < 0 || length > SqlAskAnswerSize) {
        connection.SetResultCode(-ErrorSqlRewriteRefused, error);
        return false;
    }
    session.statement.assign(answer.data(), static_cast<size_t>(length));
    error = 0;
    return true;
}

int16_t SetSqlSeparators(SqlSession& session, const std::string& given) {
    size_t first = given.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    std::string text = given.substr(first, given.find_last_not_of(' ') - first + 1);
    size_t slash = text.find('/');
    // Refuses "ab", "/ab" and anything over three characters; "ab/" passes here and ends in the
    // last branch below.
    if (text.size() > 3 || (slash == std::string::npos && text.size() > 1) || (slash == 0 && text.size() > 2))
        return ErrorSqlSeparatorsForm;
    uint8_t thousands = session.thousandsSeparator, decimal = session.decimalSeparator;
    bool setThousands = false, setDecimal = false;
    if (slash == std::string::npos) {
        thousands = static_cast<uint8_t>(text[0]);
        setThousands = true;
    } else if (slash == 0) {
        if (text.size() == 2) {
            decimal = static_cast<uint8_t>(text[1]);
            setDecimal = true;
        }
    } else if (slash == 1) {
        thousands = static_cast<uint8_t>(text[0]);
        setThousands = true;
        if (text.size() == 3) {
            decimal = static_cast<uint8_t>(text[2]);
            setDecimal = true;
        }
    } else {
        // A slash in the third place changes nothing.
        return 0;
    }
    // A pair is compared only with itself, so "./," can swap the two in one call, while "." alone
    // is refused with 8902 as long as the period is the decimal separator.
    if (setThousands && setDecimal && thousands == decimal)
        return ErrorSqlSeparatorsEqual;
    if (setThousands && !setDecimal && thousands == session.decimalSeparator)
        return ErrorSqlThousandsIsDecimal;
    if (setDecimal && !setThousands && decimal == session.thousandsSeparator)
        return ErrorSqlDecimalIsThousands;
    session.thousandsSeparator = thousands;
    session.decimalSeparator = decimal;
    return 0;
}
