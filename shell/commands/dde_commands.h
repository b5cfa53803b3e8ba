// The DDE commands of the method language (300 to 318, 326 and 327): the
// channel number, opening and closing channels, requests, pokes, executes
// and advise loops on the current channel, the server's accept options, the
// advise options, the time-out and the item name of channel transfers.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

constexpr uint16_t CommandDdeSetChannel = 300;
constexpr uint16_t CommandDdeOpenChannel = 301;
constexpr uint16_t CommandDdeCloseChannel = 302;
constexpr uint16_t CommandDdeRequest = 303;
constexpr uint16_t CommandDdeStartAdvise = 304;
constexpr uint16_t CommandDdeStopAdvise = 305;
constexpr uint16_t CommandDdePoke = 306;
constexpr uint16_t CommandDdeExecute = 307;
constexpr uint16_t CommandDdeServerOptions = 308;
constexpr uint16_t CommandDdeAdviseOptions = 309;
constexpr uint16_t CommandDdePostAdvise = 310;
constexpr uint16_t CommandDdeAcceptPokes = 311;
constexpr uint16_t CommandDdeAcceptRequests = 312;
constexpr uint16_t CommandDdeAcceptAdvise = 313;
constexpr uint16_t CommandDdeAcceptExecutes = 314;
constexpr uint16_t CommandDdeAdviseOnWindowUpdate = 315;
constexpr uint16_t CommandDdeAdviseOnRecordChange = 316;
constexpr uint16_t CommandDdeAdviseOnVariableChange = 317;
constexpr uint16_t CommandDdeSetTimeout = 318;
constexpr uint16_t CommandDdeClearItemName = 326;
constexpr uint16_t CommandDdeAddToItemName = 327;

// The longest time-out command 318 sets, in milliseconds.
constexpr int32_t DdeLongestTimeout = 2147483647;

// Runs one DDE command; 0, or the error of adding its reversal record.
int16_t ExecuteDdeCommands(CommandLine& line, const ItemAddress& address);

// Takes back what a DDE command changed when its reversible block ends:
// 300 the channel, 301 closes the channel it opened, 308 and 309 the option
// bits, 311 to 317 the single option, 326 the item name.
int16_t UndoDdeOption(const ItemAddress& address, int32_t command, intptr_t saved, const uint8_t* data,
                      int32_t length);
