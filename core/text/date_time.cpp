/*
 * Reads the local clock into a DateTime and decides from the short-date setting whether the month
 * precedes the day.
 */
#include "core/text/date_time.h"

#include <cstring>
#include <ctime>

#include "core/memory/counted_string.h"
#include "platform/settings/profile.h"

void GetCurrentDateTime(DateTime& out) {
    out = DateTime{};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, so 2024 arrives as 124 and January
    // as 0.
    out.year = static_cast<int16_t>(local.tm_year + 1900);
    out.month = static_cast<uint8_t>(local.tm_mon + 1);
    out.day = static_cast<uint8_t>(local.tm_mday);
    out.hour = static_cast<uint8_t>(local.tm_hour);
    out.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second reads as the last ordinary one.
    out.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    out.hasDate = 1;
    out.hasTime = 1;
    out.hasSeconds = 1;
}

bool IsMonthBeforeDay(const char* shortDatePattern) {
    for (const char* p = shortDatePattern; *p != 0; ++p) {
        // Other letters are skipped: "yyyy-MM-dd" gives true, "dd.MM.yyyy" false.
        uint8_t c = UpperCaseChar(static_cast<uint8_t>(*p));
        if (c == 'M')
            return true;
        if (c == 'D')
            return false;
    }
    return true;
}

bool ReadDateOrderSetting() {
    char pattern[81];
    // A missing setting yields the empty default, which reads as month first.
    platform::GetProfileString("intl", "sShortDate", "", pattern, sizeof pattern);
    return IsMonthBeforeDay(pattern);
}
