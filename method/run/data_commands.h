// The commands that change the data environment of the running
// application rather than one record: opening, closing and choosing data
// files, the main file and the modes of file classes, the current search,
// the navigation reference list and the connected-class list of the main
// file, data-file locks and tests of the state of records. The data file
// chosen in the open-file dialog (166) is the shell's command
// (shell/commands/data_file_dialog_command.h), which answers through
// AnswerOfDataFileDialog; the SQL statement (473) is the SQL layer's
// (sql/commands/sql_statement_command.h).
//
// Every change a reversal block must undo adds a reversal record whose
// callback is RestoreDataState, told by word 1 what to restore. Whatever a
// record needs beyond its two words is a heap object its word 2 owns (a
// reference, a list, a calculation), made with the references' own copies
// and freed by the callback, so nothing a chain owns is freed twice.
//
// Commands that may change the data environment only while no data
// operation is pending give way: their line becomes the next line again
// and an action (52) that allows data changes waits in front of the
// running context, so it runs first and the line then runs again.
#pragma once

#include <cstdint>

#include "method/command_table.h"

class CountedString;
class ExecutionContext;

int16_t ExecuteDataFileOpenCloseCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteSetMainFileCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteFileClassModeCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteSearchCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteRecordStateCommands(CommandLine& line, const ItemAddress& address);

// The one reversal callback of the data environment (word 1 is the
// command whose change it undoes).
int16_t RestoreDataState(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                         int32_t length);
// Adds the record that restores the current search; 0 or 8129.
int16_t SaveSearchForReversal(ExecutionContext* context);
// Makes the line run again after an action that allows data changes; the
// handler answers what this answers.
int16_t GiveWayToDataChanges(const ItemAddress& address);

// The answer of command 166 to the opening of the file the user chose in
// the dialog: an alias in use and exhausted memory are the line's errors, a
// cancelled dialog (ErrorFailed) is none, and any other error becomes the
// method's error number and text; 0 otherwise.
int16_t AnswerOfDataFileDialog(int16_t answer);

// Splits the text of an open-data-file command at its last ',': the part
// after it (leading blanks dropped) is the alias, the part before it the
// file name; without a ',' the whole text is the name.
void SplitDataFileText(const CountedString& text, CountedString& name, CountedString& alias);
