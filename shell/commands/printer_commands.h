// The printer commands of the method language: choosing the printer (50) by
// the name of parameter 0, and the printer set-up dialog (219).
//
// Each sets the command flag false first; the flag then tells whether the
// printer was chosen or the set-up confirmed.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

// Commands 50 and 219.
int16_t ExecutePrinterCommands(CommandLine& line, const ItemAddress& address);
