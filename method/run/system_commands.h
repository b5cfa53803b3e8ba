// System commands: the commands that reach outside the application.
//
// Running another program, testing
// whether a file exists or a program runs, whether another program's window
// is in front, the main window's title and show state, and the shell's
// option switch. Each sets the command flag false first; the flag then
// tells what happened, and only an empty file name is an error. The stop
// commands have a handler of their own that only stops the line. The printer
// commands are the shell's (shell/commands/printer_commands.h).
//
// Running a program starts the command line that the method built as one
// program with its arguments, directly and never through a shell
// (platform/base/processes.h), so that method text cannot add commands.
#pragma once

#include <cstdint>
#include <string>

class CommandLine;
struct ItemAddress;

// The menu line that shows the shell's option byte.
constexpr int32_t MenuLineShellOption = 72;

// The handler of commands 59, 71, 250 to 252, 291, 293, 299 and 320 to 325.
int16_t ExecuteSystemCommands(CommandLine& line, const ItemAddress& address);
// The handler of the stop commands 152 to 155, 157 to 159 and 170: answers
// 1, so that the interpreter stops at the line and the context stays
// queued.
int16_t ExecuteStopCommand(CommandLine& line, const ItemAddress& address);

// Runs the program of parameter 0's command line with the command's show
// state (59 and 322 normal, 323 maximised, 324 minimised): the prepared
// record edit is cancelled, and the flag becomes whether the program
// started. Answers 0.
int16_t RunProgramCommand(CommandLine& line, const ItemAddress& address, uint16_t command);

// Whether a running process's program matches the name (upper case). The
// two forms are the two ways the program has asked the system; here both
// take the one walk of the processes.
bool IsProcessRunningToolhelp(const std::string& name);
bool IsProcessRunningPsapi(const std::string& name);
// The name rule: the upper-cased path equals the name, or does so once its
// folders are removed (up to the last '\' or '/'), or once that is also cut
// at its first '.'.
bool MatchProcessName(const std::string& modulePath, const std::string& name);
