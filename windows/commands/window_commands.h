// The window commands that change the stored states of a range of fields
// of the front window instance: hide (286), show (287), disable (297) and
// enable (298).
//
// A range is given by its first and last field number (order numbers, or
// field idents from 1000); a first number of 0 means 1, a last number of 0
// the first; it stops at 500 and at the class's field count. Inside a
// reversal block the states of the whole range are saved before they
// change, and the end of the block writes back each one that differs.
#pragma once

#include <cstdint>

#include "method/command_table.h"

class WindowInstance;

constexpr uint16_t CommandHideFields = 286;
constexpr uint16_t CommandShowFields = 287;
constexpr uint16_t CommandDisableFields = 297;
constexpr uint16_t CommandEnableFields = 298;
// A command that works on the fields of the front window found none.
constexpr int16_t ErrorNoWindowForFields = 8128;
// The largest range of fields a command takes.
constexpr int32_t MaximumFieldRange = 500;

// Commands 286, 287, 297 and 298: 0, or 8128 without a front window
// instance, or the error of saving the states for a reversal block.
int16_t ExecuteFieldStateCommands(CommandLine& line, const ItemAddress& address);

// The order numbers of the range from first to last in the window, as the
// commands form it; false when it holds no field.
bool FormFieldRange(WindowInstance& window, int32_t first, int32_t last, int32_t& from, int32_t& to);
