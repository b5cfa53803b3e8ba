// The program's own command list as the method editor shows it at first:
// every group of the program's list under a heading of its own.
#include "design/command_list_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "method/text/command_group_list.h"
#include "tests/support/resource_library_fixture.h"

namespace {

class ProgramCommandListTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        CommandGroupList::Release();
        CommandGroupList::Load();
    }
    void TearDown() override {
        CommandGroupList::Release();
        ResourceLibraryFixture::TearDown();
    }
};

// A heading without a text has no row, so a group whose heading names no
// text of the resource library cannot be opened at all.
TEST_F(ProgramCommandListTest, EveryGroupShowsUnderAHeadingOfItsOwn) {
    CommandListModel model = CommandListView::ProgramModel();
    model.ShowPosition(1);
    const CommandGroupList* groups = CommandGroupList::Instance();
    ASSERT_NE(groups, nullptr);
    int32_t headings = 0;
    for (int32_t n = 1; n < groups->WordCount(); ++n)
        headings += groups->Word(n) == GroupCommandsMark;
    ASSERT_EQ(headings, 43);
    std::set<std::string> names;
    for (const CommandListRow& row : model.Rows()) {
        EXPECT_EQ(row.depth, 0);
        names.insert(row.text.substr(3));
    }
    EXPECT_EQ(model.Rows().size(), 43u);
    EXPECT_EQ(names.size(), 43u) << "two groups share a heading";
    EXPECT_EQ(names.count("Debugging"), 1u);
    EXPECT_EQ(names.count("External commands"), 1u);
}

} // namespace
