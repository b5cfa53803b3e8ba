/*
 * Checks how the short date pattern in the user's win.ini settles whether month or day comes
 * first, and how that order picks a default date format. It also checks that the format words of
 * the resource library convert the built-in formats. The tests write their own win.ini in a
 * temporary folder and point XDG_CONFIG_HOME at it. The environment variable, the resource library
 * and the value texts are shared by the whole process, so each test puts back what it changed.
 */
#include "core/text/date_time.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_environment.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

TEST(DateOrder, ShortDatePatterns) {
    struct Case {
        const char* pattern;
        // Only the order of the first M and d counts, in either case of letter; a pattern with
        // neither means month first.
        bool monthFirst;
    } cases[] = {
        {"dd/MM/yy", false}, {"M/d/yy", true}, {"yyyy-MM-dd", true}, {"yy.dd.mm", false}, {"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsMonthBeforeDay(c.pattern), c.monthFirst) << c.pattern;
}

TEST(DateOrder, ReadsTheIntlSectionOfWinIni) {
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char folder[] = "/tmp/zerva-dates-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string zerva = std::string(folder) + "/zerva";
    mkdir(zerva.c_str(), 0755);
    std::string path = zerva + "/win.ini";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The entry under [windows] is a decoy with the month first. The answer false can only come
    // from the indented entry under [Intl], past a comment line and with blanks around the equals
    // sign.
    std::fputs("[windows]\nsShortDate=M/d/yy\n\n[Intl]\n; a comment\n  sShortDate = dd.MM.yyyy \n", file);
    std::fclose(file);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, since the pointer from getenv may not survive the setenv below.
    std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", folder, 1);
    EXPECT_FALSE(ReadDateOrderSetting());
    std::remove(path.c_str());
    EXPECT_TRUE(ReadDateOrderSetting()); // no file: month first
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    rmdir(zerva.c_str());
    rmdir(folder);
}

using test_support::ResourceLibraryPath;

// The date format words of the resource library convert the built-in
// fallback formats, and none holds the word of a lower code (words are
// replaced in code order).
TEST(DateFormatWords, ConvertTheFallbackFormats) {
    platform::HMODULE previous = ResourceLibrary();
    platform::HMODULE library = platform::LoadLibrary(ResourceLibraryPath().c_str());
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    // A full copy, because LoadValueTexts replaces the shared texts that later tests use.
    ValueTexts saved = GetValueTexts();
    LoadValueTexts();
    const ValueTexts& texts = GetValueTexts();

    for (int code = 1; code <= 20; ++code) {
        std::string word(reinterpret_cast<const char*>(texts.formatWords[code].Text()),
                         texts.formatWords[code].Length());
        ASSERT_FALSE(word.empty()) << code;
        for (int lower = 1; lower < code; ++lower) {
            std::string other(reinterpret_cast<const char*>(texts.formatWords[lower].Text()),
                              texts.formatWords[lower].Length());
            EXPECT_EQ(word.find(other), std::string::npos) << code << " holds " << lower;
        }
    }
    String255 format("m D Y");
    ConvertDateFormatWords(format, false);
    // Five characters of format text, then the mask and the marker.
    ASSERT_EQ(format.Length(), 7);
    EXPECT_EQ(format.At(1), 5); // month, three letters
    EXPECT_EQ(format.At(3), 7); // day
    EXPECT_EQ(format.At(5), 2); // full year
    EXPECT_EQ(format.At(7), 1); // the marker
    format.AssignCText("D m Y");
    ConvertDateFormatWords(format, false);
    EXPECT_EQ(format.At(1), 7);
    EXPECT_EQ(format.At(3), 5);
    EXPECT_EQ(format.At(5), 2);

    EditValueTexts() = saved;
    // The previous library is selected again before this one is freed, so the setting never names
    // an unloaded module.
    SetResourceLibrary(previous);
    platform::FreeLibrary(library);
}

// A new data context's third date format is the day-first text 680 when the
// short date pattern has the day before the month, else the month-first 681.
TEST(DefaultDateFormats, TheThirdFollowsTheShortDateOrder) {
    platform::HMODULE previous = ResourceLibrary();
    platform::HMODULE library = platform::LoadLibrary(ResourceLibraryPath().c_str());
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    String255 dayFirst, monthFirst;
    LoadResourceText(680, dayFirst);
    LoadResourceText(681, monthFirst);
    ASSERT_FALSE(dayFirst.IsEmpty());
    // If both texts were equal, the comparison in the loop would pass for either order.
    ASSERT_NE(dayFirst.Compare(monthFirst), 0);

    char folder[] = "/tmp/zerva-dates-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string zerva = std::string(folder) + "/zerva";
    mkdir(zerva.c_str(), 0755);
    std::string path = zerva + "/win.ini";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", folder, 1);
    for (const char* pattern : {"dd.MM.yyyy", "M/d/yy"}) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "[intl]\nsShortDate=%s\n", pattern);
        std::fclose(file);
        // Makes DefaultDateFormat build the defaults again from the win.ini just written; with the
        // flag left set, the second pattern would meet the formats of the first.
        ValueDefaults().defaultDateFormatsSet = false;
        String255 third;
        // The index counts from 0, so 2 is the third format.
        DefaultDateFormat(2, third);
        EXPECT_EQ(third.Compare(pattern[0] == 'd' ? dayFirst : monthFirst), 0) << pattern;
    }
    // Cleared once more, so that no later test keeps formats made from the temporary file.
    ValueDefaults().defaultDateFormatsSet = false;
    std::remove(path.c_str());
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    rmdir(zerva.c_str());
    rmdir(folder);
    SetResourceLibrary(previous);
    platform::FreeLibrary(library);
}

} // namespace
