// What the fast paths of the commands keep of a line of a cached method
// between its runs: the calculation of its parameter decoded once, ready
// to evaluate, and the remembered ways to the variables it reads and
// writes. A line's decoded form is made on its first run and goes with the
// line's other caches; it holds nothing of its own but the ways (its
// literal cells are those of the line's prepared copy).
#pragma once

#include <cstdint>

#include "data/context/data_session.h"
#include "method/eval/evaluator.h"

class ListObject;
class PlainFigureRule;

// What the fast path of an assignment makes of its calculation.
constexpr int8_t DecodedUnknown = 0;    // not looked at yet
constexpr int8_t DecodedCalculated = 1; // decoded into steps
constexpr int8_t DecodedAppend = 2;     // con() of the target and plain operands: appended in place
constexpr int8_t DecodedDirect = 3;     // a reference alone (stored form): read through its own way
constexpr int8_t DecodedLeft = -1;      // left to the evaluator

constexpr int32_t DecodedLengthNotKept = -2;

struct DecodedLine {
    int8_t state = DecodedUnknown;
    // The way to the variable the line assigns or steps.
    DirectValueSlot target;
    // While a run that nothing moves a buffer in holds the line (a cached
    // loop's turns), the length of the target's field once found, -1
    // before; DecodedLengthNotKept otherwise.
    int32_t targetLength = DecodedLengthNotKept;
    DecodedCalculation calculation;
    // For a line whose calculation is a reference alone, the way to the
    // variable it reads.
    DirectValueSlot source;
    // For an End for line: whether the body of the loop it closes, from
    // line loopFirst, may run its turns in one call (method/run/
    // cached_loop.h): 0 not yet known, 1 it may, -1 it may not.
    int16_t loopFirst = 0;
    int8_t loopState = 0;
};

DecodedLine* MakeDecodedLine();
// Null is none.
void DeleteDecodedLine(DecodedLine* line);

// A figure stored into its variable's cell in place, with the change notice
// SetValue gives; false, nothing done, when the column does not take it so.
bool StoreFigureInPlace(ListObject& buffer, const VariableReference& reference, ValueCell& figure);

// GetVariableValue as stored and SetVariableValue without conversion, in
// the current session, through the way when one is given.
void GetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& out);
void SetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& value);
// Stores a number as SetVariableValue does; an integral number for a
// column of integers is given as the integer (of the column's subtype) that
// the column's conversion would make of it.
void SetNumberThrough(VariableReference& reference, DirectValueSlot* way, double value, uint8_t subtype);
// The value SetNumberThrough stores of a number (of the subtype) into a
// column of the type and declared subtype: for a column of integers an
// integral number within the range as the integer the column's conversion
// would make of it, otherwise the number.
void MakeNumberForColumn(int32_t columnType, uint8_t declared, double value, uint8_t subtype,
                         ValueCell& cell);
// The same value as a figure (the cell as MakeNumberForColumn sets it).
inline void MakeNumberForColumn(int32_t columnType, uint8_t declared, double value, uint8_t subtype,
                                CellFigure& out) {
    // Within the range the truncated integer is exact, and equal to the
    // number only when it is integral.
    if (columnType == TypeInteger && value >= -2147483647.0 && value <= 2147483647.0 &&
        static_cast<double>(static_cast<int32_t>(value)) == value) {
        // What ValueCell::ConvertToInteger makes of the number.
        out.integer = true;
        out.whole = static_cast<int32_t>(value);
        out.number = 0;
        out.subtype = declared != SubtypeNotGiven ? declared : 0;
        return;
    }
    out.integer = false;
    out.whole = 0;
    out.number = value;
    out.subtype = subtype == SubtypeNotGiven ? SubtypeFloating : (subtype & SubtypeDecimalsMask);
}
// For a caller that found, through the way, the buffer that holds the
// variable and its cell there (ListObject::PlainColumnCell), and knows that
// nothing has moved them since: the variable's number read, the step added
// and the sum stored as GetVariableValueThrough, SetNumberThrough and the
// change notice would, the cell written in place. False, nothing done,
// when the cell holds no inline number or integer.
bool StepNumberInCell(VariableReference& reference, DirectValueSlot& way, ListObject& buffer, ValueCell& cell,
                      double step, double& value);
// StepNumberInCell for a caller that has found the variable's column to be
// one of numbers or integers held in its cell (ListObject::PlainFigureColumn
// gave the cell, the type and the subtype; rule is PlainFigureRule's for
// them) and knows that nothing since has changed the column's definition or
// the row's state: the column is not looked at again. The same value, cell
// and marks; false, nothing done, when the cell holds no inline number or
// integer or the column's rule does not take the sum in place (the caller
// takes the ordinary step).
bool StepNumberInKnownCell(DataSession& session, VariableReference& reference, ListObject& buffer,
                           ValueCell& cell, int32_t type, uint8_t subtype, const PlainFigureRule& rule,
                           double step, double& value);
