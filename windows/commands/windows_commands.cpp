/*
 * Ties command numbers to the functions that carry them out, in one constant table handed out as a
 * span. The handlers come from the included command headers, and nothing is run or registered
 * here; the caller of WindowsCommandRows does that with the rows.
 */
#include "windows/commands/windows_commands.h"

#include "method/command_numbers.h"
#include "windows/commands/enter_data_command.h"
#include "windows/commands/event_code_commands.h"
#include "windows/commands/open_window_command.h"
#include "windows/commands/queue_event_commands.h"
#include "windows/commands/toolbar_commands.h"
#include "windows/commands/window_commands.h"

namespace {

// A row gives the first and last number it covers and then the handler, so a single command
// repeats its number. Whatever numbers lie between the two ends go to the same handler, which
// matters when a command is added or renumbered. A handler may stand in several rows:
// ExecuteFieldStateCommands serves both the hide and show pair and the disable and enable pair.
constexpr CommandRow Rows[] = {
    {CommandEnterData, CommandEnterData, ExecuteEnterDataCommand},
    {CommandEnterDataInWindow, CommandEnterDataInWindow, ExecuteWindowEnterDataCommand},
    {CommandCloseAllWindows, CommandCloseAllWindows, ExecuteCloseWindowCommands},
    {CommandCloseOtherWindows, CommandCloseOtherWindows, ExecuteCloseWindowCommands},
    {CommandOpenWindow, CommandOpenWindow, ExecuteOpenWindowCommands},
    {CommandOpenWindowMinimized, CommandOpenWindowMaximized, ExecuteOpenWindowCommands},
    {CommandCloseWindowOfClass, CommandCloseWindowOfClass, ExecuteWindowOfClassCommands},
    {CommandCloseFrontWindow, CommandCloseFrontWindow, ExecuteCloseWindowCommands},
    {CommandWindowOpen, CommandWindowOpen, ExecuteWindowOfClassCommands},
    {CommandSetEventMethod, CommandSetEventMethod, ExecuteSetEventMethodCommand},
    {CommandRemoveEventMethod, CommandRemoveEventMethod, ExecuteRemoveEventMethodCommand},
    {CommandRedrawAll, CommandRedrawRange, ExecuteRedrawCommands},
    {CommandRedrawVariables, CommandRedrawVariables, ExecuteRedrawVariablesCommand},
    {CommandRedrawLists, CommandRedrawLists, ExecuteRedrawListsCommand},
    {CommandFieldEnabled, CommandFieldShown, ExecuteFieldTestCommands},
    {CommandHideFields, CommandShowFields, ExecuteFieldStateCommands},
    {CommandSetWindowTitle, CommandSetWindowTitle, ExecuteSetWindowTitleCommand},
    {CommandDisableFields, CommandEnableFields, ExecuteFieldStateCommands},
    {CommandSetWindowOption, CommandSetWindowOption, ExecuteSetWindowOptionCommand},
    {CommandStayOnField, CommandGoToField, ExecuteWindowCommandGroup340},
    {CommandGoToCommand, CommandKeepField, ExecuteWindowCommandGroup340},
    {CommandQueueWindowUpdate, CommandQueueWindowUpdate, ExecuteWindowCommandGroup398},
    {CommandQueueWindowClose, CommandQueueWindowClose, ExecuteWindowCommandGroup398},
    {CommandQueueCancel, CommandQueueQuit, ExecuteQueueEventCommands},
    {CommandSetToolbarButtonSize, CommandRedrawToolbar, ExecuteToolbarCommands},
};

} // namespace

std::span<const CommandRow> WindowsCommandRows() {
    // The span points at the table itself, which lives as long as the program, and takes its
    // length from the array, so a new row needs no count changed.
    return Rows;
}
