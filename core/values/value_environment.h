// What values read from their surroundings: the texts of booleans and dates,
// the default date formats and number digits of the current data context,
// the current library's year base and date formats, and the clock.
//
// The texts are loaded from the resource library once, on first use (or
// when LoadValueTexts is called at start-up). The data context and the
// library install their settings here when they become current; until then
// the defaults below apply: the date formats of resource texts 707, 708 and
// 680 or 681, 12 significant digits. The current library's year base and
// date formats and the clock are host services (SystemSources().dates).
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

// The date format codes that have a word of their own (codes 1 to 20 of
// core/values/date_format.h).
constexpr int FormatWordCodes = 20;

struct DateTime;

struct ValueTexts {
    CountedText<15> trueText;           // resource text 700
    CountedText<15> falseText;          // 701
    CountedText<80> monthAbbreviations; // 702, three characters per month
    CountedText<15> beforeNoon;         // 718
    CountedText<15> afterNoon;          // 719
    CountedText<15>
        formatWords[FormatWordCodes + 1]; // entry i: the word of code i (16008 + i), cut at ' ' or '='
    String255 daySuffixes;                // 720
    CountedText<80> monthNames[13];       // entry m: 720 + m
    CountedText<80> weekdayNames[8];      // entry d: 732 + d
    CountedText<80> weekdayShort[8];      // entry d: 379 + d
};

// The texts, loaded on first use.
const ValueTexts& GetValueTexts();
// Loads (again) every text from the resource library.
void LoadValueTexts();
// The texts for changing in place, as start-up and tests do.
ValueTexts& EditValueTexts();

// Number of date format defaults of a data context.
constexpr int DefaultDateFormatCount = 3;
// Resource texts of the three default date formats; the third depends on
// whether the system's short date puts the month first.
constexpr int32_t TextDefaultDateFormat = 707;
constexpr int32_t TextSecondDateFormat = 708;
constexpr int32_t TextThirdDateFormatMonthFirst = 681;
constexpr int32_t TextThirdDateFormatDayFirst = 680;

struct ValueEnvironment {
    // The data context's default date formats, as texts or in coded form:
    // 0 for date subtypes whose low 3 bits are 0 to 2, 1 for 6, 2 for others.
    CountedText<80> defaultDateFormats[DefaultDateFormatCount];
    bool defaultDateFormatsSet = false;
    // Significant digits of number texts in the general form.
    int16_t significantDigits = 12;
};

ValueEnvironment& ValueDefaults();

// The core's own answers of what values read of the current library and the
// clock (SystemSources().dates in core/host/system_sources.h): year base
// 1980, no library date formats, the system's date and time.
// InstallDateDefaults installs every one; the data engine puts the current
// library's formats in while data management runs.
void InstallDateDefaults();
namespace DateDefaults {
bool NoLibraryDateFormat(int32_t number, CountedString& out);
}

// The year base for two-digit years when a format gives none.
int32_t CurrentYearBase();
// The current date and time through the environment's clock.
void CurrentDateTime(DateTime& out);
// Default date format index (0 to 2) for a date subtype.
void DefaultDateFormat(int index, CountedString& out);
