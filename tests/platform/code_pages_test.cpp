#include "platform/base/code_pages.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(CodePages, OemMapsAreTotalAndKeepTheLowHalf) {
    const uint8_t* toAnsi = platform::OemToAnsiMap();
    const uint8_t* toOem = platform::AnsiToOemMap();
    for (int c = 0; c < 128; ++c) {
        EXPECT_EQ(toAnsi[c], c);
        EXPECT_EQ(toOem[c], c);
    }
    struct Pair {
        uint8_t oem, ansi;
    } pairs[] = {{0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x9C, 0xA3}, {0xE1, 0xDF}, {0x9F, 0x83}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(toAnsi[p.oem], p.ansi) << int(p.oem);
        EXPECT_EQ(toOem[p.ansi], p.oem) << int(p.ansi);
    }
    // Box drawing has no Windows-1252 character; the euro sign none in 850.
    EXPECT_EQ(toAnsi[0xB0], platform::OemSubstitute);
    EXPECT_EQ(toOem[0x80], platform::OemSubstitute);
    // Every mapped character comes back.
    for (int c = 128; c < 256; ++c)
        if (toAnsi[c] != platform::OemSubstitute) {
            EXPECT_EQ(toOem[toAnsi[c]], c) << c;
        }
}

TEST(CodePages, Utf8AndWindows1252) {
    std::string out;
    ASSERT_TRUE(platform::Utf8ToWindows1252("caf\xC3\xA9 \xE2\x82\xAC", out));
    EXPECT_EQ(out, "caf\xE9 \x80");
    EXPECT_EQ(platform::Windows1252ToUtf8(out.data(), out.size()), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(platform::Utf8ToWindows1252("\xE4\xB8\xAD", out)); // not in the set
    EXPECT_FALSE(platform::Utf8ToWindows1252("\xC3", out));         // cut short
    // Over-long forms of '/' and of e acute are refused, not decoded.
    for (const char* overlong : {"a\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xE0\x83\xA9"})
        EXPECT_FALSE(platform::Utf8ToWindows1252(overlong, out)) << overlong;
    EXPECT_EQ(platform::UnicodeToWindows1252(0x2122), 0x99);
    EXPECT_EQ(platform::Windows1252ToUnicode(0x9F), 0x178u);
}

} // namespace
