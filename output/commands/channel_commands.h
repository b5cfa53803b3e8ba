// The method commands that open, write and close the channels.
//
// Opening a file or port channel sets the method's flag to whether it
// worked; an error of the opening becomes the method's error number and text
// (a file error with the file's name), and the method goes on. Inside a
// reversal block, opening the output file, the input file or the port
// leaves a record that closes it again when the block ends. Closing the
// output file writes what its buffer still holds: when that fails, the flag
// is cleared and the method gets error 1036 with the file's name.
// Opening or closing the output file or the port first ends a report that
// writes to it.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

// The channel commands.
constexpr uint16_t CommandOpenPort = 3;
constexpr uint16_t CommandChoosePort = 4;
constexpr uint16_t CommandCloseOutputFile = 6;
constexpr uint16_t CommandClosePort = 7;
constexpr uint16_t CommandSetPortParameters = 8;
constexpr uint16_t CommandOpenOutputFile = 192;
constexpr uint16_t CommandChooseOutputFile = 193;
constexpr uint16_t CommandOpenInputFile = 197;
constexpr uint16_t CommandChooseInputFile = 198;
constexpr uint16_t CommandCloseInputFile = 199;
constexpr uint16_t CommandWriteToOutputFile = 206;
constexpr uint16_t CommandWriteToPort = 207;

// The command actions that the choosing commands queue: the save dialog of
// the output file, the open dialog of the input file, the port set-up.
constexpr int32_t ActionChooseOutputFile = 91;
constexpr int32_t ActionChooseInputFile = 92;
constexpr int32_t ActionPortSetup = 93;

// Commands 3, 4, 6, 7, 8, 192, 193, 197, 198 and 199.
int16_t ExecuteReportDestinationCommands(CommandLine& line, const ItemAddress& address);
// Commands 206 and 207: the value of parameter 0 as text to the output file
// or the port, with a line end under option 1.
int16_t ExecuteChannelWriteCommands(CommandLine& line, const ItemAddress& address);
