// The set of entries freed by running updates: what is noted is found again
// by segment, block and entry alike, through the table's growth, and
// forgetting one session keeps the others' entries.
#include <gtest/gtest.h>

#include "data/files/freed_entry_set.h"

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

namespace {

RecordAddress Entry(int16_t segment, int32_t block, int16_t entry) {
    RecordAddress address;
    address.segment = segment;
    address.block = block;
    address.offset = entry;
    return address;
}

FileSession* Session(int n) {
    static char sessions[2];
    return reinterpret_cast<FileSession*>(&sessions[n]);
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

// Entries either side of the edges between pages of blocks and between a
// block's first group of entries and the others, noted by two sessions in
// turn (each entry first by the session of its case, then by the other):
// each is found, kept by the session that noted it first, and none is found
// for a neighbour that was not noted.
TEST(FreedEntrySetTest, EntriesAtTheEdgesOfPagesAndGroupsKeepTheirFirstSession) {
    struct Case {
        RecordAddress noted;
        int session;
        RecordAddress neighbour; // never noted
    };
    const Case cases[] = {
        {Entry(1, 1023, 1), 0, Entry(1, 1022, 1)}, // the last block of a page
        {Entry(1, 1024, 1), 1, Entry(1, 1025, 1)}, // the first of the next
        {Entry(1, 1024, 15), 0, Entry(1, 1024, 14)},
        {Entry(1, 1024, 16), 1, Entry(1, 1024, 17)}, // the first entry past the first group
        {Entry(1, 0, 0), 1, Entry(2, 0, 0)},
        {Entry(2, 1023, 31), 0, Entry(2, 1023, 32)},
        {Entry(15, 524287, 3), 1, Entry(15, 523264, 3)}, // the last page of the last segment
        {Entry(15, 524287, 2047), 0, Entry(15, 524287, 2046)},
        {Entry(14, 524287, 3), 0, Entry(13, 524287, 3)},
    };
    FreedEntrySet set;
    for (const Case& item : cases)
        set.Add(item.noted, Session(item.session));
    for (const Case& item : cases)
        set.Add(item.noted, Session(1 - item.session));
    EXPECT_EQ(set.Count(), std::size(cases));
    for (int forgotten : {-1, 1, 0}) {
        if (forgotten >= 0)
            set.ForgetSession(Session(forgotten));
        for (const Case& item : cases) {
            const RecordAddress& a = item.noted;
            const bool kept = item.session != forgotten && !(forgotten == 0 && item.session == 1);
            EXPECT_EQ(set.Contains(item.noted), kept)
                << a.segment << "/" << a.block << "/" << a.offset << " forgotten " << forgotten;
            EXPECT_FALSE(set.Contains(item.neighbour)) << a.segment << "/" << a.block << "/" << a.offset;
        }
    }
    EXPECT_TRUE(set.Empty());
}

// Many entries of two sessions, spread over blocks and segments, noted in a
// shuffled order and each asked about against a plain map of what was noted:
// the set's parts grow one at a time, and each must keep every entry it had,
// and the entry's session, through its growth.
TEST(FreedEntrySetTest, AgreesWithAMapThroughManyGrowths) {
    using Key = std::tuple<int16_t, int32_t, int16_t>;
    std::vector<Key> keys;
    for (int32_t block = 0; block < 6000; ++block)
        for (int16_t entry = 0; entry < 40; entry += 1 + block % 3)
            keys.emplace_back(static_cast<int16_t>(1 + block % 15), block * 37 % 524288, entry);
    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    FreedEntrySet set;
    std::map<Key, int> model; // entry -> the session that noted it first
    for (size_t n = 0; n < keys.size(); ++n) {
        const int session = static_cast<int>(random() % 2);
        const auto& [segment, block, entry] = keys[n];
        set.Add(Entry(segment, block, entry), Session(session));
        model.emplace(keys[n], session);
        if (n % 5 == 0) { // noted again by the other session: kept as it was
            set.Add(Entry(segment, block, entry), Session(1 - session));
        }
    }
    EXPECT_EQ(set.Count(), model.size());
    auto agrees = [&](int forgotten) {
        for (int32_t block = 0; block < 6000; ++block)
            for (int16_t entry = 0; entry < 41; ++entry) {
                const Key key{static_cast<int16_t>(1 + block % 15), block * 37 % 524288, entry};
                auto found = model.find(key);
                const bool noted = found != model.end() && found->second != forgotten;
                ASSERT_EQ(set.Contains(Entry(std::get<0>(key), std::get<1>(key), entry)), noted)
                    << block << "/" << entry << " forgotten " << forgotten;
            }
    };
    agrees(-1);
    size_t second = 0;
    for (const auto& item : model)
        second += item.second == 1 ? 1 : 0;
    set.ForgetSession(Session(1));
    EXPECT_EQ(set.Count(), model.size() - second);
    agrees(1);
}

} // namespace
