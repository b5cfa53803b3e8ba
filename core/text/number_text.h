// Numbers as text and the numeric functions of calculations.
//
// Numbers are 8-byte doubles or 32-bit integers. They are shown with a fixed
// number of decimal places (0 to 23) or, with decimals of GeneralFormDecimals
// or more, in a general form with a count of significant digits. The decimal
// and thousands separators are process-wide and set at start-up from the
// user's settings; the decimal separator defaults to '.'.
//
// Rounding and the sign test allow a tolerance of 1e-12, so that 0.285 shown
// with 2 places gives 0.29 although the double lies just below it.
#pragma once

#include <cstdint>

class CountedString;

// Decimals from this value on select the general form.
constexpr int16_t GeneralFormDecimals = 24;

// The tolerance of rounding and of the sign test.
constexpr double RoundingTolerance = 1e-12;

// Codes of EvaluateMathFunction.
constexpr int16_t MathPower = 30;      // x to the power y; 0 for x < 0 and a fractional y
constexpr int16_t MathSquareRoot = 31; // square root of |x|
constexpr int16_t MathGrowth = 32;     // (x / 100 + 1) to the power y
constexpr int16_t MathExp = 58;        // e to the power x
constexpr int16_t MathLn = 59;         // natural logarithm; -1e100 for x <= 0
constexpr int16_t MathLog10 = 60;      // logarithm to base 10; -1e100 for x <= 0
constexpr int16_t MathSin = 61;
constexpr int16_t MathCos = 62;
constexpr int16_t MathTan = 63;
constexpr int16_t MathArcSin = 64; // 0 outside -1..1
constexpr int16_t MathArcCos = 65; // 0 outside -1..1
constexpr int16_t MathArcTan = 66;
constexpr int16_t MathAngle = 67;     // angle of the point (y, x)
constexpr int16_t MathRemainder = 68; // remainder with the sign of x; 0 for y = 0
constexpr int16_t MathFactorial = 74; // n! for n = round(x) limited to 0..100

// The process-wide separators.
uint8_t DecimalSeparator();
uint8_t ThousandsSeparator();
void SetNumberSeparators(uint8_t decimalSeparator, uint8_t thousandsSeparator);

// Decimal digits with a leading '-' for negative values.
void IntegerToText(int32_t value, CountedString& out);

// Reads a signed decimal integer; blanks, '+' and the thousands separator are
// skipped. False (value 0) for any other character, a second '-' or a value
// beyond 2147483647; an empty text is 0 and true.
bool TextToInteger(const CountedString& text, int32_t& value);

// The value with decimals places (fixed form), or with digits significant
// digits when decimals is GeneralFormDecimals or more (digits below 0: the
// exponent form with -digits - 1 places).
void NumberToText(double value, int16_t decimals, CountedString& out, int16_t digits);

// Reads a number with optional decimal point and exponent. Decimals answers
// the places typed, or GeneralFormDecimals when an exponent was given. False
// (value 0) for bad input; an empty text is 0 and true.
bool TextToNumber(const CountedString& text, double& value, int16_t& decimals);

// -1, 0 or 1; with decimals below 10, values within the tolerance of 0 are 0.
int NumberSign(double value, int16_t decimals);

// Rounds halves away from zero, with the tolerance.
double RoundNumber(double value);

// The integer part, towards zero.
double TruncateNumber(double value);

// RoundNumber limited to -2147483647..2147483647.
int32_t NumberToInteger(double value);

// Prints value by a printf format of the number forms ("%-.*Lf", "%-.*Le",
// "%-+#.*Le" and the like) with precision, into out of outSize bytes,
// zero-terminated. The 'L' of those formats names the 8-byte double; it is
// dropped before printing, since a double is what is passed.
void PrintNumberWithFormat(char* out, int outSize, const char* format, double value, int16_t precision);

// The numeric functions of calculations (codes above); other codes give x.
double EvaluateMathFunction(int16_t code, double x, double y);

double RaiseToPower(double x, double y);
double NaturalLog(double x);
