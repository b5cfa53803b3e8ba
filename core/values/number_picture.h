// Display pictures of numbers.
//
// Up to four sections: positive values, negative values (shown without
// sign), zero and null. Without a negative section the first serves and the
// "-" goes before the first digit; without a zero section the first serves;
// without a null section a null value shows nothing.
//
// Characters of a number section (besides those of picture_section.h):
//   0 # ?   digit placeholders: where the value has no digit, "0" shows 0,
//           "?" a space and "#" nothing
//   .       the decimal separator; placeholders after it take the decimals
//           (at most 16 are printed)
//   ,       between placeholders: the thousands separator (at least three
//           integer placeholders after each, a multiple of three); after the
//           last placeholder: scales the value down by 1000 each
//   E+ E- e+ e-  the exponent, with its sign always or only when negative;
//           then at least one exponent placeholder, and exactly one integer
//           placeholder before it
//   %       a literal % that multiplies the value by 100
//   $ ( ) + -  literals
//
// Example: "#,##0.00;(#,##0.00);\-" shows 1234567.891 as 1,234,567.89,
// -5 as (5.00) and 0 as -.
#pragma once

#include <cstdint>

#include "core/values/picture_section.h"

class CountedString;

struct NumberPictureSection : PictureSection {
    int16_t scaling = 0; // scaling commas, each divides by 1000
    uint8_t percent = 0; // a % multiplies by 100
    int16_t integerPlaceholders = 0;
    int16_t fractionPlaceholders = 0;
    int16_t commaCount = 0;       // grouping commas once the section is closed
    int16_t lastPlaceholder = -1; // coded offset of the last placeholder or code
    uint8_t afterDecimal = 0;
    uint8_t exponent = 0;
    uint8_t exponentAlwaysSigned = 0;
    int16_t exponentPlaceholders = 0;
};

class NumberPicture : public ParsedPicture<NumberPictureSection, 4> {
public:
    // Sections by what they show.
    static constexpr int PositiveSection = 0;
    static constexpr int NegativeSection = 1;
    static constexpr int ZeroSection = 2;
    static constexpr int NullSection = 3;
    // At most this many decimals are printed.
    static constexpr int MaxDecimals = 16;

    explicit NumberPicture(const CountedString& picture);
    NumberPicture(const uint8_t* picture, int length);
    ~NumberPicture() = default;
    NumberPicture(const NumberPicture&) = delete;
    NumberPicture& operator=(const NumberPicture&) = delete;

    // False when the picture did not parse, all its sections are empty or
    // the value cannot be shown (1e100 and above); otherwise true with the
    // text and the colour of the section that showed it.
    bool FormatNumber(double value, PictureWriter& out, bool isNull, int32_t& colour) const;
    bool FormatNumber(double value, CountedString& out, bool isNull, int32_t& colour) const;
    bool FormatInteger(int32_t value, PictureWriter& out, bool isNull, int32_t& colour) const;
    bool FormatInteger(int32_t value, CountedString& out, bool isNull, int32_t& colour) const;

private:
    // The section for a value's sign, or null; sets whether a "-" is needed.
    const NumberPictureSection* Choose(int sign, bool isNull, bool& writeMinus) const;
};
