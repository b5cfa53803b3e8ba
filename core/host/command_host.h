// What the built-in commands ask of the layers above the windows.
//
// The windows carry out the built-in commands (windows/command_actions.h),
// but some of the handlers a command number selects live above them: the
// end of the program and the opening of the command line's libraries in the
// application, the report and import-export handlers in the output layer,
// the event cycle, the debugger's menu and the method commands that the
// record commands drive in the method language. Each is one service of this
// table, which the application installs (InstallCommandHost in
// shell/app/command_host_installer.h). Without the shell the stand-ins of
// InstallHeadlessHost answer as a program with nothing open: nothing ends,
// nothing is taken, the debugger is off and there is no current record.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
class Library;
struct ItemAddress;

struct CommandHostTable {
    // Command 9, once the query windows closed: ends the program.
    Service<void()> shutDown{"CommandHost()", "shutDown"};
    // Command 21: the library handler that opens the libraries the command
    // line names and runs their start-up items.
    Service<void()> openStartupLibraries{"CommandHost()", "openStartupLibraries"};
    // The report-output, output-destination, import and export commands:
    // true when the output layer took the command, its result in result.
    Service<bool(int32_t command, int32_t value, int16_t& result)> runOutputCommand{"CommandHost()",
                                                                                    "runOutputCommand"};
    // The built-in dialog windows, the Window menu's window lines and the
    // actions that choose files: true when the dialogs took the command,
    // its result in result.
    Service<bool(int32_t command, int32_t value, int16_t& result)> runDialogCommand{"CommandHost()",
                                                                                    "runDialogCommand"};
    // Whether the front-most live window is an SQL query window: the query
    // window's commands (7105 to 7111) are greyed otherwise.
    Service<bool()> frontWindowIsQueryWindow{"CommandHost()", "frontWindowIsQueryWindow"};
    // The option byte of the output destination (0 printer, 1 screen, 2 and
    // 3 files, 4 and 5 others, 7 the clipboard), shown by commands 28001 to
    // 28009.
    Service<int32_t()> outputDestination{"CommandHost()", "outputDestination"};
    // Commands 8000 and 8002: the application's end of the event cycle.
    Service<void()> endEventCycle{"CommandHost()", "endEventCycle"};
    // The debugger's menu command while it is active; its result.
    Service<int16_t(int32_t command)> runDebuggerMenu{"CommandHost()", "runDebuggerMenu"};
    // The state of a debugger command while the debugger is active.
    Service<void(int32_t command, bool& greyed, bool& hidden, bool& checked)> debuggerCommandState{
        "CommandHost()", "debuggerCommandState"};

    // ---- What the record commands ask of the method language ----
    // Whether a current record reference (the main file) exists.
    Service<bool()> hasCurrentRecordReference{"CommandHost()", "hasCurrentRecordReference"};
    // The main file's class and group when there is a main file and it
    // belongs to the current data file.
    Service<bool(ItemAddress& address, int32_t& group)> currentRecordClass{"CommandHost()",
                                                                           "currentRecordClass"};
    // Makes the class of the group the main file.
    Service<void(const ItemAddress& address, int32_t group)> setCurrentRecordClass{"CommandHost()",
                                                                                   "setCurrentRecordClass"};
    // The text before a class of another library than the current one: that
    // library's name and the library separator; empty for the same library.
    Service<void(CountedString& out, Library* objectLibrary, Library* currentLibrary)> buildLibraryPrefix{
        "CommandHost()", "buildLibraryPrefix"};
    // Whether the main file's record is loaded.
    Service<bool()> mainRecordLoaded{"CommandHost()", "mainRecordLoaded"};
    // Whether the main file class keeps its records in a data file (storage
    // mode 0 in the current data session).
    Service<bool()> mainFileInDataFile{"CommandHost()", "mainFileInDataFile"};
    // Runs a method command through the command table, with a fresh
    // editable line whose options are the bits given, in the current
    // library; its result.
    Service<int16_t(int16_t methodCommand, uint32_t options)> runMethodCommand{"CommandHost()",
                                                                               "runMethodCommand"};
    // The method flag, and setting it.
    Service<bool()> methodFlag{"CommandHost()", "methodFlag"};
    Service<void(bool value)> setMethodFlag{"CommandHost()", "setMethodFlag"};
    // The application's last record error and whether it has a text.
    Service<int32_t(bool& hasText)> lastRecordError{"CommandHost()", "lastRecordError"};
    // Whether a design window of the kinds the record commands work with is
    // open.
    Service<bool()> designWindowOpen{"CommandHost()", "designWindowOpen"};
};

// The process-wide table.
CommandHostTable& CommandHost();

// The first service of the table that nobody installed, as "group.name";
// null when every one is installed.
const char* FirstMissingCommandHostService();

// The stand-ins for runs without the shell.
void InstallHeadlessCommandHost();
