// The set of entries freed by running updates: what is noted is found again
// by segment, block and entry alike, through the table's growth, and
// forgetting one session keeps the others' entries.
#include <gtest/gtest.h>

#include "data/files/freed_entry_set.h"

namespace {

RecordAddress Entry(int16_t segment, int32_t block, int16_t entry) {
    RecordAddress address;
    address.segment = segment;
    address.block = block;
    address.offset = entry;
    return address;
}

DataSession* Session(int n) {
    static char sessions[2];
    return reinterpret_cast<DataSession*>(&sessions[n]);
}

TEST(FreedEntrySetTest, FindsWhatWasNotedThroughGrowthAndForgetsOneSession) {
    FreedEntrySet set;
    EXPECT_FALSE(set.Contains(Entry(1, 0, 1)));
    // Neighbouring keys differ in one part only: segment, block or entry.
    for (int32_t block = 0; block < 3000; ++block)
        for (int16_t entry = 1; entry <= 2; ++entry)
            set.Add(Entry(static_cast<int16_t>(1 + block % 2), block, entry), Session(block % 2));
    set.Add(Entry(1, 0, 1), Session(1)); // noted already: kept once
    EXPECT_EQ(set.Count(), 6000u);
    EXPECT_TRUE(set.Contains(Entry(1, 0, 1)));
    EXPECT_TRUE(set.Contains(Entry(2, 2999, 2)));
    EXPECT_FALSE(set.Contains(Entry(2, 0, 1)));    // another segment
    EXPECT_FALSE(set.Contains(Entry(1, 0, 3)));    // another entry
    EXPECT_FALSE(set.Contains(Entry(1, 3000, 1))); // another block

    set.ForgetSession(Session(1));
    EXPECT_EQ(set.Count(), 3000u);
    EXPECT_TRUE(set.Contains(Entry(1, 2998, 2)));
    EXPECT_FALSE(set.Contains(Entry(2, 2999, 2)));
    set.ForgetSession(Session(0));
    EXPECT_TRUE(set.Empty());
    EXPECT_FALSE(set.Contains(Entry(1, 0, 1)));
    set.Add(Entry(1, 5, 1), Session(0));
    EXPECT_TRUE(set.Contains(Entry(1, 5, 1)));
    set.Clear();
    EXPECT_FALSE(set.Contains(Entry(1, 5, 1)));
}

} // namespace
