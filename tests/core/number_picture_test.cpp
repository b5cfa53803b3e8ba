#include "core/values/number_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/number_text.h"

namespace {

std::string Number(const char* picture, double value, bool isNull = false) {
    NumberPicture p{CountedText<100>(picture)};
    String255 out;
    int32_t colour = -1;
    EXPECT_TRUE(p.FormatNumber(value, out, isNull, colour)) << picture << " " << value;
    return std::string(reinterpret_cast<const char*>(out.Text()), out.Length());
}

std::string Integer(const char* picture, int32_t value) {
    NumberPicture p{CountedText<100>(picture)};
    String255 out;
    int32_t colour = -1;
    EXPECT_TRUE(p.FormatInteger(value, out, false, colour)) << picture << " " << value;
    return std::string(reinterpret_cast<const char*>(out.Text()), out.Length());
}

TEST(NumberPicture, FormatsNumbers) {
    struct {
        const char* picture;
        double value;
        const char* shown;
    } cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -5, "-5.00"}, // no negative section: a minus before the digits
        {"0.00%", 0.125, "12.50%"},
        {"#,##0,", 1234567, "1,235"}, // a comma after the last placeholder scales by 1000
        {"0.0,,", 1234567, "1.2"},
        {"p*##", 7, "*7"}, // the suppressed position is filled at p
        {"##p*", 7, "7*"},
        {"p*#,##0", 5, "****5"}, // a comma with nothing written before is suppressed too
        {"#.00", 0.5, ".50"},    // a lone 0 counts as no integer digits
        {"0.00", 0.5, "0.50"},
        {"???0.0", 5, "   5.0"},
        {"?,??0", 5, "    5"}, // after spaces a comma shows a space
        {"0.###", 2.5, "2.5"}, // # shows nothing where no decimal is left
        {"0.??", 2.5, "2.5 "},
        {"00000", 42, "00042"},
        {"#,##0", 1234567890, "1,234,567,890"}, // digits without a placeholder get separators too
        {"##,##0", 1234567, "1,234,567"},
        {"##,##0", 123456, "123,456"},
        {"0", 1234567, "1234567"}, // no grouping comma, no separators
        {"0", 2.5, "3"},           // halves round away from zero
        {"0", 3.5, "4"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 0.375, "0.38"},
        {"0.0E+0", 25, "2.5E+1"},
        {"0E+0", 25, "3E+1"},
        {"0E+0", 0.25, "3E-1"},
        {"$#,##0.00", 1000, "$1,000.00"},
        {"(0)", 5, "(5)"},
        {"\"Total: \"0", 5, "Total: 5"},
        {"0 \\k\\g", 5, "5 kg"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"0.0E-00", 12345, "1.2E04"}, // E- shows the sign of negative exponents only
        {"0.0e+0", 1, "1.0e+0"},      // a zero exponent has no digits of its own
        {"0E+0", 1.5e123 / 1e30, "2E+93"},
        {"#E+#", 0, "E+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.picture, c.value), c.shown) << c.picture << " with " << c.value;
}

TEST(NumberPicture, AtMostSixteenSignificantDigits) {
    // Twenty places would show the representation error of the double.
    EXPECT_EQ(Number("0.00000000000000000000", 0.1 + 0.2), "0.30000000000000000000");
    // Decimals are lowered so that integer and fraction digits stay within 16.
    EXPECT_EQ(Number("0.################", 1234.1), "1234.1");
    EXPECT_EQ(Number("0.0000000000", 123456789.123), "123456789.1230000000");
    EXPECT_EQ(Number("0.00", 12345678901234567.0), "12345678901234568.00"); // no room left for decimals
}

TEST(NumberPicture, SectionsBySign) {
    const char* picture = "0.00;(0.00);\"zero\";\"none\"";
    EXPECT_EQ(Number(picture, 5), "5.00");
    EXPECT_EQ(Number(picture, -5), "(5.00)"); // the negative section shows no sign
    EXPECT_EQ(Number(picture, 0), "zero");
    EXPECT_EQ(Number(picture, 0, true), "none");
    // Without a null section a null value shows nothing; without a zero
    // section zero takes the first.
    EXPECT_EQ(Number("0.00;(0.00);\"zero\"", 1, true), "");
    EXPECT_EQ(Number("0.00;(0.00)", 0), "0.00");
    // An empty section is absent: the value shows nothing.
    EXPECT_EQ(Number(";0.00", 5), "");
    EXPECT_EQ(Number(";0.00", -5), "5.00");
    // A ';' inside quotes or after a backslash is a literal.
    EXPECT_EQ(Number("0\";\"0", 12), "1;2");
    EXPECT_EQ(Number("0\\;0", 12), "1;2");
}

TEST(NumberPicture, FormatsIntegers) {
    struct {
        const char* picture;
        int32_t value;
        const char* shown;
    } cases[] = {
        {"#,##0", -1234, "-1,234"},
        {"#,##0", INT_MIN, "-2,147,483,648"},
        {"#,##0,", 1234567, "1,234"},    // integer division by 1000
        {"0%", 30000000, "3000000000%"}, // beyond the 32-bit range after the percent
        {"#", 0, ""},                    // 0 has no digits
        {"0.00", 7, "7.00"},
        {"0;(0);-", 0, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Integer(c.picture, c.value), c.shown) << c.picture << " with " << c.value;
}

TEST(NumberPicture, SeparatorsAreTheProgramsOwn) {
    SetNumberSeparators(',', '.');
    EXPECT_EQ(Number("#,##0.00", 1234567.891), "1.234.567,89");
    EXPECT_EQ(Integer("#,##0", 1234567), "1.234.567");
    SetNumberSeparators('.', ',');
}

TEST(NumberPicture, ParseErrors) {
    struct {
        const char* picture;
        int32_t error;
        uint8_t character;
    } cases[] = {
        {"#,#0", ErrorPictureGroupingCommas, 0},
        {",###", ErrorPictureGroupingCommas, 0}, // no digit placeholder before the comma
        {"#,###,#0", ErrorPictureGroupingCommas, 0},
        {"0.0,00", ErrorPictureGroupingCommas, 0}, // a comma among the decimals
        {"0.0E", ErrorPictureExponentSign, 0},
        {"0.0E0", ErrorPictureExponentSign, 0},
        {"0.0E+", ErrorPictureExponentDigits, 0},
        {"00.0E+0", ErrorPictureExponentInteger, 0},
        {"#Z", ErrorPictureCharacter, 'Z'},
        {"0.00;(0.00)@", ErrorPictureCharacter, '@'}, // in a later section
        {"#,##0;0.00", 0, 0},
        {"#,##0.00", 0, 0},
    };
    for (const auto& c : cases) {
        NumberPicture p{CountedText<100>(c.picture)};
        EXPECT_EQ(p.ParsedWell(), c.error == 0) << c.picture;
        int32_t error = 0;
        uint8_t character = 0;
        for (int k = 0; k < NumberPicture::MaxSections; ++k)
            if (p.Section(k) != nullptr && p.Section(k)->Failed()) {
                error = p.Section(k)->errorText;
                character = p.Section(k)->errorCharacter;
            }
        EXPECT_EQ(error, c.error) << c.picture;
        EXPECT_EQ(character, c.character) << c.picture;
        String255 out;
        int32_t colour = 0;
        EXPECT_EQ(p.FormatNumber(1, out, false, colour), c.error == 0) << c.picture;
    }
}

TEST(NumberPicture, PicturesOfMoreThanEightyCharactersAreNotParsed) {
    std::string eighty = std::string(80, '0');
    NumberPicture fits{CountedText<100>(eighty.c_str())};
    EXPECT_TRUE(fits.ParsedWell());
    NumberPicture tooLong{CountedText<100>((eighty + "0").c_str())};
    EXPECT_FALSE(tooLong.ParsedWell());
    EXPECT_TRUE(tooLong.TooLong());
    String255 out;
    int32_t colour = 0;
    EXPECT_FALSE(tooLong.FormatNumber(1, out, false, colour));
}

TEST(NumberPicture, ValuesItCannotShow) {
    NumberPicture p{CountedText<20>("0.00")};
    String255 out;
    int32_t colour = 0;
    EXPECT_FALSE(p.FormatNumber(1e100, out, false, colour));
    EXPECT_FALSE(p.FormatNumber(std::nan(""), out, false, colour));
    EXPECT_FALSE(p.FormatNumber(HUGE_VAL, out, false, colour));
    NumberPicture percent{CountedText<20>("0%")};
    EXPECT_FALSE(percent.FormatNumber(1e98, out, false, colour)); // 1e100 after the percent
    NumberPicture empty{CountedText<20>("")};
    EXPECT_TRUE(empty.AllSectionsEmpty());
    EXPECT_FALSE(empty.FormatNumber(1, out, false, colour));
}

TEST(NumberPicture, CodedForm) {
    NumberPicture p{CountedText<40>("$#,##0.00,;p*0E+0")};
    ASSERT_TRUE(p.ParsedWell());
    const NumberPictureSection* s = p.Section(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->coded), s->length), "\\$#,##0.00>");
    EXPECT_EQ(s->integerPlaceholders, 4);
    EXPECT_EQ(s->fractionPlaceholders, 2);
    EXPECT_EQ(s->commaCount, 1);
    EXPECT_EQ(s->scaling, 1);
    const NumberPictureSection* e = p.Section(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->coded), e->length), "p0E0");
    EXPECT_EQ(e->fillCharacter, '*');
    EXPECT_TRUE(e->exponentAlwaysSigned);
    EXPECT_EQ(e->exponentPlaceholders, 1);
}

TEST(NumberPicture, OutputIsCutAtTheCapacity) {
    NumberPicture p{CountedText<20>("#,##0.00")};
    CountedText<5> out;
    int32_t colour = 0;
    EXPECT_TRUE(p.FormatNumber(1234567.891, out, false, colour));
    EXPECT_EQ(std::string(out.CText()), "1,234");
    uint8_t buffer[3];
    PictureWriter writer(buffer, sizeof buffer);
    EXPECT_TRUE(p.FormatNumber(1234, writer, false, colour));
    EXPECT_EQ(writer.Count(), 3);
    EXPECT_TRUE(writer.Overflowed());
}

} // namespace

namespace {

// The decimal expansion of a value (printed exactly by the C library)
// rounded halfway up to the decimals, as the pictures round.
std::string RoundedHalfUp(double value, int decimals) {
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.120f", value);
    std::string text = exact;
    size_t point = text.find('.');
    std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<size_t>(decimals));
    bool up = text[point + 1 + static_cast<size_t>(decimals)] >= '5';
    for (size_t n = digits.size(); up && n-- > 0;) {
        up = digits[n] == '9';
        digits[n] = up ? '0' : static_cast<char>(digits[n] + 1);
    }
    if (up)
        digits.insert(digits.begin(), '1');
    size_t integerDigits = digits.size() - static_cast<size_t>(decimals);
    std::string integer = digits.substr(0, integerDigits);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    return decimals == 0 ? integer : integer + "." + digits.substr(integerDigits);
}

} // namespace

// Fixed pictures of every number of decimals, over values that are exact
// halves at their last decimal (which round up, unlike the C library's
// default), their neighbours, binary fractions, and random values of every
// size up to fifteen digits.
TEST(NumberPicture, FixedDecimalsRoundHalfUpAtEverySize) {
    std::vector<double> values = {0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  1.005,
                                  2.675,
                                  0.045,
                                  1e-7,
                                  5e-17,
                                  0.99995,
                                  9.995,
                                  99.995,
                                  1234567.125,
                                  8.5e13,
                                  0.015,
                                  1.115,
                                  3.14159265358979,
                                  1e14 - 0.5};
    uint64_t seed = 7;
    for (int n = 0; n < 3000; ++n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        values.push_back(unit * std::pow(10.0, static_cast<int>(seed % 16) - 3));
        // A value halfway between two of its decimals.
        values.push_back((std::floor(unit * 1e6) + 0.5) / std::pow(2.0, static_cast<int>(seed % 5)));
    }
    for (int decimals : {0, 1, 2, 3, 6, 10, 16}) {
        std::string picture = decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(decimals), '0');
        for (double value : values) {
            std::string expected = RoundedHalfUp(value, decimals);
            // Pictures show sixteen significant digits at most.
            if (expected.find('.') != std::string::npos && expected.size() - 1 > 16)
                continue;
            if (expected.find('.') == std::string::npos && decimals > 0)
                continue;
            ASSERT_EQ(Number(picture.c_str(), value), expected) << picture << " " << value;
        }
    }
}
