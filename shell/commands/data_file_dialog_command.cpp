/*
 * The text of parameter 0 becomes the alias, the alias goes to the dialog's opener, and its result
 * is mapped to the line's answer.
 */
#include "shell/commands/data_file_dialog_command.h"

#include "core/memory/counted_string.h"
#include "method/run/data_commands.h"
#include "method/store/parameter_access.h"
#include "shell/dialogs/program_file_dialogs.h"

int16_t ExecuteOpenDataFileDialogCommand(CommandLine& line, const ItemAddress& address) {
    String255 alias;
    GetParameterText(line, address, alias, false);
    OpenDataFile* opened = nullptr;
    return AnswerOfDataFileDialog(OpenFileWithDialog(opened, false, &alias));
}
