/*
 * Offers the SQL commands to the method language as table rows, each pairing a first and last
 * command number with the function that runs that range.
 */
#include "sql/commands/sql_commands.h"

#include "method/command_numbers.h"
#include "sql/commands/sql_command_handler.h"
#include "sql/commands/sql_statement_command.h"

namespace {

// Numbers outside the ranges are not claimed: 371 ends one row and 373 starts the next, so 372 is
// in neither. 478 has a row of its own between 474 to 477 and 479 because another handler runs it.
constexpr CommandRow Rows[] = {
    {CommandSqlStatement, CommandSqlStatement, ExecuteSqlStatementCommand},
    {CommandSqlBuildStatement, CommandSqlBuildStatement, ExecuteAccessModuleCommands},
    {CommandSqlBuildAndRun, CommandSqlBuildAndRun, ExecuteAccessModuleCommands},
    {CommandSqlBuildInSession, CommandSqlBuildInSession, ExecuteAccessModuleCommands},
    {CommandSqlStartSession, CommandSqlLogOn, ExecuteSqlCommands},
    {CommandSqlLogOff, CommandSqlResetStatement, ExecuteSqlCommands},
    {CommandSqlRunStatement, CommandSqlFetchRow, ExecuteSqlCommands},
    {CommandSqlOpenSession, CommandSqlListSessions, ExecuteSqlCommands},
    {CommandSqlTables, CommandSqlCommitModeAgain, ExecuteSqlCommands},
    {CommandSqlPrefixedText, CommandSqlBatchRows, ExecuteSqlCommands},
    {CommandSqlUseSession, CommandSqlModuleList, ExecuteSqlCommands},
    {CommandSqlCharacterTables, CommandSqlCharacterTables, ExecuteSqlCommands},
    {CommandSqlExecute, CommandSqlTypeScheme, ExecuteSqlCommands},
    {CommandSqlFetchRowLast, CommandSqlFetchRowPrior, ExecuteSqlCommands},
    {CommandSqlFetchRowFirst, CommandSqlFetchRowNext, ExecuteSqlCommands},
};

} // namespace

// The span points into a constant array that lives as long as the program.
std::span<const CommandRow> SqlCommandRows() {
    return Rows;
}
