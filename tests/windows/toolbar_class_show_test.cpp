// Toolbar classes of a real library read into item lists: rows that go
// back to the store unchanged, and a stored count that says more or less
// than the item list holds.
#include <gtest/gtest.h>

#include <string>

#include "library/store/toolbar_item.h"
#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "tests/method/window_class_fixture.h"
#include "windows/commands/toolbar_class_show.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"

namespace {

// Checks how a class's toolbar is read from its method table into an item list. StoreItems writes
// the item rows, while the tests store the count and the head values separately, so count and rows
// can disagree. ReadToolbarClass fills a head and returns the list, which is compared with what
// the same table holds. The rows have to be stored before the counts are tried, because the lines
// they leave are the upper limit of a read.
class ToolbarClassShowTest : public WindowClassTableTest {
protected:
    void StoreItems(int lines) {
        for (int n = 1; n <= lines; ++n) {
            ToolbarItem item;
            item.InitAs(static_cast<int16_t>(1 + n % 5), static_cast<int16_t>(100 + n));
            item.name.AssignCText(("Item" + std::to_string(n)).c_str());
            item.text.AssignCText("Caption");
            item.listName.AssignCText("LIST");
            item.method.AssignCText("Tools/3");
            item.tip.AssignCText("A tip");
            // The three flags follow different cycles, so a mix-up between them would show: over
            // rows 1 to 4 disabled is 1, 0, 1, 0, down is set on row 3 alone and selected on row 4
            // alone.
            item.disabled = n % 2;
            item.down = n % 3 == 0 ? 1 : 0;
            item.selected = n % 4 == 0 ? 1 : 0;
            item.width = static_cast<int16_t>(n * 450);
            WriteToolbarClassItem(*m_table, n, item);
        }
    }
};

TEST_F(ToolbarClassShowTest, RowsReadFromTheClassGoBackUnchanged) {
    StoreItems(4);
    SetToolbarItemCount(*m_table, 4);
    SetToolbarNumber(*m_table, 3);
    SetToolbarName(*m_table, String255("Main"));
    SetToolbarFlagA(*m_table, 1);
    ToolbarClassHead head;
    std::unique_ptr<ToolbarItemList> items = ReadToolbarClass(*m_table, head, false);
    EXPECT_EQ(head.number, 3);
    EXPECT_EQ(Text(head.name), "Main");
    EXPECT_EQ(head.canFloat, 1);
    EXPECT_EQ(head.tips, 0);
    ASSERT_EQ(items->RowCount(), 4);
    for (int32_t n = 1; n <= 4; ++n) {
        ToolbarItem stored, row;
        stored.Init();
        ReadToolbarClassItem(*m_table, n, stored);
        items->ReadItem(n, row);
        // Writing ten rows further on keeps the copy clear of its source: row 1 goes to 11 and row
        // 4 to 14, so stored and back come from different rows of the one table.
        WriteToolbarClassItem(*m_table, n + 10, row);
        ToolbarItem back;
        back.Init();
        ReadToolbarClassItem(*m_table, n + 10, back);
        EXPECT_EQ(back.type, stored.type) << n;
        EXPECT_EQ(back.number, stored.number) << n;
        EXPECT_EQ(Text(back.name), Text(stored.name)) << n;
        EXPECT_EQ(Text(back.text), "Caption");
        EXPECT_EQ(Text(back.listName), "LIST");
        EXPECT_EQ(Text(back.method), "Tools/3");
        EXPECT_EQ(Text(back.tip), "A tip");
        EXPECT_EQ(back.disabled, stored.disabled) << n;
        EXPECT_EQ(back.down, stored.down) << n;
        EXPECT_EQ(back.selected, stored.selected) << n;
        EXPECT_EQ(back.width, stored.width) << n;
    }
}

// The count on line 4 is read as stored; the rows are at most the item
// list's lines.
TEST_F(ToolbarClassShowTest, AStoredCountReadsAtMostTheLinesOfTheItemList) {
    StoreItems(3);
    // Writing item 3 leaves the list one line longer: 4 lines.
    ASSERT_EQ(GetToolbarClassItemLineCount(*m_table), 4);
    // The rows are the count held between 0 and 4: 2 stays 2, 5 and INT32_MAX give 4, and -5 gives
    // 0.
    const struct {
        int32_t count;
        int32_t rows;
    } cases[] = {{0, 0}, {2, 2}, {4, 4}, {5, 4}, {1000000, 4}, {INT32_MAX, 4}, {-5, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        SetToolbarItemCount(*m_table, c.count);
        ToolbarClassHead head;
        EXPECT_EQ(ReadToolbarClass(*m_table, head, false)->RowCount(), c.rows) << c.count;
    }
}

} // namespace
