// Command 166: opens a data file that the user chooses in the open-file
// dialog, under the alias that parameter 0 gives.
//
// The dialog sets the command flag. A cancelled dialog is no error; an alias
// in use and exhausted memory are the line's errors, and any other error of
// the opening becomes the method's error number and text (the method goes
// on), as the opening commands of the data files answer.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

int16_t ExecuteOpenDataFileDialogCommand(CommandLine& line, const ItemAddress& address);
