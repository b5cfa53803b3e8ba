// The commands every method uses beyond its blocks: assignment to a
// variable or through a notation path, the class-variable commands, method
// calls with parameters and a return value, the ways of ending methods,
// the permission to cache a method, and the message, question and
// working-message boxes.
#pragma once

#include <cstdint>

#include "method/command_table.h"

class VariableReference;

int16_t ExecuteAssignCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteNotationAssignCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteItemFlagCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteMethodCallCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteQuitCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteCacheMethodCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteMessageCommands(CommandLine& line, const ItemAddress& address);

// Redraws the fields that show the variable after it was assigned: those
// of the front window instance, or of every window instance.
void RedrawFieldsShowingReference(const VariableReference& target, bool allWindows);
