// The calendar under dates: day numbers, month lengths, days and weeks of
// the year.
//
// A day number counts days in the proleptic Gregorian calendar from
// 1900-12-31 (day 0): 1901-01-01 is 1, 2000-01-01 is 36160, earlier dates are
// negative. A date without a date part has the day number NoDayNumber.
#pragma once

#include <cstdint>

struct DateTime;

constexpr int32_t NoDayNumber = -10000000;
// Day numbers from this one on read as the year 9999.
constexpr int32_t LastDayNumber = 10000000;
constexpr int16_t LastYear = 9999;

// Days of the month, February by the leap rule; 0 for a month outside 1-12.
int32_t DaysInMonth(int32_t year, int32_t month);
bool IsLeapYear(int32_t year);

int32_t DateToDayNumber(const DateTime& date);
// The day number of a year, month and day.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day);
// Sets the date part (and its flag) of out; the time part is left alone.
// Below -9999999 the date part is cleared; from LastDayNumber on the year
// is 9999.
void DayNumberToDate(int32_t dayNumber, DateTime& out);

// 1 (Monday) to 7 (Sunday); day numbers from LastDayNumber on give 1.
int32_t WeekdayOfDayNumber(int32_t dayNumber);

int32_t DayOfYear(const DateTime& date);
// Sets month and day for day n of the date's year; false for n below 1 or
// beyond the year's length.
bool DayOfYearToDate(DateTime& date, int32_t n);
int32_t WeekOfYear(const DateTime& date);
int32_t WeekOfMonth(const DateTime& date);
