// Entering data in the window in front: command 63 of the record commands
// and command 83 of the window commands.
//
// Command 63 without a window in front fails with 8147; its window steps
// come with the record commands' data entry, and until then the line does
// no more.
//
// Command 83 makes the front window instance wait in enter-data mode: it
// closes the transient windows, brings the window to the front, starts
// the wait (a saved-state action of mode 1 for the window) at the head of
// the running method's queue with an empty current event, and shows the
// arrow cursor. The running method goes on once the wait ends, with OK or
// Cancel; without a window in front the line fails with 8120.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

constexpr uint16_t CommandEnterDataInWindow = 83;
// Command 83 found no window instance in front.
constexpr int16_t ErrorNoWindowToEnterData = 8120;

int16_t ExecuteEnterDataCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteWindowEnterDataCommand(CommandLine& line, const ItemAddress& address);
