/*
 * Connects the method-language side of SQL to the SQL text command and to the calculations by
 * filling their function slots. The two wrappers look up the name scope at each call, so one
 * installation serves commands that run under different scopes.
 */
#include "sql/commands/sql_statement_building.h"

#include "core/host/sql_values.h"
#include "data/context/variable_reference.h"
#include "sql/commands/sql_keyword_statement.h"
#include "sql/commands/sql_name_list_text.h"
#include "sql/commands/sql_text_preparation.h"
#include "sql/sql_sessions.h"
#include "sql/sql_text_command.h"

namespace {

// The scope of the running SQL text command's names (the program's, when
// none is set).
const ItemAddress& NameScope() {
    // Static because the function returns a reference, which has to outlive the call.
    static const ItemAddress none;
    const ItemAddress* scope = SqlSessions().nameScope;
    return scope != nullptr ? *scope : none;
}

bool KeywordStatement(SqlSession&, const std::string& text, int16_t& result) {
    return RunSqlKeywordStatement(NameScope(), text, result);
}

int16_t PrepareStatement(SqlSession& session, const std::string& text) {
    return PrepareSqlStatementText(session, NameScope(), text);
}

} // namespace

void InstallSqlStatementBuilding() {
    SqlTextSteps().keywordStatement = KeywordStatement;
    SqlTextSteps().prepareStatement = PrepareStatement;
    SqlTextSteps().evaluateText = SubstituteSqlBracketCalculations;
    SqlValues().nameListText = BuildSqlNameListText;
}
