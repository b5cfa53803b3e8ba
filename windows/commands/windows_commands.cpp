#include "windows/commands/windows_commands.h"

#include "method/command_numbers.h"
#include "windows/commands/enter_data_command.h"
#include "windows/commands/window_commands.h"

namespace {

constexpr CommandRow Rows[] = {
    {CommandEnterData, CommandEnterData, ExecuteEnterDataCommand},
    {CommandCloseAllWindows, CommandCloseAllWindows, ExecuteCloseWindowCommands},
    {CommandCloseOtherWindows, CommandCloseOtherWindows, ExecuteCloseWindowCommands},
    {CommandCloseWindowOfClass, CommandCloseWindowOfClass, ExecuteWindowOfClassCommands},
    {CommandCloseFrontWindow, CommandCloseFrontWindow, ExecuteCloseWindowCommands},
    {CommandWindowOpen, CommandWindowOpen, ExecuteWindowOfClassCommands},
    {CommandRemoveEventMethod, CommandRemoveEventMethod, ExecuteRemoveEventMethodCommand},
    {CommandRedrawAll, CommandRedrawRange, ExecuteRedrawCommands},
    {CommandFieldEnabled, CommandFieldShown, ExecuteFieldTestCommands},
    {CommandHideFields, CommandShowFields, ExecuteFieldStateCommands},
    {CommandDisableFields, CommandEnableFields, ExecuteFieldStateCommands},
};

} // namespace

std::span<const CommandRow> WindowsCommandRows() {
    return Rows;
}
