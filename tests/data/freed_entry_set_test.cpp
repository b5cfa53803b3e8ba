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

// Entries whose addresses lie close together, or at the ends of what a data
// file can have, are told apart: each case notes one entry and asks about
// another that differs from it in one part.
TEST(FreedEntrySetTest, TellsApartEntriesThatDifferInOnePart) {
    struct Case {
        RecordAddress noted;
        RecordAddress asked;
    };
    const Case cases[] = {
        {Entry(1, 7, 15), Entry(1, 7, 16)},         // either side of a group of entries
        {Entry(1, 7, 16), Entry(1, 7, 0)},          // same bit, neighbouring group
        {Entry(1, 7, 509), Entry(1, 7, 510)},       // the last entries of a block
        {Entry(1, 7, 1), Entry(1, 8, 1)},           // neighbouring blocks
        {Entry(1, 524287, 1), Entry(1, 524286, 1)}, // the last blocks of a segment
        {Entry(1, 524287, 1), Entry(1, 0, 1)},      // the first and the last block
        {Entry(15, 3, 2), Entry(14, 3, 2)},         // the last segments
        {Entry(15, 3, 2), Entry(1, 3, 2)},          // the first and the last segment
    };
    for (const Case& test : cases) {
        FreedEntrySet set;
        set.Add(test.noted, Session(0));
        EXPECT_TRUE(set.Contains(test.noted))
            << test.noted.segment << "/" << test.noted.block << "/" << test.noted.offset;
        EXPECT_FALSE(set.Contains(test.asked))
            << test.asked.segment << "/" << test.asked.block << "/" << test.asked.offset;
    }
}

// An entry noted by one session and then by another stays the first one's:
// forgetting the second keeps it, forgetting the first drops it.
TEST(FreedEntrySetTest, AnEntryKeepsTheSessionThatNotedItFirst) {
    FreedEntrySet set;
    set.Add(Entry(1, 9, 3), Session(0));
    set.Add(Entry(1, 9, 3), Session(1));
    set.Add(Entry(1, 9, 4), Session(1));
    EXPECT_EQ(set.Count(), 2u);
    set.ForgetSession(Session(1));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Contains(Entry(1, 9, 3)));
    EXPECT_FALSE(set.Contains(Entry(1, 9, 4)));
    set.Add(Entry(1, 9, 4), Session(1));
    set.ForgetSession(Session(0));
    EXPECT_FALSE(set.Contains(Entry(1, 9, 3)));
    EXPECT_TRUE(set.Contains(Entry(1, 9, 4)));
    EXPECT_EQ(set.Count(), 1u);
}

} // namespace
