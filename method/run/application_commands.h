// The application and menu commands: the application's switches, the
// library hook, the timer and title methods, the availability test, the
// standard-menu replacements, the menu classes on the menu bar and the
// notification byte.
//
// Every change a running method may take back is recorded, inside a
// reversal block, as a reversal record of the context (one callback for
// each handler); a record that cannot be stored (8129) ends the command
// before its change is made.
//
// Reversal records (word 1, word 2, data):
//   72        old options as bits (1, 2)   the old hook (LibraryHookMethod)
//   92        0                            the old timer method
//   98, 288, 294  the old switch           none
//   290       0                            the old title method
//   67, 69, 467  0                         the old replacing class (ClassRef)
//   180, 181  the standard menus the class replaced (102 = 1, 103 = 2,
//             104 = 4)                     the class (ClassRef)
//   284, 285  0                            none
#pragma once

#include <cstdint>

#include "method/command_table.h"
#include "method/method_errors.h"

// The parameter names no menu class.
constexpr int16_t ErrorNoMenuClass = 8114;

// Commands 39, 57, 58, 72, 73, 92, 93, 98, 99, 253, 288 to 290, 294, 295.
int16_t ExecuteApplicationCommands(CommandLine& line, const ItemAddress& address);
int16_t UndoApplicationCommand(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                               int32_t length);
// Commands 67, 69, 180 to 183, 224, 248, 284, 285, 292, 467.
int16_t ExecuteMethodAndMenuCommands(CommandLine& line, const ItemAddress& address);
int16_t UndoMenuCommand(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                        int32_t length);
