// Dates and times as the program keeps them.
//
// A DateTime is the 12-byte payload of every date-and-time value. Each part
// has a presence byte, so one record serves for a date alone, a time alone,
// or both, with or without seconds and hundredths:
//
//   OFFSET SIZE DESCRIPTION
//   0      2    year (full year, machine byte order)
//   2      1    month 1-12
//   3      1    day 1-31
//   4      1    hour 0-23
//   5      1    minute 0-59
//   6      1    second 0-59
//   7      1    hundredths 0-99
//   8      1    date part present (year, month, day)
//   9      1    time part present (hour and minute)
//   10     1    seconds present
//   11     1    hundredths present
//
// All four presence bytes 0 is an empty date; all 12 bytes 0 is what a failed
// conversion stores.
//
// The numbers-as-text conversions that date texts are written with are
// declared in number_text.h, included here for the callers of both.
#pragma once

#include <cstdint>

#include "core/text/number_text.h"

struct DateTime {
    int16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t hundredths = 0;
    uint8_t hasDate = 0;
    uint8_t hasTime = 0;
    uint8_t hasSeconds = 0;
    uint8_t hasHundredths = 0;

    // Whether no part is present.
    bool IsEmpty() const { return hasDate == 0 && hasTime == 0 && hasSeconds == 0 && hasHundredths == 0; }
};
static_assert(sizeof(DateTime) == 12, "a DateTime is 12 bytes");

// All 12 bytes cleared, then the local date and time to the second; date,
// time and seconds present, hundredths not.
void GetCurrentDateTime(DateTime& out);

// Whether short dates are written with the month before the day, from the
// "sShortDate" value of the "intl" section of win.ini: the first 'M' before
// any 'D' (case ignored) answers true, the first 'D' before any 'M' false,
// neither true.
bool ReadDateOrderSetting();

// The rule of ReadDateOrderSetting applied to a short-date pattern.
bool IsMonthBeforeDay(const char* shortDatePattern);
