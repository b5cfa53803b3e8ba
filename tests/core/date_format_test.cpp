/*
 * Checks how dates turn into text and numbers and back under word formats such as "D.M.Y", and the
 * calendar arithmetic beneath. In the format tests Coded first turns the words into the coded
 * form, which is what the formatter, the parser and the number conversions take. Write and Read
 * wrap the first two, so that a case is one line with a plain string as its result. Parts missing
 * from a text are filled from a current date of 2031-07-15, on which several expected values rest.
 * The Calendar tests need no format and compare day numbers with a table and with a day-by-day
 * walk.
 */
#include "core/values/date_format.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/date_time.h"
#include "core/values/calendar.h"
#include "value_test_support.h"

using namespace value_test;

namespace {

class DateFormats : public ValueTest {
protected:
    static std::string Write(const DateTime& date, const char* words) {
        String255 out;
        FormatDateTime(date, Coded(words), out);
        return Str(out);
    }

    static bool Parse(const char* text, const char* words, uint8_t subtype, DateTime& out) {
        return ParseDateText(reinterpret_cast<const uint8_t*>(text),
                             static_cast<int32_t>(std::string(text).size()), subtype, Coded(words), out);
    }

    // "Y-M-D" of an accepted text, "rejected" otherwise.
    static std::string Read(const char* text, const char* words = "D.M.Y", uint8_t subtype = 0) {
        DateTime date;
        if (!Parse(text, words, subtype, date)) {
            // A rejected text must also leave the date empty, so each "rejected" case checks two
            // things.
            EXPECT_TRUE(date.IsEmpty()) << text;
            return "rejected";
        }
        // Three ints of at most 11 characters, two hyphens and the terminator take 36 bytes, so
        // the text is never cut.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", date.year, date.month, date.day);
        return buffer;
    }
};

TEST_F(DateFormats, CodedFormIsCodeBytesThenMaskThenMarker) {
    CountedText<80> format = Coded("D.M.Y");
    const uint8_t expected[] = {DateCodeDay, '.', DateCodeMonth, '.', DateCodeYear, 0x70, 0x01};
    // An assertion that stops the test, because the memcmp below reads this many bytes: five of
    // text, one of mask and one of marker.
    ASSERT_EQ(format.Length(), sizeof expected);
    EXPECT_EQ(0, memcmp(format.Text(), expected, sizeof expected));

    // Time words set their own mask bits; the noon word sets none.
    CountedText<80> time = Coded("h:N:S A");
    EXPECT_EQ(DateFormatMask(time), DateMaskHours | DateMaskMinutes | DateMaskSeconds);
}

TEST_F(DateFormats, ConvertingTwiceChangesNothingAndBackToWordsRestoresTheText) {
    CountedText<80> format = Coded("D.M.Y H:N");
    CountedText<80> again = format;
    // The flag false turns words into codes and true turns codes into words. A text already in
    // coded form must come through the first call unchanged, so callers may convert without
    // knowing which form they hold.
    ConvertDateFormatWords(again, false);
    EXPECT_EQ(Str(again), Str(format));
    ConvertDateFormatWords(again, true);
    EXPECT_EQ(Str(again), "D.M.Y H:N");
}

TEST_F(DateFormats, TextPartIsCutTo70Bytes) {
    // Full stops are no format words, so only the length limit acts here: 70 bytes are kept, and
    // the mask and the marker bring the length to 72.
    std::string words(90, '.');
    CountedText<80> format = Coded(words.c_str());
    EXPECT_EQ(format.Length(), 72);
    EXPECT_EQ(format.At(72), DateFormatMarker);
}

TEST_F(DateFormats, WritesEachCode) {
    // A Friday and the 93rd day of 1998 (31 + 28 + 31 + 3), hence "5" for W and "093" for J. The
    // same D gives "03" beside a numeric month but "3" beside a month name.
    DateTime date = DateAndTime(1998, 4, 3, 14, 5);
    struct Case {
        const char* words;
        const char* expected;
    } cases[] = {
        {"D.M.Y", "03.04.1998"},
        {"D/M/y", "03/04/98"},
        {"D m Y", "3 Apr 1998"},
        {"d n Y", "3rd April 1998"},
        {"C", "19"},
        {"w, D n", "Friday, 3 April"},
        {"a W", "Fri 5"},
        {"J", "093"},
        {"H:N", "14:05"},
        {"h:N A", "2:05 PM"},
        {"D.M.Y H:N:S.s", "03.04.1998 14:05:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Write(date, c.words), c.expected) << c.words;
    // Weekdays count from Monday as 1, so Saturday is 6.
    EXPECT_EQ(Write(Date(2000, 1, 1), "W w"), "6 Saturday");
    EXPECT_EQ(Write(Date(2000, 1, 22), "d"), "22nd");
}

TEST_F(DateFormats, TwelveHourClockAndNoonMarker) {
    // Hours 0 and 12 are both written as 12, and only the marker tells them apart. It changes at
    // 12:00, not at 13:00.
    EXPECT_EQ(Write(DateAndTime(2000, 1, 1, 0, 0), "h A"), "12 AM");
    EXPECT_EQ(Write(DateAndTime(2000, 1, 1, 11, 59), "h A"), "11 AM");
    EXPECT_EQ(Write(DateAndTime(2000, 1, 1, 12, 0), "h A"), "12 PM");
    EXPECT_EQ(Write(DateAndTime(2000, 1, 1, 23, 0), "h A"), "11 PM");
}

TEST_F(DateFormats, AbsentPartsWriteZerosAndNothingPresentWritesNothing) {
    DateTime timeOnly;
    timeOnly.hour = 9;
    timeOnly.minute = 30;
    timeOnly.hasTime = 1;
    // With one part present, the absent one is written as zeros. An absent year gets two digits
    // even for Y, while an absent time beside a date gives "00:00".
    EXPECT_EQ(Write(timeOnly, "D.M.Y H:N"), "00.00.00 09:30");
    EXPECT_EQ(Write(timeOnly, "m n H"), "000 000 09");
    EXPECT_EQ(Write(Date(1998, 4, 3), "D.M.Y H:N"), "03.04.1998 00:00");
    // The format shows nothing that the value has, so the result is empty rather than a row of
    // zeros.
    EXPECT_EQ(Write(timeOnly, "D.M.Y"), "");
    EXPECT_EQ(Write(DateTime{}, "D.M.Y H:N"), "");
    EXPECT_EQ(Write(timeOnly, "H V v"), "09 wy-?? wm-?");
}

TEST_F(DateFormats, YearBaseDigitsAreNotWritten) {
    // The trailing digits matter only for reading, where they set the base for two-digit years.
    EXPECT_EQ(Write(Date(1998, 4, 3), "D.M.Y 1950"), "03.04.1998");
}

TEST_F(DateFormats, TwoDigitYearsByTheBaseOfTheSubtype) {
    EXPECT_EQ(Read("3.4.98", "D.M.Y", 0), "1998-04-03");
    // A two-digit year lands in the hundred years that start at the base. With 1980, 79 becomes
    // 2079 and 80 becomes 1980; with 1950 below, the change lies between 49 and 50.
    EXPECT_EQ(Read("3.4.79", "D.M.Y", 1), "2079-04-03");
    EXPECT_EQ(Read("3.4.80", "D.M.Y", 1), "1980-04-03");
    EXPECT_EQ(Read("3.4.05", "D.M.Y", 2), "2005-04-03");
    // Subtypes 3 to 7 take the base from the format's trailing digits.
    EXPECT_EQ(Read("3.4.49", "D.M.Y 1950", 4), "2049-04-03");
    EXPECT_EQ(Read("3.4.50", "D.M.Y 1950", 7), "1950-04-03");
    // Without them, the library's base (1980 without a library).
    EXPECT_EQ(Read("3.4.79", "D.M.Y", 4), "2079-04-03");
}

TEST_F(DateFormats, DigitPairsJoinIntoFourDigitYears) {
    EXPECT_EQ(Read("03041998"), "1998-04-03");
    EXPECT_EQ(Read("3.4.1998"), "1998-04-03");
    EXPECT_EQ(Read("1998-4-3", "Y-M-D"), "1998-04-03");
    EXPECT_EQ(Read("2001.4.3", "Y.M.D"), "2001-04-03");
    // Six characters with day and month codes are day, month and year;
    // four characters with either code are never a year of four digits.
    EXPECT_EQ(Read("030498"), "1998-04-03");
    // Read as day 3 and month 4, with the year taken from the clock.
    EXPECT_EQ(Read("0304"), "2031-04-03");
    // With Y as the only code, month and day become 1 instead of coming from the clock.
    EXPECT_EQ(Read("1998", "Y"), "1998-01-01");
    EXPECT_EQ(Read("1998", "M/Y"), "rejected");
}

TEST_F(DateFormats, ImpossibleDatesAreRejected) {
    EXPECT_EQ(Read("31.2.2000"), "rejected");
    // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 has one.
    EXPECT_EQ(Read("29.2.1900"), "rejected");
    EXPECT_EQ(Read("29.2.2000"), "2000-02-29");
    EXPECT_EQ(Read("45.2.1998"), "rejected"); // numbers left over while the month is missing
    EXPECT_EQ(Read("3.13.98"), "rejected");
}

TEST_F(DateFormats, MissingPartsComeFromTheCurrentDate) {
    // Day and month are given and the year is filled in; the lone 9 below takes both month and
    // year from the clock.
    EXPECT_EQ(Read("1 2"), "2031-02-01");
    EXPECT_EQ(Read("9"), "2031-07-09");
    // With the month first, a lone number is the day of the current month.
    EXPECT_EQ(Read("5", "M/D/Y"), "2031-07-05");
}

TEST_F(DateFormats, MonthNamesAndAbbreviationsAreRead) {
    // Names are matched without regard to case, and the day may stand before or after them.
    EXPECT_EQ(Read("3 april 98", "D n Y"), "1998-04-03");
    EXPECT_EQ(Read("3 APR 98", "D m Y"), "1998-04-03");
    EXPECT_EQ(Read("Dec 24", "m D Y"), "2031-12-24");
}

TEST_F(DateFormats, TimesAndTheNoonMarker) {
    DateTime date;
    ASSERT_TRUE(Parse("2:05 pm", "h:N A", 0, date));
    EXPECT_EQ(date.hour, 14);
    EXPECT_EQ(date.minute, 5);
    EXPECT_EQ(date.hasTime, 1);
    EXPECT_EQ(date.hasDate, 0);
    // The same variable is used again, so each successful parse has to replace the hour of the one
    // before: 2 pm gave 14, and 12 AM gives 0.
    ASSERT_TRUE(Parse("12:30 AM", "h:N A", 0, date));
    EXPECT_EQ(date.hour, 0);
    ASSERT_TRUE(Parse("3.4.98 14:05:09", "D.M.Y H:N:S", 0, date));
    EXPECT_EQ(date.year, 1998);
    EXPECT_EQ(date.hour, 14);
    EXPECT_EQ(date.second, 9);
    EXPECT_EQ(date.hasSeconds, 1);
    EXPECT_FALSE(Parse("99:99", "H:N", 0, date));
}

TEST_F(DateFormats, EmptyTextIsTheEmptyDate) {
    // Starts with a real date, to show that the parser clears it. Empty text counts as accepted,
    // unlike a rejected one, though both leave an empty date.
    DateTime date = Date(1, 1, 1);
    EXPECT_TRUE(ParseDateText(nullptr, 0, 0, Coded("D.M.Y"), date));
    EXPECT_TRUE(date.IsEmpty());
}

TEST_F(DateFormats, WeekCodesSkipTheirGroupAndTakeTheRestFromTheClock) {
    // Week 12 would fall in March, yet the result is 15 July: the week number is passed over, and
    // month and day are those of the clock.
    EXPECT_EQ(Read("wy-12 1998", "V Y"), "1998-07-15");
    EXPECT_EQ(Read("WM-3 98", "v Y"), "1998-07-15");
}

TEST_F(DateFormats, DayOfYearFillsMonthAndDay) {
    EXPECT_EQ(Read("093 1998", "J Y"), "1998-04-03");
    // 2031 is no leap year, so January and February hold 59 days and day 60 is 1 March.
    EXPECT_EQ(Read("060", "J"), "2031-03-01");
}

TEST_F(DateFormats, DatesAsNumbersOfTheSmallestUnit) {
    double number;
    DateTimeToNumber(Date(2000, 1, 1), Coded("D.M.Y"), number);
    EXPECT_EQ(number, 36160);
    DateTimeToNumber(Date(2000, 3, 9), Coded("M.Y"), number);
    // Months count from 0 within the year: 2000 * 12 + 2 is March, and day 9 is dropped because
    // the format does not show it.
    EXPECT_EQ(number, 2000 * 12 + 2);
    DateTimeToNumber(Date(2000, 3, 9), Coded("Y"), number);
    EXPECT_EQ(number, 2000);
    DateTimeToNumber(DateAndTime(2000, 1, 1, 12, 30), Coded("D.M.Y H:N"), number);
    // The unit is the minute: 36160 days of 1440 minutes, plus 12 * 60 + 30 = 750.
    EXPECT_EQ(number, 36160.0 * 1440 + 750);
    DateTimeToNumber(DateAndTime(2000, 1, 1, 12, 30), Coded("H:N"), number);
    EXPECT_EQ(number, 750);
}

TEST_F(DateFormats, NumbersBackToDates) {
    DateTime date;
    NumberToDateTime(36160.0 * 1440 + 750, Coded("D.M.Y H:N"), date);
    EXPECT_EQ(Write(date, "D.M.Y H:N"), "01.01.2000 12:30");
    EXPECT_EQ(date.hasDate, 1);
    EXPECT_EQ(date.hasTime, 1);
    // Minute -1 is 23:59 of day -1; day 0 is 1900-12-31.
    NumberToDateTime(-1, Coded("D.M.Y H:N"), date); // borrows from the day
    EXPECT_EQ(Write(date, "D.M.Y H:N"), "30.12.1900 23:59");
    NumberToDateTime(2000 * 12 + 2, Coded("M.Y"), date);
    EXPECT_EQ(Write(date, "D.M.Y"), "01.03.2000");
    NumberToDateTime(12345, Coded("Y"), date);
    EXPECT_EQ(date.year, 9999);
    // Hundredths of a second: a day has 8,640,000, so 3e12 makes 347222 whole days and leaves
    // 19,200 seconds, which is 05:20.
    NumberToDateTime(3e12, Coded("D.M.Y H:N:S.s"), date); // beyond 32 bits
    EXPECT_EQ(DateToDayNumber(date), 347222);
    EXPECT_EQ(date.hour, 5);
    // Numbers past the last date stop at year 9999 instead of wrapping.
    NumberToDateTime(1e15, Coded("D.M.Y H:N:S.s"), date);
    EXPECT_EQ(date.year, 9999);
}

TEST_F(DateFormats, ClearUnformattedPartsKeepsWhatTheFormatShows) {
    DateTime date = DateAndTime(1998, 4, 3, 14, 5);
    date.second = 9;
    date.hasSeconds = 1;
    ClearUnformattedParts(date, Coded("M.Y"));
    // The hidden day becomes 1, not 0, so what is left is still a valid date. When the format
    // shows no date at all, as below, year and day go to 0.
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.month, 4);
    EXPECT_EQ(date.hour, 0);
    EXPECT_EQ(date.hasTime, 0);
    EXPECT_EQ(date.hasSeconds, 0);
    EXPECT_EQ(date.hasDate, 1);

    DateTime time = DateAndTime(1998, 4, 3, 14, 5);
    ClearUnformattedParts(time, Coded("H:N"));
    EXPECT_EQ(time.hasDate, 0);
    EXPECT_EQ(time.year, 0);
    EXPECT_EQ(time.day, 0);
    EXPECT_EQ(time.hour, 14);
}

// Dates with their proleptic Gregorian ordinals (day 1 is 0001-01-01) and ISO
// weekdays, computed once with Python's datetime.date.
struct OrdinalCase {
    int year, month, day, ordinal, weekday;
};
const OrdinalCase OrdinalTable[] = {
#include "date_format_ordinals.inc"
};

// The day number of this calendar is the ordinal less this.
constexpr int OrdinalOffset = 693960;

TEST(Calendar, DayNumbersAgreeWithAnIndependentCalendar) {
    for (const OrdinalCase& c : OrdinalTable) {
        DateTime date = Date(c.year, c.month, c.day);
        int32_t number = DateToDayNumber(date);
        // 1901-01-01 has the ordinal 693961 and so the day number 1.
        EXPECT_EQ(number, c.ordinal - OrdinalOffset) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(WeekdayOfDayNumber(number), c.weekday) << c.year << "-" << c.month << "-" << c.day;
        DateTime back;
        DayNumberToDate(c.ordinal - OrdinalOffset, back);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hasDate, 1);
    }
}

TEST(Calendar, EveryDayFromYear1To9999FollowsTheDayBefore) {
    DateTime expected = Date(1, 1, 1);
    int32_t first = DateToDayNumber(expected);
    int32_t last = DateToDayNumber(Date(9999, 12, 31));
    // Asserts rather than expects, since one wrong day would otherwise repeat for millions of
    // numbers. The expected date is stepped by hand with DaysInMonth, so it does not lean on the
    // conversion under test.
    for (int32_t n = first; n <= last; ++n) {
        DateTime date;
        DayNumberToDate(n, date);
        ASSERT_TRUE(date.year == expected.year && date.month == expected.month && date.day == expected.day)
            << "day number " << n;
        ASSERT_EQ(DateToDayNumber(date), n);
        if (++expected.day > DaysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
}

TEST(Calendar, FixedPointsAndLimits) {
    EXPECT_EQ(DateToDayNumber(Date(1901, 1, 1)), 1);
    EXPECT_EQ(DateToDayNumber(Date(1900, 12, 31)), 0);
    EXPECT_EQ(DateToDayNumber(Date(2000, 1, 1)), 36160);
    EXPECT_EQ(WeekdayOfDayNumber(36160), 6);
    // An empty date has no number, and 0 could not say so because it stands for 1900-12-31.
    EXPECT_EQ(DateToDayNumber(DateTime{}), NoDayNumber);

    DateTime date;
    // The two ends differ: a number far below year 1 gives no date, while one far above gives a
    // date in year 9999.
    DayNumberToDate(-10000000, date);
    EXPECT_EQ(date.hasDate, 0);
    DayNumberToDate(10000000, date);
    EXPECT_EQ(date.year, 9999);
}

TEST(Calendar, MonthLengthsAndDaysOfTheYear) {
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_EQ(DayOfYear(Date(2000, 12, 31)), 366);
    EXPECT_EQ(DayOfYear(Date(1999, 12, 31)), 365);

    DateTime date = Date(2000, 1, 1);
    // The year already in the date decides the result: in the leap year 2000, day 60 is 29
    // February. Days run from 1 to 366 here, so 367 and 0 fail.
    ASSERT_TRUE(DayOfYearToDate(date, 60));
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
    EXPECT_FALSE(DayOfYearToDate(date, 367));
    EXPECT_FALSE(DayOfYearToDate(date, 0));
}

TEST(Calendar, WeeksOfTheYearAndMonth) {
    // 2000 begins with f = 1: days 1 to 7 are week 1.
    EXPECT_EQ(WeekOfYear(Date(2000, 1, 1)), 1);
    // Weeks are counted from 1 January, a Saturday in 2000, not from a Monday. In the month, days
    // 1 to 7 are week 1, so the 15th opens week 3.
    EXPECT_EQ(WeekOfYear(Date(2000, 1, 7)), 1);
    EXPECT_EQ(WeekOfYear(Date(2000, 1, 8)), 2);
    EXPECT_EQ(WeekOfMonth(Date(2000, 1, 1)), 1);
    EXPECT_EQ(WeekOfMonth(Date(2000, 1, 15)), 3);
}

} // namespace
