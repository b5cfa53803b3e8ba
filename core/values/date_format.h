// Date formats: how dates are written, read and turned into numbers.
//
// A date format is a text of format words (one for the day number, one for
// the month name, ...) and literal characters. Before use it is brought into
// its coded form, a counted string in which
//   - every format word is replaced by its code byte 1 to 20 (DateCode...),
//   - the text part is cut to 70 bytes,
//   - the mask byte follows: the parts the format shows (DateMask...),
//   - and last the marker byte 1.
// The text part may end with four digits: the year base for two-digit years
// when parsing; they, and the blanks before them, are not written.
//
// Example: with the words "D" (day number), "m" (month number) and "Y"
// (full year), "D.m.Y" is coded as 07 2E 04 2E 02 70 01: day, '.', month,
// '.', year, the mask day | month | year, the marker.
#pragma once

#include <cstdint>

class CountedString;
struct DateTime;

// Format codes.
constexpr uint8_t DateCodeYear2 = 1;      // last two digits of the year
constexpr uint8_t DateCodeYear = 2;       // full year
constexpr uint8_t DateCodeCentury = 3;    // year / 100, two digits
constexpr uint8_t DateCodeMonth = 4;      // month number, two digits
constexpr uint8_t DateCodeMonthShort = 5; // three letters of text 702
constexpr uint8_t DateCodeMonthName = 6;  // text 720 + month
constexpr uint8_t DateCodeDay = 7;        // day number (two digits with code 4)
constexpr uint8_t DateCodeDayOrdinal = 8; // day number and suffix of text 720
constexpr uint8_t DateCodeWeekday = 9;    // 1 (Monday) to 7
constexpr uint8_t DateCodeWeekdayName = 10;
constexpr uint8_t DateCodeHour24 = 11; // 0 to 23, two digits
constexpr uint8_t DateCodeHour12 = 12; // 1 to 12
constexpr uint8_t DateCodeMinute = 13;
constexpr uint8_t DateCodeSecond = 14;
constexpr uint8_t DateCodeHundredths = 15;
constexpr uint8_t DateCodeNoon = 16; // text 718 before noon, 719 from noon
constexpr uint8_t DateCodeWeekdayShort = 17;
constexpr uint8_t DateCodeDayOfYear = 18;   // three digits
constexpr uint8_t DateCodeWeekOfYear = 19;  // "wy-" and two digits
constexpr uint8_t DateCodeWeekOfMonth = 20; // "wm-" and the number
constexpr uint8_t DateCodeCount = 20;

// Mask bits of the parts a format shows.
constexpr uint8_t DateMaskHundredths = 0x01;
constexpr uint8_t DateMaskSeconds = 0x02;
constexpr uint8_t DateMaskMinutes = 0x04;
constexpr uint8_t DateMaskHours = 0x08;
constexpr uint8_t DateMaskDay = 0x10;
constexpr uint8_t DateMaskMonth = 0x20;
constexpr uint8_t DateMaskYear = 0x40;
constexpr uint8_t DateMaskDate = DateMaskDay | DateMaskMonth | DateMaskYear;

constexpr uint8_t DateFormatMarker = 1;
constexpr int DateFormatTextLimit = 70;

// The mask bits of a code.
uint8_t DateCodeMask(uint8_t code);

// Whether the text is in coded form (it ends with the marker).
bool IsCodedDateFormat(const CountedString& format);
// The mask byte of a coded format (0 when not coded).
uint8_t DateFormatMask(const CountedString& format);
// Replaces the mask byte of a coded format.
void SetDateFormatMask(CountedString& format, uint8_t mask);

// To the coded form (unless already coded), or with backToWords from the
// coded form to words.
void ConvertDateFormatWords(CountedString& format, bool backToWords);

// Writes the date by a coded format.
void FormatDateTime(const DateTime& date, const CountedString& format, CountedString& out);

// Reads a typed date; false (and the all-zero DateTime) when the text is
// not accepted. The low 3 bits of the subtype choose the year base of
// two-digit years: 0 1900, 1 1980, 2 2000, others the four digits that end
// the format, else the current library's base.
bool ParseDateText(const uint8_t* text, int32_t length, uint8_t subtype, const CountedString& format,
                   DateTime& out);

// Dates as counts of the smallest unit the format shows.
void DateTimeToNumber(const DateTime& date, const CountedString& format, double& out);
void NumberToDateTime(double number, const CountedString& format, DateTime& out);

// Removes the parts the format does not show.
void ClearUnformattedParts(DateTime& date, const CountedString& format);
