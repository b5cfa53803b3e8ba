// The commands of the subsystems above the method language, as the
// application registers them: each registered row takes the place of the
// table's not-built row, in the table built now and in one built again after
// the table was freed (the end of an application), and a command that nobody
// registered still answers as not built.
#include <gtest/gtest.h>

#include "data/context/variable_reference.h"
#include "method/command_numbers.h"
#include "method/command_table.h"
#include "method/interpreter_loop.h"
#include "method/stored_method_line.h"
#include "output/commands/channel_commands.h"
#include "shell/app/error_handler_commands.h"
#include "shell/commands/data_file_dialog_command.h"
#include "shell/commands/dde_commands.h"
#include "shell/commands/printer_commands.h"
#include "sql/commands/sql_statement_command.h"
#include "windows/commands/enter_data_command.h"

namespace {

// The window command that restores a saved field move, which no subsystem
// registers yet.
constexpr uint16_t UnregisteredWindowCommand = 346;

TEST(CommandRegistration, RegisteredRowsReplaceNotBuiltOnesAndTheRestStayNotBuilt) {
    const struct {
        uint16_t command;
        CommandHandler handler;
    } registered[] = {
        {CommandOpenPort, ExecuteReportDestinationCommands},
        {CommandCloseInputFile, ExecuteReportDestinationCommands},
        {CommandWriteToPort, ExecuteChannelWriteCommands},
        {CommandDdeSetChannel, ExecuteDdeCommands},
        {CommandDdeAddToItemName, ExecuteDdeCommands},
        {CommandSelectPrinter, ExecutePrinterCommands},
        {CommandPrinterSetup, ExecutePrinterCommands},
        {CommandOpenDataFileDialog, ExecuteOpenDataFileDialogCommand},
        {CommandEnterData, ExecuteEnterDataCommand},
        {CommandEnterDataInWindow, ExecuteWindowEnterDataCommand},
        {CommandSqlStatement, ExecuteSqlStatementCommand},
        {CommandInstallErrorHandler, ExecuteErrorHandlerCommands},
        {CommandRetryHandledLine, ExecuteErrorHandlerCommands},
    };
    bool built = CommandTable::IsBuilt();
    for (const char* table : {"the table built first", "the table built again"}) {
        SCOPED_TRACE(table);
        CommandTable& commands = CommandTable::Instance();
        for (const auto& row : registered)
            EXPECT_EQ(commands.HandlerOf(row.command), row.handler) << row.command;
        // The neighbours of the registered rows keep the table's own handlers.
        EXPECT_EQ(commands.HandlerOf(CommandOpenDataFileDialog - 1), commands.HandlerOf(422));
        EXPECT_NE(commands.HandlerOf(CommandEnterData + 1), ExecuteUnknownCommand);

        CommandHandler handler = commands.HandlerOf(UnregisteredWindowCommand);
        EXPECT_EQ(handler, ExecuteUnknownCommand);
        // Not built: the line takes back its count and does no work.
        EditableCommandLine line(UnregisteredWindowCommand);
        int32_t counted = Interpreter().executedLineCount;
        EXPECT_EQ(handler(line, ItemAddress{}), 0);
        EXPECT_EQ(Interpreter().executedLineCount, counted - 1);

        CommandTable::FreeCommandTable();
        CommandTable::BuildCommandTable();
    }
    if (!built)
        CommandTable::FreeCommandTable();
}

} // namespace
