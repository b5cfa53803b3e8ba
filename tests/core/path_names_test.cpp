/*
 * Checks the path helpers, which edit a caller's buffer in place or fill buffers passed with their
 * sizes. Tables pair each input with its expected text, and the editing helpers get a writable
 * copy because they change their argument. Separate tests use buffers of a few bytes to fix the
 * size at which a call is refused. A refused edit leaves the text as it was, while a refused split
 * empties both outputs.
 */
#include "core/values/path_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The local buffer holds 64 bytes whatever capacity is passed, so path may have at most 63
// characters and capacity must not exceed 64. A failed append is reported but does not stop the
// test, and the text is still returned.
std::string Appended(const char* path, size_t capacity = 64) {
    char buffer[64];
    std::strcpy(buffer, path);
    EXPECT_TRUE(AppendPathSeparator(buffer, capacity)) << path;
    return buffer;
}

// An empty path must stay empty, since adding a separator would turn it into the root folder.
TEST(PathNames, AppendPathSeparator) {
    struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/home/ann/data", "/home/ann/data/"},
        {"/home/ann/data/", "/home/ann/data/"},
        {"/", "/"},
        {"C:\\APPS\\", "C:\\APPS\\"},    // a Windows folder already ends with its separator
        {"C:\\APPS", "C:\\APPS/"},       // the platform reads both separators
        {"backup:2024", "backup:2024/"}, // a colon is part of a Linux name
        {"C:", "C:/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Appended(c.path), c.expected) << c.path;
}

TEST(PathNames, AppendPathSeparatorNeedsRoom) {
    // Seven characters and the terminator fill all 8 bytes, so one more separator has no room.
    char buffer[8] = "/a/bcde";
    EXPECT_FALSE(AppendPathSeparator(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/a/bcde");
    // One byte more is an exact fit: 7 characters, the separator and the terminator make 9.
    char fits[9] = "/a/bcde";
    EXPECT_TRUE(AppendPathSeparator(fits, sizeof fits));
    EXPECT_STREQ(fits, "/a/bcde/");
}

TEST(PathNames, ReplaceExtension) {
    struct {
        const char* path;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"orders.df1", "*.lbs", "orders.lbs"},
        {"orders", "*.lbs", "orders.lbs"}, // no extension: the pattern's is added
        {"orders.*", "*.lbs", "orders.*"}, // a wildcard extension stays
        {"orders.d?1", "*.lbs", "orders.d?1"},
        {"orders.df1", "*", "orders.df1"},          // a pattern without '.' changes nothing
        {"archive.tar.gz", "*.bak", "archive.bak"}, // from the name's first '.'
        {"/home/ann/.config/zerva/app", "*.lbs", "/home/ann/.config/zerva/app.lbs"},
        {"/home/ann/.config/zerva/app.old", "*.lbs", "/home/ann/.config/zerva/app.lbs"},
        {"/srv/v1.2/data", "*.df1", "/srv/v1.2/data.df1"},         // dotted folders are left alone
        {"/home/ann/.profile", "*.bak", "/home/ann/.profile.bak"}, // a leading dot is no extension
        {"C:\\APPS.V7\\ORDERS", "*.DF1", "C:\\APPS.V7\\ORDERS.DF1"},
        {"orders.df1", "/tmp/x.y/*.lbs", "orders.lbs"}, // the pattern's folders are skipped too
    };
    for (const auto& c : cases) {
        char buffer[80];
        std::strcpy(buffer, c.path);
        EXPECT_TRUE(ReplaceExtension(buffer, sizeof buffer, c.pattern)) << c.path;
        EXPECT_STREQ(buffer, c.expected) << c.path << " with " << c.pattern;
    }
}

TEST(PathNames, ReplaceExtensionThatDoesNotFitChangesNothing) {
    char buffer[8] = "a.b";
    // "a" with ".longer" is 8 characters and needs 9 bytes. The size has to be checked before the
    // old extension is cut, or "a.b" would not survive the refusal.
    EXPECT_FALSE(ReplaceExtension(buffer, sizeof buffer, "*.longer"));
    EXPECT_STREQ(buffer, "a.b");
    // ".longe" gives 7 characters, which with the terminator use all 8 bytes.
    EXPECT_TRUE(ReplaceExtension(buffer, sizeof buffer, "*.longe"));
    EXPECT_STREQ(buffer, "a.longe");
}

// The folder keeps its final separator, so folder and name joined give the path again.
TEST(PathNames, SplitPath) {
    struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/home/ann/orders.df1", "/home/ann/", "orders.df1"},
        {"orders.df1", "", "orders.df1"},
        {"", "", ""},
        {"/home/ann/", "/home/ann/", ""},
        {"C:\\DATA\\ORDERS.DF1", "C:\\DATA\\", "ORDERS.DF1"},
        {"C:ORDERS.DF1", "", "C:ORDERS.DF1"}, // no split at a colon
        {"/mnt/backup:2024/x", "/mnt/backup:2024/", "x"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that an empty part must really be written as "" and not just left
        // alone.
        char folder[64] = "junk";
        char name[64] = "junk";
        EXPECT_TRUE(SplitPath(folder, sizeof folder, name, sizeof name, c.path)) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST(PathNames, SplitPathIntoSmallBuffersFails) {
    char folder[4];
    char name[32];
    // "/home/" needs 7 bytes and folder has 4. The name "x" would fit, yet it is emptied too, so a
    // caller never sees half a result.
    EXPECT_FALSE(SplitPath(folder, sizeof folder, name, sizeof name, "/home/x"));
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(name, "");
}

TEST(PathNames, ContainsChar) {
    EXPECT_TRUE(ContainsChar("a*b", '*'));
    EXPECT_FALSE(ContainsChar("ab", '*'));
    EXPECT_FALSE(ContainsChar("", 'a'));
}

// Where char is signed, a byte such as 0xE9 is negative, and a plain comparison with ' ' would
// take it for a blank. The final 0xA0 is kept, and so is the space before it, which is then no
// longer at the end.
TEST(PathNames, TrimTrailingBlanksKeepsAccentedLetters) {
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"name  ", "name"},
        {"name\t\r\n \x01", "name"},
        {"caf\xe9", "caf\xe9"},             // é is a letter, not a blank
        {"na\xefve \xa0", "na\xefve \xa0"}, // nothing from 128 on is trimmed
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.text);
        TrimTrailingBlanks(buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
}

} // namespace
