// Evaluating stored parameters, and their prepared form.
//
// Command handlers, notation calls, calculated fields and searches hand a
// stored parameter (its kind and bytes) to one of these entry points,
// which pick the treatment of the kind, run the evaluator where a
// calculation is involved and deliver a value cell.
//
// A parameter evaluated often is prepared once: its calculation is turned
// into the prepared form of evaluator.h (kind 37), in which references are
// decoded already and literals are value cells. The prepared form lives in
// memory only; its literal cells belong to the copy and are released with
// it (ReleasePreparedCalculation).
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class DataSession;
class DecodedCalculation;
struct DecodedLine;
struct DirectValueSlot;
class ListObject;
class MemoryBlock;
class ValueCell;
class VariableReference;
struct ItemAddress;

// The prepared kind of calculations.
constexpr int16_t PreparedCalculationKind = 37;

// The value of the parameter in out, converted to (type, subtype) unless
// type is 127; an error is recorded as the session's pending error. (The
// entry point itself is declared with the data layer's services in
// method/method_services.h.)

// As EvaluateParameter without conversion; for kinds 1 and 37 out points
// at the evaluator's result cell (valid until the next evaluation), for the
// others at a cell of the program's own. A failed calculation gives an
// empty text, its error recorded in the application's error number, which
// is also answered. A caller that keeps the calculation (of kind 1, the
// stored form) decoded from these bytes, as the evaluator's calculation
// cache would decode it, gives it as decoded: it is evaluated in place of
// the cache's.
int16_t EvaluateParameterToCell(DataSession* session, const ItemAddress& scope, int16_t kind,
                                const uint8_t* bytes, int32_t length, ValueCell*& out,
                                DecodedCalculation* decoded = nullptr);
// Evaluates and stores into the target; a failed calculation stores an
// empty text and its error is recorded and answered. The target is reached
// through the way when one is given; decoded as for EvaluateParameterToCell.
int16_t EvaluateAndAssign(DataSession* session, const ItemAddress& scope, VariableReference& target,
                          int16_t kind, const uint8_t* bytes, int32_t length, DirectValueSlot* way = nullptr,
                          DecodedCalculation* decoded = nullptr);
// EvaluateAndAssign for a line that keeps a decoded form: a prepared
// calculation is decoded on the line's first run and evaluated so from
// then on, and the target is reached through the line's remembered way;
// the values stored, the changes and the errors are those of
// EvaluateAndAssign, which takes whatever is not decoded.
int16_t EvaluateAndAssignDecoded(DataSession* session, const ItemAddress& scope, VariableReference& target,
                                 DecodedLine& decoded, int16_t kind, const uint8_t* bytes, int32_t length);
// An assignment of con(V;'text') to V itself, one text literal appended to
// its own target, as a run that moves no buffer makes it turn after turn
// (a cached loop's, method/run/cached_loop.h): what stays the same through
// the run is found once, the literal's bytes where the line holds them,
// the buffer that holds V, and the length of V's field.
struct LiteralAppend {
    ListObject* buffer = nullptr;
    const uint8_t* text = nullptr;
    int32_t count = 0;
    // The field's length (ListObject::CharacterFieldLength).
    int32_t limit = 0;
};
// Fills append for a line whose decoded form appends a text literal to its
// target, which the line's way has led to in buffer; false, the line left
// to EvaluateAndAssignDecoded, for any other line and for a target whose
// field is too short to grow in place.
bool PrepareLiteralAppend(const ItemAddress& scope, const VariableReference& target,
                          const DecodedLine& decoded, const uint8_t* bytes, int32_t length,
                          ListObject* buffer, LiteralAppend& append);
// The append as EvaluateAndAssignDecoded makes it, for a caller that knows
// that the buffer and the line are as they were when append was prepared
// and has made the line's scope the interpreter's current item (as a
// cached loop's turn does before each line); false, nothing changed, when
// the target's value cannot grow in place now (the caller takes the
// ordinary way).
bool RunLiteralAppend(DataSession& session, VariableReference& target, LiteralAppend& append);
// The calculation text from start (inside a notation element) into out;
// end receives where it stopped. 0 or an error.
int16_t EvaluateCalculationAt(DataSession* session, const ItemAddress& scope, const uint8_t* bytes,
                              int32_t start, int32_t& end, ValueCell& out);

// The prepared form of a parameter in out; false when the kind has none.
bool PrepareParameter(int16_t kind, const uint8_t* bytes, int32_t length, int16_t& outKind, MemoryBlock& out);
// Releases the literal cells of a prepared copy (the block itself stays).
void ReleasePreparedCalculation(int16_t kind, uint8_t* bytes, int32_t length);
// A heap copy of the parameter for its owner: prepared when asked and the
// kind has a prepared form (outKind the prepared kind), else a plain copy;
// no copy for no bytes. The owner gives it back with
// ReleasePreparedCopy.
void ExtractPreparedOperands(bool prepare, int16_t kind, const uint8_t* bytes, int32_t length,
                             int16_t& outKind, uint8_t*& out, int32_t& outLength);
// Releases the literal cells of a copy and frees it.
void ReleasePreparedCopy(int16_t kind, uint8_t* copy, int32_t length);

// Whether a stored calculation is one short reference token that is read
// without the evaluator (asked before every evaluation: made in line).
inline bool IsDirectReference(const uint8_t* bytes, int32_t length) {
    return bytes != nullptr && length >= 1 && length <= 2 && bytes[0] >= TokenNotationReference;
}
