/*
 * Lists first and last command numbers with the function that runs them, and hands the list out as
 * a view of static storage.
 */
#include "shell/commands/shell_commands.h"

#include "method/command_numbers.h"
#include "shell/commands/data_file_dialog_command.h"
#include "shell/commands/dde_commands.h"
#include "shell/commands/printer_commands.h"

namespace {

// DDE takes two rows because 319 to 325, between its ranges, are not DDE commands.
constexpr CommandRow Rows[] = {
    {CommandDdeSetChannel, CommandDdeSetTimeout, ExecuteDdeCommands},
    {CommandDdeClearItemName, CommandDdeAddToItemName, ExecuteDdeCommands},
    {CommandSelectPrinter, CommandSelectPrinter, ExecutePrinterCommands},
    {CommandPrinterSetup, CommandPrinterSetup, ExecutePrinterCommands},
    {CommandOpenDataFileDialog, CommandOpenDataFileDialog, ExecuteOpenDataFileDialogCommand},
};

} // namespace

std::span<const CommandRow> ShellCommandRows() {
    return Rows;
}
