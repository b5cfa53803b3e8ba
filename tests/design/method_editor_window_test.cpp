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
#include "tests/method/compiled_run_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using namespace method_compiler_test;
using namespace platform;

// Method 1: a loop of three steps; method 2: two plain lines.
const char* LoopMethod = "Class variable N (Number 0dp)\r\nCalculate N as {0}\r\n"
                         "For N from 1 to 3 step 1\r\nCalculate N as {N}\r\nEnd for\r\n"
                         "Calculate N as {N*10}";
const char* PlainMethod = "Calculate N as {1}\r\nCalculate N as {2}";

class MethodEditorWindowTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        StoreIn(*m_table, 1, "Loop", LoopMethod);
        StoreIn(*m_table, 2, "Plain", PlainMethod);
        TheMethodDebugger().Reset();
        DebuggerDisplay().showLine = ShowMethodEditorLine;
        RunState().currentApplication = m_library;
        StartDebugger(m_library);
    }
    void TearDown() override {
        StopDebugger();
        if (MethodEditorWindow* editor = Editor())
            editor->CloseDialog(false);
        DeleteClosedWindows();
        TheMethodDebugger().Reset();
        DebuggerDisplay().showLine = m_showLine;
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
        CompiledRunTest::TearDown();
    }
    void ReleaseTables() override { m_table.reset(); }

    MethodEditorWindow* Editor() { return MethodEditorWindow::FindForClass(m_library, m_class); }
    DebugPosition Line(int16_t method, int16_t n) {
        m_table->SelectMethod(method);
        MethodCode code;
        m_table->LoadMethodWithOffsets(code, true);
        DebugPosition position;
        position.library = m_library;
        position.classItem = m_class;
        position.methodNumber = method;
        position.lineOffset = code.LineOffset(n);
        return position;
    }
    void Break(int16_t method, int16_t n, int32_t command) {
        TheMethodDebugger().SetEditorPosition(Line(method, n));
        TheMethodDebugger().ExecuteMenuCommand(command, 0, false, false);
    }
    void Run(int16_t method) {
        m_queue.Push(std::make_unique<ExecutionContext>(m_library, m_class, method));
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
    }
    void Go() {
        TheMethodDebugger().ShowStoppedLine(false, 0);
        TheMethodDebugger().ExecuteMenuCommand(DebugCommandGo, 0, false, true);
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
    }
    // The marker column of each shown line.
    std::string Marks() {
        std::string marks;
        for (const std::string& text : Editor()->LineTexts())
            marks += text.empty() ? '?' : text[0];
        return marks;
    }

    platform::HWND m_main = nullptr;
    std::unique_ptr<test_support::ResourceLibraryScope> m_texts;
    std::unique_ptr<ClassMethodTable> m_table;
    decltype(DebuggerDisplayServiceTable::showLine)::Function m_showLine =
        DebuggerDisplay().showLine.Installation();
};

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
