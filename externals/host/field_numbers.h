// The field numbers by which a component names values, and the references
// behind them.
//
// A number names a special value of the call (200 to 255: the result, the
// parameters, the function value), a variable of the calling method by its
// group and field (256 and above), or an entry of the host's reference
// table (below 0); the table of numbers is in the component protocol
// header. Numbers 256 and above and the special numbers mean something only
// in the call that made them; table entries live until the component frees
// them.
#pragma once

#include <cstdint>

class ValueCell;
class VariableReference;
struct ExternalCallFrame;
struct ItemAddress;

namespace HostServices {

// The frame of the innermost running external call; false when none runs.
bool CurrentFrame(ExternalCallFrame& out);
// Its context (library, execution context, class); false when none runs.
bool CurrentCallContext(ItemAddress& out);

// The reference the number names in the running call (empty: group 0,
// when it names none): the result variable for 200, a parameter that is a
// variable for 211 to 255, nothing for the other special numbers. With
// follow, a variable that holds a reference to another stands for that one.
void ResolveFieldNumber(int16_t number, VariableReference& out, bool follow);
// The value of a special number (1 to 255) as the get services read it;
// with value type 240 a parameter gives the field number of its variable.
void ReadSpecialField(int16_t number, ValueCell& out, int16_t valueType);
// The function form: 201 reads 0, 210 the count and 211 onward the
// arguments of the external function being evaluated; texts read as type
// 1 or 2 go through the output character table.
void ReadFunctionField(int16_t number, ValueCell& out, int16_t valueType);
// Stores the value into a special number: the result variable (200), the
// function value (202), a parameter that is a variable (211 to 255).
void StoreIntoField(int16_t number, ValueCell& value);

// The number a component is given for the reference: group * 256 + field
// when that names it in the context, else a reference table entry (1 when
// the table is full).
int16_t MakeReferenceNumber(const VariableReference& reference, const ItemAddress& context);
// The reference of a number: a table entry (0 and below), nothing (1 to
// 255), group and field in the context (256 and above).
void ReferenceFromNumber(int16_t number, VariableReference& out, const ItemAddress& context);
// Frees the table entry of a negative number.
void FreeReferenceNumber(int16_t number);

} // namespace HostServices
