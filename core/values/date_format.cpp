/*
 * Converts dates between DateTime values, text and counts of a unit, steered by a format in coded
 * form. ConvertDateFormatWords must produce that form first, because the other functions look for
 * the code bytes and for the mask byte before the marker. The text part drives FormatDateTime and
 * ParseDateText; the mask alone drives the number conversions and ClearUnformattedParts. Parsing
 * runs in stages: the text is scanned into a DateScan, the format's codes draw DateParts from it,
 * gaps are filled from defaults or the clock, and the result is checked and stored. Words and
 * names come from the shared GetValueTexts.
 */
#include "core/values/date_format.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/date_time.h"
#include "core/values/calendar.h"
#include "core/values/value_environment.h"

// Codes index formatWords directly in loops from 1 to DateCodeCount, so a difference between the
// two counts would read past the table or leave a word unused.
static_assert(DateCodeCount == FormatWordCodes, "every date format code has its word");

namespace {

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The identifier characters: digits, letters, the underscore and the bytes
// 128 to 255.
bool IsIdentifierChar(uint8_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
}

// The text part of a format: without the mask and the marker when coded.
std::string TextPart(const CountedString& format) {
    int length = format.Length();
    // A format that is not coded is taken whole. The length test keeps a lone marker byte from
    // giving a negative length.
    if (IsCodedDateFormat(format) && length >= 2)
        length -= 2;
    return std::string(reinterpret_cast<const char*>(format.Text()), static_cast<size_t>(length));
}

bool EndsWithFourDigits(const std::string& text) {
    // The size is unsigned, so without this test size() - 4 would wrap to a huge index for short
    // texts.
    if (text.size() < 4)
        return false;
    for (size_t i = text.size() - 4; i < text.size(); ++i)
        if (!IsDigit(static_cast<uint8_t>(text[i])))
            return false;
    return true;
}

void AppendNumber(std::string& out, int32_t value, bool twoDigits) {
    // Only 0 to 9 get the leading zero: 7 becomes "07", while 123 and -5 are written as they are.
    if (twoDigits && value >= 0 && value < 10)
        out += '0';
    out += std::to_string(value);
}

void AppendText(std::string& out, const CountedString& text) {
    out.append(reinterpret_cast<const char*>(text.Text()), text.Length());
}

void StoreResult(const std::string& text, CountedString& out) {
    out.SetBytes(text.data(), static_cast<int32_t>(text.size()));
}

// The suffix of a day number in text 720: after "$" and the number, up to
// the next "$".
void AppendDaySuffix(std::string& out, int32_t day) {
    const CountedString& suffixes = GetValueTexts().daySuffixes;
    std::string all(reinterpret_cast<const char*>(suffixes.Text()), suffixes.Length());
    std::string key = "$" + std::to_string(day);
    // The first match counts, so the entry for "$1" has to stand before those for "$10" to "$19".
    // With "$1st$2nd$3rd" and day 2 the key "$2" is found, the rest is "nd$3rd", and "nd" is
    // appended. A day without an entry gets no suffix.
    size_t at = all.find(key);
    if (at == std::string::npos)
        return;
    std::string rest = all.substr(at + key.size());
    size_t end = rest.find('$');
    // For the last entry no further "$" is found; end is then npos and substr takes the whole
    // rest.
    out += rest.substr(0, end);
}

// Bit 7 is not looked at. For the mask 0x70 (day, month, year) this gives 4 and HighestBit gives
// 6; a mask without any of the seven bits gives the caller's fallback.
int32_t LowestBit(uint8_t mask, int32_t none) {
    for (int32_t bit = 0; bit < 7; ++bit)
        if (mask & (1 << bit))
            return bit;
    return none;
}

int32_t HighestBit(uint8_t mask, int32_t none) {
    for (int32_t bit = 6; bit >= 0; --bit)
        if (mask & (1 << bit))
            return bit;
    return none;
}

// These are the bit positions of the DateMask values (1 << BitDay is DateMaskDay), and a smaller
// position means a smaller unit. Both number conversions depend on that order; minutes are bit 2.
constexpr int32_t BitHundredths = 0;
constexpr int32_t BitSeconds = 1;
constexpr int32_t BitHours = 3;
constexpr int32_t BitDay = 4;
constexpr int32_t BitMonth = 5;
constexpr int32_t BitYear = 6;

// Units of the next larger part for each time part: hundredths, seconds,
// minutes, hours.
constexpr int32_t TimeRadix[4] = {100, 60, 60, 24};

// The case numbers are mask bit positions. Hours are the default case, so callers must pass only 0
// to 3.
int32_t TimePart(const DateTime& date, int32_t bit) {
    switch (bit) {
    case 0:
        return date.hundredths;
    case 1:
        return date.second;
    case 2:
        return date.minute;
    default:
        return date.hour;
    }
}

// Storing a part also marks it as present. Hour and minute share hasTime, whereas seconds and
// hundredths have flags of their own.
void SetTimePart(DateTime& date, int32_t bit, int32_t value) {
    switch (bit) {
    case 0:
        date.hundredths = static_cast<uint8_t>(value);
        date.hasHundredths = 1;
        break;
    case 1:
        date.second = static_cast<uint8_t>(value);
        date.hasSeconds = 1;
        break;
    case 2:
        date.minute = static_cast<uint8_t>(value);
        date.hasTime = 1;
        break;
    default:
        date.hour = static_cast<uint8_t>(value);
        date.hasTime = 1;
        break;
    }
}

} // namespace

uint8_t DateCodeMask(uint8_t code) {
    switch (code) {
    case DateCodeYear2:
    case DateCodeYear:
    case DateCodeCentury:
        return DateMaskYear;
    case DateCodeMonth:
    case DateCodeMonthShort:
    case DateCodeMonthName:
        return DateMaskMonth;
    case DateCodeDay:
    case DateCodeDayOrdinal:
        return DateMaskDay;
    // These values cannot be worked out from one part alone, so they claim day, month and year
    // together.
    case DateCodeWeekday:
    case DateCodeWeekdayName:
    case DateCodeWeekdayShort:
    case DateCodeDayOfYear:
    case DateCodeWeekOfYear:
    case DateCodeWeekOfMonth:
        return DateMaskDate;
    case DateCodeHour24:
    case DateCodeHour12:
        return DateMaskHours;
    case DateCodeMinute:
        return DateMaskMinutes;
    case DateCodeSecond:
        return DateMaskSeconds;
    case DateCodeHundredths:
        return DateMaskHundredths;
    // DateCodeNoon ends here too: it adds no bit, so a format holding only that word has the mask
    // 0.
    default:
        return 0;
    }
}

bool IsCodedDateFormat(const CountedString& format) {
    // At() counts from 1, so this is the last byte. Text() counts from 0, which matters wherever
    // both are used.
    return format.Length() >= 1 && format.At(format.Length()) == DateFormatMarker;
}

uint8_t DateFormatMask(const CountedString& format) {
    // With fewer than two bytes there is no mask byte in front of the marker.
    if (format.Length() < 2 || !IsCodedDateFormat(format))
        return 0;
    return format.At(format.Length() - 1);
}

void SetDateFormatMask(CountedString& format, uint8_t mask) {
    if (format.Length() < 2 || !IsCodedDateFormat(format))
        return;
    // The same byte that DateFormatMask reads as At(Length() - 1), here counted from 0.
    format.Text()[format.Length() - 2] = mask;
}

void ConvertDateFormatWords(CountedString& format, bool backToWords) {
    const ValueTexts& texts = GetValueTexts();
    if (backToWords) {
        if (format.Length() <= 1 || !IsCodedDateFormat(format))
            return;
        std::string words;
        std::string part = TextPart(format);
        for (char ch : part) {
            uint8_t c = static_cast<uint8_t>(ch);
            // Byte 0 and bytes above 20 are literal characters and pass through unchanged, as do
            // the four digits of a year base. The mask and marker are already gone from part.
            if (c >= 1 && c <= DateCodeCount)
                AppendText(words, texts.formatWords[c]);
            else
                words += ch;
        }
        StoreResult(words, format);
        return;
    }
    // Coding a second time would append another mask and marker and turn the old ones into text.
    if (IsCodedDateFormat(format))
        return;
    std::string text(reinterpret_cast<const char*>(format.Text()), format.Length());
    uint8_t mask = 0;
    // Words are replaced in code order, over the whole text. A word that contains another one
    // therefore needs the lower code, or its inner part is replaced first.
    for (uint8_t code = 1; code <= DateCodeCount; ++code) {
        const CountedString& word = texts.formatWords[code];
        // An empty word would be found at every position and fill the text with codes.
        if (word.IsEmpty())
            continue;
        std::string w(reinterpret_cast<const char*>(word.Text()), word.Length());
        size_t at = 0;
        while ((at = text.find(w, at)) != std::string::npos) {
            text.replace(at, w.size(), 1, static_cast<char>(code));
            mask |= DateCodeMask(code);
            // Steps past the code byte just written, so the search goes on with the text after it.
            ++at;
        }
    }
    if (text.size() > static_cast<size_t>(DateFormatTextLimit))
        text.resize(DateFormatTextLimit);
    // The two trailing bytes must survive a short capacity.
    if (text.size() + 2 > format.Capacity())
        text.resize(format.Capacity() >= 2 ? format.Capacity() - 2 : 0);
    // The mask goes before the marker, where DateFormatMask expects it. The five bytes of "D.m.Y"
    // thus become seven.
    text += static_cast<char>(mask);
    text += static_cast<char>(DateFormatMarker);
    StoreResult(text, format);
}

void FormatDateTime(const DateTime& date, const CountedString& format, CountedString& out) {
    const ValueTexts& texts = GetValueTexts();
    std::string part = TextPart(format);
    // The year base serves parsing only, so it is cut off with its blanks. A text part of exactly
    // four digits is kept, as it would otherwise be empty.
    if (part.size() > 4 && EndsWithFourDigits(part)) {
        part.resize(part.size() - 4);
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
    }
    // The day follows the style of the month: beside a month number 5 is written "05", beside a
    // month name it stays "5".
    bool twoDigitDay = part.find(static_cast<char>(DateCodeMonth)) != std::string::npos;
    bool hasDate = date.hasDate != 0;
    // Day of year and week numbers are computed only from a date that passes this test; otherwise
    // their cases write a placeholder or nothing.
    bool complete = hasDate && date.month >= 1 && date.month <= 12 && date.day >= 1;
    int32_t hour = date.hasTime ? date.hour : 0;
    int32_t minute = date.hasTime ? date.minute : 0;
    int32_t second = date.hasSeconds ? date.second : 0;
    int32_t hundredths = date.hasHundredths ? date.hundredths : 0;
    // Becomes true once a code finds its part present in the date. Placeholders and literals do
    // not count.
    bool anyPresent = false;
    std::string result;
    for (char ch : part) {
        uint8_t code = static_cast<uint8_t>(ch);
        if (code == 0 || code > DateCodeCount) {
            result += ch;
            continue;
        }
        // Codes 1 to 10 and 17 need hasDate. Codes 18 to 20 are left out because they test
        // complete themselves.
        bool dateCode = code <= DateCodeWeekdayName || code == DateCodeWeekdayShort;
        // The placeholder keeps the layout when only a time is present. The continue skips the
        // update of anyPresent, so zeros alone do not make a result.
        if (dateCode && !hasDate) {
            result += (code == DateCodeMonthShort || code == DateCodeMonthName) ? "000" : "00";
            continue;
        }
        int32_t weekday = 0;
        if (code == DateCodeWeekday || code == DateCodeWeekdayName || code == DateCodeWeekdayShort)
            weekday = WeekdayOfDayNumber(DateToDayNumber(date));
        switch (code) {
        case DateCodeYear2:
            // The absolute value keeps a minus sign out of the two digits: -44 gives "44".
            AppendNumber(result, std::abs(date.year) % 100, true);
            break;
        case DateCodeYear:
            result += std::to_string(date.year);
            break;
        case DateCodeCentury:
            AppendNumber(result, date.year / 100, true);
            break;
        case DateCodeMonth:
            AppendNumber(result, date.month, true);
            break;
        case DateCodeMonthShort:
            if (date.month >= 1 && date.month <= 12) {
                const CountedString& all = texts.monthAbbreviations;
                // At() counts from 1: month 3 takes characters 7 to 9. The second bound stops at
                // the end of a text that is too short.
                for (int i = 3 * date.month - 2; i <= 3 * date.month && i <= all.Length(); ++i)
                    result += static_cast<char>(all.At(i));
            } else {
                result += "000";
            }
            break;
        case DateCodeMonthName:
            if (date.month >= 1 && date.month <= 12)
                AppendText(result, texts.monthNames[date.month]);
            break;
        case DateCodeDay:
            AppendNumber(result, date.day, twoDigitDay);
            break;
        case DateCodeDayOrdinal:
            result += std::to_string(date.day);
            AppendDaySuffix(result, date.day);
            break;
        case DateCodeWeekday:
            result += std::to_string(weekday);
            break;
        case DateCodeWeekdayName:
            AppendText(result, texts.weekdayNames[weekday]);
            break;
        case DateCodeWeekdayShort:
            AppendText(result, texts.weekdayShort[weekday]);
            break;
        case DateCodeHour24:
            AppendNumber(result, hour, true);
            break;
        case DateCodeHour12:
            // Hours 0 and 12 both show as 12, and 15 shows as 3.
            result += std::to_string(hour % 12 == 0 ? 12 : hour % 12);
            break;
        case DateCodeMinute:
            AppendNumber(result, minute, true);
            break;
        case DateCodeSecond:
            AppendNumber(result, second, true);
            break;
        case DateCodeHundredths:
            AppendNumber(result, hundredths, true);
            break;
        case DateCodeNoon:
            AppendText(result, hour < 12 ? texts.beforeNoon : texts.afterNoon);
            break;
        case DateCodeDayOfYear:
            if (complete) {
                int32_t day = DayOfYear(date);
                // Pads to three digits, 5 to "005" and 45 to "045". ScanText recognises a day of
                // the year only as a group of exactly three digits.
                if (day < 100)
                    result += day < 10 ? "00" : "0";
                result += std::to_string(day);
            }
            break;
        case DateCodeWeekOfYear:
            // The prefix and the two places after it are what ScanText skips as five characters
            // when such a text is read back.
            result += "wy-";
            if (complete)
                AppendNumber(result, WeekOfYear(date), true);
            else
                result += "??";
            break;
        case DateCodeWeekOfMonth:
            result += "wm-";
            if (complete)
                result += std::to_string(WeekOfMonth(date));
            else
                result += "?";
            break;
        default:
            break;
        }
        // The order of these tests matters: code 17 is caught as a date code before the range test
        // for 18 to 20, and what remains (hours, minutes, noon) depends on hasTime.
        if (dateCode)
            anyPresent = true;
        else if (code >= DateCodeDayOfYear)
            anyPresent = anyPresent || complete;
        else if (code == DateCodeSecond)
            anyPresent = anyPresent || date.hasSeconds;
        else if (code == DateCodeHundredths)
            anyPresent = anyPresent || date.hasHundredths;
        else
            anyPresent = anyPresent || date.hasTime;
    }
    // An empty date thus gives an empty text instead of a row like "00.00.00". A format of
    // literals alone gives an empty text as well.
    if (!anyPresent)
        result.clear();
    StoreResult(result, out);
}

namespace {

constexpr int32_t MaxNumbers = 10;
// ScanText drops the characters of a word beyond this length, so a longer name cannot match.
constexpr int32_t MaxWordLength = 15;
// Distinct from 0, which means that no code asked for the part. No number read from the text is
// negative, so -1 cannot be a real value.
constexpr int32_t Missing = -1;

struct TypedNumber {
    int32_t value;
    bool marked; // ended at its second digit with a digit or letter after it
    bool taken;
};

struct DateScan {
    // Only the first count entries are set; the rest hold no defined values.
    TypedNumber numbers[MaxNumbers];
    int32_t count = 0;
    int32_t monthFromName = 0;
    int32_t noon = 0; // 1 before noon, 2 after
    int32_t dayOfYear = 0;

    void Record(int32_t value, bool marked) {
        // Numbers after the tenth are dropped without an error.
        if (count < MaxNumbers)
            numbers[count++] = {value, marked, false};
    }

    // The first number not yet taken within low..high, or -1.
    int32_t Take(int32_t low, int32_t high) {
        // Numbers are tried in text order, but those out of range are passed over. With "25 3" and
        // a format of month then day, the month skips 25 and takes 3, and the day then takes 25.
        for (int32_t i = 0; i < count; ++i) {
            if (!numbers[i].taken && numbers[i].value >= low && numbers[i].value <= high) {
                numbers[i].taken = true;
                return i;
            }
        }
        return -1;
    }

    bool AnyUntaken() const {
        for (int32_t i = 0; i < count; ++i)
            if (!numbers[i].taken)
                return true;
        return false;
    }
};

bool SameUpper(const std::string& word, const CountedString& text) {
    if (text.Length() != word.size())
        return false;
    // The word is already in upper case from ScanText, so only the stored text is converted here.
    for (size_t i = 0; i < word.size(); ++i)
        if (UpperCaseChar(text.Text()[i]) != static_cast<uint8_t>(word[i]))
            return false;
    return true;
}

// Sorts a word into month or noon mark. A later month word replaces an earlier one, and an unknown
// word is ignored without an error.
void EvaluateWord(const std::string& word, DateScan& scan) {
    if (word.empty())
        return;
    const ValueTexts& texts = GetValueTexts();
    if (word.size() == 3) {
        const CountedString& all = texts.monthAbbreviations;
        // The abbreviations stand in one text without separators, counted from 0 here: month 3
        // starts at offset 6. The length test keeps the three-byte compare inside the text.
        for (int32_t month = 1; month <= 12 && 3 * month <= all.Length(); ++month) {
            const uint8_t* at = all.Text() + 3 * month - 3;
            bool same = true;
            for (int i = 0; i < 3; ++i)
                same = same && UpperCaseChar(at[i]) == static_cast<uint8_t>(word[static_cast<size_t>(i)]);
            if (same) {
                scan.monthFromName = month;
                return;
            }
        }
    }
    for (int32_t month = 1; month <= 12; ++month) {
        if (SameUpper(word, texts.monthNames[month])) {
            scan.monthFromName = month;
            return;
        }
    }
    if (SameUpper(word, texts.beforeNoon))
        scan.noon = 1;
    else if (SameUpper(word, texts.afterNoon))
        scan.noon = 2;
}

void Reject(DateTime& out) {
    out = DateTime{};
}

// Which kinds of code the format's text part holds.
struct FormatCodes {
    bool month = false, day = false, dayOfYear = false, weekOfYear = false, weekOfMonth = false;
};

FormatCodes CodesOf(const std::string& part) {
    FormatCodes codes;
    for (char ch : part) {
        uint8_t code = static_cast<uint8_t>(ch);
        // The range test relies on the three month codes being consecutive, 4 to 6.
        codes.month = codes.month || (code >= DateCodeMonth && code <= DateCodeMonthName);
        codes.day = codes.day || code == DateCodeDay || code == DateCodeDayOrdinal;
        codes.dayOfYear = codes.dayOfYear || code == DateCodeDayOfYear;
        codes.weekOfYear = codes.weekOfYear || code == DateCodeWeekOfYear;
        codes.weekOfMonth = codes.weekOfMonth || code == DateCodeWeekOfMonth;
    }
    return codes;
}

// The first year of the century that two-digit years fall in: fixed by the
// subtype, or given by the format's last four digits, or the current one.
int32_t CenturyBase(uint8_t subtype, const std::string& part) {
    switch (subtype & 7) {
    case 0:
        return 1900;
    case 1:
        return 1980;
    case 2:
        return 2000;
    default:
        // stoi gets exactly four characters already known to be digits, so it finds a number and
        // cannot overflow.
        return EndsWithFourDigits(part) ? std::stoi(part.substr(part.size() - 4)) : CurrentYearBase();
    }
}

// Reads the text: numbers of at most two digits, words, and the skipped
// groups of the day and week codes. One blank follows the end of the text.
void ScanText(const uint8_t* text, int32_t length, const FormatCodes& codes, DateScan& scan) {
    const uint8_t* upper = UpperCaseTable();
    // Positions past the end read as blanks, so the look-ahead of up to three characters needs no
    // bounds checks.
    auto at = [&](int32_t i) -> uint8_t { return i < length ? upper[text[i]] : ' '; };
    int32_t value = 0, digits = 0;
    std::string word;
    // The extra round at i == length sees a blank, which completes a word or a single digit still
    // pending at the end.
    for (int32_t i = 0; i <= length;) {
        uint8_t c = at(i);
        bool wordChar = IsIdentifierChar(c) && !IsDigit(c);
        // A digit also ends a word, so "5MAR87" gives 5, the word MAR and 87.
        if (!wordChar && !word.empty()) {
            EvaluateWord(word, scan);
            word.clear();
        }
        if (IsDigit(c)) {
            // Matches a group of exactly three digits, such as "045" for day 45. It must come
            // before the pairing below, which would split it into 04 and 5. Longer groups are left
            // to the pairing.
            if (codes.dayOfYear && digits == 0 && (i == 0 || !IsDigit(at(i - 1))) && i + 2 < length &&
                IsDigit(at(i + 1)) && IsDigit(at(i + 2)) && !IsDigit(at(i + 3))) {
                scan.dayOfYear = (c - '0') * 100 + (at(i + 1) - '0') * 10 + (at(i + 2) - '0');
                i += 3;
                continue;
            }
            value = value * 10 + (c - '0');
            // Digits are cut into pairs without need of separators: "1987" is recorded as 19,
            // marked, and 87, not marked. AssignNumbers uses the mark to join the pairs into a
            // year.
            if (++digits == 2) {
                // 48 is the character '0'; blanks, '.', '-' and '/' lie below it and leave the
                // pair unmarked.
                scan.Record(value, at(i + 1) >= 48);
                value = 0;
                digits = 0;
            }
            ++i;
            continue;
        }
        // A single digit ended by something else is a number of its own and cannot start a joined
        // year.
        if (digits > 0) {
            scan.Record(value, false);
            value = 0;
            digits = 0;
        }
        // Skips "WY-07" or "WM-2" whole; otherwise the week digits would be recorded and taken as
        // a day or month. No word or digit is pending here, so nothing is lost if the jump goes
        // past the end.
        if (c == 'W' && word.empty()) {
            if (codes.weekOfYear && at(i + 1) == 'Y' && at(i + 2) == '-') {
                i += 5;
                continue;
            }
            if (codes.weekOfMonth && at(i + 1) == 'M' && at(i + 2) == '-') {
                i += 4;
                continue;
            }
        }
        if (wordChar && word.size() < static_cast<size_t>(MaxWordLength))
            word += static_cast<char>(c);
        ++i;
    }
}

// The parts read from the text: 0 when no code asked for one, Missing when
// its code found no number.
struct DateParts {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    // A joined year is complete, and PlaceInCentury leaves it alone. monthNumberRead tells
    // CompleteDate that the month came from a number, which may turn out to be the day.
    bool yearSet = false, yearJoined = false, monthNumberRead = false;
    bool hasDate = false, hasTime = false, hasSeconds = false, hasHundredths = false;

    bool AnyMissing() const {
        return year == Missing || month == Missing || day == Missing || hour == Missing ||
               minute == Missing || second == Missing || hundredths == Missing;
    }
};

// Each code of the format takes the first number not yet taken within its
// range; a marked year joins the number after it into four digits.
void AssignNumbers(const std::string& part, const FormatCodes& codes, int32_t length, DateScan& scan,
                   DateParts& parts) {
    bool monthName = scan.monthFromName != 0;
    // The count of numbers that must be typed before the year may take one. For "3-5" with year,
    // month and day codes, two are fewer than three: the year stays Missing, and 3 and 5 go to
    // month and day.
    int32_t needed = 1 + (codes.day ? 1 : 0) + (codes.month && !monthName ? 1 : 0);
    // In undivided texts of these lengths the pairs are separate parts. "870305" read as year,
    // month, day would otherwise join 87 and 03 into 8703. The length is that of the whole typed
    // text.
    bool joinAllowed =
        !((length == 6 && codes.month && codes.day) || (length == 4 && (codes.month || codes.day)));
    auto take = [&](int32_t low, int32_t high, int32_t& into) -> int32_t {
        int32_t index = scan.Take(low, high);
        into = index < 0 ? Missing : scan.numbers[index].value;
        return index;
    };
    for (char ch : part) {
        uint8_t code = static_cast<uint8_t>(ch);
        switch (code) {
        case DateCodeYear2:
        case DateCodeYear: {
            if (scan.count < needed) {
                parts.year = Missing;
                break;
            }
            int32_t index = take(0, 99, parts.year);
            if (index < 0)
                break;
            parts.hasDate = parts.yearSet = true;
            // With "05031987" and day, month, year, the day takes 05 and the month 03; the year
            // takes the marked 19 and joins 87 to 1987. The second pair must still be free.
            if (scan.numbers[index].marked && joinAllowed && index + 1 < scan.count &&
                !scan.numbers[index + 1].taken) {
                parts.year = parts.year * 100 + scan.numbers[index + 1].value;
                scan.numbers[index + 1].taken = true;
                parts.yearJoined = true;
            }
            break;
        }
        case DateCodeMonth:
        case DateCodeMonthShort:
        case DateCodeMonthName:
            // A month given by name uses up no number, so all of them stay free for the other
            // codes.
            if (monthName) {
                parts.month = scan.monthFromName;
                parts.hasDate = true;
            } else if (take(1, 12, parts.month) >= 0) {
                parts.hasDate = parts.monthNumberRead = true;
            }
            break;
        case DateCodeDay:
        case DateCodeDayOrdinal:
            if (take(1, 31, parts.day) >= 0)
                parts.hasDate = true;
            break;
        case DateCodeHour24:
        case DateCodeHour12:
            // The 12-hour code accepts 0 to 23 as well; a noon word is applied later by
            // CompleteTime.
            if (take(0, 23, parts.hour) >= 0)
                parts.hasTime = true;
            break;
        case DateCodeMinute:
            if (take(0, 59, parts.minute) >= 0)
                parts.hasTime = true;
            break;
        case DateCodeSecond:
            // hasTime is set along with the finer flag because ParseDateText stores time parts
            // only when hasTime is set.
            if (take(0, 59, parts.second) >= 0)
                parts.hasTime = parts.hasSeconds = true;
            break;
        case DateCodeHundredths:
            if (take(0, 99, parts.hundredths) >= 0)
                parts.hasTime = parts.hasHundredths = true;
            break;
        default:
            break;
        }
    }
}

// A two-digit year falls in the century that begins at base.
void PlaceInCentury(int32_t base, DateParts& parts) {
    if (parts.yearSet && !parts.yearJoined) {
        // With base 1980, low is 80: 85 becomes 1985, and 15, being below 80, becomes 15 + 1900 +
        // 100 = 2015.
        int32_t low = base % 100;
        parts.year = parts.year + base - low + (parts.year < low ? 100 : 0);
    }
}

// The present date and time, read from the clock the first time it is asked.
class LazyClock {
public:
    const DateTime& Now() {
        // One reading serves the whole parse, so the parts filled in belong to the same moment
        // even if midnight passes meanwhile.
        if (!m_read) {
            CurrentDateTime(m_now);
            m_read = true;
        }
        return m_now;
    }

private:
    DateTime m_now;
    bool m_read = false;
};

// A day of the year gives month and day; formats with day or week codes
// take what the text did not give from the clock.
void FillFromDayOfYearAndClock(const FormatCodes& codes, const DateScan& scan, LazyClock& clock,
                               DateParts& parts) {
    // The test covers both 0 and Missing. A month and day that were both read take precedence over
    // the day of the year.
    if (scan.dayOfYear > 0 && (parts.month <= 0 || parts.day <= 0)) {
        DateTime place;
        place.year = static_cast<int16_t>(parts.year > 0 ? parts.year : clock.Now().year);
        // When the day does not fit the year, parts stays as it was and the later steps decide.
        if (DayOfYearToDate(place, scan.dayOfYear)) {
            parts.year = place.year;
            parts.month = place.month;
            parts.day = place.day;
            parts.hasDate = true;
        }
    }
    if (codes.dayOfYear || codes.weekOfYear || codes.weekOfMonth) {
        const DateTime& now = clock.Now();
        auto fill = [](int32_t& part, int32_t from) {
            // Only 0 is filled. Missing is kept, so that ParseDateText can still see that a code
            // found no number.
            if (part == 0)
                part = from;
        };
        if (parts.year == 0 || parts.month == 0 || parts.day == 0)
            parts.hasDate = true;
        fill(parts.year, now.year);
        fill(parts.month, now.month);
        fill(parts.day, now.day);
        fill(parts.hour, now.hour);
        fill(parts.minute, now.minute);
        fill(parts.second, now.second);
        fill(parts.hundredths, now.hundredths);
    }
}

// The date part of the result: parts the text did not give are shifted or
// taken from the clock; false when the day does not exist in its month.
bool CompleteDate(DateParts& parts, LazyClock& clock, DateTime& out) {
    // A part without a code in the format defaults to 1, so a format of month and year yields the
    // first of the month.
    if (parts.day == 0)
        parts.day = 1;
    if (parts.month == 0)
        parts.month = 1;
    if (parts.day == Missing && parts.month == Missing && parts.year > 0) {
        parts.day = parts.year % 100;
        parts.year = Missing;
    }
    // A single number means the day. With month before day and the text "5", the month code took
    // the 5; it is moved to the day, and the month comes from the clock below.
    if (parts.day == Missing && parts.monthNumberRead && parts.month != Missing) {
        parts.day = parts.month;
        parts.month = Missing;
    }
    if (parts.year == Missing)
        parts.year = clock.Now().year;
    if (parts.month == Missing)
        parts.month = clock.Now().month;
    // Year and month must be final by now, since the length of February depends on the year.
    // Nothing has been written to out yet when this fails, for instance for 31 April.
    if (parts.day < 1 || parts.day > DaysInMonth(parts.year, parts.month))
        return false;
    out.year = static_cast<int16_t>(parts.year);
    out.month = static_cast<uint8_t>(parts.month);
    out.day = static_cast<uint8_t>(parts.day);
    out.hasDate = 1;
    return true;
}

// The time part of the result: missing parts are 0, and a before or after
// noon word moves the hour into its half of the day.
void CompleteTime(DateParts& parts, int32_t noon, DateTime& out) {
    if (parts.hour == Missing)
        parts.hour = 0;
    if (parts.minute == Missing)
        parts.minute = 0;
    if (parts.second == Missing)
        parts.second = 0;
    if (parts.hundredths == Missing)
        parts.hundredths = 0;
    // Before noon 12 becomes 0; after noon 3 becomes 15 and 12 stays 12. Hours already in the
    // right half are unchanged.
    if (noon == 1 && parts.hour >= 12)
        parts.hour -= 12;
    else if (noon == 2 && parts.hour < 12)
        parts.hour += 12;
    out.hour = static_cast<uint8_t>(parts.hour);
    out.minute = static_cast<uint8_t>(parts.minute);
    out.second = static_cast<uint8_t>(parts.second);
    out.hundredths = static_cast<uint8_t>(parts.hundredths);
    out.hasTime = 1;
    out.hasSeconds = parts.hasSeconds ? 1 : 0;
    out.hasHundredths = parts.hasHundredths ? 1 : 0;
}

} // namespace

bool ParseDateText(const uint8_t* text, int32_t length, uint8_t subtype, const CountedString& format,
                   DateTime& out) {
    // Cleared first, so an early return leaves the empty date. Empty input is accepted and gives
    // that same result.
    out = DateTime{};
    std::string part = TextPart(format);
    FormatCodes codes = CodesOf(part);
    int32_t base = CenturyBase(subtype, part);
    if (text == nullptr || length <= 0)
        return true;

    DateScan scan;
    ScanText(text, length, codes, scan);
    DateParts parts;
    AssignNumbers(part, codes, length, scan, parts);
    // The century must be settled before the day of the year is resolved, because that step needs
    // the full year.
    PlaceInCentury(base, parts);
    LazyClock clock;
    FillFromDayOfYearAndClock(codes, scan, clock, parts);
    // A code without its number is an error when other numbers are left.
    if (parts.AnyMissing() && scan.AnyUntaken()) {
        // With day and month codes, "45.3" gives 3 to the day, finds no month and leaves 45 over,
        // so it is rejected. "5" alone leaves nothing over and is completed from the clock.
        Reject(out);
        return false;
    }
    if (parts.hasDate && !CompleteDate(parts, clock, out)) {
        Reject(out);
        return false;
    }
    if (parts.hasTime)
        CompleteTime(parts, scan.noon, out);
    // A text in which no part was found also ends here, with true and the empty date.
    return true;
}

// Counts in the smallest unit of the mask. With day, hours and minutes, day number 100 at 13:45
// gives 100 * 1440 + 825 = 144825.
void DateTimeToNumber(const DateTime& date, const CountedString& format, double& out) {
    uint8_t mask = DateFormatMask(format);
    int32_t smallest = LowestBit(mask, BitDay);
    int32_t largest = HighestBit(mask, BitYear);
    double days = 0;
    if ((mask & DateMaskDate) != 0 && date.hasDate != 0 && date.month != 0) {
        // Without a day the count is in years or months: March 2020 gives 2020 * 12 + 2 = 24242.
        if (smallest == BitYear)
            days = date.year;
        else if (smallest == BitMonth)
            days = date.year * 12.0 + date.month - 1;
        else
            days = DateToDayNumber(date);
    }
    if (smallest >= BitDay) {
        out = days;
        return;
    }
    // Time parts above the largest one shown are left out: minutes and seconds alone turn 13:45:30
    // into 45 * 60 + 30 = 2730.
    int32_t start = largest < BitHours ? largest : BitHours;
    int64_t count = TimePart(date, start);
    int64_t perDay = 24;
    for (int32_t bit = start - 1; bit >= smallest; --bit)
        count = count * TimeRadix[bit] + TimePart(date, bit);
    // Builds the units in a full day, such as 24 * 60 = 1440 when minutes are the smallest part.
    for (int32_t bit = BitHours - 1; bit >= smallest; --bit)
        perDay *= TimeRadix[bit];
    out = days * static_cast<double>(perDay) + static_cast<double>(count);
}

void NumberToDateTime(double number, const CountedString& format, DateTime& out) {
    out = DateTime{};
    uint8_t mask = DateFormatMask(format);
    int32_t smallest = LowestBit(mask, BitDay);
    // Fractions are rounded down, and infinities and NaN count as 0.
    double rest = std::isfinite(number) ? std::floor(number) : 0;
    // Splits off the parts from the smallest up to the hours, leaving whole days in rest: 144825
    // minutes give 45, then 13, then 100 days. When the smallest part is the day or larger, the
    // loop does not run.
    for (int32_t bit = smallest; bit <= BitHours; ++bit) {
        int32_t radix = TimeRadix[bit];
        int32_t part;
        if (rest >= -2147483647.0 && rest <= 2147483647.0) {
            int64_t whole = static_cast<int64_t>(rest);
            int64_t quotient = whole / radix;
            int64_t remainder = whole % radix;
            // Division in C++ rounds toward zero, but times must count backwards: -1 minute
            // becomes minute 59 with -1 carried on, which ends as 23:59 of day -1.
            if (remainder < 0) {
                remainder += radix;
                --quotient;
            }
            part = static_cast<int32_t>(remainder);
            rest = static_cast<double>(quotient);
        } else {
            // Outside the 32-bit range the split is done in floating point, with floor giving the
            // same rounding down.
            double quotient = std::floor(rest / radix);
            part = static_cast<int32_t>(rest - quotient * radix);
            rest = quotient;
        }
        SetTimePart(out, bit, part);
    }
    // A format with only time parts drops the whole days, so 25 hours become 1 hour.
    if ((mask & DateMaskDate) == 0)
        return;
    if (smallest == BitYear || smallest == BitMonth) {
        double year = smallest == BitYear ? rest : std::floor(rest / 12);
        // The remainder is 0 to 11 for negative counts too: 24242 gives month 3 of 2020, and -1
        // gives month 12 of year -1.
        int32_t month = smallest == BitYear ? 1 : static_cast<int32_t>(rest - std::floor(rest / 12) * 12) + 1;
        // The year is limited before the cast, because it must fit the 16-bit field; the month is
        // kept as computed.
        if (year >= 10000) {
            year = LastYear;
        } else if (year < -32768) {
            year = -32768;
        }
        out.year = static_cast<int16_t>(year);
        out.month = static_cast<uint8_t>(month);
        out.day = 1;
        out.hasDate = 1;
        return;
    }
    // Limiting comes before the cast below, since converting a double beyond the int32_t range is
    // undefined.
    if (rest < NoDayNumber)
        rest = NoDayNumber;
    if (rest > LastDayNumber)
        rest = LastDayNumber;
    DayNumberToDate(static_cast<int32_t>(rest), out);
}

void ClearUnformattedParts(DateTime& date, const CountedString& format) {
    uint8_t mask = DateFormatMask(format);
    if (!(mask & DateMaskHundredths)) {
        date.hundredths = 0;
        date.hasHundredths = 0;
    }
    if (!(mask & DateMaskSeconds)) {
        date.second = 0;
        date.hasSeconds = 0;
    }
    // Minutes have no flag of their own; hasTime is cleared below only when hours and minutes are
    // both hidden.
    if (!(mask & DateMaskMinutes))
        date.minute = 0;
    if (!(mask & DateMaskHours)) {
        date.hour = 0;
        if (!(mask & DateMaskMinutes))
            date.hasTime = 0;
    }
    if (!(mask & DateMaskDay)) {
        // hasDate has to be settled before the day and month are set from it. With only month and
        // year shown, 17 May 2020 becomes 1 May 2020; with no date part shown, day, month and year
        // all end as 0.
        if (!(mask & (DateMaskMonth | DateMaskYear)))
            date.hasDate = 0;
        date.day = date.hasDate ? 1 : 0;
    }
    if (!(mask & DateMaskMonth))
        date.month = date.hasDate ? 1 : 0;
    if (!(mask & DateMaskYear))
        date.year = 0;
}
