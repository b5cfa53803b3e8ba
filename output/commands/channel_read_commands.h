// The method commands that read from the input file and the port into a
// variable.
//
// A read takes the next line (the bytes up to the next carriage return), or
// one character with option 1, from the channel; option 2 keeps the read
// position, so that the next read gives the same data again, and option 4
// does not wait for a port that has nothing yet. The method's flag tells
// whether something was read: it is cleared at the end of the input, so a
// method reads line by line while the flag is true. The variable the line
// names receives the data as text, or, for a number variable read one
// character at a time, that character's code. A channel that is not open
// is the method's error.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

constexpr uint16_t CommandReadFromFile = 90;
constexpr uint16_t CommandReadFromPort = 91;

// Commands 90 and 91; option 3 of 91 first empties the port.
int16_t ExecuteChannelReadCommands(CommandLine& line, const ItemAddress& address);
