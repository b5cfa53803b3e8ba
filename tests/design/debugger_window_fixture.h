// The debugger's windows on the headless display over a class with
// compiled methods: the program's texts and dialog templates loaded, the
// debugger on with its lines shown in the method editor, and helpers to set
// breakpoints, run a method and go on after a stop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/host/debugger_services.h"
#include "design/method_editor_window.h"
#include "method/debug/method_debugger.h"
#include "method/debugger.h"
#include "shell/native_windows/window_activation.h"
#include "tests/method/compiled_run_fixture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace debugger_window_test {

using namespace method_compiler_test;

// Method 1: a loop of three steps; method 2: two plain lines.
inline const char* LoopMethod = "Class variable N (Number 0dp)\r\nCalculate N as {0}\r\n"
                                "For N from 1 to 3 step 1\r\nCalculate N as {N}\r\nEnd for\r\n"
                                "Calculate N as {N*10}";
inline const char* PlainMethod = "Calculate N as {1}\r\nCalculate N as {2}";

// A test calls Break to choose a line, Run to start a method, and Go to continue after each stop.
// SetUp and TearDown swap the shared debugger's display hook and restore it, so tests do not
// affect each other.
class DebuggerWindowTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // steps below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        dialog_test::OpenHeadlessMainWindow(m_main, true);
        if (HasFatalFailure())
            return;
        m_texts = std::make_unique<test_support::ResourceLibraryScope>();
        ASSERT_NE(m_texts->Module(), nullptr);
        // The command list of the program's own groups.
        CommandGroupList::Release();
        CommandGroupList::Load();
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        StoreIn(*m_table, 1, "Loop", LoopMethod);
        StoreIn(*m_table, 2, "Plain", PlainMethod);
        TheMethodDebugger().Reset();
        // With this hook a stop shows its line in the method editor, which is how Editor() comes
        // to find a window after Run.
        DebuggerDisplay().showLine = ShowMethodEditorLine;
        RunState().currentApplication = m_library;
        StartDebugger(m_library);
    }
    // Google Test calls this even after a fatal failure in SetUp, so the members may still be null
    // here.
    void TearDown() override {
        StopDebugger();
        if (MethodEditorWindow* editor = Editor())
            editor->CloseDialog(false);
        for (int32_t kind : {DebuggerTraceWindow, DebuggerWatchListWindow, DebuggerValueListWindow,
                             DebuggerValueWindow, DebuggerConditionWindow})
            while (BuiltInDialog* window = BuiltInDialog::Find(kind))
                window->CloseDialog(false);
        // Closed windows are deleted while the texts and the main window they were opened with
        // still exist.
        DeleteClosedWindows();
        TheMethodDebugger().Reset();
        DebuggerDisplay().showLine = m_showLine;
        m_texts.reset();
        dialog_test::CloseHeadlessMainWindow(m_main);
        CompiledRunTest::TearDown();
    }
    // TearDown above does not reset the table itself; it is dropped through this hook of the base
    // fixture.
    void ReleaseTables() override { m_table.reset(); }

    MethodEditorWindow* Editor() { return MethodEditorWindow::FindForClass(m_library, m_class); }
    // Breakpoints are set by offset, so the 1-based line number is looked up in the loaded code:
    // Line(1, 4) is "Calculate N as {N}" inside the loop. The table is left with this method
    // selected.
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
        // The menu command acts on the editor position, so that has to be set first.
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
    // Dispatches the messages that wait (the windows paint).
    static void DispatchWaiting() {
        platform::MSG message;
        // PeekMessage returns at once when nothing waits, so this ends with the queue empty
        // instead of blocking.
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&message);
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
    // Initialised when the fixture is constructed, before SetUp replaces the hook, so TearDown can
    // put the earlier one back.
    decltype(DebuggerDisplayServiceTable::showLine)::Function m_showLine =
        DebuggerDisplay().showLine.Installation();
};

} // namespace debugger_window_test
