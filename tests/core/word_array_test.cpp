// The array of 16-bit words in a memory block, and freeing a block.
#include <gtest/gtest.h>

#include "core/memory/word_array.h"

namespace {

TEST(WordArray, HoldsItsCountOfZeroWords) {
    WordArray words(5);
    EXPECT_EQ(words.Count(), 5);
    ASSERT_NE(words.Words(), nullptr);
    EXPECT_GE(words.Block().Capacity(), 10);
    EXPECT_EQ(words.Block().Length(), 10);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(words[i], 0) << i;
    words[4] = 0xBEEF;
    EXPECT_EQ(words.Block().Data()[8], 0xEF);
    EXPECT_EQ(words.Block().Data()[9], 0xBE);
    // None: no memory at all.
    WordArray none(0);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.Words(), nullptr);
    EXPECT_FALSE(none.Block().HasMemory());
}

TEST(WordArray, FreeBlockLetsTheMemoryGo) {
    WordArray words(3);
    ASSERT_TRUE(words.Block().HasMemory());
    EXPECT_TRUE(words.Block().FreeBlock());
    EXPECT_FALSE(words.Block().HasMemory());
    EXPECT_EQ(words.Words(), nullptr);
    // Freeing a block without memory is no failure.
    MemoryBlock empty;
    EXPECT_TRUE(empty.FreeBlock());
}

} // namespace
