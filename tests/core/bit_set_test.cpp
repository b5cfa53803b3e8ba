/*
 * Tests sets of small integers kept in 32-bit words: building them from lists and texts, then
 * combining sets of different sizes. Operations between two sets reach as far as the words both
 * have.
 */
#include "core/text/bit_set.h"

#include <gtest/gtest.h>

#include "core/memory/counted_string.h"

namespace {

TEST(BitSet, ListsWithRanges) {
    // A negative entry closes a range opened by the entry before it, so 48, -57 sets 48 to 57, the
    // digits.
    const int16_t digitsAndCapitals[] = {48, -57, 65, -90, BitSet::ListEnd};
    BitSet set;
    set.InitFromList(digitsAndCapitals);
    EXPECT_EQ(set.WordCount(), 8);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(set.Test(c), (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;

    // With no entry before it, -5 starts its range at 0.
    const int16_t upToFive[] = {-5, BitSet::ListEnd};
    set.InitFromList(upToFive);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(set.Test(c), c <= 5) << c;

    uint32_t word = 0;
    const int16_t bits[] = {1, -3, 33, BitSet::ListEnd};
    SetBitsInWord(word, bits);
    EXPECT_EQ(word, 0x0Eu); // 1 to 3; 33 is 1 again
}

TEST(BitSet, SetOperationsCoverTheCommonWords) {
    BitSet small;
    small.InitCharacterSet();
    BitSet large;
    large.Init512();
    large.Add(5);
    large.Add(300);
    small.Add(7);
    // Eight words hold bits 0 to 255, so 5 crosses over and 300 is dropped.
    small.Union(large);
    EXPECT_TRUE(small.Test(5));
    EXPECT_FALSE(small.Test(300));
    large.Union(small);
    EXPECT_TRUE(large.Test(7));
    EXPECT_TRUE(large.Test(300));
    EXPECT_TRUE(small.Equals(large)); // equal over the 8 words both have

    BitSet other;
    other.InitSizedFromCText(8, "ab");
    BitSet text;
    text.InitFromCountedString(String255("abc"));
    text.Subtract(other);
    EXPECT_FALSE(text.Test('a'));
    EXPECT_TRUE(text.Test('c'));
    text.Add('a');
    text.Intersect(other);
    EXPECT_TRUE(text.Test('a'));
    EXPECT_FALSE(text.Test('c'));
    text.Remove('a');
    EXPECT_FALSE(text.Test('a'));
    EXPECT_FALSE(text.Test(-1));
    text.Add(9999); // beyond any set: ignored
    EXPECT_FALSE(text.Test(9999));
}

} // namespace
