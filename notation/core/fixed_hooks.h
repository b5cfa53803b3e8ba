// Hooks that answer fixed values where the program would tell a DDE server
// about events or ask it for an answer, and the two command handlers that
// only clear the command flag (the frame of a DDE-linked field is the
// shell's: shell/dde/dde_link_frame.h). Each keeps its caller's behaviour as if no
// DDE server took part.
#pragma once

#include <cstdint>

#include "method/command_table.h"

// Commands 125 to 136: the command flag becomes 0; success.
int16_t ExecuteClearFlagCommandGroup1(CommandLine& line, const ItemAddress& address);
// Commands 138, 139, 148, 149 and 150: the same.
int16_t ExecuteClearFlagCommandGroup2(CommandLine& line, const ItemAddress& address);
// The SQL layer's: the command flag becomes 0; answers 0.
int16_t ClearCommandFlag();

// The answer of the print name hook and of the channel close hook.
int16_t PrintNameHook();
int16_t DdeChannelCloseHook();
// The answers of the built-in commands 130 to 133 and 1912.
int16_t CommandHookOne();
int32_t CommandHookError();
