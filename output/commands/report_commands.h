// The method commands of reports: choosing the report class and its
// settings, choosing the report destination, starting, feeding and ending a
// report, printing a whole report, and opening and closing a print job.
//
// Inside a reversal block of the running method the commands that change
// the program's report state leave a record that undoes the change when
// the block ends: choosing a report class makes the previous one current
// again, every destination command restores the previous destination,
// starting a report ends it, and using the report's printer set-up brings
// the previous set-up back.
//
// A command that prints needs an open data file: without one (and without
// print from list) it gives way, to run again after the command that lets
// the user open a data file.
#pragma once

#include <cstdint>

class CommandLine;
class CountedString;
struct ItemAddress;
class WindowInstance;

// Report commands.
constexpr uint16_t CommandPrintQueryFile = 151;
constexpr uint16_t CommandUseReportPrinterSetup = 156;
constexpr uint16_t CommandSetReportName = 187;
constexpr uint16_t CommandChooseReport = 188;
constexpr uint16_t CommandStartReport = 200;
constexpr uint16_t CommandPrintRecord = 201;
constexpr uint16_t CommandEndReport = 202;
constexpr uint16_t CommandPrintReport = 203;
constexpr uint16_t CommandStartPrintJob = 227;
constexpr uint16_t CommandEndPrintJob = 228;
// Report settings commands.
constexpr uint16_t CommandPrintFromList = 103;
constexpr uint16_t CommandSetExportFormat = 208;
constexpr uint16_t CommandSetLeftMargin = 209;
constexpr uint16_t CommandSetTopMargin = 210;
constexpr uint16_t CommandSetBottomMargin = 211;
constexpr uint16_t CommandSetRepeatCount = 212;
constexpr uint16_t CommandSetRecordSpacing = 213;
constexpr uint16_t CommandSetColumnCount = 214;
constexpr uint16_t CommandSetColumnWidth = 215;
constexpr uint16_t CommandSetReportMainFile = 216;
constexpr uint16_t CommandSetPageLength = 217;
constexpr uint16_t CommandSetLineWidth = 218;
// Destination commands.
constexpr uint16_t CommandChooseDestination = 2;
constexpr uint16_t CommandSendToFile = 5;
constexpr uint16_t CommandSendToPort = 19;
constexpr uint16_t CommandSendToPreview = 70;
constexpr uint16_t CommandSendToWindowField = 116;
constexpr uint16_t CommandSendAsDdeServer = 137;
constexpr uint16_t CommandSendToDde = 179;
constexpr uint16_t CommandSendToPrinter = 189;
constexpr uint16_t CommandSendToScreen = 190;
constexpr uint16_t CommandSendToClipboard = 191;

// The command actions these commands queue: the report destination window
// and the class dialog of report classes.
constexpr int32_t ActionReportDestinationWindow = 90;
constexpr int32_t ActionChooseReportClass = 1553;
// The command that lets the user open a data file.
constexpr int32_t ActionOpenDataFile = 52;

// The largest repeat count, page length and line width, and column count.
constexpr int32_t LargestReportCount = 1000;
constexpr int32_t LargestColumnCount = 6;

// Commands 151, 156, 187, 188, 200 to 203, 227 and 228.
int16_t ExecuteReportCommands(CommandLine& line, const ItemAddress& address);
// Commands 103 and 208 to 218.
int16_t ExecuteReportCommandGroup103(CommandLine& line, const ItemAddress& address);
// Commands 2, 5, 19, 70, 116, 137, 179 and 189 to 191.
int16_t ExecutePrintCommands(CommandLine& line, const ItemAddress& address);

// The field of the front window that the name or number names, as the
// window field that screen output goes into (with its window's serial
// number, so that a window closed since is seen): false when there is no
// such field.
bool FindReportOutputField(const CountedString& name, void*& field, uint32_t& serial);
// The same in the given window (the front window when it is null).
bool FindReportOutputField(const CountedString& name, WindowInstance* window, void*& field, uint32_t& serial);

// The window a running method belongs to: the window instance it runs for
// while that is open, else the front window.
WindowInstance* MethodWindowOf(const ItemAddress& address);

// Ends the running report when it goes to the destination type (any type
// for -1): what a command that changes its destination does first. An
// error of the report's output becomes the method's error number and text.
void EndRunningReport(int32_t destination = -1);
