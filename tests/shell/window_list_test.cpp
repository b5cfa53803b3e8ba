// The Window menu's window lines and the window list dialog over windows of
// the headless display: the nine lines and the line of the list, the front
// window checked, a line's window brought to the front, the list's lines
// in the same order, the twelfth line fronting the twelfth window.
#include <string>
#include <vector>

#include "core/host/command_host.h"
#include "core/memory/counted_string.h"
#include "fields/list_field_base.h"
#include "fields/template_layout.h"
#include "fields/window_list_dialog.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/window_placement.h"
#include "shell/dialogs/window_menu_lines.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/installed_menus.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using native_test::NativeWindowTest;

class WindowListTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        ASSERT_NE(m_texts.Module(), nullptr);
        m_menu = InstalledMenus().OpenBuiltIn(0, 104, 0);
        ASSERT_NE(m_menu, 0);
        InstalledMenus().ClearLines(m_menu);
    }
    void TearDown() override {
        if (BuiltInDialog* dialog = BuiltInDialog::Find(WindowListDialogKind))
            dialog->CloseDialog(false);
        DeleteClosedWindows();
        InstalledMenus().Release(m_menu, false);
        NativeWindowTest::TearDown();
    }
    // Windows "W1" ... "Wn", made in that order, so that the last is in
    // front.
    std::vector<NativeWindow*> MakeWindows(int count) {
        std::vector<NativeWindow*> made;
        for (int i = 1; i <= count; ++i) {
            NativeWindow* window = Make(Rect::Make(10 + 4 * i, 10 + 4 * i, 300 + 4 * i, 200 + 4 * i));
            window->SetTitle(String255(("W" + std::to_string(i)).c_str()));
            made.push_back(window);
        }
        return made;
    }
    std::vector<std::string> MenuLines() {
        std::vector<std::string> lines;
        int32_t command = 0;
        while (InstalledMenus().NextLineCommand(m_menu, command)) {
            String255 text;
            InstalledMenus().GetLineText(m_menu, command, text, false);
            lines.push_back(std::to_string(command) + " " + text.CText());
        }
        return lines;
    }

    // Opens the window list over two windows once for OK and once for
    // cancel, picks line 2 (with the list made the current field first when
    // `listCurrent`), clicks the button at its centre and expects the dialog
    // closed, and after OK the window of line 2 in front.
    void ClickOkAndCancelOnTheList(bool listCurrent) {
        std::vector<NativeWindow*> windows = MakeWindows(2);
        ActionQueue queue;
        ActionQueue* saved = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &queue);
        for (int32_t button : {DefaultButtonIdentifier, CancelButtonIdentifier}) {
            SCOPED_TRACE(button);
            ASSERT_EQ(OpenWindowListDialog(), 0);
            BuiltInDialog* dialog = BuiltInDialog::Find(WindowListDialogKind);
            ASSERT_NE(dialog, nullptr);
            ListFieldBase* list = dialog->List(FieldWindowTitles);
            if (listCurrent) {
                EventObject focus(EventGiveCurrentField, 0, 0, list, nullptr);
                focus.SetTarget(list, true);
                focus.Run();
                ASSERT_EQ(CurrentField(), list);
            }
            list->SetCurrentLine(2, true);
            Pump();
            Rect rect;
            dialog->FindChild(button, true)->GetRect(rect);
            platform::POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            platform::ClientToScreen(dialog->m_nativeWindow->m_window, &centre);
            dialog_test::ClickAt(centre);
            for (int turn = 0; turn < 20 && BuiltInDialog::Find(WindowListDialogKind) != nullptr; ++turn) {
                Pump();
                queue.RunReady();
            }
            EXPECT_EQ(BuiltInDialog::Find(WindowListDialogKind), nullptr);
            if (button == DefaultButtonIdentifier) {
                EXPECT_EQ(NativeWindow::FrontWindow(), windows[0])
                    << "line 2: the window behind the front one";
            }
            DeleteClosedWindows();
        }
        queue.DeleteAll();
        SetQueueEntry(QueueEntryMain, saved);
    }

    test_support::ResourceLibraryScope m_texts;
    uint16_t m_menu = 0;
};

TEST_F(WindowListTest, NineWindowsGiveNineLinesAndTenAddTheLineOfTheList) {
    EXPECT_TRUE(FillWindowMenu(m_menu)) << "no window listed";
    EXPECT_TRUE(MenuLines().empty());
    MakeWindows(9);
    EXPECT_FALSE(FillWindowMenu(m_menu));
    std::vector<std::string> lines = MenuLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.front(), "8500 &1 W9") << "front to back";
    EXPECT_EQ(lines.back(), "8508 &9 W1");
    EXPECT_TRUE(InstalledMenus().IsLineChecked(m_menu, 8500)) << "the front window";
    EXPECT_FALSE(InstalledMenus().IsLineChecked(m_menu, 8501));

    MakeWindows(1);
    InstalledMenus().ClearLines(m_menu);
    FillWindowMenu(m_menu);
    lines = MenuLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], "8508 &9 W2");
    String255 more;
    LoadResourceText(TextMoreWindowsLine, more);
    EXPECT_EQ(lines[9], std::string("8509 ") + more.CText());
}

TEST_F(WindowListTest, InvisibleAndUntitledWindowsAreNotListed) {
    std::vector<NativeWindow*> windows = MakeWindows(3);
    windows[1]->Show(false);
    Make(Rect::Make(50, 50, 200, 200)); // no title
    std::vector<NativeWindow*> listed = ListedWindows();
    EXPECT_EQ(listed, (std::vector<NativeWindow*>{windows[2], windows[0]}));
}

TEST_F(WindowListTest, ACommandBringsItsWindowToTheFrontAndOnePastTheLastBeeps) {
    std::vector<NativeWindow*> windows = MakeWindows(4);
    EXPECT_EQ(ActivateWindowByCommand(8503, false), 0);
    EXPECT_EQ(NativeWindow::FrontWindow(), windows[0]);
    uint32_t beeps = platform::MessageBeepCount();
    EXPECT_EQ(ActivateWindowByCommand(8504, false), 1);
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    // The command action takes the same way.
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(8502, 0, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(NativeWindow::FrontWindow(), windows[2]);
}

TEST_F(WindowListTest, TheListOpensFromTheMenuAndItsTwelfthLineFrontsTheTwelfthWindow) {
    std::vector<NativeWindow*> windows = MakeWindows(12);
    EXPECT_EQ(ActivateWindowByCommand(WindowListMenuCommand, false), 0);
    auto* dialog = dynamic_cast<WindowListDialog*>(BuiltInDialog::Find(WindowListDialogKind));
    ASSERT_NE(dialog, nullptr);
    ListFieldBase* list = dialog->List(FieldWindowTitles);
    ASSERT_EQ(list->LineCount(), 12);
    EXPECT_EQ(list->CurrentLine(), 1);
    String255 text;
    list->GetLineText(12, text);
    EXPECT_STREQ(text.CText(), "W1") << "the list leaves itself out";
    list->SetCurrentLine(12, true);
    dialog->HandleDialogEvent(DialogEvent::DoubleClick, FieldWindowTitles);
    EXPECT_EQ(BuiltInDialog::Find(WindowListDialogKind), nullptr) << "closed";
    EXPECT_EQ(NativeWindow::FrontWindow(), windows[0]);
}

TEST_F(WindowListTest, OkWithoutALineBeepsAndCancelCloses) {
    ASSERT_EQ(OpenWindowListDialog(), 0);
    auto* dialog = dynamic_cast<WindowListDialog*>(BuiltInDialog::Find(WindowListDialogKind));
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List(FieldWindowTitles)->LineCount(), 0);
    uint32_t beeps = platform::MessageBeepCount();
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    EXPECT_NE(BuiltInDialog::Find(WindowListDialogKind), nullptr);
    dialog->HandleDialogEvent(DialogEvent::Cancel, 0);
    EXPECT_EQ(BuiltInDialog::Find(WindowListDialogKind), nullptr);
}

// A click on the dialog's buttons, as the user makes it, reaches the dialog
// through its fields' events: OK fronts the current line's window, cancel
// closes it.
TEST_F(WindowListTest, AClickOnOkOrCancelReachesTheDialog) {
    ClickOkAndCancelOnTheList(false);
}

// The same click while the list is the dialog's current field: the press is
// the button's own, the list is left and the dialog sees OK or cancel.
TEST_F(WindowListTest, AClickOnOkOrCancelReachesTheDialogWhileTheListIsCurrent) {
    ClickOkAndCancelOnTheList(true);
}

} // namespace
