/*
 * Ties ranges of command numbers to the functions that run them and hands the table out for
 * registration. A function that serves several numbers is given the whole line and tells its
 * commands apart by the command number, so a new command needs both a row here and a case in its
 * handler.
 */
#include "output/commands/output_commands.h"

#include "output/commands/channel_commands.h"
#include "output/commands/channel_read_commands.h"
#include "output/commands/clipboard_commands.h"
#include "output/commands/report_commands.h"
#include "output/commands/import_export_commands.h"
#include "output/commands/query_commands.h"

namespace {

// Both ends belong to a row, and a single command stands at both. The row from 94 to 96 covers
// importing a record, opening the DDE source (95) and closing. Opening the file (84) and the port
// (89) have rows of their own, since numbers such as 90 and 91 go to another handler.
constexpr CommandRow Rows[] = {
    {CommandOpenPort, CommandChoosePort, ExecuteReportDestinationCommands},
    {CommandCloseOutputFile, CommandSetPortParameters, ExecuteReportDestinationCommands},
    {CommandOpenOutputFile, CommandChooseOutputFile, ExecuteReportDestinationCommands},
    {CommandOpenInputFile, CommandCloseInputFile, ExecuteReportDestinationCommands},
    {CommandWriteToOutputFile, CommandWriteToPort, ExecuteChannelWriteCommands},
    {CommandReadFromFile, CommandReadFromPort, ExecuteChannelReadCommands},
    {CommandPrintQueryFile, CommandPrintQueryFile, ExecuteReportCommands},
    {CommandUseReportPrinterSetup, CommandUseReportPrinterSetup, ExecuteReportCommands},
    {CommandSetReportName, CommandChooseReport, ExecuteReportCommands},
    {CommandStartReport, CommandPrintReport, ExecuteReportCommands},
    {CommandStartPrintJob, CommandEndPrintJob, ExecuteReportCommands},
    {CommandPrintFromList, CommandPrintFromList, ExecuteReportCommandGroup103},
    {CommandSetExportFormat, CommandSetLineWidth, ExecuteReportCommandGroup103},
    {CommandChooseDestination, CommandChooseDestination, ExecutePrintCommands},
    {CommandSendToFile, CommandSendToFile, ExecutePrintCommands},
    {CommandSendToPort, CommandSendToPort, ExecutePrintCommands},
    {CommandSendToPreview, CommandSendToPreview, ExecutePrintCommands},
    {CommandSendToWindowField, CommandSendToWindowField, ExecutePrintCommands},
    {CommandSendAsDdeServer, CommandSendAsDdeServer, ExecutePrintCommands},
    {CommandSendToDde, CommandSendToDde, ExecutePrintCommands},
    {CommandSendToPrinter, CommandSendToClipboard, ExecutePrintCommands},
    {CommandOpenImportFile, CommandOpenImportFile, ExecuteImportExportCommands},
    {CommandOpenImportPort, CommandOpenImportPort, ExecuteImportExportCommands},
    {CommandImportRecord, CommandCloseImport, ExecuteImportExportCommands},
    {CommandClipboardCut, CommandClipboardTest, ExecuteClipboardCommands},
    {CommandOpenQueryFromTemplate, CommandOpenQueryFromTemplate, OpenQueryCommand},
};

} // namespace

// The table is constant and lives as long as the program, so the span stays valid after the call.
std::span<const CommandRow> OutputCommandRows() {
    return Rows;
}
