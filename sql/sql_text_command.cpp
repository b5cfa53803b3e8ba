/*
 * Runs one text in the registry's current session, with guards around the two steps that may take
 * it. The keyword step is tried first and its result counts only when it returns true; otherwise
 * the preparation step decides the result. The step table starts out with functions that report
 * the step as not installed.
 */
#include "sql/sql_text_command.h"

#include "core/memory/scoped_value.h"
#include "core/memory/service.h"
#include "core/text/number_text.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"

namespace {

// The steps before the statement building is installed: the fatal error
// that names the missing step.
bool KeywordStepMissing(SqlSession&, const std::string&, int16_t&) {
    ServiceNotInstalled("SqlTextSteps()", "keywordStatement");
    return true;
}

int16_t PreparationStepMissing(SqlSession&, const std::string&) {
    ServiceNotInstalled("SqlTextSteps()", "prepareStatement");
    return 0;
}

std::string EvaluationStepMissing(const ItemAddress&, const std::string&) {
    ServiceNotInstalled("SqlTextSteps()", "evaluateText");
    return std::string();
}

// Puts the session's separators in place of the program's for its life.
class ScopedSeparators {
public:
    explicit ScopedSeparators(const SqlSession& session)
        : m_decimal(DecimalSeparator()), m_thousands(ThousandsSeparator()) {
        SetNumberSeparators(session.decimalSeparator, session.thousandsSeparator);
    }
    ~ScopedSeparators() { SetNumberSeparators(m_decimal, m_thousands); }
    // A copy would put the old separators back a second time.
    ScopedSeparators(const ScopedSeparators&) = delete;
    ScopedSeparators& operator=(const ScopedSeparators&) = delete;

private:
    uint8_t m_decimal;
    uint8_t m_thousands;
};

// Clears the active session when the run ends.
struct ActiveSessionEnd {
    ~ActiveSessionEnd() {
        SqlSessions().active = nullptr;
        SqlSessions().activeConnection = nullptr;
    }
};

} // namespace

SqlTextStepTable& SqlTextSteps() {
    static SqlTextStepTable steps{KeywordStepMissing, PreparationStepMissing, EvaluationStepMissing};
    return steps;
}

int16_t RunSqlTextCommand(const ItemAddress& caller, const char* text, int32_t length) {
    SqlSessionRegistry& registry = SqlSessions();
    SqlSession* session = registry.current;
    if (session == nullptr)
        return 0;
    // Declared before the other guards, so it is destroyed last: the active session is cleared
    // after the call context, the separators and the name scope are put back, and also on the
    // early return below.
    ActiveSessionEnd end;
    session->MakeCurrent(true);
    SqlConnection* connection = session->connection;
    // True from interface version 3 on, false without a connection or a module. It is set even for
    // an empty text and is not put back at the end.
    registry.batchedFetch =
        connection != nullptr && connection->module != nullptr && connection->module->interfaceVersion > 2;
    if (text == nullptr || length <= 0)
        return 0;
    // The length decides, so the text needs no terminator and may hold zero bytes.
    std::string statement(text, static_cast<size_t>(length));
    ScopedValue<const ItemAddress*> scope(registry.nameScope, &caller);
    ScopedValue<bool> inCommand(registry.inSqlCommand, true);
    ScopedSeparators separators(*session);
    SqlCallContextScope callContext(connection, &caller);
    int16_t result = 0;
    if (SqlTextSteps().keywordStatement(*session, statement, result))
        return result;
    return SqlTextSteps().prepareStatement(*session, statement);
}
