// Shared set-up of the value tests: the built resource library as start-up
// loads it, a fixed clock, and coded date formats written with the words of
// that library.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "core/host/system_sources.h"
#include "core/memory/counted_string.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_environment.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace value_test {

using test_support::ResourceLibraryPath;

// The clock of the tests: 2031-07-15 10:20:30.
inline void FixedClock(DateTime& out) {
    out = DateTime{};
    out.year = 2031;
    out.month = 7;
    out.day = 15;
    out.hour = 10;
    out.minute = 20;
    out.second = 30;
    out.hasDate = 1;
    out.hasTime = 1;
    out.hasSeconds = 1;
}

inline DateTime Date(int year, int month, int day) {
    DateTime date;
    date.year = static_cast<int16_t>(year);
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(day);
    date.hasDate = 1;
    return date;
}

inline DateTime DateAndTime(int year, int month, int day, int hour, int minute) {
    DateTime date = Date(year, month, day);
    date.hour = static_cast<uint8_t>(hour);
    date.minute = static_cast<uint8_t>(minute);
    date.hasTime = 1;
    return date;
}

// A format written with the library's words, in coded form.
inline CountedText<80> Coded(const char* words) {
    CountedText<80> format(words);
    ConvertDateFormatWords(format, false);
    return format;
}

inline std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Loads the resource library and the value texts, and fixes the clock; puts
// everything back afterwards.
class ValueTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        if (HasFatalFailure())
            return;
        LoadValueTexts();
        ValueEnvironment& environment = ValueDefaults();
        m_savedClock = SystemSources().dates.currentDateTime;
        SystemSources().dates.currentDateTime = FixedClock;
        environment.defaultDateFormats[0] = CountedText<80>("D.M.Y");
        environment.defaultDateFormats[1] = CountedText<80>("D.M.Y H:N");
        environment.defaultDateFormats[2] = CountedText<80>("D.M.Y");
        environment.defaultDateFormatsSet = true;
    }
    void TearDown() override {
        ValueEnvironment& environment = ValueDefaults();
        SystemSources().dates.currentDateTime = m_savedClock;
        environment.defaultDateFormatsSet = false;
        ResourceLibraryFixture::TearDown();
    }

    Service<void(DateTime&)> m_savedClock = SystemSources().dates.currentDateTime;
};

} // namespace value_test
