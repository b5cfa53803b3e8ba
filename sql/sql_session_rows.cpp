#include "sql/sql_session_rows.h"

#include <cmath>
#include <cstdlib>

#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"

namespace {

// The longest character field a description makes.
constexpr int32_t LongestColumn = 10000000;
// The type name text that is never matched.
constexpr int32_t UnusedTypeName = 13;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int16_t Mapped(SqlSession& session, int16_t result) {
    int16_t error = 0;
    if (session.connection != nullptr)
        return session.connection->SetResultCode(result, error);
    return SqlConnection::ResultCodeOf(result, error);
}

// Clears the command's list target however the loop ends.
struct ListTargetEnd {
    ~ListTargetEnd() { SqlSessions().targetList = nullptr; }
};

} // namespace

int16_t RunSqlSessionCommand(SqlSession& session, int16_t command, ListHandle* list, bool translate,
                             int16_t direction) {
    SqlSessionRegistry& registry = SqlSessions();
    ListTargetEnd end;
    PrepareSqlFetchTarget(session, command, list, translate);
    bool oneRow = command == SqlFetchCodeVariables || command == SqlFetchCodeRowCells;
    bool toList = command == SqlFetchCodeList || command == SqlFetchCodeResultList;
    session.rowsFetched = 0;
    registry.fetchDepth = 0;
    for (;;) {
        ++registry.fetchDepth;
        int16_t result = 0;
        if (toList &&
            (list == nullptr || !list->IsValid() || list->MaximumLineCount() < registry.targetLine + 1))
            result = list == nullptr || !list->IsValid() ? -1 : SqlResultListFull;
        else
            result = FetchSqlBatch(session, direction);
        if (result != 0) {
            --registry.fetchDepth;
            if (oneRow)
                return Mapped(session, -1);
            if (result == SqlResultListFull || result == SqlResultNoMoreRows)
                return 0;
            return Mapped(session, result);
        }
        if (oneRow)
            return 0;
        if (PollUserForCancel(true))
            return Mapped(session, SqlResultStopped);
    }
}

int32_t FieldTypeFromTypeName(const std::string& name, FieldType& out) {
    std::string wanted = Upper(name);
    while (!wanted.empty() && wanted.back() == ' ')
        wanted.pop_back();
    int32_t found = -1;
    for (int32_t n = 0; TextSqlTypeNames + n <= TextSqlTypeNamesLast; ++n) {
        std::string text = ResourceTextString(TextSqlTypeNames + n);
        if (text.empty())
            break;
        if (n != UnusedTypeName && Upper(text) == wanted) {
            found = n;
            break;
        }
    }
    out = FieldType{};
    auto set = [&out](int32_t type, uint8_t subtype, int32_t length) {
        out.valueType = type;
        out.subtype = subtype;
        out.length = length;
    };
    switch (found) {
    case 1:
        set(TypeCharacter, 1, LongestColumn);
        break;
    case 2:
    case 17:
        set(TypeNumber, 24, 0);
        break;
    case 3:
        set(TypeBoolean, 0, 0);
        break;
    case 4:
        set(TypeDateTime, 1, 0);
        break;
    case 5:
        set(TypeDateTime, 6, 0);
        break;
    case 6:
        set(TypeInteger2, 0, 0);
        break;
    case 7:
        set(TypeBinary27, 0, 0);
        break;
    case 8:
        set(TypeBinary, 0, 0);
        break;
    case 9:
        set(TypeDateTime, 4, 0);
        break;
    case 14:
        set(TypeInteger, 32, 0);
        break;
    case 15:
        set(TypeNumber, 32, 0);
        break;
    case 16:
        set(TypeInteger, 0, 0);
        break;
    case 19:
        set(TypeList, 24, 0);
        break;
    default:
        set(TypeCharacter, 0, LongestColumn);
        break;
    }
    return found < 0 ? 0 : TextSqlTypeNames + found;
}

int32_t ParseColumnLength(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return 0;
    value = std::round(value);
    if (value < 0)
        return 0;
    return value > LongestColumn ? LongestColumn : static_cast<int32_t>(value);
}
