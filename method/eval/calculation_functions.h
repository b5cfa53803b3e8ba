// The built-in functions that carry more logic than one case of the
// function switch: the value formatter, the date functions and the
// time-value-of-money solver (format_functions.cpp), with the helpers the
// functions share.
//
// Each works on the argument cells of the evaluator's stack and leaves its
// result in the first argument's cell.
#pragma once

#include <cstdint>

#include "method/eval/evaluator.h"

class MemoryBlock;

// Function 38, called after each argument: a value after an even number
// of arguments waits for its format; a format formats the waiting value
// and appends it to the result. 0 or 844.
int16_t FormatPairStep(EvaluationFrame& frame, OperatorEntry& entry, bool atEnd);
// Formats cell n by the format in cell n + 1; the result in cell n.
int16_t FormatValue(EvaluationFrame& frame, int16_t n);
// Functions 20, 27, 28, 29, 34, 35, 36 and 73 on the cells from first.
void DateFunction(EvaluationFrame& frame, uint8_t code, int16_t first);
// Functions 77 (payments at the end of each period) and 78 (at the start).
void SolveTimeValueOfMoney(EvaluationFrame& frame, uint8_t code, int16_t first);

// The key of the scramble functions when none is given: the general
// setting "ScrambleKey" (at most 15 characters), else four characters of
// the program's. It is a setting, not a secret: the scramble is no
// encryption.
const CountedString& ScrambleDefaultKey();

// Compiles text as a calculation (kind 1) in the scope.
int16_t CompileCalculationText(const ItemAddress& scope, const uint8_t* text, int32_t length,
                               MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd);

// The characters that continue a word for capitalising: digits, letters,
// "_", the quote and every byte from 128 up.
bool IsCalculationNameCharacter(uint8_t c);
