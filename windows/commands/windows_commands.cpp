#include "windows/commands/windows_commands.h"

#include "method/command_numbers.h"
#include "windows/commands/enter_data_command.h"

namespace {

constexpr CommandRow Rows[] = {
    {CommandEnterData, CommandEnterData, ExecuteEnterDataCommand},
};

} // namespace

std::span<const CommandRow> WindowsCommandRows() {
    return Rows;
}
