#include "sql/commands/sql_commands.h"

#include "method/command_numbers.h"
#include "sql/commands/sql_statement_command.h"

namespace {

constexpr CommandRow Rows[] = {
    {CommandSqlStatement, CommandSqlStatement, ExecuteSqlStatementCommand},
};

} // namespace

std::span<const CommandRow> SqlCommandRows() {
    return Rows;
}
