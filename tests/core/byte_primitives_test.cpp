#include "core/memory/byte_primitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ScanCase {
    const char* bytes;
    int startIndex; // where the scan starts inside bytes
    int16_t mode;
    int32_t count;
    char value;
    int32_t expected;
};

TEST(ScanBytes, TableOfCases) {
    const ScanCase cases[] = {
        {"vwxyz", 0, 1, 5, 'a', 5},   // search: value absent gives the count
        {"  ab", 0, 0, 3, ' ', 2},    // skip a run of blanks
        {"ab  ", 3, 0, -4, ' ', -2},  // backwards from the last byte, skipping blanks
        {"aaaa", 0, 0, 4, 'a', 4},    // every byte equals the skipped value
        {"aaaa", 3, 0, -4, 'a', -4},  // the same backwards
        {"abcabc", 0, 1, 6, 'c', 2},  // search forwards
        {"abcabc", 5, 1, -6, 'a', -2}, // search backwards finds the nearer one
        {"abcabc", 5, 1, -1, 'c', 0}, // the start byte itself
        {"abcabc", 0, 1, 2, 'c', 2},  // not within the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " count " + std::to_string(c.count));
        EXPECT_EQ(ScanBytes(c.mode, c.count, static_cast<uint8_t>(c.value), c.bytes + c.startIndex), c.expected);
    }
}

TEST(ScanBytes, NullPointerAndZeroCountAnswerTheCount) {
    EXPECT_EQ(ScanBytes(1, 7, 'a', nullptr), 7);
    EXPECT_EQ(ScanBytes(0, -3, 'a', nullptr), -3);
    EXPECT_EQ(ScanBytes(1, 0, 'a', "a"), 0);
}

TEST(MoveBytes, OverlapsBehaveAsTheirDirectionSays) {
    char down[] = "abcdef";
    MoveBytes(down + 2, down, 4); // destination below the source: a clean move
    EXPECT_STREQ(down, "cdefef");

    char up[] = "abcdef";
    MoveBytesBackward(up, up + 2, 4); // destination above the source
    EXPECT_STREQ(up, "ababcd");

    char repeat[] = "abcdef";
    MoveBytes(repeat, repeat + 1, 5); // forward copy onto its own tail repeats the first byte
    EXPECT_STREQ(repeat, "aaaaaa");

    char untouched[] = "abc";
    MoveBytes(nullptr, untouched, 3);
    MoveBytes(untouched, untouched, 3);
    MoveBytesBackward(untouched, nullptr, 3);
    EXPECT_STREQ(untouched, "abc");
}

TEST(FillAndMapBytes, ChangeOnlyCountBytes) {
    char bytes[] = "abcdef";
    FillBytes(bytes + 1, 3, '*');
    EXPECT_STREQ(bytes, "a***ef");
    FillBytes(bytes, 0, '!');
    EXPECT_STREQ(bytes, "a***ef");

    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i == '*' ? '-' : i);
    MapBytes(table, bytes, 4);
    EXPECT_STREQ(bytes, "a---ef");
}

} // namespace
