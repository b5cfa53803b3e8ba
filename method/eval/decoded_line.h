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

struct DecodedLine {
    // 0 until the calculation was looked at, 1 when it is decoded, -1 when
    // it is left to the evaluator.
    int8_t state = 0;
    // The way to the variable the line assigns or steps.
    DirectValueSlot target;
    DecodedCalculation calculation;
};

DecodedLine* MakeDecodedLine();
// Null is none.
void DeleteDecodedLine(DecodedLine* line);

// GetVariableValue as stored and SetVariableValue without conversion, in
// the current session, through the way when one is given.
void GetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& out);
void SetVariableValueThrough(VariableReference& reference, DirectValueSlot* way, ValueCell& value);
// Stores a number as SetVariableValue does; an integral number for a
// column of integers is given as the integer (of the column's subtype) that
// the column's conversion would make of it.
void SetNumberThrough(VariableReference& reference, DirectValueSlot* way, double value, uint8_t subtype);
