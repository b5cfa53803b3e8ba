// The query tool, the query window and the query dialogs as the program
// installs them: the tool finds the real window, passes it the query
// menu's commands and makes new windows through it; the dialogs reach the
// window through the tool.
#include "tests/sql/query_window_fixture.h"

#include "output/query_dialogs.h"
#include "output/query_tool.h"

namespace query_window_test {
namespace {

class QueryToolWiringTest : public QueryWindowTest {
protected:
    void SetUp() override {
        QueryWindowTest::SetUp();
        m_savedParts = std::make_unique<QueryToolPartServices>();
        m_savedDialogs = std::make_unique<QueryDialogWindowServices>();
        *m_savedParts = QueryToolParts();
        *m_savedDialogs = QueryDialogWindows();
        InstallQueryTool();
        InstallQueryWindow();
        // The fixture's recorders of the window's own calls stay.
        QueryMenus().rebuild = [] { ++Seen().menuRebuilds; };
        QueryMenus().enableLine = [](int32_t command, bool enabled) { Seen().menuLines[command] = enabled; };
    }
    void TearDown() override {
        if (m_second != nullptr) {
            m_second->SetChanged(false);
            delete m_second;
        }
        QueryToolParts() = *m_savedParts;
        QueryDialogWindows() = *m_savedDialogs;
        QueryWindowTest::TearDown();
    }

    std::vector<QueryToolWindow*> Listed() {
        std::vector<QueryToolWindow*> out;
        QueryToolWindow* window = nullptr;
        while (FindNextQueryWindow(window))
            out.push_back(window);
        return out;
    }

    std::unique_ptr<QueryToolPartServices> m_savedParts;
    std::unique_ptr<QueryDialogWindowServices> m_savedDialogs;
    QueryWindow* m_second = nullptr;
};

TEST_F(QueryToolWiringTest, TheToolFindsTheWindowAndPassesItTheMenusCommands) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    ASSERT_EQ(Listed(), std::vector<QueryToolWindow*>{window});
    EXPECT_TRUE(IsFrontWindowQueryWindow());
    // Below the window layers a window is known by its window object.
    EXPECT_EQ(QueryWindows().findNext(nullptr), static_cast<VisualObject*>(window));
    EXPECT_EQ(QueryWindows().findNext(static_cast<VisualObject*>(window)), nullptr);
    EXPECT_EQ(QueryWindows().documentOf(static_cast<VisualObject*>(window)), &window->Document());
    // The save command of the query menu goes to the front window, which
    // saves its untitled document through the save-as dialog.
    EXPECT_EQ(QueryMenuCommand(QueryCommandSave), 1);
    EXPECT_EQ(Seen().saveAsCalls, 1);
    // The template dialog's apply marks the window changed and titles it.
    EXPECT_FALSE(window->IsChanged());
    QueryDialogWindows().changedAndRetitled(window);
    EXPECT_TRUE(window->IsChanged());
}

TEST_F(QueryToolWiringTest, ANewDocumentGetsAWindowInFrontOfTheOthers) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    int16_t error = 0;
    auto* document = new QueryDocument(error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(QueryToolParts().makeQueryWindow(document, false), 0);
    Pump();
    std::vector<QueryToolWindow*> listed = Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], static_cast<QueryToolWindow*>(window));
    m_second = dynamic_cast<QueryWindow*>(listed[0]);
    ASSERT_NE(m_second, nullptr);
    EXPECT_EQ(&m_second->Document(), document);
    EXPECT_EQ(m_second->CurrentPane(), 1);
    // Bringing the first forward puts it before the new one.
    QueryDialogWindows().bringForward(static_cast<VisualObject*>(window));
    EXPECT_EQ(Listed()[0], static_cast<QueryToolWindow*>(window));
}

} // namespace
} // namespace query_window_test
