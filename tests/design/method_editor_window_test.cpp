// The method editor as the debugger's window, on the headless display over
// a class with compiled methods: a stop at a breakpoint opens the editor at
// the stopped line, its marker column shows the stop and the breakpoints of
// both kinds, the marks follow a resume, a second stop in the class reuses
// the window, and the paused editor against reference/method_editor_paused.png.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "design/command_list_view.h"
#include "design/method_editor_window.h"
#include "fields/list_field_base.h"
#include "method/debug/method_debugger.h"
#include "method/debugger.h"
#include "platform/gui/window_placement.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/window_activation.h"
#include "tests/design/debugger_window_fixture.h"
#include "tests/shell/reference_picture.h"

namespace {

using namespace debugger_window_test;
using namespace platform;
using MethodEditorWindowTest = DebuggerWindowTest;

TEST_F(MethodEditorWindowTest, AStopOpensTheEditorAtTheLineWithTheMarksOfTheClass) {
    Break(1, 4, DebugCommandTogglePermanent);
    Break(1, 6, DebugCommandToggleOneShot);
    Run(1);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TheMethodDebugger().EditorWindow(), editor->LiveId());
    EXPECT_EQ(editor->CurrentMethod(), 1);
    EXPECT_EQ(editor->CurrentLine(), 4);
    EXPECT_EQ(Marks(), "   > +");
    ASSERT_NE(editor->Commands(), nullptr);
    // The lines as the formatter writes them, the loop's body indented.
    ASSERT_EQ(editor->LineTexts().size(), 6u);
    EXPECT_EQ(editor->LineTexts()[3].substr(0, 4), ">   ");
    EXPECT_NE(editor->LineTexts()[3].find("N"), std::string::npos);
    EXPECT_EQ(editor->LineTexts()[2].substr(0, 3), "  F") << editor->LineTexts()[2];
    // Both methods are in the method list, by number and name.
    ListFieldBase* methods = editor->List(FieldMethodList);
    ASSERT_EQ(methods->LineCount(), 2);
    String255 text;
    methods->GetLineText(2, text);
    EXPECT_EQ(Str(text), "2 Plain");

    // A resume: the next stop in the loop is again line 4, in the same window.
    Go();
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(Marks(), "   > +");
    // Cleared breakpoints leave only the stop's mark.
    TheMethodDebugger().ExecuteMenuCommand(DebugCommandClearBreakpoints, 0, false, false);
    EXPECT_EQ(Marks(), "   >  ");
    Go();
    EXPECT_EQ(Marks(), "      ") << "no stop left once the method ran to its end";
}

// Right presses along the stopped line "Calculate N as {N}": on the name
// of the variable the popup is the variable's (its value window first, its
// value next), anywhere else on the line the line's popup.
TEST_F(MethodEditorWindowTest, ARightPressOnANameInALineGivesTheVariablesPopup) {
    static std::vector<std::string> firstItems;
    static std::string valueText;
    auto saved = DebuggerDisplay().trackPopup.Installation();
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        firstItems.push_back(count > 0 ? std::to_string(items[0].command) : "");
        if (count > 1 && items[0].command == 3442)
            valueText = items[1].text;
        return 0;
    };
    Break(1, 4, DebugCommandTogglePermanent);
    Run(1);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    DispatchWaiting();
    ListFieldBase* lines = editor->List(FieldLineList);
    ViewCursor cursor;
    lines->StartParentCursor(cursor);
    cursor.ownRect = false;
    cursor.own = lines->FirstScrollView();
    ASSERT_NE(cursor.own, nullptr);
    Rect rect;
    lines->GetRect(rect);
    int32_t row = 4 - lines->TopLine() + 1;
    int16_t y =
        static_cast<int16_t>(rect.top + (row - 1) * lines->LineHeight() + lines->LineHeight() / 2 + 1);
    std::string kinds;
    for (int16_t x = static_cast<int16_t>(rect.left + 2); x < rect.left + 200; x += 2) {
        firstItems.clear();
        ActionResult result;
        lines->ContextPressOnContents(nullptr, cursor, Point{x, y}, 0, 4, 0, result);
        char kind = firstItems.empty()        ? '.'
                    : firstItems[0] == "3442" ? 'N'
                    : firstItems[0] == "3101" ? 'L'
                                              : '?';
        if (kinds.empty() || kinds.back() != kind)
            kinds += kind;
    }
    DebuggerDisplay().trackPopup = saved;
    // The marker column and "Calculate" give the line's popup, the first N
    // the variable's, "as" the line's again, the N in braces the variable's.
    EXPECT_EQ(kinds.substr(0, 5), "LNLNL") << kinds;
    EXPECT_EQ(valueText, "Value: 1");
}

TEST_F(MethodEditorWindowTest, AStopInAnotherMethodOfTheClassShowsThatMethod) {
    Break(1, 2, DebugCommandTogglePermanent);
    Break(2, 2, DebugCommandTogglePermanent);
    Run(1);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentMethod(), 1);
    Go();
    Run(2);
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(editor->CurrentMethod(), 2);
    EXPECT_EQ(editor->CurrentLine(), 2);
    EXPECT_EQ(Marks(), " >");
}

TEST_F(MethodEditorWindowTest, AnExecuteTextThatFailedIsShownInTheEditor) {
    ExecuteServices().showFailedMethod(m_library, m_class, 2);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CurrentMethod(), 2);
    EXPECT_EQ(editor->CurrentLine(), 0);
    EXPECT_EQ(Marks(), "  ");
}

TEST_F(MethodEditorWindowTest, TheCommandListShowsACommandInItsOpenedGroup) {
    ExecuteServices().showFailedMethod(m_library, m_class, 1);
    ASSERT_NE(Editor(), nullptr);
    ListFieldBase& field = *Editor()->List(FieldCommandList);
    // Headings 721 and 722, two groups of commands, then the external ones.
    struct CommandListExternals gate;
    gate.name = [](int16_t, CountedString& out) { out.AssignCText("Open gate"); };
    gate.entryIdOfKey = [](int16_t key) { return static_cast<uint32_t>(key) * 10; };
    gate.keyOfEntryId = [](uint32_t id) { return static_cast<int16_t>(id / 10); };
    CommandListView view(
        field, CommandListModel({721, -1, 360, 361, -2, 722, -1, 20, 21, -2, 719, -1, 2001, -2, 0}, gate));
    auto depths = [&] {
        std::string out;
        for (const std::string& line : view.Lines())
            out += std::to_string(line.find_first_not_of(' ') / CommandListIndentBlanks);
        return out;
    };
    EXPECT_EQ(depths(), "000") << "the headings, every group closed";
    EXPECT_EQ(field.LineCount(), 3);

    ASSERT_TRUE(view.ShowCommand(21, 0));
    EXPECT_EQ(depths(), "00110") << "the second group opened";
    EXPECT_EQ(field.CurrentLine(), 4);
    ASSERT_TRUE(view.ShowCommand(CommandExternalEntry, 20010));
    EXPECT_EQ(view.Lines().back(), std::string(CommandListIndentBlanks, ' ') + "Open gate");
    EXPECT_EQ(field.CurrentLine(), 4);
    EXPECT_FALSE(view.ShowCommand(99, 0));
    EXPECT_EQ(field.CurrentLine(), 0);

    // A click on a heading opens its group; on a command makes it current.
    view.ClickLine(1);
    EXPECT_EQ(depths(), "01100") << "the first group opened, the second closed";
    view.ClickLine(3);
    EXPECT_EQ(field.CurrentLine(), 3);
    EXPECT_EQ(view.Model().CurrentRow(), 2);
}

TEST_F(MethodEditorWindowTest, ThePausedEditorLooksAsItsReference) {
    Break(1, 6, DebugCommandTogglePermanent);
    Break(1, 4, DebugCommandTogglePermanent);
    Run(1);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    DispatchWaiting();
    RECT frame{};
    GetWindowRect(editor->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("method_editor_paused", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
