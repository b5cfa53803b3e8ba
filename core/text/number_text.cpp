#include "core/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/memory/counted_string.h"

namespace {

uint8_t g_decimalSeparator = '.';
uint8_t g_thousandsSeparator = ',';

// The largest magnitude the fixed form prints; beyond it the text is "?".
constexpr double FixedFormLimit = 1e100;

// Multipliers that undo the scaling of 1 to 14 decimal places.
constexpr double InversePowersOfTen[] = {1.0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6, 1e-7,
                                         1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14};

bool IsSkipped(uint8_t c) {
    return c <= 32 || c == '+' || c == g_thousandsSeparator;
}

bool IsDecimalPoint(uint8_t c) {
    return c == g_decimalSeparator || (c == '.' && g_thousandsSeparator != '.');
}

// Powers of ten to 10^22 are exact doubles, as pow gives them.
constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double PowerOfTen(int exponent) {
    if (exponent >= 0 && exponent < static_cast<int>(std::size(PowersOfTen)))
        return PowersOfTen[exponent];
    return std::pow(10.0, exponent);
}

// The scaled whole numbers whose digits are the fixed form's: below 10^15
// the value they stand for, scaled back, is off by less than a fifth of
// its last decimal place.
constexpr double ExactFixedDigitsLimit = 1e15;

// The fixed form of whole / 10^decimals (whole an integer below
// ExactFixedDigitsLimit): its digits, a point before the last decimals of
// them, at least one digit before the point, and the sign of whole (also
// of a negative zero), zero-terminated; the count of characters written
// before the zero.
int32_t WriteFixedDigits(double whole, int16_t decimals, char* text) {
    auto n = static_cast<uint64_t>(std::fabs(whole));
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count <= decimals)
        digits[count++] = '0';
    char* at = text;
    if (std::signbit(whole))
        *at++ = '-';
    for (int i = count - 1; i >= 0; --i) {
        *at++ = digits[i];
        if (i == decimals && decimals > 0)
            *at++ = '.';
    }
    *at = 0;
    return static_cast<int32_t>(at - text);
}

// Replaces the first '.' by the decimal separator in a zero-terminated text.
void ApplyDecimalSeparator(char* text) {
    if (g_decimalSeparator == '.')
        return;
    if (char* point = std::strchr(text, '.'))
        *point = static_cast<char>(g_decimalSeparator);
}

// The general form with n significant digits (see NumberToText). The text
// is built without a length limit, since a large count of digits asks for up
// to hundreds of zeros; the caller cuts it at its capacity.
std::string FormatGeneral(double value, int digits) {
    int n = digits > 15 ? 15 : digits;
    if (n < 1)
        n = 1;
    char printed[64];
    PrintNumberWithFormat(printed, sizeof printed, "%-+#.*Le", value, static_cast<int16_t>(n - 1));

    // printed is sign, digit, '.', n - 1 digits, 'e', exponent.
    std::string mantissa;
    const char* p = printed + 1;
    for (; *p != 0 && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9' && static_cast<int>(mantissa.size()) < n)
            mantissa += *p;
    int exponent = (*p != 0) ? std::atoi(p + 1) : 0;
    int f = exponent + 1;
    int count = static_cast<int>(mantissa.size());

    std::string text;
    if (0 <= f && f <= digits) {
        if (f >= n) {
            text = mantissa + std::string(static_cast<size_t>(f - n), '0');
        } else {
            text = mantissa.substr(0, static_cast<size_t>(f)) + '.' + mantissa.substr(static_cast<size_t>(f));
            while (text.size() > 1 && text.back() == '0')
                text.pop_back();
            if (text.size() > 1 && text.back() == '.')
                text.pop_back();
        }
    } else {
        while (count > 1 && mantissa[static_cast<size_t>(count) - 1] == '0')
            --count;
        mantissa.resize(static_cast<size_t>(count));
        if (f < 0 && -f + count < digits) {
            text = '.' + std::string(static_cast<size_t>(-f), '0') + mantissa;
        } else {
            text = mantissa.substr(0, 1);
            if (count > 1)
                text += '.' + mantissa.substr(1);
            text += 'e' + std::to_string(f - 1);
        }
    }
    return value < 0 ? '-' + text : text;
}

} // namespace

uint8_t DecimalSeparator() {
    return g_decimalSeparator;
}
uint8_t ThousandsSeparator() {
    return g_thousandsSeparator;
}

void SetNumberSeparators(uint8_t decimalSeparator, uint8_t thousandsSeparator) {
    g_decimalSeparator = decimalSeparator != 0 ? decimalSeparator : '.';
    g_thousandsSeparator = thousandsSeparator;
}

void IntegerToText(int32_t value, CountedString& out) {
    char text[16];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.SetBytes(text, static_cast<int32_t>(end - text));
}

bool TextToInteger(const CountedString& text, int32_t& value) {
    value = 0;
    bool negative = false;
    int digits = 0;
    int32_t result = 0;
    for (int i = 1; i <= text.Length(); ++i) {
        uint8_t c = text.At(i);
        if (c == '-') {
            if (negative)
                return false;
            negative = true;
        } else if (c >= '0' && c <= '9') {
            int digit = c - '0';
            ++digits;
            if (digits == 10) {
                if (result > 214748364 || int64_t{result} * 10 + digit > 2147483647)
                    return false;
            } else if (digits > 10) {
                return false;
            }
            result = result * 10 + digit;
        } else if (!IsSkipped(c)) {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

void NumberToText(double value, int16_t decimals, CountedString& out, int16_t digits) {
    char text[512];
    if (decimals < GeneralFormDecimals) {
        if (decimals < 0)
            decimals = 0;
        if (!(std::fabs(value) < FixedFormLimit)) {
            // Also the negative side: such texts would not fit a string.
            out.AssignCText("?");
            return;
        }
        double scale = PowerOfTen(decimals);
        double whole = RoundNumber(value * scale);
        double rounded = decimals <= 14 ? whole * InversePowersOfTen[decimals] : whole / scale;
        // The digits printf's fixed form gives ("%-.*Lf"), by the shortest
        // route: those of the scaled whole number where it is small enough
        // for the scaling back to stay within a fifth of the last place,
        // else to_chars, which with a precision prints as printf does.
        if (std::fabs(whole) < ExactFixedDigitsLimit) {
            int32_t length = WriteFixedDigits(whole, decimals, text);
            // The digits hold no zero byte: with the point kept as it is,
            // their length is the one the zero-terminated text would give.
            if (g_decimalSeparator == '.') {
                out.SetBytes(text, length);
                return;
            }
        } else {
            std::to_chars_result printed =
                std::to_chars(text, text + sizeof text - 1, rounded, std::chars_format::fixed, decimals);
            if (printed.ec == std::errc())
                *printed.ptr = 0;
            else
                PrintNumberWithFormat(text, sizeof text, "%-.*Lf", rounded, decimals);
        }
    } else if (digits < 0) {
        PrintNumberWithFormat(text, sizeof text, "%-.*Le", value, static_cast<int16_t>(-digits - 1));
        // An exponent of one digit gets a leading zero.
        char* e = std::strpbrk(text, "eE");
        if (e != nullptr) {
            char* first = e + 1;
            if (*first == '+' || *first == '-')
                ++first;
            if (first[0] != 0 && first[1] == 0) {
                first[2] = 0;
                first[1] = first[0];
                first[0] = '0';
            }
        }
    } else if (!std::isfinite(value)) {
        // No digits tell it (a damaged stored number): as a number too
        // large for the fixed form.
        out.AssignCText("?");
        return;
    } else {
        std::snprintf(text, sizeof text, "%s", FormatGeneral(value, digits).c_str());
    }
    ApplyDecimalSeparator(text);
    out.AssignCText(text);
}

bool TextToNumber(const CountedString& text, double& value, int16_t& decimals) {
    value = 0;
    decimals = 0;
    if (text.Length() == 1) {
        uint8_t c = text.At(1);
        if (c < '0' || c > '9')
            return false;
        value = c - '0';
        return true;
    }
    double mantissa = 0;
    int places = 0;
    bool negative = false;
    bool afterPoint = false;
    bool inExponent = false;
    bool exponentNegative = false;
    int exponentDigits = 0;
    int exponent = 0;
    for (int i = 1; i <= text.Length(); ++i) {
        uint8_t c = text.At(i);
        if (!inExponent) {
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + (c - '0');
                if (afterPoint)
                    ++places;
            } else if (IsDecimalPoint(c)) {
                if (afterPoint)
                    return false;
                afterPoint = true;
            } else if (c == '-') {
                negative = true;
            } else if (IsSkipped(c)) {
            } else if (c == 'E' || c == 'e') {
                inExponent = true;
            } else {
                return false;
            }
        } else if (c >= '0' && c <= '9') {
            exponent = exponent * 10 + (c - '0');
            ++exponentDigits;
            if (exponent > 100)
                return false;
        } else if (c == '-') {
            exponentNegative = true;
        } else if (!IsSkipped(c)) {
            return false;
        }
    }
    double result = negative ? -mantissa : mantissa;
    if (inExponent) {
        if (exponentDigits == 0)
            return false;
        int shift = (exponentNegative ? -exponent : exponent) - places;
        result = shift >= 0 ? result * PowerOfTen(shift) : result / PowerOfTen(-shift);
        decimals = GeneralFormDecimals;
    } else {
        if (places > 0)
            result /= PowerOfTen(places);
        decimals = static_cast<int16_t>(places);
    }
    value = result;
    return true;
}

int NumberSign(double value, int16_t decimals) {
    if (decimals < 10 && value >= -RoundingTolerance && value <= RoundingTolerance)
        return 0;
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

double RoundNumber(double value) {
    if (value >= 0)
        return std::floor(value + 0.5 + RoundingTolerance);
    return -std::floor(-value + 0.5 + RoundingTolerance);
}

double TruncateNumber(double value) {
    return std::trunc(value);
}

int32_t NumberToInteger(double value) {
    double rounded = RoundNumber(value);
    if (std::isnan(rounded))
        return 0;
    if (rounded > 2147483647.0)
        return 2147483647;
    if (rounded < -2147483647.0)
        return -2147483647;
    return static_cast<int32_t>(rounded);
}

void PrintNumberWithFormat(char* out, int outSize, const char* format, double value, int16_t precision) {
    // The formats name the 8-byte double with 'L'; what is passed is a double,
    // so the letter goes before printing.
    char plain[32];
    size_t length = 0;
    bool dropped = false;
    for (const char* p = format; *p != 0 && length + 1 < sizeof plain; ++p) {
        if (*p == 'L' && !dropped) {
            dropped = true;
            continue;
        }
        plain[length++] = *p;
    }
    plain[length] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, outSize, plain, static_cast<int>(precision), value);
#pragma GCC diagnostic pop
}

double RaiseToPower(double x, double y) {
    return std::pow(x, y);
}

double NaturalLog(double x) {
    return std::log(x);
}

double EvaluateMathFunction(int16_t code, double x, double y) {
    constexpr double Pi = 3.14159265358979323846;
    switch (code) {
    case MathPower:
        if (x < 0 && y != std::trunc(y))
            return 0;
        return RaiseToPower(x, y);
    case MathSquareRoot:
        return std::sqrt(std::fabs(x));
    case MathGrowth:
        return std::pow(x / 100 + 1, y);
    case MathExp:
        return std::exp(x);
    case MathLn:
        return x <= 0 ? -1e100 : NaturalLog(x);
    case MathLog10:
        return x <= 0 ? -1e100 : NaturalLog(x) * 0.4342944819032518;
    case MathSin:
        return std::sin(x);
    case MathCos:
        return std::cos(x);
    case MathTan:
        return std::tan(x);
    case MathArcSin:
        return (x < -1 || x > 1) ? 0 : std::asin(x);
    case MathArcCos:
        return (x < -1 || x > 1) ? 0 : std::acos(x);
    case MathArcTan:
        return std::atan(x);
    case MathAngle: {
        if (y == 0)
            return 0;
        double angle = std::atan(x / y);
        if (x > 0 && angle < 0)
            angle += Pi;
        else if (x <= 0 && angle > 0)
            angle -= Pi;
        return angle;
    }
    case MathRemainder:
        return y == 0 ? 0 : std::fmod(x, y);
    case MathFactorial: {
        double n = RoundNumber(x);
        if (!(n > 0))
            n = 0;
        if (n > 100)
            n = 100;
        double product = 1;
        for (int i = 2; i <= static_cast<int>(n); ++i)
            product *= i;
        return product;
    }
    default:
        return x;
    }
}
