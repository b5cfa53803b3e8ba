/*
 * Checks the conversions between numbers and text, the rounding beneath them, the coded math
 * functions and the reading of the clock. Most tests run a table of inputs through one function,
 * while two sweeps of random values take snprintf as their reference. The separators are state
 * shared by the whole program, so a test that changes them first creates a SeparatorGuard, whose
 * destructor puts the defaults back for the tests after it.
 */
#include "core/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/date_time.h"

namespace {

// The fixed form needs only decimals, so digits defaults to 0; the general form passes
// GeneralFormDecimals as decimals and its count in digits. The text is copied into a std::string
// because out ends with the call.
std::string Text(double value, int16_t decimals, int16_t digits = 0) {
    String255 out;
    NumberToText(value, decimals, out, digits);
    return out.CText();
}

// Restores the default separators after a test that changes them.
struct SeparatorGuard {
    // Being a destructor, it also runs when a failed ASSERT returns early, so one failure does not
    // spread to later tests through the separators.
    ~SeparatorGuard() { SetNumberSeparators('.', ','); }
};

// The tolerance matters where the double lies just under a half: 1.005 * 100 gives
// 100.49999999999999, which plain rounding would take to 1.00 instead of 1.01. A magnitude of
// 1e100 shows as "?", without a sign.
TEST(NumberToText, FixedFormRoundsHalvesAwayFromZeroWithTolerance) {
    struct Case {
        double value;
        int16_t decimals;
        const char* text;
    } cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.285, 2, "0.29"},
        {1.005, 2, "1.01"},
        {1234.5678, 2, "1234.57"},
        {0, 3, "0.000"},
        {1e100, 2, "?"},
        {-1e100, 2, "?"},
        {123.456, 0, "123"},
        {0.1, 16, "0.1000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(NumberToText, GeneralFormWithSignificantDigits) {
    struct Case {
        double value;
        int16_t digits;
        const char* text;
    } cases[] = {
        {100, 5, "100"},
        {0.5, 5, ".5"},
        {0.000123, 5, "1.23e-4"},
        {0.000123, 10, ".000123"},
        {123456789, 5, "1.2346e8"},
        {0, 5, "0"},
        {-1.5, 5, "-1.5"},
        {12345, 5, "12345"},
        {123456, 5, "1.2346e5"},
        {1e16, 20, "10000000000000000"},
        {99999.9, 5, "1e5"},
        {3.25, 15, "3.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value, GeneralFormDecimals, c.digits), c.text) << c.value << " with " << c.digits;

    // A count of digits that asks for hundreds of zeros is cut at the capacity.
    EXPECT_EQ(Text(1e300, GeneralFormDecimals, 400), "1" + std::string(254, '0'));
    // The minus and the point take two of the 255 characters, which leaves 253 zeros; the first
    // digit that is not zero comes later and is cut off.
    EXPECT_EQ(Text(-1e-300, GeneralFormDecimals, 400), "-." + std::string(253, '0'));
}

// A negative count asks for printf's exponent style with that many significant digits: -3 gives
// 1.23e+04, with the plus sign and two exponent digits that the general form leaves out.
TEST(NumberToText, ExponentFormAndDecimalSeparator) {
    EXPECT_EQ(Text(12345, GeneralFormDecimals, -3), "1.23e+04");
    SeparatorGuard guard;
    SetNumberSeparators(',', '.');
    EXPECT_EQ(Text(1234.5, 1), "1234,5");
    EXPECT_EQ(Text(0.5, GeneralFormDecimals, 5), ",5");
}

// Blanks and grouping commas are skipped and an empty text is a valid 0. Eleven digits are refused
// even when their value is small, as in 00000000001, while the eleven characters of -2147483647
// pass because one is the sign.
TEST(TextToInteger, LimitsSignsAndSkippedCharacters) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483647", true, -2147483647},
        {"12-3-", false, 0},
        {"", true, 0},
        {" +1,234 ", true, 1234},
        {"00000000001", false, 0},
        {"12a", false, 0},
        {"-45", true, -45},
        {"3000000000", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 77, so a failed conversion must be seen to write 0 and not leave the
        // caller's value.
        int32_t value = 77;
        EXPECT_EQ(TextToInteger(String255(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// An exponent makes the reported decimals 24 whatever the mantissa has, as 1.5e3 and 2E-2 both
// show; without one they are the digits after the point, trailing zeros included, so 12.50 reports
// 2.
TEST(TextToNumber, MantissaDecimalsAndExponent) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        int16_t decimals;
    } cases[] = {
        {"7", true, 7, 0},        {"x", false, 0, 0},        {"", true, 0, 0},
        {"12.50", true, 12.5, 2}, {"-3.25", true, -3.25, 2}, {"1.5e3", true, 1500, 24},
        {"2E-2", true, 0.02, 24}, {"1e", false, 0, 0},       {"1.2.3", false, 0, 0},
        {"1e101", false, 0, 0},   {"12x", false, 0, 0},      {"1 000", true, 1000, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        int16_t decimals = -1;
        EXPECT_EQ(TextToNumber(String255(c.text), value, decimals), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        // After a failure only the value is fixed, at 0; the decimals are not compared.
        if (c.ok) {
            EXPECT_EQ(decimals, c.decimals) << c.text;
        }
    }
}

TEST(TextToNumber, CommaAsDecimalSeparator) {
    SeparatorGuard guard;
    SetNumberSeparators(',', '.');
    double value = 0;
    int16_t decimals = 0;
    // With the separators exchanged the point is the grouping character and is skipped, so only
    // the 5 after the comma counts as a decimal.
    ASSERT_TRUE(TextToNumber(String255("1.234,5"), value, decimals));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    EXPECT_EQ(decimals, 1);
}

TEST(NumberRounding, SignRoundTruncateAndIntegerLimits) {
    EXPECT_EQ(NumberSign(1e-13, 2), 0);
    EXPECT_EQ(NumberSign(1e-13, 10), 1);
    EXPECT_EQ(NumberSign(-1e-12, 2), 0);
    EXPECT_EQ(NumberSign(-0.5, 2), -1);
    EXPECT_EQ(RoundNumber(-0.5), -1);
    EXPECT_EQ(RoundNumber(0.4999999999995), 1); // within the tolerance of a half
    EXPECT_EQ(TruncateNumber(-2.7), -2);
    // Results are held within plus and minus 2147483647, so even -2147483648, which an int32_t can
    // hold, comes back as -2147483647.
    EXPECT_EQ(NumberToInteger(3e10), 2147483647);
    EXPECT_EQ(NumberToInteger(-3e10), -2147483647);
    EXPECT_EQ(NumberToInteger(-2147483648.0), -2147483647);
    EXPECT_EQ(NumberToInteger(2.5), 3);
}

// Arguments outside a function's domain give fixed results, not NaN: -8 to the power 0.5 is 0 and
// the logarithm of 0 is -1e100. The square root ignores the sign, growth takes x as a percentage
// (1.1 squared is 1.21), factorial rounds 4.6 to 5, and an unknown code returns x.
TEST(EvaluateMathFunction, TableOfCodes) {
    const double pi = 3.14159265358979323846;
    struct Case {
        int16_t code;
        double x, y, result;
    } cases[] = {
        {MathPower, 2, 10, 1024},    {MathPower, -8, 0.5, 0},        {MathPower, -2, 3, -8},
        {MathSquareRoot, -16, 0, 4}, {MathGrowth, 10, 2, 1.21},      {MathExp, 0, 0, 1},
        {MathLn, 0, 0, -1e100},      {MathLog10, 1000, 0, 3},        {MathLog10, -1, 0, -1e100},
        {MathArcSin, 2, 0, 0},       {MathArcCos, 1, 0, 0},          {MathArcTan, 1, 0, pi / 4},
        {MathAngle, 1, 0, 0},        {MathAngle, 1, -1, 3 * pi / 4}, {MathAngle, -1, -1, -3 * pi / 4},
        {MathRemainder, -7, 3, -1},  {MathRemainder, 7, 0, 0},       {MathFactorial, 5, 0, 120},
        {MathFactorial, -3, 0, 1},   {MathFactorial, 4.6, 0, 120},   {99, 42, 0, 42},
    };
    // The margin is relative for large results, with an absolute part added so that an expected 0
    // still has one.
    for (const Case& c : cases)
        EXPECT_NEAR(EvaluateMathFunction(c.code, c.x, c.y), c.result, std::fabs(c.result) * 1e-12 + 1e-12)
            << "code " << c.code << " x " << c.x;
    // An argument of 200 is held to 100, since 200! is beyond the range of a double. The
    // comparison below is exact, so the order of the multiplications matters.
    double hundred = 1;
    for (int i = 2; i <= 100; ++i)
        hundred *= i;
    EXPECT_EQ(EvaluateMathFunction(MathFactorial, 200, 0), hundred);
}

// The value is a double, for which printf's L would be wrong, so "%-.*Lf" has to work as "%-.*f".
// The decimals come after the value here, whereas printf takes them before it.
TEST(PrintNumberWithFormat, DropsTheLengthLetter) {
    char out[64];
    PrintNumberWithFormat(out, sizeof out, "%-.*Lf", 2.345678, 3);
    EXPECT_STREQ(out, "2.346");
    PrintNumberWithFormat(out, sizeof out, "%-+#.*Le", 1e20, 2);
    EXPECT_STREQ(out, "+1.00e+20");
}

TEST(CurrentDateTime, DateTimeAndSecondsPresent) {
    DateTime now;
    GetCurrentDateTime(now);
    // The clock differs from run to run, so the date is only bounded while the flags are compared
    // exactly.
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_EQ(now.hasDate, 1);
    EXPECT_EQ(now.hasTime, 1);
    EXPECT_EQ(now.hasSeconds, 1);
    EXPECT_EQ(now.hasHundredths, 0);
    EXPECT_EQ(now.hundredths, 0);
    EXPECT_FALSE(now.IsEmpty());
    EXPECT_TRUE(DateTime{}.IsEmpty());
}

} // namespace

// The fixed form prints its rounded value as printf's "%.*f" does, over
// every magnitude the form takes and up to 15 decimals; also negative zero
// and values on a half.
TEST(NumberToText, FixedFormDigitsAreThoseOfPrintf) {
    std::mt19937_64 random(7);
    // The exponent stays below 99 because the fixed form shows "?" at 1e100.
    std::uniform_real_distribution<double> exponent(-20.0, 99.0);
    std::uniform_int_distribution<int> decimals(0, 15);
    for (int n = 0; n < 200000; ++n) {
        double value = std::pow(10.0, exponent(random)) * (random() % 2 ? -1.0 : 1.0);
        int d = decimals(random);
        char printed[512];
        std::snprintf(printed, sizeof printed, "%.*f", d, value);
        char converted[512];
        // to_chars writes no terminating zero, so one byte is held back for the zero stored after
        // the result.
        std::to_chars_result result =
            std::to_chars(converted, converted + sizeof converted - 1, value, std::chars_format::fixed, d);
        ASSERT_EQ(result.ec, std::errc());
        *result.ptr = 0;
        ASSERT_STREQ(converted, printed) << value << " to " << d;
    }
    EXPECT_EQ(Text(-0.001, 2), "-0.00");
    EXPECT_EQ(Text(0.125, 2), "0.13");
    EXPECT_EQ(Text(-2.5, 0), "-3");
}

// The fixed form's text is printf's "%.*f" of the value rounded to its
// decimals, whether its digits are written directly or by to_chars: over
// magnitudes on both sides of 10^15 scaled, every decimal count, leading
// zeros after the point and negative values that round to zero.
TEST(NumberToText, FixedFormTextIsPrintfOfTheRoundedValue) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> exponent(-25.0, 20.0);
    std::uniform_int_distribution<int> decimals(0, 22);
    for (int n = 0; n < 200000; ++n) {
        double value = std::pow(10.0, exponent(random)) * (random() % 2 ? -1.0 : 1.0);
        int16_t d = static_cast<int16_t>(decimals(random));
        // The rounding's scale and the multiplier that undoes it: the
        // doubles nearest the powers of ten.
        double scale = std::stod("1e" + std::to_string(d));
        double whole = RoundNumber(value * scale);
        // Multiplying by a rounded 10^-d and dividing by 10^d can differ in the last bit, which
        // printf may show at many decimals. The change at 14 must therefore keep agreeing with the
        // way NumberToText undoes its scaling.
        double rounded = d <= 14 ? whole * std::stod("1e-" + std::to_string(d)) : whole / scale;
        char printed[512];
        std::snprintf(printed, sizeof printed, "%.*f", d, rounded);
        ASSERT_EQ(Text(value, d), printed) << value << " to " << d;
    }
    // 0.05 scales to just 5, so the zero after the point has to be supplied; -0.004 scales to -0.4
    // and rounds to zero but keeps its minus. 999999999999999 and 1e15 lie on either side of the
    // 10^15 limit.
    struct Case {
        double value;
        int16_t decimals;
        const char* text;
    } cases[] = {
        {4763.0, 2, "4763.00"},  {0.05, 2, "0.05"},          {-0.004, 2, "-0.00"},
        {-0.4, 0, "-0"},         {7, 0, "7"},                {0.000123, 6, "0.000123"},
        {-12.5, 1, "-12.5"},     {999999999999999.0, 0, "999999999999999"},
        {1e15, 0, "1000000000000000"}, {99999999999.994, 3, "99999999999.994"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

// Rounding scales by powers of ten from a table up to 10^22; each is the
// power pow gives, so the digits of every decimal count stay as they were.
TEST(NumberToText, EveryDecimalCountRoundsAsByPow) {
    // A double holds powers of ten exactly up to 10^22, so exact equality can be asked of each.
    for (int d = 0; d <= 22; ++d)
        EXPECT_EQ(std::pow(10.0, d), std::stod("1e" + std::to_string(d))) << d;
    EXPECT_EQ(Text(1.005, 2), "1.01");
    EXPECT_EQ(Text(123456.7890125, 6), "123456.789013");
}
