/*
 * Keeps the shared texts, default date formats and container operations that values read, each in
 * a function-local static created on first call. LoadValueTexts fills the texts from resources,
 * either called directly or through GetValueTexts, whose flag stops a second automatic load.
 * DefaultDateFormat fills the date formats in the same lazy way. The year base and the clock go
 * through the functions in SystemSources().dates, which InstallDateDefaults sets to the core's own
 * answers.
 */
#include "core/values/value_environment.h"

#include "core/host/system_sources.h"
#include "core/memory/fatal_error.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

constexpr int32_t DefaultYearBase = 1980;

void LoadText(int32_t number, CountedString& out) {
    LoadResourceText(number, out);
}

// A format word: the resource text up to its first blank or '='.
void LoadFormatWord(int32_t number, CountedString& out) {
    String255 text;
    LoadText(number, text);
    int32_t length = 0;
    // At counts from 1, so length + 1 is the next character to test: "Day=x" stops at '=' with
    // length 3 and gives "Day".
    while (length < text.Length() && text.At(length + 1) != ' ' && text.At(length + 1) != '=')
        ++length;
    out.SetBytes(text.Text(), length);
}

ValueTexts& Texts() {
    static ValueTexts texts;
    return texts;
}

bool& TextsLoaded() {
    static bool loaded = false;
    return loaded;
}

} // namespace

void LoadValueTexts() {
    ValueTexts& texts = Texts();
    LoadText(TextTrue, texts.trueText);
    LoadText(TextFalse, texts.falseText);
    LoadText(TextMonthAbbreviations, texts.monthAbbreviations);
    LoadText(TextBeforeNoon, texts.beforeNoon);
    LoadText(TextAfterNoon, texts.afterNoon);
    LoadText(TextDaySuffixes, texts.daySuffixes);
    for (int code = 1; code <= FormatWordCodes; ++code)
        LoadFormatWord(TextDateFormatWordBase + code, texts.formatWords[code]);
    for (int month = 1; month <= 12; ++month)
        LoadText(TextMonthNameBase + month, texts.monthNames[month]);
    for (int day = 1; day <= 7; ++day) {
        LoadText(TextWeekdayNameBase + day, texts.weekdayNames[day]);
        LoadText(TextWeekdayShortBase + day, texts.weekdayShort[day]);
    }
    // Set last, and reached through Texts() rather than GetValueTexts(), which would call back
    // into this function while the flag is still false.
    TextsLoaded() = true;
}

const ValueTexts& GetValueTexts() {
    if (!TextsLoaded())
        LoadValueTexts();
    return Texts();
}

ValueTexts& EditValueTexts() {
    // Called for its loading only: without it, a later first GetValueTexts would load the texts
    // over the caller's changes.
    GetValueTexts();
    return Texts();
}

ValueEnvironment& ValueDefaults() {
    static ValueEnvironment environment;
    return environment;
}

ValueContainerOperations& ValueContainers() {
    static ValueContainerOperations operations;
    return operations;
}

void* CheckedContainer(void* container, int16_t error) {
    if (container != nullptr)
        return container;
    // Errors of 100 and up are reported under their own number; anything lower, 0 included, counts
    // as out of memory.
    if (error >= 100)
        FatalError(error, nullptr);
    else
        FatalOutOfMemory();
    return nullptr;
}

bool DateDefaults::NoLibraryDateFormat(int32_t, CountedString&) {
    return false;
}

void InstallDateDefaults() {
    DateSourceServices& dates = SystemSources().dates;
    dates.libraryYearBase = [] { return DefaultYearBase; };
    dates.libraryDateFormat = DateDefaults::NoLibraryDateFormat;
    dates.currentDateTime = GetCurrentDateTime;
}

int32_t CurrentYearBase() {
    return SystemSources().dates.libraryYearBase();
}

void CurrentDateTime(DateTime& out) {
    SystemSources().dates.currentDateTime(out);
}

void DefaultDateFormat(int index, CountedString& out) {
    ValueEnvironment& environment = ValueDefaults();
    if (!environment.defaultDateFormatsSet) {
        // What a new data context starts with.
        bool monthFirst = ReadDateOrderSetting();
        CountedText<80>* formats = environment.defaultDateFormats;
        LoadText(TextDefaultDateFormat, formats[0]);
        // Entry 0 must have a text before the loop below, which copies it into the empty entries.
        if (formats[0].IsEmpty())
            formats[0].SetText(monthFirst ? "m D Y" : "D m Y");
        LoadText(TextSecondDateFormat, formats[1]);
        LoadText(monthFirst ? TextThirdDateFormatMonthFirst : TextThirdDateFormatDayFirst, formats[2]);
        // Until the library carries the other defaults, they are the first.
        for (int i = 1; i < DefaultDateFormatCount; ++i)
            if (formats[i].IsEmpty())
                formats[i].Copy(formats[0]);
        environment.defaultDateFormatsSet = true;
    }
    // An index outside 0 to 2 takes the last format, so -1 and 3 both give entry 2.
    if (index < 0 || index >= DefaultDateFormatCount)
        index = DefaultDateFormatCount - 1;
    out.Copy(environment.defaultDateFormats[index]);
}
