// The statement window on the headless display: the statement in a
// multi-line control that covers the bare frame of template 2200, titled
// with text 22070; showing another statement replaces the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "fields/sql_statement_window.h"
#include "fields/text_edit_control.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_tree.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/sql/select_statement_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace platform;

// Runs each test with the resource library loaded and a headless main window open. The helpers
// turn text into the block the window takes over and read a control's text back.
class SqlStatementWindowTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        test_support::ResourceLibraryFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // for here before the main window is opened.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(dialog_test::OpenHeadlessMainWindow(m_main, true));
    }
    void TearDown() override {
        // Find has to stop returning a window once it is closed, or this loop would not end.
        while (SqlStatementWindow* window = SqlStatementWindow::Find())
            window->m_nativeWindow->Close(false);
        // Closed windows are deleted while the main window and the resources are still there;
        // after that the teardown runs in the reverse order of SetUp.
        Pump();
        // Null when SetUp stopped before opening the main window.
        if (m_main != nullptr)
            dialog_test::CloseHeadlessMainWindow(m_main);
        test_support::ResourceLibraryFixture::TearDown();
    }
    static void Pump() {
        // Windows closed by a message dispatched below are deleted at the next call, not in this
        // one.
        DeleteClosedWindows();
        MSG message;
        // PeekMessage returns at once when the queue is empty, so this handles what is waiting and
        // never blocks.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    static MemoryBlock Block(const std::string& text) {
        MemoryBlock block;
        // EXPECT and not ASSERT, which can't be used in a function that returns a value.
        EXPECT_TRUE(block.Resize(static_cast<int32_t>(text.size())));
        std::copy(text.begin(), text.end(), block.Data());
        block.SetLength(static_cast<int32_t>(text.size()));
        return block;
    }
    static std::string TextOf(const VisualObject& object) {
        // One byte more than the text, so the buffer is never empty; the string is cut to the
        // length reported, not to the buffer's size.
        std::vector<uint8_t> bytes(static_cast<size_t>(object.TextLength()) + 1);
        int32_t length = 0;
        object.CopyTextBytes(bytes.data(), static_cast<int32_t>(bytes.size()), length);
        return std::string(bytes.begin(), bytes.begin() + length);
    }
    HWND m_main = nullptr;
};

// Shown in the reference picture, so a change to this text needs a new picture as well.
const char* const Statement = "select ITEMS.ID, ITEMS.NAME\r\n"
                              "from ITEMS\r\n"
                              "where (\r\n"
                              "    ITEMS.AMOUNT > 10\r\n"
                              "    and ITEMS.NAME like 'A%'\r\n"
                              "    )\r\n"
                              "order by ITEMS.NAME";

} // namespace

TEST_F(SqlStatementWindowTest, ShowsTheStatementAndReplacesTheWindowBeforeIt) {
    MemoryBlock first = Block("select ITEMS.ID\r\nfrom ITEMS");
    ASSERT_EQ(SqlStatementWindow::Show(first), 0);
    EXPECT_EQ(first.Length(), 0); // the text was taken over
    SqlStatementWindow* window = SqlStatementWindow::Find();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Editor(), nullptr);
    EXPECT_TRUE(window->Editor()->IsMultiLine());
    EXPECT_EQ(TextOf(*window->Editor()), "select ITEMS.ID\r\nfrom ITEMS");
    char title[256] = {};
    GetWindowText(window->m_nativeWindow->m_window, title, sizeof title);
    EXPECT_EQ(std::string(title), ResourceTextString(TextSqlStatementTitle));
    // The control covers the window's client area.
    RECT client{};
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height the
    // control has to reach.
    GetClientRect(window->m_nativeWindow->m_window, &client);
    EXPECT_EQ(window->Editor()->m_rect.right, client.right);
    EXPECT_EQ(window->Editor()->m_rect.bottom, client.bottom);

    MemoryBlock second = Block(Statement);
    ASSERT_EQ(SqlStatementWindow::Show(second), 0);
    // Lets the replaced window be deleted and the new one paint before windows are counted and the
    // screen is compared.
    Pump();
    int open = 0;
    NativeWindow* native = nullptr;
    // NextWindow starts from null and moves native on until it returns false. Closed windows still
    // in the list are not counted.
    while (NativeWindow::NextWindow(native))
        open += native->m_windowKind == SqlStatementWindowKind && !native->m_closed ? 1 : 0;
    EXPECT_EQ(open, 1);
    // Looked up again, because the earlier pointer belongs to the window that was replaced.
    window = SqlStatementWindow::Find();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextOf(*window->Editor()), Statement);

    RECT frame{};
    // In screen coordinates, as the picture is compared with the screen. It is compared before the
    // window is resized below.
    GetWindowRect(window->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("sql_statement_window", frame.left, frame.top, frame.right, frame.bottom,
                                           20);

    // The control grows with the window in width and height.
    MoveWindow(window->m_nativeWindow->m_window, frame.left, frame.top, frame.right - frame.left + 120,
               frame.bottom - frame.top + 60, true);
    Pump();
    GetClientRect(window->m_nativeWindow->m_window, &client);
    EXPECT_EQ(window->Editor()->m_rect.right, client.right);
    EXPECT_EQ(window->Editor()->m_rect.bottom, client.bottom);
}

TEST_F(SqlStatementWindowTest, AQueryIsShownInItsLayoutFormAndAFailedBuildShowsNone) {
    using namespace select_test;
    FakeNames names;
    VariableReference id, name, items;
    // Init comes before the group and field numbers are set, so that it can't undo them.
    for (VariableReference* r : {&id, &name, &items})
        r->Init();
    id.m_group = name.m_group = items.m_group = Items;
    id.m_field = 1;
    name.m_field = 2;
    Condition condition;
    // Field 3 of Items greater than 10. The number returned is what Root needs to find this
    // condition again.
    int32_t root = condition.Number(SearchGreater, Items, 3, 10);
    SelectQuery query;
    // The query holds pointers to these locals, which must outlive both builds below.
    query.columns = {&id, &name};
    query.fileClasses = {&items};
    query.condition = &condition.Root(root);
    query.sort = {{&name, false}};
    ASSERT_EQ(ShowSelectStatement(names, query), 0);
    SqlStatementWindow* window = SqlStatementWindow::Find();
    ASSERT_NE(window, nullptr);
    std::string expected;
    int32_t rows = 0;
    // The expected text comes from the same builder with the layout form asked for, so this checks
    // which form the window shows, not the wording of the statement.
    ASSERT_EQ(BuildSelectStatement(names, query, expected, nullptr, rows, true), 0);
    // Makes sure the layout form really has line breaks; without them the comparison could not
    // tell it from a statement on one line.
    EXPECT_NE(expected.find("\r\n"), std::string::npos);
    EXPECT_EQ(TextOf(*window->Editor()), expected);

    // A join the names refuse ends the build with its error; no new window
    // is shown, the last statement's stays.
    names.joinError = 1249;
    query.joinConnected = 1;
    // Two file classes, so that there is a join to ask the names for.
    query.fileClasses = {&items, &items};
    EXPECT_EQ(ShowSelectStatement(names, query), 1249);
    // Shows that the build got as far as asking for a join, where the error was set.
    ASSERT_FALSE(names.joinsAsked.empty());
    Pump();
    // The same window and text as before: the build has to succeed before the old window is given
    // up.
    EXPECT_EQ(SqlStatementWindow::Find(), window);
    EXPECT_EQ(TextOf(*window->Editor()), expected);
}
