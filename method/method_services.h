// What data management asks of the method language: compiling and showing
// parameter text, evaluating a compiled parameter, the state answers of the
// "#" system functions, and locating the sub-parameters of a call.
//
// Compiling and showing go to the parameter kinds (method/text/), and the
// sub-parameters of a call are its compound parameter's entries.
// Evaluation goes to the evaluator (method/eval/); the state questions and
// the information requests go to the run layer's system values.
#pragma once

#include <cstdint>

class DataContext;
class DataSession;
class Library;
class MemoryBlock;
class ValueCell;
struct ItemAddress;

int16_t CompileParameter(DataContext* context, const ItemAddress& scope, int16_t kind, const uint8_t* text,
                         int32_t length, MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd);
void ParameterToTextRange(DataContext* context, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                          int32_t length, MemoryBlock& out);
void EvaluateParameter(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                       int32_t length, int32_t type, uint8_t subtype, ValueCell& out);
// The value of a stored parameter as it is, without conversion.
void EvaluateParameterToCell(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                             int32_t length, ValueCell& out);
// The state answers of the system values and the information requests
// (GetSystemFunctionState, AssignSystemItem, GetSystemInformation) are the
// run layer's (method/run/hash_variables.h).

// Sub-parameter n (1-based) of the compound parameter at position: its
// bytes run from start to end, its kind (2: a reference token) in kind.
bool LocateSubParameter(const uint8_t* bytes, int32_t length, int32_t position, int32_t n, int32_t& start,
                        int32_t& end, uint8_t& kind);
int32_t CountSubParameters(const uint8_t* bytes, int32_t length, int32_t position);
