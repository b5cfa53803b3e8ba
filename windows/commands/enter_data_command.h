// Command 63: data entry in the window in front.
//
// Without a window in front the line fails with 8147. The window steps of
// data entry come with the window instances; until then the line does no
// more.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

int16_t ExecuteEnterDataCommand(CommandLine& line, const ItemAddress& address);
