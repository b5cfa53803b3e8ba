// Named constants: constant number n (1 to ConstantCount) is described by
// resource text FirstConstantText + n, which after an optional group prefix
// ("group~") holds fields separated by ':':
//   name:value:display:extra
// the name, the numeric value (decimal digits), the text shown for the
// constant, and whatever follows the third ':'. A missing text means that no
// constant has that number. Names and display texts compare case-blind.
#pragma once

#include <cstdint>

class CountedString;

constexpr int32_t FirstConstantText = 27000;
constexpr int16_t ConstantCount = 682;

// The value ConstantValue gives for a constant without a text.
constexpr int32_t MissingConstantValue = -999;

// Field 1: the name (the whole text when it holds no ':').
void ConstantName(int16_t n, CountedString& out);
// Field 2 read up to its first non-digit; MissingConstantValue without a
// text, 0 for a text without ':'.
int32_t ConstantValue(int16_t n);
// Field 3; empty when the text has fewer than two ':'.
void ConstantDisplayText(int16_t n, CountedString& out);
// Field 4; empty when the text has fewer than three ':'.
void ConstantExtraText(int16_t n, CountedString& out);

// The fields of a constant's text without its group prefix: field 1 to 4
// as ConstantName, ConstantDisplayText and ConstantExtraText give them, and
// the value as ConstantValue gives it.
void ConstantFieldOfText(const CountedString& text, int field, CountedString& out);
int32_t ConstantValueOfText(const CountedString& text);

// The first constant of first..last with the value.
bool FindConstantByValue(int16_t first, int16_t last, int32_t value, int16_t& n);
// The first constant of first..last whose display text equals the text.
bool FindConstantByDisplayText(int16_t first, int16_t last, const CountedString& text, int16_t& n);
// The first constant whose name equals the name.
bool FindNamedConstant(const CountedString& name, int16_t& n);
// The next constant after n whose name equals the name, or with exact false
// also one whose name begins with it.
bool FindNextNamedConstant(const CountedString& name, int16_t& n, bool exact);
// The next constant after n that has a text.
bool NextConstant(int16_t& n);
