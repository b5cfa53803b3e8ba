// Reading the parameters of a method line as command handlers need them.
//
// Handlers never read a line's parameter row themselves: they ask these
// readers for parameter 0 as text, parameter n evaluated into a variable,
// parameter 0 as a condition, the variable that the line names. Every
// reader takes the address of the running method (library, execution
// context, class item), in which the line's references and calculations
// are read, and works through the program's evaluator and the current data
// session. A reader takes the parameter's kind and bytes before it
// evaluates, since the evaluation may run other lines and rebind the shared
// parameter row.
#pragma once

#include <cstdint>

class CommandLine;
class CountedString;
class MemoryBlock;
class ValueCell;
class VariableReference;
struct DirectValueSlot;
struct ItemAddress;

// The line's first (second) reference, followed through variables that
// hold references; the empty reference of the address when it names
// nothing.
bool GetParameterReference(CommandLine& line, const ItemAddress& address, VariableReference& out);
bool GetSecondParameterReference(CommandLine& line, const ItemAddress& address, VariableReference& out);

// Parameter 0's stored bytes without evaluation, cut to out's capacity.
void GetParameterRawText(CommandLine& line, bool lock, CountedString& out);
// Parameter 0 evaluated and shown as text (zero shown as 0), translated to
// the output character set when asked; absent gives the empty text.
void GetParameterText(CommandLine& line, const ItemAddress& address, CountedString& out, bool translate);
// Parameter n evaluated as it comes; absent gives an empty text.
void GetParameterValue(CommandLine& line, int16_t n, const ItemAddress& address, ValueCell& out,
                       bool convert);
// Parameter n evaluated and stored into the target; the evaluation's or
// the store's error. The target is reached through the way when one is
// given.
int16_t EvaluateParameterInto(CommandLine& line, int16_t n, const ItemAddress& address,
                              VariableReference& target, DirectValueSlot* way = nullptr);
// Parameter 0 evaluated as a condition: a non-zero number is true.
bool EvaluateParameterAsCondition(CommandLine& line, const ItemAddress& address);
// A calculation's result as a condition, as EvaluateParameterAsCondition
// takes it.
bool ResultAsCondition(ValueCell& result);
// Parameter n turned back into its text; with compoundAsList an item list
// is written as one list.
void GetParameterAsText(CommandLine& line, int16_t n, const ItemAddress& address, bool compoundAsList,
                        MemoryBlock& out, bool translate);
// Whether parameter 0 is an item list of a kind with several values (4 to
// 9, 11, 62, 63) holding more than one; the bytes then describe it.
bool GetMultiValueParameter(CommandLine& line, const uint8_t*& bytes, int32_t& length, bool lock);
// The number of the external command parameter 0 calls (kind 8); else 0.
int32_t GetExternalCommandNumber(CommandLine& line, const ItemAddress& address);
