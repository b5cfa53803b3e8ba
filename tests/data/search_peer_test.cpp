// The selection workload of the benchmark on 10,000 records: our
// selections give the records SQLite gives (sorted works: the same keys in
// the same order; equal keys may come in any order).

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

} // namespace
