// The method editor as the debugger's window, on the headless display over
// a class with compiled methods: a stop at a breakpoint opens the editor at
// the stopped line, its marker column shows the stop and the breakpoints of
// both kinds, the marks follow a resume, a second stop in the class reuses
// the window, and the paused editor against reference/method_editor_paused.png.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/debugger_services.h"
#include "design/method_editor_window.h"
#include "fields/list_field_base.h"
#include "method/debug/method_debugger.h"
#include "method/debugger.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "shell/dde/dde_session.h"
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

TEST_F(MethodEditorWindowTest, ThePausedEditorLooksAsItsReference) {
    Break(1, 6, DebugCommandTogglePermanent);
    Break(1, 4, DebugCommandTogglePermanent);
    Run(1);
    MethodEditorWindow* editor = Editor();
    ASSERT_NE(editor, nullptr);
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    RECT frame{};
    GetWindowRect(editor->m_nativeWindow->m_window, &frame);
    reference_picture::ExpectScreenMatches("method_editor_paused", frame.left, frame.top, frame.right,
                                           frame.bottom, 20);
}

} // namespace
