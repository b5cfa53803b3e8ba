/*
 * Serves values of the SQL sessions to calculations by writing each answer into the caller's value
 * cell. InstallSqlValueServices places the functions in the host's service tables, through which
 * they are reached. A connection question makes the current session active, matches its text
 * against the keyword resources and either reads a fact from the module record or passes the text
 * to the module. The active session pointers in the shared registry are cleared again before
 * control returns.
 */
#include "sql/sql_values.h"

#include <string>

#include "core/host/program_state.h"
#include "core/host/sql_values.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_services.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "sql/sql_connection.h"
#include "sql/sql_session_info.h"
#include "sql/sql_session_services.h"
#include "sql/sql_sessions.h"

namespace {

// The most characters of the text searched for a keyword.
constexpr size_t KeywordSearchLimit = 254;

void SetText(ValueCell& cell, const std::string& text) {
    cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

void SetApplicationError(int32_t text) {
    String255 message(ResourceTextString(text).c_str());
    ProgramState().application.setErrorCodeAndText(ErrorSqlConnectionInfo, &message);
}

// Changes the letters a to z alone; bytes of other characters stay as they are, whatever the
// locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The number (from 1) of the first keyword text found in the text; 0 for
// none.
int32_t KeywordOf(const std::string& text) {
    std::string searched = Upper(text.substr(0, KeywordSearchLimit));
    // The order of the resource texts decides, not the position in the text: with keywords 1 and 3
    // both present the answer is 1. The first empty resource text ends the list, so number 3 reads
    // text 8712 only if 8710 and 8711 are not empty.
    for (int32_t n = 1;; ++n) {
        std::string keyword = Upper(ResourceTextString(TextSqlInfoKeywords + n - 1));
        if (keyword.empty())
            return 0;
        if (searched.find(keyword) != std::string::npos)
            return n;
    }
}

// Clears the active session when the answer is given.
struct ActiveSessionEnd {
    ~ActiveSessionEnd() {
        SqlSessions().active = nullptr;
        SqlSessions().activeConnection = nullptr;
    }
};

} // namespace

int16_t ReadSqlAttribute(int16_t code, ValueCell& out) {
    // This code is answered from the registry itself and needs no session attribute.
    if (code == SqlAccessValueAttribute) {
        out.SetNumber(SqlSessions().accessValue, SubtypeFloating);
        return 0;
    }
    SqlSessionAttribute attribute;
    int16_t result = GetSqlSessionAttribute(code, attribute);
    if (result != 0)
        return result;
    if (attribute.isText)
        SetText(out, attribute.text);
    else
        out.SetNumber(attribute.number, SubtypeFloating);
    return 0;
}

void GetSqlConnectionInfo(ValueCell& value) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    std::string text = bytes != nullptr && length > 0
                           ? std::string(reinterpret_cast<const char*>(bytes), length)
                           : std::string();
    SqlSessionRegistry& registry = SqlSessions();
    // Declared ahead of MakeCurrent, so that each return below, the early ones included, clears
    // the active pointers.
    ActiveSessionEnd end;
    if (registry.current != nullptr)
        registry.current->MakeCurrent(true);
    SqlConnection* connection = registry.activeConnection;
    if (connection == nullptr) {
        SetText(value, std::string());
        SetApplicationError(TextSqlNoConnection);
        return;
    }
    // A connection may have no module; the keyword answers are then empty texts without an
    // application error.
    const SqlModuleRecord* module = connection->module.get();
    switch (KeywordOf(text)) {
    case 0: {
        std::string answer;
        if (SqlAskModule(*connection, text, answer) != 0) {
            SetText(value, std::string());
            SetApplicationError(TextSqlQuestionFailed);
            return;
        }
        SetText(value, answer);
        return;
    }
    case 1:
        SetText(value, module != nullptr ? module->library.File().folder : std::string());
        return;
    case 3:
        SetText(value, module != nullptr ? module->library.File().fileName : std::string());
        return;
    default:
        SetText(value, module != nullptr ? module->name : std::string());
        return;
    }
}

void InstallSqlValueServices() {
    SqlValues().attribute = ReadSqlAttribute;
    SqlValues().connectionInfo = GetSqlConnectionInfo;
    RowServices().references.boundColumnValue = ReadSqlBoundColumnValue;
}
