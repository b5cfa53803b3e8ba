/*
 * Compiles number pictures into coded sections and writes values through them. While a picture is
 * parsed, the section parser appends codes and counts placeholders; its closing step then tells
 * scaling commas from grouping commas and refuses pictures that cannot be laid out. To format, a
 * section is chosen by the value's sign, the magnitude is multiplied and divided as that section
 * asks, and its digits are split into integer, fraction and exponent. One walk over the coded form
 * then merges these digits with the literals, relying on the placeholder counts to agree with the
 * codes.
 */
#include "core/values/number_picture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/memory/counted_string.h"
#include "core/text/number_text.h"

namespace {

constexpr uint8_t LiteralCode = '\\';
constexpr uint8_t ScalingCode = '>';
constexpr uint8_t FillCode = 'p';
// Limit on integer digits and decimals together; PrintDigits gives up decimals to keep to it.
constexpr int SignificantDigits = 16;

bool IsDigitPlaceholder(uint8_t c) {
    return c == '#' || c == '0' || c == '?';
}

// A literal takes two bytes, the backslash and its character. Walks over the coded form step by
// this width, so that a literal '#' or ',' is not taken for a code.
int ItemWidth(const uint8_t* item) {
    return item[0] == LiteralCode ? 2 : 1;
}

class NumberSectionParser : public PictureSectionParser {
public:
    int32_t TakeCharacter(PictureSection& base, uint8_t c, const uint8_t* text, int length, int& i) override {
        auto& s = static_cast<NumberPictureSection&>(base);
        // Offset the next code will have, taken before Append moves the length on; Close compares
        // comma offsets with it.
        const int16_t position = s.length;
        switch (c) {
        case '#':
        case '0':
        case '?':
            if (!s.Append(c))
                return 0;
            // The exponent is tested first because afterDecimal stays set once a point was seen:
            // "0.00E+00" counts 1 integer, 2 fraction and 2 exponent placeholders. A code that
            // Append refused is not counted.
            if (s.exponent)
                ++s.exponentPlaceholders;
            else if (s.afterDecimal)
                ++s.fractionPlaceholders;
            else
                ++s.integerPlaceholders;
            s.lastPlaceholder = position;
            return 0;
        case '$':
        case '(':
        case ')':
        case '+':
        case '-':
            s.AppendLiteral(c);
            return 0;
        case '%':
            s.AppendLiteral(c);
            s.percent = 1;
            return 0;
        case ',':
            if (s.Append(c))
                ++s.commaCount;
            return 0;
        case '.':
            if (s.Append(c)) {
                s.afterDecimal = 1;
                s.lastPlaceholder = position;
            }
            return 0;
        case 'E':
        case 'e':
            if (!s.Append(c))
                return 0;
            s.exponent = 1;
            s.lastPlaceholder = position;
            // Here i already stands behind the E. A sign must follow: with '+' the exponent's sign
            // is written every time, with '-' only when it is not '+'.
            if (i < length && (text[i] == '+' || text[i] == '-')) {
                s.exponentAlwaysSigned = text[i] == '+';
                ++i;
                return 0;
            }
            return ErrorPictureExponentSign;
        default:
            return ErrorPictureCharacter;
        }
    }

    void OnFillCode(PictureSection& base) override {
        auto& s = static_cast<NumberPictureSection&>(base);
        // The fill code is the item just appended. Counting it as a last placeholder keeps commas
        // in front of it from becoming scaling commas.
        s.lastPlaceholder = static_cast<int16_t>(s.length - 1);
    }

    int32_t Close(PictureSection& base) override {
        auto& s = static_cast<NumberPictureSection&>(base);
        // Commas after the last placeholder or code scale the value.
        for (int o = 0; o < s.length; o += ItemWidth(s.coded + o)) {
            // In "#,##0,," the last placeholder is at offset 4, so the commas at 5 and 6 become
            // scaling codes and the one at 1 stays. 1234567890 is then divided by 1000 twice and
            // shows as 1,235. Taking them out of commaCount matters, since WriteNumber groups
            // digits only when that count is above 0.
            if (s.coded[o] == ',' && o > s.lastPlaceholder) {
                s.coded[o] = ScalingCode;
                ++s.scaling;
                --s.commaCount;
            }
        }
        if (s.commaCount > 0) {
            if (s.integerPlaceholders == 0)
                return ErrorPictureGroupingCommas;
            for (int o = 0; o < s.length; o += ItemWidth(s.coded + o)) {
                if (s.coded[o] != ',')
                    continue;
                bool digitBefore = false;
                for (int b = 0; b < o; b += ItemWidth(s.coded + b))
                    digitBefore = digitBefore || IsDigitPlaceholder(s.coded[b]);
                // A grouping comma needs a digit placeholder somewhere before it and a multiple of
                // three integer placeholders after it, counted up to the point or the exponent.
                // "#,##0" has three and passes; "#,#0" has two and is refused.
                int integerAfter = 0;
                for (int a = o + 1; a < s.length; a += ItemWidth(s.coded + a)) {
                    if (s.coded[a] == '.' || s.coded[a] == 'E' || s.coded[a] == 'e')
                        break;
                    if (IsDigitPlaceholder(s.coded[a]))
                        ++integerAfter;
                }
                if (!digitBefore || integerAfter < 3 || integerAfter % 3 != 0)
                    return ErrorPictureGroupingCommas;
            }
        }
        if (s.exponent) {
            if (s.exponentPlaceholders == 0)
                return ErrorPictureExponentDigits;
            // The "%e" form prints one digit before the point, so exactly one integer placeholder
            // can take it.
            if (s.integerPlaceholders != 1)
                return ErrorPictureExponentInteger;
        }
        return 0;
    }
};

// The digits of a value as the formatter walks them.
struct NumberDigits {
    char integer[400];
    // The counts bound the digits, as the arrays end in no zero byte. A value below 1 has no
    // integer digits: its 0 comes from a '0' placeholder, and '#' shows nothing.
    int integerCount = 0;
    char fraction[24];
    int fractionCount = 0;
    uint8_t exponentSign = '+';
    char exponent[8];
    int exponentCount = 0;
};

// A lone 0 counts as no digit, so that 0.5 leaves all 16 significant digits to the decimals.
int IntegerDigitCount(const char* printed) {
    int count = 0;
    while (printed[count] >= '0' && printed[count] <= '9')
        ++count;
    return count == 1 && printed[0] == '0' ? 0 : count;
}

// Whether a positive finite value times 10 to the power lies exactly halfway
// between two integers, that is whether twice it is an odd integer.
bool IsDecimalTie(double value, int power) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    if (fraction == 0)
        return false;
    // value = mantissa * 2^exponent with an odd mantissa.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    const int zeros = __builtin_ctzll(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
    if (power >= 0)
        return exponent + power + 1 == 0; // mantissa * 5^power is odd
    // The mantissa is below 2^53 and 5^23 is above that, so beyond 22 no mantissa can be
    // divisible; the limit also keeps the product of fives within 64 bits.
    const int k = -power;
    if (exponent + 1 - k != 0 || k > 22)
        return false;
    uint64_t fives = 1;
    for (int n = 0; n < k; ++n)
        fives *= 5;
    return mantissa % fives == 0;
}

// The decimal exponent that "%e" printed.
int PrintedExponent(const char* printed) {
    const char* e = std::strpbrk(printed, "eE");
    return e == nullptr ? 0 : std::atoi(e + 1);
}

// What "%#.*f" prints for a magnitude whose value in units of the last
// decimal stays below 2^49, rounded halfway up, from exact integer
// arithmetic: magnitude = mantissa * 2^exponent, and mantissa * 10^decimals
// (below 2^107) is shifted with the bits shifted out rounding. False (and
// nothing printed) for the magnitudes it does not take.
bool PrintFixedExactly(char* printed, double magnitude, int16_t decimals) {
    static constexpr uint64_t Powers[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000};
    // The comparisons are written negated so that a value that is no number fails them too.
    // Negative zero is turned down by its sign bit.
    if (decimals < 0 || decimals > NumberPicture::MaxDecimals || !(magnitude >= 0) ||
        std::signbit(magnitude) || !(magnitude * static_cast<double>(Powers[decimals]) < 0x1p49))
        return false;
    uint64_t units = 0;
    if (magnitude > 0) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
        exponent -= 53;
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * Powers[decimals];
        if (exponent >= 0) {
            units = static_cast<uint64_t>(scaled << exponent);
        } else if (-exponent < 110) {
            // With a shift of 110 or more the scaled value, below 2^107, is less than half a unit,
            // so units rightly stays 0. Otherwise the bits shifted out are compared with one half:
            // 0.125 with 2 decimals gives 12 and a rest of exactly one half, hence 13 and "0.13".
            const int shift = -exponent;
            const unsigned __int128 whole = scaled >> shift;
            const unsigned __int128 rest = scaled - (whole << shift);
            units = static_cast<uint64_t>(whole) +
                    (rest >= (static_cast<unsigned __int128>(1) << (shift - 1)) ? 1 : 0);
        }
    }
    uint64_t integer = units / Powers[decimals];
    uint64_t fraction = units % Powers[decimals];
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are turned round below. The loop runs at least once, so
    // that 0 still prints one digit.
    do {
        digits[count++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer != 0);
    char* p = printed;
    while (count > 0)
        *p++ = digits[--count];
    *p++ = '.';
    // Filled from the right over the full width to keep leading zeros: 1205 units with 2 decimals
    // are 12 and 5, printed as "12.05".
    for (int n = decimals - 1; n >= 0; --n) {
        p[n] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    p[decimals] = 0;
    return true;
}

// Prints the magnitude with the format and precision, rounding a value that
// lies exactly halfway up (away from zero), as the program always has:
// 2.5 shows as 3 with no decimals. The C library would round it to even.
void PrintRounded(char* printed, int size, const char* format, bool exponentForm, double magnitude,
                  int16_t decimals) {
    if (!exponentForm && PrintFixedExactly(printed, magnitude, decimals))
        return;
    PrintNumberWithFormat(printed, size, format, magnitude, decimals);
    // In exponent form the last printed digit depends on the exponent, so the tie is tested there.
    // 250 with no decimals prints as 2.e+02, giving power -2 and a tie; the next double above 250
    // lies past the halfway point and prints as 3.e+02.
    const int power = exponentForm ? decimals - PrintedExponent(printed) : decimals;
    if (magnitude > 0 && std::isfinite(magnitude) && IsDecimalTie(magnitude, power))
        PrintNumberWithFormat(printed, size, format, std::nextafter(magnitude, HUGE_VAL), decimals);
}

// Prints the magnitude with the section's decimals and splits it into its
// parts; false when an exponent was asked for and none came out.
bool PrintDigits(double magnitude, const NumberPictureSection& s, NumberDigits& d) {
    const char* format = s.exponent ? "%#.*Le" : "%#.*Lf";
    int16_t decimals = s.fractionPlaceholders;
    if (decimals > NumberPicture::MaxDecimals)
        decimals = NumberPicture::MaxDecimals;
    char printed[512];
    PrintRounded(printed, sizeof printed, format, s.exponent, magnitude, decimals);
    // When integer digits and decimals exceed 16 together, the value is printed again with fewer
    // decimals rather than cut, so that it is rounded at the last digit kept. 13 integer digits
    // leave room for 3 decimals; above 16 there are none.
    const int room = SignificantDigits - IntegerDigitCount(printed);
    if (room < decimals) {
        decimals = static_cast<int16_t>(room < 0 ? 0 : room);
        PrintRounded(printed, sizeof printed, format, s.exponent, magnitude, decimals);
    }

    const char* p = printed;
    int count = 0;
    while (*p >= '0' && *p <= '9') {
        if (count < static_cast<int>(sizeof d.integer))
            d.integer[count++] = *p;
        ++p;
    }
    d.integerCount = count == 1 && d.integer[0] == '0' ? 0 : count;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (d.fractionCount < static_cast<int>(sizeof d.fraction))
                d.fraction[d.fractionCount++] = *p;
            ++p;
        }
        // Trailing zeros are left to the placeholders: 2.5 shows as 2.50 through "0.00" but as 2.5
        // through "0.0#".
        while (d.fractionCount > 0 && d.fraction[d.fractionCount - 1] == '0')
            --d.fractionCount;
    }
    if (!s.exponent)
        return true;
    if (*p != 'e' && *p != 'E')
        return false;
    ++p;
    if (*p == '+' || *p == '-')
        d.exponentSign = static_cast<uint8_t>(*p++);
    // "e+05" leaves the single digit 5, and an exponent of zero leaves none, so the exponent
    // placeholders decide about leading zeros.
    while (*p == '0')
        ++p;
    while (*p >= '0' && *p <= '9' && d.exponentCount < static_cast<int>(sizeof d.exponent))
        d.exponent[d.exponentCount++] = *p++;
    return true;
}

// Walks the coded form once with the digits of a value.
void WriteNumber(const NumberPictureSection& s, const NumberDigits& d, bool writeMinus, PictureWriter& out) {
    enum class Part { Integer, Fraction, Exponent } part = Part::Integer;
    const uint8_t thousands = ThousandsSeparator();
    const bool grouping = s.commaCount > 0;
    int digitsLeft = d.integerCount;              // D
    int placeholdersLeft = s.integerPlaceholders; // P
    int next = 0;
    int fractionNext = 0;
    int exponentLeft = d.exponentCount;
    int exponentPlaceholdersLeft = s.exponentPlaceholders;
    int exponentNext = 0;
    bool started = false;
    bool exponentStarted = false;
    bool wroteDigits = false;
    bool wroteSpaces = false;
    // Counts the integer and exponent placeholders and the commas that wrote nothing; the fill
    // character makes up for them at the end.
    int suppressed = 0;
    int32_t fillPosition = -1;

    auto putThousands = [&] {
        // A separator of 0 means that none is written.
        if (thousands != 0)
            out.Put(thousands);
    };
    // What a placeholder without a digit leaves: '0' a zero, '?' a space, '#' nothing but a count.
    // The two flags tell a later comma what stands before it.
    auto blank = [&](uint8_t placeholder) {
        if (placeholder == '0') {
            out.Put('0');
            wroteDigits = true;
        } else if (placeholder == '?') {
            out.Put(' ');
            wroteSpaces = true;
        } else {
            ++suppressed;
        }
    };

    for (int o = 0; o < s.length; o += ItemWidth(s.coded + o)) {
        const uint8_t c = s.coded[o];
        if (c == LiteralCode) {
            out.Put(s.coded[o + 1]);
            continue;
        }
        // The minus goes directly before the number, behind leading literals: -5 through "$#,##0"
        // becomes "$-5".
        if (!started && (IsDigitPlaceholder(c) || c == '.')) {
            started = true;
            if (writeMinus)
                out.Put('-');
            // Digits for which there is no placeholder are written at once.
            for (; digitsLeft > placeholdersLeft; --digitsLeft) {
                out.Put(static_cast<uint8_t>(d.integer[next++]));
                wroteDigits = true;
                // digitsLeft still includes the digit just written, so a separator follows when 6,
                // 9 and so on remain; the one before the last three digits comes from the
                // picture's own comma. 1234567890 in "#,##0" writes 1,234,56 here, and the
                // placeholders add 7,890.
                if (grouping && digitsLeft >= 7 && (digitsLeft - 1) % 3 == 0)
                    putThousands();
            }
        }
        if (IsDigitPlaceholder(c)) {
            switch (part) {
            case Part::Integer:
                // Integer digits are aligned to the right: a placeholder stays blank until as many
                // digits as placeholders are left. 42 through "0000" gives two zeros, then 4 and
                // 2.
                if (digitsLeft >= placeholdersLeft && digitsLeft > 0) {
                    out.Put(static_cast<uint8_t>(d.integer[next++]));
                    --digitsLeft;
                    wroteDigits = true;
                } else {
                    blank(c);
                }
                --placeholdersLeft;
                break;
            case Part::Fraction:
                // Fraction digits run from the point to the right, so the blanks come at the end.
                // A '#' left over here is not counted for the fill character.
                if (fractionNext < d.fractionCount)
                    out.Put(static_cast<uint8_t>(d.fraction[fractionNext++]));
                else if (c == '0')
                    out.Put('0');
                else if (c == '?')
                    out.Put(' ');
                break;
            case Part::Exponent:
                if (!exponentStarted) {
                    exponentStarted = true;
                    // Surplus exponent digits go before the first placeholder: exponent 12 through
                    // "E+0" writes 1 here and 2 below.
                    for (; exponentLeft > exponentPlaceholdersLeft; --exponentLeft)
                        out.Put(static_cast<uint8_t>(d.exponent[exponentNext++]));
                }
                if (exponentLeft >= exponentPlaceholdersLeft && exponentLeft > 0) {
                    out.Put(static_cast<uint8_t>(d.exponent[exponentNext++]));
                    --exponentLeft;
                } else {
                    blank(c);
                }
                --exponentPlaceholdersLeft;
                break;
            }
            continue;
        }
        switch (c) {
        case ',':
            if (wroteDigits)
                putThousands();
            else if (wroteSpaces)
                out.Put(' ');
            else
                ++suppressed;
            break;
        case '.':
            out.Put(DecimalSeparator());
            part = Part::Fraction;
            break;
        case 'E':
        case 'e':
            out.Put(c);
            if (d.exponentSign != '+' || s.exponentAlwaysSigned)
                out.Put(d.exponentSign);
            part = Part::Exponent;
            break;
        case FillCode:
            // Only the place is noted, since the number of suppressed positions is known after the
            // walk. With several fill codes the last one counts.
            fillPosition = out.Count();
            break;
        default: // the scaling code writes nothing
            break;
        }
    }
    if (s.fillCharacter != 0 && suppressed > 0 && fillPosition >= 0)
        out.InsertAt(fillPosition, s.fillCharacter, suppressed);
}

} // namespace

NumberPicture::NumberPicture(const CountedString& picture) {
    NumberSectionParser parser;
    ParseSections(parser, picture.Text(), picture.Length());
}

NumberPicture::NumberPicture(const uint8_t* picture, int length) {
    NumberSectionParser parser;
    ParseSections(parser, picture, length);
}

// A negative section gets no minus, so its own literals must show the sign; without one the
// positive section is used with a minus. A null result means that the picture has no section for
// this case.
const NumberPictureSection* NumberPicture::Choose(int sign, bool isNull, bool& writeMinus) const {
    writeMinus = false;
    if (isNull)
        return m_sections[NullSection].get();
    if (sign < 0) {
        if (m_sections[NegativeSection])
            return m_sections[NegativeSection].get();
        writeMinus = true;
    } else if (sign == 0 && m_sections[ZeroSection]) {
        return m_sections[ZeroSection].get();
    }
    return m_sections[PositiveSection].get();
}

// False tells the caller that the picture cannot show the value. A picture without a section for
// the value answers true and writes nothing, with colour 0.
bool NumberPicture::FormatNumber(double value, PictureWriter& out, bool isNull, int32_t& colour) const {
    colour = 0;
    if (!m_parsedWell || m_allEmpty)
        return false;
    bool writeMinus = false;
    // Chosen from the value as given, before percent, scaling and rounding, so a small negative
    // value still counts as negative when its digits round to zero.
    const NumberPictureSection* s = Choose(value < 0 ? -1 : (value == 0 ? 0 : 1), isNull, writeMinus);
    if (s == nullptr)
        return true;
    double magnitude = std::fabs(value);
    if (s->percent)
        magnitude *= 100;
    // Beyond this (and for values that are no number) the plain text shows.
    if (!(magnitude < 1e100))
        return false;
    for (int k = 0; k < s->scaling; ++k)
        magnitude /= 1000;
    NumberDigits digits;
    if (!isNull && !PrintDigits(magnitude, *s, digits))
        return false;
    if (isNull)
        digits.integerCount = 0;
    WriteNumber(*s, digits, writeMinus, out);
    colour = s->colour;
    return true;
}

// Same course as FormatNumber, but the digits come from integer arithmetic, and the fraction and
// exponent stay empty.
bool NumberPicture::FormatInteger(int32_t value, PictureWriter& out, bool isNull, int32_t& colour) const {
    colour = 0;
    if (!m_parsedWell || m_allEmpty)
        return false;
    bool writeMinus = false;
    const NumberPictureSection* s = Choose(value < 0 ? -1 : (value == 0 ? 0 : 1), isNull, writeMinus);
    if (s == nullptr)
        return true;
    NumberDigits digits;
    if (!isNull) {
        // Widened before the sign is dropped, because the magnitude of the lowest 32-bit value
        // does not fit 32 bits; the percentage needs the room too.
        int64_t magnitude = std::llabs(static_cast<int64_t>(value));
        if (s->percent)
            magnitude *= 100;
        // Integer division cuts, where FormatNumber rounds: 1999 through "0," shows as 1 here.
        for (int k = 0; k < s->scaling; ++k)
            magnitude /= 1000;
        // Zero keeps integerCount at 0, so that '#' shows nothing for it, as in FormatNumber.
        if (magnitude != 0) {
            if (magnitude <= INT32_MAX) {
                CountedText<16> text;
                IntegerToText(static_cast<int32_t>(magnitude), text);
                digits.integerCount = text.Length();
                std::memcpy(digits.integer, text.Text(), static_cast<size_t>(text.Length()));
            } else {
                // A percentage beyond the 32-bit range: a double holds it
                // exactly.
                char printed[40];
                PrintNumberWithFormat(printed, sizeof printed, "%.*Lf", static_cast<double>(magnitude), 0);
                digits.integerCount = static_cast<int>(std::strlen(printed));
                std::memcpy(digits.integer, printed, static_cast<size_t>(digits.integerCount));
            }
        }
    }
    WriteNumber(*s, digits, writeMinus, out);
    colour = s->colour;
    return true;
}

bool NumberPicture::FormatNumber(double value, CountedString& out, bool isNull, int32_t& colour) const {
    PictureWriter writer(out);
    return FormatNumber(value, writer, isNull, colour);
}

bool NumberPicture::FormatInteger(int32_t value, CountedString& out, bool isNull, int32_t& colour) const {
    PictureWriter writer(out);
    return FormatInteger(value, writer, isNull, colour);
}
