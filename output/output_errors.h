// Error numbers of the output subsystem: channels and the commands that open,
// write and close them. Each is the number of a resource text. The file
// errors that channels pass on (1201 not found, 1216 not deletable, 1109 no
// memory, 3 cancelled) are declared with the core's errors.
#pragma once

#include <cstdint>

// The kind is not a channel that can be opened, or the input has ended (no
// more data to read).
constexpr int16_t ChannelNotValidOrEnded = 1;
// Writing the output file failed; the file has been closed.
constexpr int16_t ErrorOutputFileWrite = 1036;
// The memory channel is not open, or there is no memory for its data.
constexpr int16_t ErrorMemoryChannel = 1044;
// Writing to the port failed.
constexpr int16_t ErrorPortWrite = 1047;
// The channel kind cannot be used that way.
constexpr int16_t ErrorChannelKindNotUsable = 1239;
// There is no DDE conversation to send to or read from.
constexpr int16_t ErrorNoDdeConversation = 1253;
// The DDE poke failed, or there is no DDE session.
constexpr int16_t ErrorDdePokeFailed = 1254;
// The output file, the port and the input file are not open.
constexpr int16_t ErrorOutputFileNotOpen = 8159;
constexpr int16_t ErrorPortNotOpen = 8162;
constexpr int16_t ErrorInputFileNotOpen = 8164;
// Reading the input failed.
constexpr int16_t ErrorChannelRead = 10104;
// The temporary page files of screen output could not be made.
constexpr int16_t ErrorPageFiles = 9111;
// The window field chosen for screen output is no longer there.
constexpr int16_t ErrorOutputFieldGone = 9118;
// Errors of the report commands.
// A report or listing is in progress.
constexpr int16_t ErrorOutputInProgress = 1287;
// The destination cannot change while a print job is open.
constexpr int16_t ErrorDestinationPrintJobOpen = 1293;
// A number or measure of a report setting is not valid.
constexpr int16_t ErrorBadReportSetting = 8165;
// The window field is not in the method's window.
constexpr int16_t ErrorOutputFieldNotFound = 8186;
