// The selection workload of the benchmark on 10,000 records: our
// selections give the records SQLite gives (sorted works: the same keys in
// the same order; equal keys may come in any order), and on data whose sort
// keys are all distinct, the very rows in the very order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/selection_workload.h"
#include "tests/data/data_management_fixture.h"

namespace {

using namespace selection_workload;

class SearchPeerTest : public DataManagementTest {
protected:
    SearchPeerTest() { m_cacheFigure = 64000000; }
};

std::string KeyOf(const std::string& row) {
    return row.substr(0, row.find('/'));
}

TEST_F(SearchPeerTest, OurSelectionsGiveTheRecordsSqliteGives) {
    constexpr int32_t Count = 10000;
    OurSelections ours(m_folder, Count);
    ASSERT_TRUE(ours.Ok());
    SqliteSelections peer(m_folder, Count);
    ASSERT_TRUE(peer.Ok());
    struct Case {
        const char* name;
        Work work;
        bool ordered;
        size_t expected;
    };
    const Case cases[] = {
        {"equal", Work::Equal, false, 10},  {"range", Work::Range, false, 1000},
        {"prefix", Work::Prefix, false, 0}, {"unindexed", Work::Unindexed, false, 0},
        {"sort", Work::Sort, true, Count},  {"join", Work::Join, true, Count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> mine = ours.Run(c.work);
        std::vector<std::string> theirs = peer.Run(c.work);
        ASSERT_TRUE(ours.Ok());
        if (c.expected > 0) {
            EXPECT_EQ(mine.size(), c.expected);
        }
        EXPECT_GT(mine.size(), 0u);
        if (c.ordered) {
            std::vector<std::string> myKeys;
            std::vector<std::string> theirKeys;
            for (const std::string& row : mine)
                myKeys.push_back(KeyOf(row));
            for (const std::string& row : theirs)
                theirKeys.push_back(KeyOf(row));
            EXPECT_EQ(myKeys, theirKeys);
        }
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(mine, theirs);
    }
}

// The rows grouped by their key, in order, each group's rows sorted: the
// order a sort by that key fixes, whatever order equal keys come in.
std::vector<std::vector<std::string>> KeyGroups(const std::vector<std::string>& rows) {
    std::vector<std::vector<std::string>> groups;
    for (const std::string& row : rows) {
        if (groups.empty() || KeyOf(groups.back().front()) != KeyOf(row))
            groups.emplace_back();
        groups.back().push_back(row);
    }
    for (std::vector<std::string>& group : groups)
        std::sort(group.begin(), group.end());
    return groups;
}

// Every work of the benchmark, row for row: the unsorted works in the order
// of the index they walk (SQLite's order clauses name the same) and the sort
// by its keys, which are distinct on these 10,000 items. The join sorts 10
// items to each owner's name, which leaves their order open on both sides:
// its groups of one owner come in the same order with the same rows.
TEST_F(SearchPeerTest, EveryWorkGivesSqlitesRowsInSqlitesOrder) {
    constexpr int32_t Count = 10000;
    OurSelections ours(m_folder, Count);
    ASSERT_TRUE(ours.Ok());
    SqliteSelections peer(m_folder, Count);
    ASSERT_TRUE(peer.Ok());
    struct Case {
        const char* name;
        Work work;
        size_t rows;
    };
    const Case cases[] = {
        {"equal", Work::Equal, 10},          {"range", Work::Range, 1000}, {"prefix", Work::Prefix, 1009},
        {"unindexed", Work::Unindexed, 997}, {"sort", Work::Sort, Count},  {"join", Work::Join, Count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> mine = ours.Run(c.work);
        ASSERT_TRUE(ours.Ok());
        std::vector<std::string> theirs = peer.Run(c.work);
        EXPECT_EQ(mine.size(), c.rows);
        if (c.work == Work::Join) {
            EXPECT_EQ(KeyGroups(mine), KeyGroups(theirs));
            EXPECT_EQ(KeyGroups(mine).size(), static_cast<size_t>(OwnerCount));
        } else {
            EXPECT_EQ(mine, theirs);
        }
        // A second run of the work gives the same rows in the same order.
        EXPECT_EQ(ours.Run(c.work), mine);
    }
}

} // namespace
