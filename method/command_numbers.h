// Command numbers that the method language's own code knows by number: the
// lines that declare variables, the switch block, the lines that only carry
// text. Every other command is known to the command table alone.
#pragma once

#include <cstdint>

// Declaring lines: a local variable, a parameter, a class variable and a
// library variable; the line that ends the parameters.
constexpr uint16_t CommandDeclareLocal = 360;
constexpr uint16_t CommandDeclareParameter = 361;
constexpr uint16_t CommandDeclareClassVariable = 362;
constexpr uint16_t CommandDeclareLibraryVariable = 452;
constexpr uint16_t CommandEndOfParameters = 368;

// The switch block.
constexpr uint16_t CommandSwitch = 174;
constexpr uint16_t CommandCase = 175;
constexpr uint16_t CommandDefault = 176;
constexpr uint16_t CommandEndSwitch = 177;

// The line that names a match text (options 1 and 2 weigh it), and the two
// comment lines that may stand before it.
constexpr uint16_t CommandMatchLine = 147;
constexpr uint16_t CommandCommentA = 79;
constexpr uint16_t CommandCommentB = 145;
