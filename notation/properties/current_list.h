// The current list and the commands on its lines.
//
// Command 260 names a list variable; every other list command then works
// on the list that variable holds, reached afresh through the run state's
// current-list reference each time (a list that has gone answers 8178).
// Lines carry two selection bits: bit 0 the selection (S), bit 1 the saved
// selection (T).
//
// Reversal records of the current list (callback RestoreCurrentListState):
//   word 1 = 260  word 2 owns a copy of the current-list reference as it
//                 was before command 260
//   word 1 = 262  word 2 owns a copy of the reference of the changed list
//                 (owner chain cloned); the data is the list's stored form
#pragma once

#include <cstdint>

#include "method/command_table.h"

class ExecutionContext;
class ListHandle;
class VariableReference;

// Commands 260 to 268 and 278.
int16_t ExecuteListDefinitionCommands(CommandLine& line, const ItemAddress& address);
// Commands 104 to 115.
int16_t ExecuteCurrentListCommands(CommandLine& line, const ItemAddress& address);

// The result rule of every list command: the flag becomes 1 for 0 and 0
// otherwise; 3 and codes of 100 and more (but 8187, the list is full) are
// answered, every other code answers 0.
int16_t SetListCommandResult(int16_t code);
int16_t RestoreCurrentListState(const ItemAddress& address, int32_t word1, intptr_t word2,
                                const uint8_t* data, int32_t length);
// Adds a record that puts the list's present contents back, when the
// context records reversals; 0 or 8129.
int16_t SaveListForReversal(const VariableReference& reference, ListHandle& list, ExecutionContext* context);
// The list the current-list reference holds; false when it holds none.
bool GetCurrentList(ListHandle& list);
// Parameter 0 as a line number: its calculation (or the first entry of an
// item list) evaluated and read as an integer; 0 when there is none.
int32_t GetLineParameter(CommandLine& line, const ItemAddress& address);
