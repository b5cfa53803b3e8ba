/*
 * Feeds the command rows of the subsystems into the one command table, a single time per run of
 * the program, with a flag that turns later calls away.
 */
#include "shell/app/command_registration.h"

#include "design/generator_dialogs.h"
#include "method/command_table.h"
#include "output/commands/output_commands.h"
#include "shell/app/error_handler_commands.h"
#include "shell/commands/shell_commands.h"
#include "sql/commands/sql_commands.h"
#include "windows/commands/windows_commands.h"

namespace {

struct RegistrationState {
    bool registered = false;
};

RegistrationState& Registration() {
    static RegistrationState state;
    return state;
}

} // namespace

void RegisterApplicationCommands() {
    if (Registration().registered)
        return;
    // Set before the rows go in, so a call made during the registration would return at once.
    Registration().registered = true;
    CommandTable::RegisterRows(SqlCommandRows());
    CommandTable::RegisterRows(ShellCommandRows());
    CommandTable::RegisterRows(WindowsCommandRows());
    CommandTable::RegisterRows(OutputCommandRows());
    CommandTable::RegisterRows(ErrorHandlerCommandRows());
    CommandTable::RegisterRows(GeneratorCommandRows());
}
