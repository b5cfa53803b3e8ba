/*
 * Puts questions to a session's module through records whose address travels as one word, and
 * bounds the texts that come back. SqlAskModule sends a text and returns the answer;
 * GetSqlSessionAttribute has a zeroed record filled, overwrites the program's own fields and picks
 * one by its code. The session is made current before its module is called for that record.
 */
#include "sql/sql_session_info.h"

#include <cstring>
#include <memory>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"

namespace {

std::string BoundedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// The name of the oldest session on the connection.
std::string OldestOnConnection(const SqlSession& session) {
    std::string name;
    // The walk goes from the newest session to the oldest, so the last match overwrites the others
    // and stays.
    for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
        if (s->connection == session.connection)
            name = s->name;
    return name;
}

} // namespace

int16_t SqlAskModule(SqlConnection& connection, const std::string& text, std::string& answer) {
    // Cleared before the question is read, so text and answer must not be the same string; a
    // failing module then leaves it empty.
    answer.clear();
    std::vector<char> buffer(SqlAskAnswerSize, 0);
    // Goes in as the size of the question and is read back as the size of the answer.
    int32_t length = static_cast<int32_t>(text.size());
    SqlAskRecord record{&length, text.c_str(), buffer.data()};
    int16_t result = connection.CallModule(SqlRequestAsk, reinterpret_cast<SqlWord>(&record));
    if (result != 0)
        return result;
    if (length < 0)
        length = 0;
    // A reported length of 3000 is cut to the 2048 bytes of the buffer, since assign would
    // otherwise read past its end.
    if (length > SqlAskAnswerSize)
        length = SqlAskAnswerSize;
    answer.assign(buffer.data(), static_cast<size_t>(length));
    return 0;
}

int16_t GetSqlSessionAttribute(int16_t code, SqlSessionAttribute& out) {
    out = SqlSessionAttribute{};
    if (code < FirstSqlSessionAttribute || code > LastSqlSessionAttribute)
        return 1;
    auto info = std::make_unique<SqlSessionInfoRecord>();
    std::memset(info.get(), 0, sizeof *info);
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* session = registry.current;
    if (session != nullptr) {
        session->MakeCurrent(true);
        if (session->connection != nullptr && session->connection->started)
            session->connection->CallModule(SqlRequestInformation, reinterpret_cast<SqlWord>(info.get()));
        // The program's fields, written over whatever the module put there:
        // the names are given from the session below; no fetch runs yet.
        info->sessionName = nullptr;
        info->oldestName = nullptr;
        info->listingState = 0;
        info->rowsFetched = 0;
        registry.active = nullptr;
        registry.activeConnection = nullptr;
    }
    auto number = [&out](double value) {
        out.number = value;
        return int16_t{0};
    };
    auto text = [&out](std::string value) {
        out.isText = true;
        out.text = std::move(value);
        return int16_t{0};
    };
    switch (code) {
    case 130:
        return text(BoundedText(info->name, sizeof info->name));
    case 131:
        return number(info->number2);
    case 132:
        return text(BoundedText(info->text, sizeof info->text));
    case 133:
        return number(info->listingState);
    case 134:
        return number(info->number1);
    case 135:
        return number(info->rowsFetched);
    case 136:
        return text(session != nullptr ? session->name : std::string());
    case 137:
        return text(session != nullptr ? OldestOnConnection(*session) : std::string());
    // Only code 138 gets here, as the range was checked above.
    default:
        return number(info->number3);
    }
}
