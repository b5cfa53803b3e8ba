/*
 * Recognises a text that starts with a keyword in angle brackets and carries it out as a session
 * operation. RunSqlKeywordStatement evaluates a leading calculation, has FindSqlKeyword turn the
 * keyword into a number, prepares the operand, makes sure a session is active and passes all of it
 * to RunSqlOperation. That function works on the active session and connection in the shared
 * session registry, which therefore have to be set before it is called. Results go back as method
 * error codes, mostly through SqlOperationMapped.
 */
#include "sql/commands/sql_keyword_statement.h"

#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/field_items.h"
#include "sql/commands/sql_command_handler.h"
#include "sql/commands/sql_session_operations.h"
#include "sql/commands/sql_text_preparation.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_bind_text.h"
#include "sql/sql_connection.h"
#include "sql/sql_errors.h"
#include "sql/sql_list_rows.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "sql/sql_statement_text.h"

namespace {

// The working copy of a statement: its first characters.
constexpr size_t WorkingLimit = 255;
// The parameter kind of a name list.
constexpr int16_t NameListKind = 3;

// Only spaces are dropped, so a leading tab stays; a text of nothing but spaces becomes empty.
std::string WithoutLeadingBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// A statement that begins with a bracketed calculation begins with its
// value instead.
void SubstituteLeadingBracket(const ItemAddress& caller, std::string& statement) {
    if (statement.empty() || statement[0] != '[')
        return;
    size_t close = statement.find(']');
    if (close == std::string::npos)
        return;
    // Both brackets go with the calculation. In "[kw]mydb" the closing bracket is at 3, so "kw" is
    // evaluated and "mydb" follows its value.
    statement.replace(0, close + 1, EvaluateSqlCalculation(caller, statement.substr(1, close - 1)));
}

// The session operations the keyword statements add to those of the SQL
// commands.
int16_t CloseSessionsByWord(const std::string& operand) {
    std::string word = UpperSqlText(operand);
    SqlSessionRegistry& registry = SqlSessions();
    if (word == UpperSqlText(ResourceTextString(TextSqlWordAll))) {
        CloseSqlSessions(SqlCloseAll, true);
        return 0;
    }
    if (word == UpperSqlText(ResourceTextString(TextSqlWordConnection)))
        CloseSqlSessions(SqlCloseConnection, true);
    else if (word.empty())
        CloseSqlSessions(SqlCloseCurrent, true);
    else
        return SqlOperationMapped(-ErrorSqlCloseWord);
    // The session that was current may be among those just closed, so the newest one left takes
    // its place before the active session is set again.
    registry.current = registry.newest;
    SqlOperationMakeActive();
    return 0;
}

// Without a word only the current session's statements end. An unknown word is an error and resets
// nothing.
int16_t EndStatementsByWord(const std::string& operand) {
    std::string word = UpperSqlText(operand);
    if (word == UpperSqlText(ResourceTextString(TextSqlWordAll)))
        return ResetSqlSessionStatements(SqlScopeAll);
    if (word == UpperSqlText(ResourceTextString(TextSqlWordConnection)))
        return ResetSqlSessionStatements(SqlScopeConnection);
    if (word.empty())
        return ResetSqlSessionStatements(SqlScopeCurrent);
    return SqlOperationMapped(-ErrorSqlEndWord);
}

// No word means automatic. The mode is stored on the connection first and sent second, so it can
// be chosen before logging on.
int16_t SetCommitModeByWord(SqlConnection& connection, const std::string& operand) {
    std::string word = UpperSqlText(operand);
    if (word.empty() || word == UpperSqlText(ResourceTextString(TextSqlWordAutomatic)))
        connection.commitMode = 1;
    else if (word == UpperSqlText(ResourceTextString(TextSqlWordManual)))
        connection.commitMode = 0;
    else
        return SqlOperationMapped(-ErrorSqlCommitModeWord);
    // Without a connection there is no one to tell yet; operation 45 can send the stored mode
    // later.
    if (!connection.connected)
        return 0;
    return SqlOperationMapped(connection.CallModule(SqlRequestCommitMode, connection.commitMode));
}

// The operand's names bound as the session's column slots; "+" first adds
// them to the slots there are.
int16_t BindColumns(SqlSession& session, const ItemAddress& caller, const std::string& operand) {
    // The operand arrives with its leading blanks, unlike those of the other operations, so they
    // have to go before the "+" can be looked for.
    std::string text = WithoutLeadingBlanks(operand);
    bool append = !text.empty() && text[0] == '+';
    if (append)
        text.erase(0, 1);
    MemoryBlock list;
    int32_t errorStart = 0, errorEnd = 0;
    if (int16_t error =
            TokeniseMethodText(caller, NameListKind, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), list, errorStart, errorEnd, true);
        error != 0)
        return error;
    FieldListTable table;
    ResolveNameListParameter(caller, list.Data(), list.Length(), table, false, true);
    // The old slots are cleared only once the new names have been tokenised, so a text with an
    // error in it leaves the existing binding as it was.
    if (!append)
        ClearSqlColumnSlots(session);
    for (int32_t n = 1; n <= table.Count(); ++n) {
        // Each name is bound through a working copy that is cleared afterwards; the table's own
        // entry is left alone.
        VariableReference reference;
        reference.Reset();
        reference.CopyFrom(table.Entry(n).reference);
        BindSqlColumn(session, reference);
        reference.Clear();
    }
    return 0;
}

// The statement to the module as server text: the keyword as written, the
// rest evaluated.
int16_t SendServerText(SqlSession& session, const ItemAddress& caller, const std::string& statement,
                       size_t keywordEnd) {
    // Server text needs a module that is connected; otherwise nothing is evaluated or sent.
    SqlConnection* connection = session.connection;
    if (connection == nullptr || !connection->connected)
        return SqlOperationMapped(-1);
    // Built from the whole statement, because the operand comes from a copy cut at 255 characters.
    // For "<FOO>a[x]" keywordEnd is 5: "<FOO>" stays as written and only "a[x]" is evaluated.
    std::string text = statement.substr(0, keywordEnd) +
                       SubstituteSqlBracketCalculations(caller, statement.substr(keywordEnd));
    int16_t error = 0;
    SqlRewriteText(*connection, session, text, error);
    return error;
}

} // namespace

int16_t FindSqlKeyword(const ItemAddress& caller, const std::string& text, size_t& keywordEnd) {
    keywordEnd = 0;
    size_t close = text.find('>');
    if (text.empty() || text[0] != '<' || close == std::string::npos)
        return 0;
    // For "<COMMIT> x" the ">" is at 7, so keywordEnd is 8. It counts in the text as written, even
    // where the keyword is a calculation whose value has another length, so callers can cut the
    // original text with it.
    keywordEnd = close + 1;
    std::string written = UpperSqlText(SubstituteSqlBracketCalculations(caller, text.substr(0, keywordEnd)));
    // The numbers are tried in rising order until the first empty text, so a gap in the resource
    // texts would hide all keywords after it.
    for (int16_t k = 1;; ++k) {
        std::string keyword = UpperSqlText(ResourceTextString(TextSqlKeywordBase + k));
        if (keyword.empty())
            return -1;
        if (k >= SqlKeywordFirstDirective && k <= SqlKeywordLastDirective) {
            // A directive may carry more text inside its brackets, so only its beginning is
            // compared. It is reported as 0, with keywordEnd still set.
            if (written.compare(0, keyword.size(), keyword) == 0)
                return 0;
        } else if (written == keyword) {
            return k;
        }
    }
}

bool RunSqlKeywordStatement(const ItemAddress& caller, const std::string& text, int16_t& result) {
    result = 0;
    if (text.empty())
        return true;
    std::string statement = text;
    SubstituteLeadingBracket(caller, statement);
    // The keyword is looked for in this copy only: a ">" after the first 255 characters is not
    // found, and the text then counts as an ordinary statement.
    std::string working = statement.substr(0, WorkingLimit);
    size_t keywordEnd = 0;
    int16_t code = FindSqlKeyword(caller, working, keywordEnd);
    // The caller still has to run the text itself, and no session has been opened for it here.
    if (code == 0)
        return false;
    if (code > 0) {
        // Server text goes out with its keyword, so that one is not cut off here.
        if (code != SqlKeywordServerText)
            working.erase(0, keywordEnd);
        if (code == SqlKeywordPrepareOnly) {
            if (statement.size() > keywordEnd) {
                statement.erase(0, keywordEnd);
                SubstituteLeadingBracket(caller, statement);
            }
            working.clear();
        } else {
            working = SubstituteSqlBracketCalculations(caller, working);
        }
        // Column binding strips the blanks itself when it looks for its "+".
        if (code != SqlKeywordBindColumns && code != SqlKeywordPrepareOnly)
            working = WithoutLeadingBlanks(working);
    }
    SqlSessionRegistry& registry = SqlSessions();
    // Opening and using a session choose their own session, so no default session is opened for
    // them first. An unknown keyword does need one, since it is sent to the module.
    if (registry.active == nullptr && code != SqlKeywordOpenSession && code != SqlKeywordUseSession) {
        if (registry.newest != nullptr) {
            // A session that exists is taken up again before a new one is opened.
            registry.current = registry.newest;
        } else if (int16_t opened = OpenSqlSession(false, ResourceTextString(TextSqlDefaultSession), false);
                   opened < 0) {
            // The active session is set on the failing path too, before the error is mapped, so
            // the registry is settled whichever way this ends.
            SqlOperationMakeActive();
            result = SqlOperationMapped(opened);
            return true;
        }
        SqlOperationMakeActive();
    }
    result = RunSqlOperation(code, working, keywordEnd, caller, statement);
    return true;
}

int16_t RunSqlOperation(int16_t code, const std::string& operand, size_t keywordEnd,
                        const ItemAddress& caller, const std::string& statement) {
    SqlSessionRegistry& registry = SqlSessions();
    // These two come before the check for a session, as they are the operations that may run
    // without one.
    if (code == SqlKeywordOpenSession || code == SqlKeywordUseSession)
        return SqlOperationOpenSession(code, operand);
    SqlSession* session = registry.active;
    SqlConnection* connection = registry.activeConnection;
    // From here on the session and its connection are both present, and the cases use them without
    // a further test.
    if (session == nullptr || connection == nullptr)
        return SqlOperationMapped(-1);
    switch (code) {
    // An unknown keyword and server text share one path; both need the full statement and the end
    // of its keyword rather than the operand.
    case -1:
    case SqlKeywordServerText:
        return SendServerText(*session, caller, statement, keywordEnd);
    case 1:
        return SqlOperationMapped(StartSqlSession(*connection, operand));
    case 2:
        connection->SetDataSourceName(operand);
        return 0;
    case 3:
        connection->SetUserName(operand);
        return 0;
    case 4:
        // The length goes along with the bytes, so the password does not depend on a terminating
        // zero.
        connection->SetPassword(operand.data(), operand.size());
        return 0;
    case 5:
        session->fetchFile.SetName(operand);
        return 0;
    case 6:
        session->fetchFile.Delete();
        return 0;
    case 7:
        // A file that does not open is reported as the general failure -1.
        return session->fetchFile.Open() ? 0 : SqlOperationMapped(-1);
    case 8:
        session->fetchFile.Close();
        return 0;
    case 9:
    case 10:
        return ReconnectSqlSession(code);
    case 13:
        return SqlOperationRunStatement(*session);
    case 14:
        return CloseSessionsByWord(operand);
    // The fetches share one function, which tells them apart by the code passed on.
    case 15:
    case 17:
    case 19:
    case 27:
    case 42:
    case 43:
        return SqlOperationFetch(*session, caller, code, operand);
    case 16:
        return EndStatementsByWord(operand);
    case SqlKeywordBindColumns:
        return BindColumns(*session, caller, operand);
    case 21:
    case 22:
        // With no connection there is nothing to commit or roll back, and that counts as success.
        if (!connection->connected)
            return 0;
        return SqlOperationMapped(
            connection->CallModule(code == 21 ? SqlRequestCommit : SqlRequestRollback, 0));
    case 23:
        return SetCommitModeByWord(*connection, operand);
    case 24:
        ListAllSqlSessionsNext(*session);
        return 0;
    case 25:
        return SqlOperationListing(*session, SqlScopeCurrent, std::string(), false);
    case 26:
        return SqlOperationListing(*session, SqlScopeCurrent, operand, true);
    case 34:
    case 35:
        // The flag tells the two operations apart: 34 passes 1 and 35 passes 0.
        return CollectSqlBindVariables(*session, operand, code == 34 ? 1 : 0, caller);
    case 36:
        return SqlOperationListing(*session, SqlScopeConnection, operand, true);
    case 37: {
        int16_t error = 0;
        return FillSqlListFromModule(*connection, error);
    }
    case 38:
        return SqlOperationListing(*session, SqlScopeConnection, std::string(), false);
    case 40:
        return SqlOperationBatchRows(*connection, operand);
    case 44:
        // Loading character tables is not built yet.
        return SqlOperationMapped(-ErrorCommandNotBuilt);
    case 45:
        // Unlike commit and rollback, sending the mode again without a connection is an error.
        // Setting it with operation 23 is not, since that at least stores it.
        if (!connection->connected)
            return ErrorSqlScope;
        return SqlOperationMapped(connection->CallModule(SqlRequestCommitMode, connection->commitMode));
    default:
        // 11, 12, the directives and 41: nothing is sent.
        return 0;
    }
}
