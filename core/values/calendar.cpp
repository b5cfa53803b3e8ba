/*
 * Converts between dates and day numbers with integer arithmetic and derives weekdays, days of the
 * year and weeks. DayNumberOf is the base: DayNumberToDate inverts it by estimating a year and a
 * month and correcting both against it. The functions on days of the year add up month lengths
 * from DaysInMonth instead, and the weeks build on those.
 */
#include "core/values/calendar.h"

#include "core/text/date_time.h"

namespace {

// Month lengths of a common year, each character less 36.
constexpr char MonthLengths[] = "C@CBCBCCBCBC";

// The month must be 1 to 12, as it indexes the table directly; DaysInMonth tests this first.
int32_t MonthLength(int32_t month) {
    return MonthLengths[month - 1] - 36;
}

} // namespace

bool IsLeapYear(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return MonthLength(month);
}

int32_t DayNumberOf(int32_t year, int32_t month, int32_t day) {
    int32_t early = month <= 2 ? 1 : 0; // January and February count with the year before
    int32_t c = year - early;
    // Starting the year in March puts the leap day at its end. For 1901-01-01, c is 1900 and the
    // terms are 428 + 693975 + 1 - 694403 - 15 + 15, which is 1.
    return ((month + 12 * early + 1) * 306) / 10 + (c * 1461) / 4 + day - 694403 +
           ((-(c / 100) - 1) * 3) / 4 + 15;
}

int32_t DateToDayNumber(const DateTime& date) {
    if (date.hasDate == 0 || date.month == 0)
        return NoDayNumber;
    return DayNumberOf(date.year, date.month, date.day);
}

void DayNumberToDate(int32_t n, DateTime& out) {
    if (n < -9999999) {
        out.year = 0;
        out.month = 0;
        out.day = 0;
        out.hasDate = 0;
        return;
    }
    out.hasDate = 1;
    if (n >= LastDayNumber) {
        out.year = LastYear;
        out.month = 12;
        out.day = 31;
        return;
    }
    // For day 1 the estimate is 2776004 / 1461 = 1900. That year ends on day 0, so the second loop
    // moves on to 1901.
    int32_t year = (4 * n + 2776000) / 1461;
    // The estimate never lies above the year for dates of years 1 to 9999;
    // further back, division towards zero can overshoot by one.
    while (DayNumberOf(year - 1, 12, 31) >= n)
        --year;
    while (DayNumberOf(year, 12, 31) < n) {
        ++year;
        if (year > LastYear) {
            year = LastYear;
            break;
        }
    }
    // Counts back from the year's end in steps of 31 days. No month is longer, so the estimate is
    // never too early and the loop below only has to step back.
    int32_t month = (n - DayNumberOf(year, 12, 31)) / 31 + 12;
    if (month > 12)
        month = 12;
    while (month > 1 && DayNumberOf(year, month, 1) > n)
        --month;
    int32_t day = n - DayNumberOf(year, month, 1) + 1;
    if (day > 31)
        day = 31; // only beyond the year 9999
    out.year = static_cast<int16_t>(year);
    out.month = static_cast<uint8_t>(month);
    out.day = static_cast<uint8_t>(day);
}

int32_t WeekdayOfDayNumber(int32_t dayNumber) {
    if (dayNumber >= LastDayNumber)
        return 1;
    int32_t remainder = (dayNumber + 420) % 7;
    // The remainder of a negative sum is negative in C++. Day -421 gives -1, which becomes 6 and
    // so Sunday, 7.
    if (remainder < 0)
        remainder += 7;
    return remainder + 1;
}

int32_t DayOfYear(const DateTime& date) {
    int32_t days = 0;
    for (int32_t month = 1; month < date.month && month <= 12; ++month)
        days += DaysInMonth(date.year, month);
    return days + date.day;
}

bool DayOfYearToDate(DateTime& date, int32_t n) {
    int32_t length = IsLeapYear(date.year) ? 366 : 365;
    if (n < 1 || n > length)
        return false;
    // Takes whole months off n: day 61 of 2000 loses 31 and 29 and leaves March 1. The length test
    // above ends the loop by December.
    int32_t month = 1;
    while (n > DaysInMonth(date.year, month)) {
        n -= DaysInMonth(date.year, month);
        ++month;
    }
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(n);
    return true;
}

int32_t WeekOfYear(const DateTime& date) {
    int32_t y = date.year;
    int32_t first = ((y / 4 * 23 + 3) % 7 - (y % 4) + 6) % 7;
    if (first == 0)
        first = 7;
    int32_t day = DayOfYear(date);
    // Days before first belong to week 1, and sevens are counted from first on. In 2002 first is
    // 6, so days 1 to 5 are week 1 and day 6 opens week 2.
    if (day < first)
        return 1;
    int32_t week = (day - first) / 7 + 1;
    if (first >= 2 && first <= 6)
        ++week;
    return week;
}

int32_t WeekOfMonth(const DateTime& date) {
    DateTime first = date;
    first.day = 1;
    // Counts from the week that holds the first of the month, so that day is in week 1.
    return WeekOfYear(date) - WeekOfYear(first) + 1;
}
