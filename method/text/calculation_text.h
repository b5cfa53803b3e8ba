// The calculation text form.
//
// A stored calculation stays close to the text typed: numbers and strings
// stay text, names become reference or notation tokens, operators one-byte
// codes and function names function codes. Blanks between tokens are not
// stored, so the text given back is canonical.
//
//   FIRST BYTE                  ITEM
//   1 to 14                     operator: + - * / ( ) > < <> = >= <= & |
//   19                          argument separator
//   25                          unary minus
//   15 to 103 (not the above,   function code: the function's name and its
//   39, 45 to 57, 93, 94)       "(": its arguments follow, then 6
//   84                          external function: 84, the decimal digits
//                               of its entry number, then 19 when an
//                               argument follows
//   87 to 90, 100 (for 91)      list function: the code, an item list with
//                               its count byte, then 6
//   39                          string: 39, the byte 1 when typed in double
//                               quotes, the contents (apostrophes doubled),
//                               39
//   "0" to "9", "."             number: its text, "e" for the exponent and
//                               "." for the decimal separator
//   126                         notation token
//   127, 128 to 255             reference token (7 or 2 bytes)
//   "]"                         the end of a calculation inside a name
//
// Example: "%x + pow(1;2) * 'a''b'" with %x the first local is
//   FF 01  01  1E 31 13 32 06  03  27 61 27 27 62 27
#pragma once

#include <cstdint>

#include "method/text/token_output.h"

struct ItemAddress;

// Compiles text from start up to end (or a stop character at depth 0,
// whose position end then receives); 0 or an error with its text range.
// With allowClassItem, a file-class name may stand as an operand.
int16_t CompileCalculation(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                           const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                           bool allowClassItem);
// Converts from start to end, or to a "]" outside strings (its position
// then in end).
void CalculationToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                       int32_t& end, TokenOutput& out);
// One reference or notation token at position; end receives the position
// after it.
void ReferenceTokenToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t position,
                          int32_t& end, TokenOutput& out);
// A notation path as an operand: its chain's token is written.
int16_t CompileNotationOperand(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                               const StopSet* stops, int32_t& errorStart, int32_t& errorEnd,
                               TokenOutput& out);
// Whether a stored calculation is exactly one reference token (it decodes
// and ends where the bytes end).
bool IsSingleReferenceToken(const ItemAddress& scope, const uint8_t* bytes, int32_t length);
