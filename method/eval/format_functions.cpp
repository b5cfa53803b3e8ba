// The value formatter (function 38), the date functions and the
// time-value-of-money solver.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/context_values.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/text/null_text.h"
#include "core/text/resource_text.h"
#include "core/values/calendar.h"
#include "core/values/date_format.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/eval/calculation_functions.h"
#include "method/method_errors.h"
#include "method/text/parameter_kinds.h"

namespace {

// This is the widest result a format may ask for. A width of 1000000 is accepted, while 1000001
// ends in ErrorFormatTooWide.
constexpr int32_t WidthLimit = 1000000;
constexpr int32_t WidthStop = 9999999;
// Clamp holds solver results within plus and minus this bound, so an overflowing power or a
// division by zero still gives a finite number.
constexpr double NumberBound = 1e100;
// The general setting that holds the scramble functions' default key, and
// the key while it is not set.
constexpr const char* ScrambleKeySetting = "ScrambleKey";
constexpr const char* DefaultScrambleKey = "Zv7k";

// Positions of the letters of format texts.
enum FormatLetter : int32_t {
    LetterRight = 1,
    LetterCentre = 2,
    LetterFixed = 3,
    LetterSignificant = 4,
    LetterBoolean = 5,
    LetterDate = 6,
    LetterTime = 7,
    LetterFill = 8,
    LetterPicture = 9,
    FlagLower = 10,
    FlagUpper = 11,
    FlagBlankZero = 12,
    FlagParentheses = 13,
    FlagThousands = 14,
    FlagPlus = 15,
    FlagCut = 16,
    FlagTrailingSign = 17,
    FlagCapitalise = 18,
    FlagPound = 19,
    FlagDollar = 20,
    LetterLeft = 21,
    FlagNullText = 22,
};

constexpr uint8_t SubtypeTime = 6;

// Copies the bytes out of the cell, so the string stays usable after the cell is converted or
// overwritten.
std::string TextOf(ValueCell& cell, bool blankZero) {
    const uint8_t* bytes;
    int32_t length;
    cell.GetText(bytes, length, blankZero);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

void SetText(ValueCell& cell, const std::string& text) {
    cell.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(text.data()),
                 static_cast<int32_t>(text.size()), 0);
}

// Only the character looked up is turned into upper case, so a lower case letter in the list
// itself would never match.
int32_t LetterPosition(uint8_t c) {
    const CountedString& letters = EvaluatorStack::Instance().FormatLetters();
    uint8_t upper = UpperCaseChar(c);
    for (int32_t i = 0; i < letters.Length(); ++i)
        if (letters.Text()[i] == upper)
            return i + 1;
    return 0;
}

// Works leftwards from the decimal separator, or from the exponent or the end of the text when
// there is none, so the digits before the insertion point keep their positions. "1234567" becomes
// "1234,567" and then "1,234,567" with a comma as the separator.
void InsertThousands(std::string& text) {
    uint8_t decimal = DecimalSeparator();
    size_t at = text.find(static_cast<char>(decimal));
    if (at == std::string::npos)
        at = text.find('e');
    if (at == std::string::npos)
        at = text.size();
    // A leading minus counts as one more character, so that no separator lands directly behind it:
    // "-123456" becomes "-123,456" and not "-,123,456".
    size_t limit = !text.empty() && text[0] == '-' ? 5 : 4;
    while (at >= limit) {
        at -= 3;
        text.insert(at, 1, static_cast<char>(ThousandsSeparator()));
    }
}

// A character that follows a name character becomes lower case and any other becomes upper case,
// so the rest of each word is lowered too: "new YORK" becomes "New York".
void CapitaliseWords(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        bool afterName = i > 0 && IsCalculationNameCharacter(static_cast<uint8_t>(text[i - 1]));
        uint8_t c = static_cast<uint8_t>(text[i]);
        text[i] = static_cast<char>(afterName ? LowerCaseChar(c) : UpperCaseChar(c));
    }
}

// Runs in two stages. The loop reads the format into a width, an alignment, a target type, flags
// and a picture without changing the value. After it the value is converted, decorated, put into
// the picture, padded and stored back as character text. The only error raised here is a width
// that is too large, and at that point the value is still untouched.
int16_t FormatByText(ValueCell& value, const std::string& format) {
    // State 0 reads letters and width digits, 1 takes the next character as the fill, and 2
    // collects the digit count that follows a fixed or significant letter.
    int32_t width = 0, alignment = 0, state = 0;
    uint8_t fill = ' ';
    // The value -1 means that no count was given, which differs from an explicit 0: fixed format
    // then converts with SubtypeNotGiven.
    int32_t decimals = -1;
    bool negativeCount = false;
    std::string picture;
    bool hasPicture = false;
    bool flags[23] = {};
    int32_t target = value.Type();
    int32_t dateSubtype = -1;
    int32_t previous = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(format[i]);
        // This test comes first so that any character can be the fill, even a digit or a format
        // letter.
        if (state == 1) {
            fill = c;
            state = 0;
            continue;
        }
        if (state == 2) {
            if (c == '-') {
                negativeCount = true;
                continue;
            }
            if (c >= '0' && c <= '9') {
                decimals = (decimals < 0 ? 0 : decimals) * 10 + (c - '0');
                // Capping after each digit keeps the count small enough for the later casts and
                // stops it from overflowing: "25" gives 20, and so does any longer run of digits
                // above it.
                if (decimals > 20)
                    decimals = 20;
                continue;
            }
            // The first character that is neither a minus nor a digit ends the count and is then
            // read as an ordinary format character in the same pass.
            state = 0;
        }
        if (c >= '0' && c <= '9') {
            if (width <= WidthStop / 10)
                width = width * 10 + (c - '0');
            if (width > WidthLimit)
                return ErrorFormatTooWide;
            continue;
        }
        int32_t p = LetterPosition(c);
        switch (p) {
        // Characters that are not in the letter list behave like the letter for right alignment.
        case 0:
        case LetterRight:
            alignment = 1;
            break;
        case LetterCentre:
            alignment = 2;
            break;
        case LetterFixed:
            target = TypeNumber;
            state = 2;
            break;
        case LetterSignificant:
            // The negated type marks significant digits. Such a value is converted to a number
            // first and then to text, so it needs a branch of its own below.
            target = -TypeNumber;
            state = 2;
            break;
        case LetterBoolean:
            target = TypeBoolean;
            break;
        case LetterDate:
            if (value.Type() == TypeDateTime) {
                dateSubtype = value.Subtype();
                // Subtypes 3 to 5 are the forms with a time that belong to the date forms 0 to 2,
                // so a date letter alone drops the time part: 4 becomes 1.
                if (dateSubtype >= 3 && dateSubtype <= 5)
                    dateSubtype -= 3;
            } else {
                dateSubtype = 1;
            }
            target = TypeDateTime;
            break;
        case LetterTime:
            // A time letter after a date letter puts the time part back, so a value of subtype 4
            // goes to 1 and then returns to 4. Width digits between the two letters don't disturb
            // this, because they leave the previous letter unchanged.
            if (value.Type() == TypeDateTime && previous == LetterDate) {
                if (dateSubtype >= 0 && dateSubtype <= 2)
                    dateSubtype += 3;
            } else if (value.Type() == TypeDateTime) {
                dateSubtype = value.Subtype();
            } else {
                dateSubtype = SubtypeTime;
            }
            target = TypeDateTime;
            break;
        case LetterFill:
            state = 1;
            break;
        case LetterPicture:
            // The picture takes the whole rest of the format, so it has to come last; setting i to
            // the end stops the loop.
            picture = format.substr(i + 1);
            hasPicture = true;
            i = format.size();
            break;
        case LetterLeft:
            alignment = 0;
            break;
        default:
            if (p < 23)
                flags[p] = true;
            break;
        }
        previous = p;
    }
    std::string text;
    bool numeric = false;
    // The null text replaces the conversion and the sign handling, but the case flags, the picture
    // and the width still apply to it.
    if (flags[FlagNullText] && value.IsNull()) {
        String255 shown;
        LoadResourceText(TextNullValue, shown);
        text.assign(reinterpret_cast<const char*>(shown.Text()), static_cast<size_t>(shown.Length()));
    } else {
        if (target == TypeCharacter) {
            value.ClearTextCache();
        } else if (target == TypeDateTime) {
            uint8_t subtype = dateSubtype >= 0 ? static_cast<uint8_t>(dateSubtype) : value.Subtype();
            String255 dateFormat;
            // For dates the picture is the date format itself. It is emptied after use so that it
            // isn't also placed around the finished text further down.
            if (hasPicture) {
                dateFormat.SetBytes(reinterpret_cast<const uint8_t*>(picture.data()),
                                    static_cast<int32_t>(std::min<size_t>(picture.size(), 255)));
                ConvertDateFormatWords(dateFormat, false);
                picture.clear();
                hasPicture = false;
            } else {
                GetDefaultDateFormat(nullptr, subtype, dateFormat);
            }
            value.ConvertToDate(subtype);
            value.SetDateFormat(subtype, dateFormat);
        } else if (target == TypeNumber) {
            value.ConvertToNumber(decimals < 0 ? SubtypeNotGiven : static_cast<uint8_t>(decimals));
        } else if (target == -TypeNumber) {
            // A minus in the count is passed on as a negative number of digits; for fixed format
            // the minus has no effect.
            int16_t digits = static_cast<int16_t>(decimals < 0 ? 0 : (negativeCount ? -decimals : decimals));
            // The digit count reaches the conversion through a shared default, so keep has to stay
            // in scope until ConvertToCharacter has run.
            ScopedValue<int16_t> keep(ValueDefaults().significantDigits, digits);
            value.ConvertToNumber(SubtypeFloating);
            value.ConvertToCharacter(0, flags[FlagBlankZero]);
        } else if (target != value.Type()) {
            value.ConvertTo(target, SubtypeNotGiven);
        }
        // The type is tested after the conversion, so the separators, signs and currency marks
        // apply only to values that are still numbers at this point.
        numeric = value.Type() == TypeNumber || value.Type() == TypeInteger;
        text = TextOf(value, flags[FlagBlankZero]);
        if (numeric && !text.empty()) {
            bool negative = text[0] == '-';
            // The separators go in before the sign is changed, because InsertThousands looks for
            // the minus in the first position.
            if (flags[FlagThousands])
                InsertThousands(text);
            if (!flags[FlagTrailingSign]) {
                if (flags[FlagPlus] && !negative)
                    text.insert(0, 1, '+');
                // A positive number gets a blank where a negative one has its closing bracket, so
                // right-aligned columns keep their digits in line: "(5)" stands above "5 ".
                if (flags[FlagParentheses]) {
                    if (negative) {
                        text[0] = '(';
                        text += ')';
                    } else {
                        text += ' ';
                    }
                }
            } else if (negative) {
                text.erase(0, 1);
                text += '-';
            } else {
                // The blank takes the place of the trailing sign, for the same alignment of
                // columns.
                text += flags[FlagPlus] ? '+' : ' ';
            }
            // The mark goes in front of the first digit and so behind a leading sign or bracket:
            // "-5" becomes "-$5" and "(5)" becomes "($5)". If both flags are set, the pound sign
            // wins.
            if (flags[FlagPound] || flags[FlagDollar]) {
                size_t digit = text.find_first_of("0123456789");
                if (digit == std::string::npos)
                    digit = text.size();
                text.insert(digit, 1, flags[FlagPound] ? static_cast<char>(163) : '$');
            }
        }
    }
    // The case changes before the picture is added, so the picture's own letters stay as written.
    // Upper case wins over lower case, and lower case over capitalising.
    if (flags[FlagUpper]) {
        for (char& c : text)
            c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
    } else if (flags[FlagLower]) {
        for (char& c : text)
            c = static_cast<char>(LowerCaseChar(static_cast<uint8_t>(c)));
    } else if (flags[FlagCapitalise]) {
        CapitaliseWords(text);
    }
    std::string composed;
    // The first X in the picture is replaced by the text, and without an X the picture goes in
    // front: "(X)" with 12 gives "(12)", and "No. " gives "No. 12".
    size_t mark = picture.find('X');
    if (mark != std::string::npos)
        composed = picture.substr(0, mark) + text + picture.substr(mark + 1);
    else
        composed = picture + text;
    int32_t total = static_cast<int32_t>(composed.size());
    // A text longer than the width is shortened only with the cut flag; otherwise the width grows
    // to fit. Either way width is at least total afterwards, so the offset below can't be
    // negative.
    if (width < total) {
        if (flags[FlagCut])
            composed.resize(static_cast<size_t>(width));
        else
            width = total;
        total = static_cast<int32_t>(composed.size());
    }
    std::string result(static_cast<size_t>(width), static_cast<char>(fill));
    // With width 8 and a text of 5, the offset is 0 for left, 3 for right and 1 for centre, where
    // the odd blank falls on the right.
    int32_t offset = alignment == 0 ? 0 : alignment == 1 ? width - total : (width - total) / 2;
    result.replace(static_cast<size_t>(offset), composed.size(), composed);
    SetText(value, result);
    return 0;
}

// The date-time part's numbers of a value read as a date.
bool ReadDate(ValueCell& cell, DateTime& date, uint8_t subtype) {
    // The result rests on the day number and the month and not on this flag, so a date with month
    // 0 counts as unreadable.
    bool ok;
    cell.GetDateTime(date, subtype, ok);
    return DateToDayNumber(date) != NoDayNumber && date.month != 0;
}

// The cell keeps the number for further calculation and carries the words as its cached text,
// which is limited to 255 bytes.
void SetIntegerWithText(ValueCell& cell, int32_t n, std::string text) {
    if (WindowsToStoredTable().IsActive() && !text.empty())
        WindowsToStoredTable().TranslateBytes(text.data(), static_cast<int32_t>(text.size()));
    cell.SetInteger(n);
    String255 shown;
    shown.SetBytes(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(std::min<size_t>(text.size(), 255)));
    cell.SetCachedText(shown);
}

std::string Padded(int32_t n, size_t digits) {
    std::string text = std::to_string(n);
    while (text.size() < digits)
        text.insert(0, 1, '0');
    return text;
}

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// The resource starts with the general suffix, followed by exceptions marked with $ and the day.
// With a list such as "th$1st$2nd$21st", day 21 gives "st" and day 4 finds no entry and gives
// "th".
std::string DaySuffix(int32_t day) {
    std::string list = ResourceString(720);
    std::string key = "$" + std::to_string(day);
    size_t at = 0;
    while ((at = list.find(key, at)) != std::string::npos) {
        size_t after = at + key.size();
        // A digit behind the match means that the key was only the start of a longer day, as "$2"
        // is within "$21", so the search goes on.
        if (after >= list.size() || list[after] < '0' || list[after] > '9') {
            size_t next = list.find('$', after);
            return list.substr(after, next == std::string::npos ? std::string::npos : next - after);
        }
        at = after;
    }
    size_t first = list.find('$');
    return list.substr(0, first);
}

double Power(double x, double y) {
    return std::pow(x, y);
}

double Clamp(double value) {
    // The negated comparison also catches a value that is not a number, which becomes 0.
    if (!(value <= NumberBound))
        return value != value ? 0 : NumberBound;
    return value < -NumberBound ? -NumberBound : value;
}

// Holds the terms of one calculation: r is the rate per period, n the number of periods, p the
// payment, pv and fv the present and future values, and k the period whose interest or principal
// share is wanted. With due set, payments fall at the start of a period.
struct Money {
    double r = 0, n = 1, p = 0, pv = 0, fv = 0, k = 1;
    bool due = false;
};

// Returns the sum of all terms carried forward to the last period at rate y; the rate sought is
// where this sum is zero. Rate 0 is handled apart because the payment term divides by y.
double RateFunction(const Money& m, double y) {
    if (y == 0)
        return m.n * m.p + m.fv + m.pv;
    if (y > -1) {
        double g = Power(1 + y, m.n);
        double payment = (g - 1) * m.p / y;
        if (m.due)
            payment *= 1 + y;
        return g * m.pv + payment + m.fv;
    }
    // This is what the formula gives at a rate of -1: the growth factor is 0, so only the last
    // payment remains, and with payments at the start not even that.
    return m.due ? m.fv : m.fv + m.p;
}

// A secant search of at most 40 steps. The second point lies a tenth of the way back to the
// previous estimate. The guess must not be 0, since both points would then coincide and the search
// would end at 0 at once. The last estimate is returned whether or not the steps have settled.
double SolveRate(const Money& m, double guess) {
    double x = guess, previous = 1.1 * guess;
    for (int i = 0; i < 40; ++i) {
        double x1 = x + 0.1 * (previous - x);
        previous = x;
        double f = RateFunction(m, x), f1 = RateFunction(m, x1);
        // Equal function values would make the secant step divide by zero, so the midpoint is
        // taken instead.
        if (f == f1)
            x = (x + x1) / 2;
        else
            x = x - (x - x1) * f / (f - f1);
        // Keeps the estimate where the growth factor is defined, and also replaces an estimate
        // that is not a number.
        if (!(x > -1))
            x = -0.999999;
        if (std::fabs(x - previous) < 1e-8)
            break;
    }
    return x;
}

} // namespace

int16_t FormatValue(EvaluationFrame&, int16_t n) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    // The format is read from the cell after the value, so both indexes have to lie within the
    // evaluator's cells.
    if (n < 0 || n + 1 >= EvaluatorCellCount)
        return 0;
    ValueCell& value = stack.Cell(n);
    ValueCell& format = stack.Cell(static_cast<int16_t>(n + 1));
    // A format that isn't text is a plain width: 6 turns "abc" into "abc" with three blanks behind
    // it, and -6 puts the blanks in front. Longer text is left uncut.
    if (format.Type() != TypeCharacter) {
        int32_t width = format.GetInteger();
        value.ConvertToCharacter(0, false);
        std::string text = TextOf(value, false);
        int32_t size = width < 0 ? -width : width;
        if (size > WidthLimit)
            return ErrorFormatTooWide;
        if (static_cast<int32_t>(text.size()) < size) {
            std::string pad(static_cast<size_t>(size) - text.size(), ' ');
            text = width > 0 ? text + pad : pad + text;
        }
        SetText(value, text);
        return 0;
    }
    return FormatByText(value, TextOf(format, false));
}

// Called as arguments arrive, which alternate between values and formats. The joined text grows in
// the first cell. After each complete pair the depth drops back to that cell, so the next pair
// again uses the two cells behind it.
int16_t FormatPairStep(EvaluationFrame& frame, OperatorEntry& entry, bool atEnd) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    int16_t first = entry.firstCell;
    // The state counts the arguments seen so far.
    int16_t seen = static_cast<int16_t>(entry.state < 0 ? 1 : entry.state + 1);
    entry.state = seen;
    // With no argument on the stack the result is an empty text.
    if (stack.depth < first) {
        stack.Cell(first).SetEmptyOfType(TypeCharacter, 0);
        stack.depth = first;
        return 0;
    }
    int16_t error = 0;
    if (seen % 2 == 0) {
        if (seen == 2) {
            error = FormatValue(frame, first);
        } else if (stack.depth >= first + 2) {
            // If formatting fails nothing is appended, but the depth is still reset and the error
            // is passed to the caller.
            error = FormatValue(frame, static_cast<int16_t>(first + 1));
            if (error == 0)
                stack.Cell(first).AppendValueText(stack.Cell(static_cast<int16_t>(first + 1)));
        }
        stack.depth = first;
    } else if (atEnd && seen > 1 && stack.depth > first) {
        // A value without its format is shown as it is.
        stack.Cell(first).AppendValueText(stack.Cell(static_cast<int16_t>(first + 1)));
        stack.depth = first;
    } else if (atEnd && seen == 1) {
        stack.Cell(first).ConvertToCharacter(0, false);
    }
    return error;
}

// The result replaces the value in the first cell; a second argument, if there is one, is only
// read, and the stack depth stays unchanged.
void DateFunction(EvaluationFrame&, uint8_t code, int16_t first) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    ValueCell& value = stack.Cell(first);
    bool hasSecond = stack.depth > first;
    switch (code) {
    case 20:
    case 35: {
        String255 format;
        uint8_t subtype = code == 20 ? 1 : SubtypeTime;
        if (hasSecond) {
            stack.Cell(static_cast<int16_t>(first + 1)).FormatText(format, false);
            ConvertDateFormatWords(format, false);
            subtype = SubtypeNotGiven;
        } else {
            GetDefaultDateFormat(nullptr, subtype, format);
        }
        // With a format given, a date value keeps its own subtype and anything else is read as
        // subtype 1.
        uint8_t readAs =
            subtype == SubtypeNotGiven ? (value.Type() == TypeDateTime ? value.Subtype() : 1) : subtype;
        value.SetDateFormat(readAs, format);
        if (value.Type() != TypeDateTime) {
            DateTime date;
            bool ok;
            if (value.Type() == TypeCharacter) {
                const uint8_t* bytes;
                int32_t length;
                value.GetText(bytes, length, false);
                // Text is read by the same format that will show it, and text that doesn't parse
                // gives an empty DateTime.
                if (!ParseDateText(bytes, length, readAs, format, date))
                    date = DateTime{};
            } else {
                value.GetDateTime(date, readAs, ok);
            }
            value.SetDateTime(date, readAs);
        }
        DateTime date = value.InlineDateTime();
        // Parts that the format doesn't show are cleared from the stored value too, so they no
        // longer take part in later calculations.
        ClearUnformattedParts(date, format);
        value.SetDateTime(date, readAs);
        value.SetDateFormat(readAs, format);
        return;
    }
    case 27:
    case 28:
    case 29:
    case 36:
    case 73: {
        DateTime date{};
        int32_t n = 0;
        std::string text;
        // An unreadable date leaves 0 with an empty text, except that code 29 shows "00".
        if (ReadDate(value, date, 1)) {
            switch (code) {
            case 27:
                n = date.day;
                text = std::to_string(n) + DaySuffix(n);
                break;
            case 28:
                n = date.month;
                text = ResourceString(720 + n);
                break;
            case 29:
                n = date.year % 100;
                text = Padded(n, 2);
                break;
            case 36:
                n = WeekdayOfDayNumber(DateToDayNumber(date));
                // Month names use the resources from 721 to 732, so the weekday number has to
                // start at 1; a 0 would show the name of month 12.
                text = ResourceString(732 + n);
                break;
            default:
                n = date.year;
                text = Padded(n, 4);
                break;
            }
        } else if (code == 29) {
            text = "00";
        }
        SetIntegerWithText(value, n, text);
        return;
    }
    case 34: {
        uint8_t subtype = value.Type() == TypeDateTime ? value.Subtype() : SubtypeNotGiven;
        DateTime date{};
        if (!ReadDate(value, date, subtype))
            return;
        int32_t months = hasSecond ? stack.Cell(static_cast<int16_t>(first + 1)).GetInteger() : 0;
        // Counts months from year 0 with January as 0, in 64 bits so that a large argument can't
        // overflow. One month after 31 January 2023 gives 24277, which is year 2023 and month 2;
        // the day is then lowered to 28.
        int64_t total = int64_t{months} + date.month + 12 * int64_t{date.year} - 1;
        if (total < 1) {
            date.year = 0;
            date.month = 1;
            date.day = 1;
        } else {
            // The limit equals January of year 10000, so the quotient fits an int32_t and anything
            // beyond the last year ends as 31 December 9999.
            if (total > 120000)
                total = 120000;
            int32_t year = static_cast<int32_t>(total / 12);
            int32_t month = static_cast<int32_t>(total % 12 + 1);
            if (year >= 10000) {
                year = 9999;
                month = 12;
                date.day = 31;
            }
            date.year = static_cast<int16_t>(year);
            date.month = static_cast<uint8_t>(month);
            int32_t days = DaysInMonth(year, month);
            if (date.day > days)
                date.day = static_cast<uint8_t>(days);
        }
        value.SetDateTime(date, subtype == SubtypeNotGiven ? SubtypeDefaultDate : subtype);
        return;
    }
    default:
        return;
    }
}

// Takes up to six arguments in the order rate, periods, payment, present value, future value and
// period, and finds the one given as text starting with "?". Code 78 means payments at the start
// of each period. With g as the growth factor over all periods and b as below, the closed forms
// solve g * pv + (g - 1) * b + fv = 0.
void SolveTimeValueOfMoney(EvaluationFrame& frame, uint8_t code, int16_t first) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    Money m;
    m.due = code == 78;
    double values[6] = {};
    int32_t sought = 0, part = 0;
    for (int16_t k = 0; k < 6; ++k) {
        int16_t index = static_cast<int16_t>(first + k);
        // Arguments that were left out at the end count as 0.
        if (index > stack.depth)
            break;
        ValueCell& cell = stack.Cell(index);
        // Only the first question mark selects the unknown; a later one is read as a number like
        // any other argument.
        if (k < 5 && cell.Type() == TypeCharacter && sought == 0) {
            std::string text = TextOf(cell, false);
            if (!text.empty() && text[0] == '?') {
                sought = k + 1;
                if (k == 2)
                    part = text.rfind("???", 0) == 0 ? 2 : text.rfind("??", 0) == 0 ? 1 : 0;
                continue;
            }
        }
        double v;
        int16_t d;
        bool ok;
        cell.GetNumber(v, d, ok);
        values[k] = v;
    }
    m.r = values[0];
    m.n = RoundNumber(values[1]);
    if (m.n < 1)
        m.n = 1;
    if (m.n > 30000)
        m.n = 30000;
    m.p = values[2];
    m.pv = values[3];
    m.fv = values[4];
    m.k = RoundNumber(values[5]);
    if (m.k < 1)
        m.k = 1;
    if (m.k > m.n)
        m.k = m.n;
    double w = 1 + m.r;
    double b = 0;
    // This is the payment divided by the rate, raised by one period's growth when payments fall at
    // the start. It stays 0 at rate 0, where every case below uses a plain sum instead.
    if (m.r != 0)
        b = m.p / m.r * (m.due ? w : 1);
    double result = 0;
    switch (sought) {
    case 1: {
        DataSession* session = frame.session != nullptr ? frame.session : CurrentDataSession();
        DataContext* context = session != nullptr ? session->Context() : CurrentDataContext();
        // The search starts from the context's floating setting when that isn't 0, and otherwise
        // from 5 percent, so SolveRate never gets a guess of 0.
        double guess =
            context != nullptr && context->m_settings.floating != 0 ? context->m_settings.floating : 0.05;
        result = SolveRate(m, guess);
        break;
    }
    case 2:
        if (m.r == 0)
            result = m.p == 0 ? -(m.fv + m.pv) * 1e100 : -(m.fv + m.pv) / m.p;
        else if (m.r > -1)
            result = b + m.pv == 0 ? (b - m.fv) * 1e100 : std::log((b - m.fv) / (b + m.pv)) / std::log(w);
        else
            result = 0;
        // The test for a result that is not a number catches the logarithm of a negative quotient,
        // which then gives 0 periods.
        result = result < 0 || result != result ? 0 : RoundNumber(Clamp(result));
        break;
    case 3:
        if (m.r == 0) {
            result = -(m.fv + m.pv) / m.n;
        } else if (m.r > -1) {
            double g = Power(w, m.n);
            result = g == 1 ? -(m.fv * 1e100) : -((g * m.pv + m.fv) / (g - 1)) * m.r;
            if (m.due)
                result /= w;
            if (part != 0) {
                // This is the growth up to the start of period k. At rate 0.1 over 2 periods with
                // a present value of 100 the payment is about -57.62; for k = 1 the interest is
                // -10 and the principal -47.62, and for k = 2 they are -5.24 and -52.38, so the
                // principal shares add up to -100.
                double gk = Power(w, m.k - 1);
                double interest = m.due ? -(gk * m.pv * m.r + (gk * w - 1) * result)
                                        : -(gk * m.pv * m.r + (gk - 1) * result);
                result = part == 1 ? interest : result - interest;
            }
        } else {
            result = -(m.fv * 1e100);
        }
        break;
    case 4:
        if (m.r == 0)
            result = -(m.n * m.p + m.fv);
        else if (m.r > -1)
            result = (b - m.fv) / Power(w, m.n) - b;
        else
            result = -(1e100 * m.fv);
        break;
    case 5:
        if (m.r == 0)
            result = -(m.n * m.p + m.pv);
        else if (m.r > -1)
            result = b - (b + m.pv) * Power(w, m.n);
        else
            result = 0;
        break;
    default:
        result = 0;
        break;
    }
    // The first cell gets the answer even when no argument held a question mark, and it is then 0.
    stack.Cell(first).SetNumber(Clamp(result), SubtypeFloating);
}

// Reads the setting again on each call and stores the key in the evaluator before returning it, so
// a changed setting takes effect at the next call. An unset or empty setting selects the built-in
// key, and a longer one is cut to its first 15 bytes.
const CountedString& ScrambleDefaultKey() {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    std::string key;
    if (ProgramState().settings.readSettingText(GeneralSection, ScrambleKeySetting, key) && !key.empty()) {
        CountedText<15> setting;
        setting.SetBytes(reinterpret_cast<const uint8_t*>(key.data()),
                         static_cast<int32_t>(std::min<size_t>(key.size(), 15)));
        stack.SetScrambleKey(setting);
    } else {
        stack.SetScrambleKey(CountedText<15>(DefaultScrambleKey));
    }
    return stack.ScrambleKey();
}
