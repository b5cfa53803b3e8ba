#include "output/commands/output_commands.h"

#include "output/commands/channel_commands.h"
#include "output/commands/channel_read_commands.h"
#include "output/commands/import_export_commands.h"

namespace {

constexpr CommandRow Rows[] = {
    {CommandOpenPort, CommandChoosePort, ExecuteReportDestinationCommands},
    {CommandCloseOutputFile, CommandSetPortParameters, ExecuteReportDestinationCommands},
    {CommandOpenOutputFile, CommandChooseOutputFile, ExecuteReportDestinationCommands},
    {CommandOpenInputFile, CommandCloseInputFile, ExecuteReportDestinationCommands},
    {CommandWriteToOutputFile, CommandWriteToPort, ExecuteChannelWriteCommands},
    {CommandReadFromFile, CommandReadFromPort, ExecuteChannelReadCommands},
    {CommandOpenImportFile, CommandOpenImportFile, ExecuteImportExportCommands},
    {CommandOpenImportPort, CommandOpenImportPort, ExecuteImportExportCommands},
    {CommandImportRecord, CommandCloseImport, ExecuteImportExportCommands},
};

} // namespace

std::span<const CommandRow> OutputCommandRows() {
    return Rows;
}
