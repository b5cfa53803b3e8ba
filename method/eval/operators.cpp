// The operators of calculations. The result always replaces the left
// operand.
#include <cmath>
#include <cstdint>

#include "core/text/number_text.h"
#include "core/values/date_format.h"
#include "core/values/value_types.h"
#include "method/eval/evaluator.h"

namespace {

// Minutes in a day: a time plus or minus a number stays within one day.
constexpr double MinutesPerDay = 1440;
// The date subtype of a time.
constexpr uint8_t SubtypeTime = 6;

void ReadNumber(ValueCell& cell, double& value, int16_t& decimals) {
    bool ok;
    cell.GetNumber(value, decimals, ok);
}

// A date plus or minus a number, or two dates: the shown parts of both
// formats are combined, the values worked out as numbers, and the result
// brought back to a date by the left format (a time minus a time is a
// plain number).
void DateArithmetic(uint8_t code, ValueCell& left, ValueCell& right) {
    bool leftDate = left.Type() == TypeDateTime;
    bool rightDate = right.Type() == TypeDateTime;
    String255 leftFormat, rightFormat;
    if (leftDate)
        left.GetDateFormat(leftFormat, left.Subtype());
    if (rightDate)
        right.GetDateFormat(rightFormat, right.Subtype());
    // Both cells get the union of the shown parts before either is read as a number, so the two
    // values are worked out under the same parts.
    if (leftDate && rightDate) {
        uint8_t mask = DateFormatMask(leftFormat) | DateFormatMask(rightFormat);
        SetDateFormatMask(leftFormat, mask);
        SetDateFormatMask(rightFormat, mask);
        left.SetDateFormat(left.Subtype(), leftFormat);
        right.SetDateFormat(right.Subtype(), rightFormat);
    } else if (rightDate) {
        // A number on the left has no format of its own, so in 5 + date the right operand's format
        // brings the result back to a date.
        leftFormat.Copy(rightFormat);
    }
    double a, b;
    int16_t decimalsA, decimalsB;
    ReadNumber(left, a, decimalsA);
    ReadNumber(right, b, decimalsB);
    double r = code == CodeAdd ? a + b : a - b;
    uint8_t subtype = leftDate ? left.Subtype() : right.Subtype();
    if (leftDate && left.Subtype() == SubtypeTime) {
        // The difference of two times leaves here, before the wrap into one day, so it may be
        // negative: 60 - 90 gives -30.
        if (rightDate && right.Subtype() == SubtypeTime && code == CodeSubtract) {
            left.SetNumber(r, SubtypeFloating);
            return;
        }
        // Bounded so that a bad number cannot make the loops run long.
        if (std::fabs(r) < 1e12) {
            // Brings a time past midnight back into the day: 1430 + 20 = 1450 becomes 10, and
            // exactly 1440 becomes 0.
            while (r >= MinutesPerDay)
                r -= MinutesPerDay;
            // A time before midnight counts back from the day's end: 10 - 20 = -10 becomes 1430.
            while (r < 0)
                r += MinutesPerDay;
        }
    }
    DateTime date;
    NumberToDateTime(r, leftFormat, date);
    left.SetDateTime(date, subtype);
    left.SetDateFormat(subtype, leftFormat);
}

// Both operands are made numeric first, integers staying as they are. Only a sum or difference of
// two integers can stay an integer; everything else is worked out as double and stored as a
// number.
void Arithmetic(uint8_t code, ValueCell& left, ValueCell& right) {
    if (left.Type() != TypeInteger)
        left.ConvertTo(TypeNumber, SubtypeNotGiven);
    if (right.Type() != TypeInteger)
        right.ConvertTo(TypeNumber, SubtypeNotGiven);
    if ((code == CodeAdd || code == CodeSubtract) && left.Type() == TypeInteger &&
        right.Type() == TypeInteger) {
        // Worked out in 64 bits, since a 32-bit sum could overflow, which is undefined for signed
        // integers. 2147483647 + 1 fails the range test below and goes on to the double path.
        int64_t sum = code == CodeAdd ? int64_t{left.GetInteger()} + right.GetInteger()
                                      : int64_t{left.GetInteger()} - right.GetInteger();
        if (sum >= INT32_MIN && sum <= INT32_MAX) {
            left.SetInteger(static_cast<int32_t>(sum));
            return;
        }
    }
    double a, b;
    int16_t decimalsA, decimalsB;
    ReadNumber(left, a, decimalsA);
    ReadNumber(right, b, decimalsB);
    switch (code) {
    case CodeAdd:
        // The result keeps the larger count of decimals: 1.25 + 0.5 is stored with 2.
        left.SetNumber(a + b, static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB));
        return;
    case CodeSubtract:
        left.SetNumber(a - b, static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB));
        return;
    case CodeMultiply:
        left.SetNumber(ClampProduct(a * b), SubtypeFloating);
        return;
    default:
        // Division by zero raises no error: it gives the positive ProductBound whatever the sign
        // of the left operand, so -5 / 0 and 0 / 0 give it too.
        left.SetNumber(b == 0 ? ProductBound : ClampProduct(a / b), SubtypeFloating);
        return;
    }
}

bool IsTrue(ValueCell& cell) {
    double value;
    int16_t decimals;
    ReadNumber(cell, value, decimals);
    return NumberSign(value, decimals) != 0;
}

// Both operands are already evaluated cells and both are read, so nothing is short-circuited here.
// The result is the integer 1 or 0.
void Logical(uint8_t code, ValueCell& left, ValueCell& right) {
    if (left.Type() != TypeInteger)
        left.ConvertTo(TypeNumber, SubtypeNotGiven);
    if (right.Type() != TypeInteger)
        right.ConvertTo(TypeNumber, SubtypeNotGiven);
    bool a, b;
    if (left.Type() == TypeInteger && right.Type() == TypeInteger) {
        a = left.GetInteger() != 0;
        b = right.GetInteger() != 0;
    } else {
        a = IsTrue(left);
        b = IsTrue(right);
    }
    left.SetInteger(code == CodeAnd ? (a && b) : (a || b));
}

void Comparison(uint8_t code, ValueCell& left, ValueCell& right) {
    left.SetInteger(ComparisonHolds(code, left.Compare(right)) ? 1 : 0);
}

} // namespace

// Limits a value to the range from -ProductBound to ProductBound. An infinity becomes the bound of
// its sign; a NaN fails both tests and is returned unchanged.
double ClampProduct(double value) {
    if (value > ProductBound)
        return ProductBound;
    if (value < -ProductBound)
        return -ProductBound;
    return value;
}

// Turns a three-way comparison sign into the answer for one operator. Less-or-equal has no case of
// its own and is the default.
bool ComparisonHolds(uint8_t code, int sign) {
    switch (code) {
    case CodeGreater:
        return sign > 0;
    case CodeLess:
        return sign < 0;
    case CodeNotEqual:
        return sign != 0;
    case CodeEqual:
        return sign == 0;
    case CodeGreaterOrEqual:
        return sign >= 0;
    default:
        return sign <= 0;
    }
}

void ApplyBinaryOperator(uint8_t code, ValueCell& left, ValueCell& right) {
    // A null on either side decides the result before the operator is looked at, so even null =
    // null gives a null text and not 1.
    if (left.IsNull() || right.IsNull()) {
        left.SetNullOfType(TypeCharacter, 0);
        return;
    }
    switch (code) {
    case CodeAdd:
    case CodeSubtract:
        if (left.Type() == TypeDateTime || right.Type() == TypeDateTime)
            DateArithmetic(code, left, right);
        else
            Arithmetic(code, left, right);
        return;
    case CodeMultiply:
    case CodeDivide:
        Arithmetic(code, left, right);
        return;
    case CodeAnd:
    case CodeOr:
        Logical(code, left, right);
        return;
    case CodeGreater:
    case CodeLess:
    case CodeNotEqual:
    case CodeEqual:
    case CodeGreaterOrEqual:
    case CodeLessOrEqual:
        Comparison(code, left, right);
        return;
    // An unknown code leaves the left operand as it was.
    default:
        return;
    }
}

void ApplyUnaryMinus(ValueCell& cell) {
    if (cell.IsNull())
        return;
    cell.ConvertTo(TypeNumber, SubtypeNotGiven);
    if (cell.Type() == TypeInteger) {
        int32_t value = cell.GetInteger();
        // The negative of INT32_MIN, 2147483648, does not fit in 32 bits, so that one value is
        // negated as a double below.
        if (value != INT32_MIN) {
            cell.SetInteger(-value);
            return;
        }
    }
    double value;
    int16_t decimals;
    ReadNumber(cell, value, decimals);
    cell.SetNumber(-value, static_cast<uint8_t>(decimals));
}
