// The method debugger with methods compiled from text and run on the method
// queue: breakpoints, stepping through calls, resuming, errors, the
// debugger's own method commands, and its settings table.
#include "tests/method/compiled_run_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/host/system_sources.h"
#include "core/memory/scoped_value.h"
#include "core/memory/live_objects.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "library/manage/system_tables.h"
#include "method/debug/debug_settings.h"
#include "method/debug/method_debugger.h"
#include "method/debug/value_popup.h"
#include "method/debugger.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"
#include "tests/support/class_variable_reference.h"

namespace {

using namespace method_compiler_test;

class DebuggerTest : public CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        int16_t error = 0;
        m_table = std::make_unique<ClassMethodTable>(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        Debugger().Reset();
        s_shownLines = &m_shownLines;
        DebuggerDisplay().showLine = [](Library*, int32_t, int32_t method, int32_t offset, bool toFront) {
            s_shownLines->push_back({method, offset, toFront});
        };
        RunState().currentApplication = m_library;
        StartDebugger(m_library);
    }
    void TearDown() override {
        StopDebugger();
        Debugger().Reset();
        InstallHeadlessDebuggerServices();
        s_shownLines = nullptr;
        CompiledRunTest::TearDown();
    }
    void ReleaseTables() override { m_table.reset(); }

    static MethodDebugger& Debugger() { return TheMethodDebugger(); }
    void Store(int16_t row, const char* name, const std::string& text) { StoreIn(*m_table, row, name, text); }

    // The offset of line n of the method's code.
    int32_t OffsetOfLine(int16_t method, int16_t n) {
        m_table->SelectMethod(method);
        MethodCode code;
        m_table->LoadMethodWithOffsets(code, true);
        return code.LineOffset(n);
    }
    int16_t LineOfOffset(int16_t method, int32_t offset) {
        m_table->SelectMethod(method);
        MethodCode code;
        m_table->LoadMethodWithOffsets(code, true);
        return code.LineForOffset(offset);
    }
    DebugPosition Line(int16_t method, int16_t n) {
        DebugPosition position;
        position.library = m_library;
        position.classItem = m_class;
        position.methodNumber = method;
        position.lineOffset = OffsetOfLine(method, n);
        return position;
    }
    // Where the debugger stopped, as "method:line".
    std::string Stop() {
        const DebugPosition& at = Debugger().StoppedAt();
        if (at.IsEmpty())
            return "none";
        return std::to_string(at.methodNumber) + ":" +
               std::to_string(LineOfOffset(static_cast<int16_t>(at.methodNumber), at.lineOffset));
    }
    // The main loop's part between a stop and the user's command.
    void Settle() { Debugger().ShowStoppedLine(false, 0); }
    // A resume or line command, then the queue runs on.
    void Command(int32_t command) {
        Settle();
        Debugger().ExecuteMenuCommand(command, 0, false, true);
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
    }
    void Toggle(int32_t command, int16_t method, int16_t line) {
        Debugger().SetEditorPosition(Line(method, line));
        Debugger().ExecuteMenuCommand(command, 0, false, false);
    }
    double ClassNumber(int16_t field) {
        FullValueCell value;
        ClassValueIn(m_class, field, value);
        return NumberOf(value);
    }

    struct ShownLine {
        int32_t method;
        int32_t offset;
        bool toFront;
    };
    std::unique_ptr<ClassMethodTable> m_table;
    std::vector<ShownLine> m_shownLines;
    static inline std::vector<ShownLine>* s_shownLines = nullptr;
};

// A loop of three steps in method 1: line 1 declares, lines 2 to 6 run.
const char* CountingMethod = "Class variable N (Number 0dp)\r\nCalculate N as {0}\r\n"
                             "For N from 1 to 3 step 1\r\nCalculate N as {N}\r\nEnd for\r\n"
                             "Calculate N as {N*10}";

TEST_F(DebuggerTest, BreakpointToggles) {
    Store(1, "Count", CountingMethod);
    struct Case {
        const char* name;
        std::vector<int32_t> commands;
        int32_t count;
        uint8_t kind;
    };
    const Case cases[] = {
        {"a permanent one", {3101}, 1, BreakpointPermanent},
        {"toggled twice", {3101, 3101}, 0, 0},
        {"one-shot over permanent", {3101, 3102}, 1, BreakpointOneShot},
        {"permanent over one-shot", {3102, 3101}, 1, BreakpointPermanent},
        {"one-shot twice", {3102, 3102}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Debugger().Breakpoints().Clear();
        for (int32_t command : c.commands)
            Toggle(command, 1, 4);
        ASSERT_EQ(Debugger().Breakpoints().Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(Debugger().Breakpoints().Entry(1).kind, c.kind);
        }
    }
}

TEST_F(DebuggerTest, PermanentBreakpointStopsEachTimeAndOneShotOnce) {
    Store(1, "Count", CountingMethod);
    Toggle(DebugCommandTogglePermanent, 1, 4);
    RunShowingIn(m_class, 1);
    EXPECT_EQ(Stop(), "1:4");
    EXPECT_EQ(RunState().paused, 1);
    EXPECT_FALSE(m_queue.HasReadyItem());
    EXPECT_EQ(Str(Debugger().StopText()), "Stopped at the line");
    ASSERT_FALSE(m_shownLines.empty());
    EXPECT_TRUE(m_shownLines.back().toFront);
    EXPECT_EQ(m_shownLines.back().offset, OffsetOfLine(1, 4));
    Command(DebugCommandGo);
    EXPECT_EQ(Stop(), "1:4");
    EXPECT_EQ(ClassNumber(1), 2);
    Command(DebugCommandGo);
    EXPECT_EQ(ClassNumber(1), 3);
    Command(DebugCommandGo);
    EXPECT_TRUE(m_queue.IsEmpty());
    // The loop leaves N past its end.
    EXPECT_EQ(ClassNumber(1), 40);

    // A one-shot breakpoint is gone once it stopped.
    Debugger().Breakpoints().Clear();
    Toggle(DebugCommandToggleOneShot, 1, 4);
    RunShowingIn(m_class, 1);
    EXPECT_EQ(Stop(), "1:4");
    EXPECT_EQ(Debugger().Breakpoints().Count(), 0);
    Command(DebugCommandGo);
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(ClassNumber(1), 40);
}

// A clock that moves by the step given at each read, and a user break
// answered at one peek.
int64_t g_clockNow = 5000000;
int64_t g_clockStep = 0;
int32_t g_peeks = 0;
int32_t g_breakAtPeek = 0;
// At this peek the editor sets a breakpoint on its line and the clock
// stops, so that only the breakpoint can stop the lines after it.
int32_t g_breakpointAtPeek = 0;
DebugPosition g_breakpointLine;
int64_t SteppingClock() {
    g_clockNow += g_clockStep;
    return g_clockNow;
}

TEST_F(DebuggerTest, EachWayALineCanStopStopsItAmongLinesWithNothingToDo) {
    Store(1, "Count", CountingMethod);
    ScopedValue<Service<int64_t()>> clock(SystemSources().time.milliseconds,
                                          SystemSources().time.milliseconds);
    SystemSources().time.milliseconds = SteppingClock;
    DebuggerDisplay().peekUserBreak = [](bool) {
        ++g_peeks;
        if (g_peeks == g_breakpointAtPeek) {
            g_clockStep = 0;
            Debugger().SetEditorPosition(g_breakpointLine);
            Debugger().ExecuteMenuCommand(DebugCommandTogglePermanent, 0, false, false);
        }
        return g_peeks == g_breakAtPeek ? 2 : 0;
    };
    struct Case {
        const char* name;
        std::function<void()> set;
        // A second each read, else a clock that stands still; a clock that
        // stands still goes on at the tick the case before saw, so that no
        // line of the run has a new tick to make it stop.
        bool clockMoves;
        int32_t breakAtPeek;
        std::string stop;
        const char* text;
        int32_t peeks;
        int32_t breakpointAtPeek = 0;
    };
    // A min and max watch on N reads it before every line and never stops.
    auto watchN = [this] {
        Debugger().WatchOperation(WatchMinMaxOn, test_support::ClassVariableReference(m_library, m_class, 1));
    };
    const Case cases[] = {
        {"nothing set, a new tick each line: a peek each line", [] {}, true, 0, "none", "", 10},
        {"nothing set, the clock still: no peek", [] {}, false, 0, "none", "", 0},
        {"a stop asked for the next line",
         [] {
             Debugger().ExecuteMenu(DebugMenuStopNext);
             Debugger().RequestStopIfOptionSet();
             Debugger().ExecuteMenu(DebugMenuStopNext);
         },
         false, 0, "1:1", "Stopped at the next line", 0},
        {"a window kept from a break seen between lines", [] { Debugger().RememberWindow(1); }, false, 0,
         "1:1", "Stopped by the break key", 0},
        {"a breakpoint on the last line", [this] { Toggle(DebugCommandTogglePermanent, 1, 6); }, false, 0,
         "1:6", "Stopped at the line", 0},
        {"a user break at the third new tick", [] {}, true, 3, "1:3", "Stopped by the break button", 3},
        {"a breakpoint on the last line set from the editor after lines ran quietly",
         [this] { g_breakpointLine = Line(1, 6); }, true, 0, "1:6", "Stopped at the line", 2, 2},
        {"the same with a watch that never stops, so that each line takes the whole check",
         [this] {
             g_breakpointLine = Line(1, 6);
             Debugger().WatchOperation(WatchMinMaxOn, test_support::ClassVariableReference(m_library, m_class, 1));
         },
         true, 0, "1:6", "Stopped at the line", 2, 2},
        {"a watch that never stops, a new tick each line: a peek each line", watchN, true, 0, "none", "", 10},
        {"a watch that never stops, the clock still: no peek", watchN, false, 0, "none", "", 0},
        {"a watch that never stops and a stop asked for the next line",
         [watchN] {
             watchN();
             Debugger().ExecuteMenu(DebugMenuStopNext);
             Debugger().RequestStopIfOptionSet();
             Debugger().ExecuteMenu(DebugMenuStopNext);
         },
         false, 0, "1:1", "Stopped at the next line", 0},
        {"a watch that never stops and a breakpoint on the last line",
         [this, watchN] {
             watchN();
             Toggle(DebugCommandTogglePermanent, 1, 6);
         },
         false, 0, "1:6", "Stopped at the line", 0},
        {"a watch that never stops and a user break at the third new tick", watchN, true, 3, "1:3",
         "Stopped by the break button", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Debugger().Breakpoints().Clear();
        Debugger().Watches().Remove(0);
        g_clockStep = c.clockMoves ? 1000 : 0;
        if (c.clockMoves)
            g_clockNow += 100000;
        g_peeks = 0;
        g_breakAtPeek = c.breakAtPeek;
        g_breakpointAtPeek = c.breakpointAtPeek;
        c.set();
        RunShowingIn(m_class, 1);
        EXPECT_EQ(Stop(), c.stop);
        EXPECT_EQ(g_peeks, c.peeks);
        if (c.stop != "none") {
            EXPECT_EQ(Str(Debugger().StopText()), c.text);
            EXPECT_EQ(RunState().paused, 1);
            g_breakAtPeek = 0;
            Debugger().Breakpoints().Clear();
            Command(DebugCommandGo);
        }
        EXPECT_TRUE(m_queue.IsEmpty());
        EXPECT_EQ(ClassNumber(1), 40);
    }
}

TEST_F(DebuggerTest, TheTableHoldsTwoThousand) {
    BreakpointTable& table = Debugger().Breakpoints();
    DebugPosition line;
    line.library = m_library;
    line.classItem = m_class;
    line.methodNumber = 1;
    for (int32_t n = 1; n <= BreakpointLimit; ++n) {
        line.lineOffset = n;
        ASSERT_TRUE(table.Add(line, BreakpointPermanent)) << n;
        EXPECT_GE(table.Room(), table.Count() * BreakpointEntrySize);
    }
    // Each growth leaves room for the entry and 100 bytes more.
    EXPECT_LE(table.Room(), BreakpointLimit * BreakpointEntrySize + BreakpointTableStartRoom);
    line.lineOffset = BreakpointLimit + 1;
    EXPECT_FALSE(table.Add(line, BreakpointPermanent));
    EXPECT_EQ(table.Count(), BreakpointLimit);
    Debugger().SetEditorPosition(line);
    Debugger().ExecuteMenuCommand(DebugCommandTogglePermanent, 0, false, false);
    EXPECT_EQ(table.Count(), BreakpointLimit);
    EXPECT_EQ(table.Find(line), 0);
    ASSERT_NE(table.OffsetsOfMethod(m_library, m_class, 1), nullptr);
    EXPECT_EQ(table.OffsetsOfMethod(m_library, m_class, 1)->size(), static_cast<size_t>(BreakpointLimit));
    EXPECT_EQ(table.OffsetsOfMethod(m_library, m_class, 2), nullptr);
}

// Three nested calls: Outer (3) calls Middle (4), which calls Inner (5).
class SteppingTest : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        if (HasFatalFailure())
            return;
        // Lines: 1 declares, 2 and on run.
        Store(3, "Outer",
              "Class variable T (Character 100)\r\nCalculate T as {con(T;'o1')}\r\nCall method Middle\r\n"
              "Calculate T as {con(T;'o2')}");
        Store(4, "Middle",
              "Calculate T as {con(T;'m1')}\r\nCall method Inner\r\nCalculate T as {con(T;'m2')}");
        Store(5, "Inner", "Calculate T as {con(T;'i1')}\r\nCalculate T as {con(T;'i2')}");
    }
    std::string Trail() {
        VariableReference reference = test_support::ClassVariableReference(m_library, m_class, 1);
        FullValueCell value;
        GetVariableValue(reference, TypeAsStored, 255, value, false);
        String255 text;
        value.FormatText(text, false);
        return Str(text);
    }
};

TEST_F(SteppingTest, StepOverAndOutThroughThreeCalls) {
    struct Case {
        const char* name;
        int16_t method;
        int16_t line;
        std::vector<int32_t> commands;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        // Stepping over a call runs the callee and its callee whole.
        {"over in the outer", 3, 3, {DebugCommandStepOver, DebugCommandStepOver}, {"3:4", "none"}},
        {"over in the middle", 4, 2, {DebugCommandStepOver, DebugCommandStepOver}, {"4:3", "3:4"}},
        // Stepping out stops at the caller's line after the call.
        {"out of the inner", 5, 1, {DebugCommandStepOut, DebugCommandStepOut}, {"4:3", "3:4"}},
        {"out of the middle", 4, 1, {DebugCommandStepOut}, {"3:4"}},
        // Stepping into stops at the callee's first line.
        {"into from the outer", 3, 3, {DebugCommandStepInto, DebugCommandStepInto}, {"4:1", "4:2"}},
        // The last line of the outer method steps out of the run.
        {"over at the end", 3, 4, {DebugCommandStepOver}, {"none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Between runs the application pauses and goes on, as when a
        // design window comes to front: the step of the last run ends.
        m_queue.DeleteAll();
        Settle();
        RunState().SetDebuggerPauseState(1, 0);
        RunState().SetDebuggerPauseState(0, 0);
        Debugger().Breakpoints().Clear();
        Toggle(DebugCommandToggleOneShot, c.method, c.line);
        RunShowingIn(m_class, 3);
        ASSERT_EQ(Stop(), std::to_string(c.method) + ":" + std::to_string(c.line));
        for (size_t i = 0; i < c.commands.size(); ++i) {
            Command(c.commands[i]);
            EXPECT_EQ(Stop(), c.stops[i]) << "after command " << i + 1;
        }
        // (Go with nothing stopped would start again at the editor's line.)
        if (!m_queue.IsEmpty())
            Command(DebugCommandGo);
        EXPECT_TRUE(m_queue.IsEmpty());
    }
    EXPECT_EQ(Trail(), "o1m1i1i2m2o2o1m1i1i2m2o2o1m1i1i2m2o2o1m1i1i2m2o2o1m1i1i2m2o2o1m1i1i2m2o2");
}

TEST_F(SteppingTest, StepOutOfAMethodWhoseMemoryANewContextTakes) {
    // The stopped context is the step's target; it ends, and a context made
    // after it may stand at its address behind the caller: the target is
    // still gone, so the caller's next line is where the step ends.
    Toggle(DebugCommandToggleOneShot, 5, 2);
    RunShowingIn(m_class, 3);
    ASSERT_EQ(Stop(), "5:2");
    ExecutionContext* inner = Debugger().StopContext();
    ASSERT_NE(inner, nullptr);
    const void* innerAddress = inner;
    Settle();
    Debugger().ExecuteMenuCommand(DebugCommandStepOut, 0, false, true);
    // Inner's last line runs (the line resumed at is not stopped again)
    // and it ends; Middle is at the head.
    EXPECT_FALSE(DebuggerCheckLine(inner));
    ExecutionContext* middle = static_cast<ExecutionContext*>(m_queue.Front()->Next());
    m_queue.Unlink(m_queue.Front()).reset();
    auto other = std::make_unique<ExecutionContext>(m_library, m_class, 5);
    bool sameAddress = other.get() == innerAddress;
    m_queue.Append(std::move(other));
    ASSERT_EQ(m_queue.Front(), middle);
    middle->SetNextLineOffset(OffsetOfLine(4, 3));
    EXPECT_TRUE(DebuggerCheckLine(middle)) << "same address: " << sameAddress;
    EXPECT_EQ(Stop(), "4:3");
    EXPECT_EQ(Str(Debugger().StopText()), "Stopped after the step");
}

TEST_F(SteppingTest, ResumeTakesTheContextAtThePlace) {
    Toggle(DebugCommandTogglePermanent, 5, 1);
    RunShowingIn(m_class, 3);
    ASSERT_EQ(Stop(), "5:1");
    ExecutionContext* inner = Debugger().StopContext();
    LiveObjectId innerId = inner->Id();
    // Setting the stop at another line of the same method resumes the same
    // context there; the contexts before it go.
    Settle();
    Debugger().Breakpoints().Clear();
    Debugger().SetEditorPosition(Line(5, 2));
    Debugger().ExecuteMenuCommand(DebugCommandSetStop, 0, false, false);
    EXPECT_EQ(Stop(), "5:2");
    Debugger().ExecuteMenuCommand(DebugCommandGo, 0, false, true);
    EXPECT_EQ(m_queue.Front(), inner);
    EXPECT_EQ(inner->NextLineOffset(), OffsetOfLine(5, 2));
    EXPECT_EQ(inner->LineNumber(), 1);
    {
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
    }
    // Line 1 of Inner was skipped.
    EXPECT_EQ(Trail(), "o1m1i2m2o2");
    EXPECT_EQ(ExecutionContext::FromId(innerId), nullptr);
    EXPECT_TRUE(m_queue.IsEmpty());

    // A stop in Middle set to a line of Inner, which no context runs: a new
    // context of Inner is made, and the queue holds only it.
    Toggle(DebugCommandTogglePermanent, 4, 2);
    RunShowingIn(m_class, 3);
    ASSERT_EQ(Stop(), "4:2");
    Settle();
    Debugger().Breakpoints().Clear();
    Debugger().SetEditorPosition(Line(5, 2));
    Debugger().ExecuteMenuCommand(DebugCommandSetStopAndGo, 0, false, true);
    ASSERT_EQ(m_queue.Count(), 1u);
    ExecutionContext* made = static_cast<ExecutionContext*>(m_queue.Front());
    EXPECT_EQ(made->MethodNumber(), 5);
    {
        RecoveryPoint recovery;
        recovery.Run([&] { m_queue.RunReady(); });
    }
    EXPECT_EQ(Trail(), "o1m1i2m2o2o1m1i2");
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(DebuggerTest, ResumeInsideALoopRebuildsItsBlocks) {
    Store(1, "Count", CountingMethod);
    Toggle(DebugCommandTogglePermanent, 1, 2);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "1:2");
    // Resumed inside the loop's body, the loop is open: its End for goes
    // back to the For line, which ends the loop as its variable is past 3.
    Settle();
    Debugger().Breakpoints().Clear();
    Debugger().SetEditorPosition(Line(1, 5));
    Debugger().ExecuteMenuCommand(DebugCommandSetStop, 0, false, false);
    ExecutionContext* context = Debugger().StopContext();
    ASSERT_NE(context, nullptr);
    Debugger().ExecuteMenuCommand(DebugCommandGo, 0, false, true);
    EXPECT_EQ(context->BlockDepth(), 1);
    RecoveryPoint recovery;
    recovery.Run([&] { m_queue.RunReady(); });
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(DebuggerTest, ABreakLineStopsAtItselfAndGoesOnWhenResumed) {
    // A line that does not parse is stored as the break line with its
    // message: line 3 here.
    Store(1, "Sum",
          "Class variable T (Number 0dp)\r\nCalculate T as {0}\r\nCalculate T as {T}\r\n"
          "Calculate T as {T+5}");
    {
        m_table->SelectMethod(1);
        MethodCode code;
        m_table->LoadMethodWithOffsets(code, true);
        EditableCommandLine line(DebugLineBreak);
        const char* message = "stop here";
        line.SetParameter(0, KindRawText, reinterpret_cast<const uint8_t*>(message),
                          static_cast<int32_t>(std::strlen(message)));
        code.ReplaceLine(3, line);
        code.SetMethodNumber(1);
        ASSERT_EQ(m_table->StoreMethod(code), 0);
    }
    RunShowingIn(m_class, 1);
    EXPECT_EQ(Stop(), "1:3");
    std::string text = Str(Debugger().StopText());
    EXPECT_EQ(text, "Stopped by a break in the method  {stop here}");
    Command(DebugCommandGo);
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(ClassNumber(1), 5);

    // With option byte 2 the debugger's method commands do nothing.
    Debugger().Settings().options[DebugOptionIgnoreCommands] = 1;
    RunShowingIn(m_class, 1);
    EXPECT_EQ(Stop(), "none");
    EXPECT_TRUE(m_queue.IsEmpty());

    // Without the debugger the line is passed over.
    Debugger().Settings().options[DebugOptionIgnoreCommands] = 0;
    StopDebugger();
    RunShowingIn(m_class, 1);
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(ClassNumber(1), 5);
}

TEST_F(DebuggerTest, TraceLinesFromTheMethod) {
    Store(1, "Traced",
          "Class variable T (Number 0dp)\r\nTrace on\r\nCalculate T as {1}\r\nSend to trace {two}\r\n"
          "Trace off\r\nCalculate T as {3}");
    RunShowingIn(m_class, 1);
    EXPECT_TRUE(m_queue.IsEmpty());
    const std::vector<std::string>& lines = Debugger().TraceLines();
    ASSERT_GE(lines.size(), 3u);
    // Newest first: the lines after Trace on up to Trace off, and the text.
    EXPECT_NE(lines[0].find("Trace off"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "two");
    EXPECT_NE(lines[2].find("Send to trace"), std::string::npos) << lines[2];
    EXPECT_FALSE(Debugger().EveryLine());
}

TEST_F(DebuggerTest, AnErrorStopsAtTheFailingLine) {
    Store(1, "Fails",
          "Class variable T (Number 0dp)\r\nCalculate T as {1}\r\nCall method Nowhere\r\nCalculate T as {2}");
    RunShowingIn(m_class, 1);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(RunState().paused, 1);
    ASSERT_FALSE(m_queue.IsEmpty());
    std::string error = Str(Debugger().ErrorText());
    EXPECT_EQ(error.rfind("Error ", 0), 0u) << error;
    // The pause holds until the main loop showed the error.
    EXPECT_EQ(RunState().SetDebuggerPauseState(0, 0), 1);
    m_shownLines.clear();
    EXPECT_TRUE(Debugger().ShowStoppedLine(false, 0));
    ASSERT_EQ(m_shownLines.size(), 1u);
    EXPECT_EQ(LineOfOffset(1, m_shownLines[0].offset), 3);
    EXPECT_EQ(Str(Debugger().StopText()), error);
    EXPECT_EQ(Stop(), "1:3");

    // With option byte 1 the error is shown as without the debugger.
    m_queue.DeleteAll();
    RunState().SetDebuggerPauseState(0, 0);
    Debugger().Settings().options[DebugOptionNoErrorStop] = 1;
    RunShowingIn(m_class, 1);
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(RunState().paused, 0);
}

TEST_F(DebuggerTest, MenuActionsAndTheirMarks) {
    struct Case {
        int32_t action;
        int option; // -1: the stop-next option
    };
    const Case cases[] = {{DebugMenuTrace, DebugOptionTrace},
                          {DebugMenuNoErrorStop, DebugOptionNoErrorStop},
                          {DebugMenuIgnoreCommands, DebugOptionIgnoreCommands},
                          {DebugMenuNoUserBreak, DebugOptionNoUserBreak},
                          {DebugMenuEditorDisplay, DebugOptionEditorDisplay},
                          {DebugMenuEditorDisplayMore, DebugOptionEditorDisplayMore},
                          {DebugMenuStopNext, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_FALSE(Debugger().MenuCheckState(c.action));
        Debugger().ExecuteMenu(c.action);
        EXPECT_TRUE(Debugger().MenuCheckState(c.action));
        if (c.option >= 0) {
            EXPECT_EQ(Debugger().Settings().options[c.option], 1);
        }
        Debugger().ExecuteMenu(c.action);
        EXPECT_FALSE(Debugger().MenuCheckState(c.action));
    }
    // The second display option needs the first.
    Debugger().ExecuteMenu(DebugMenuEditorDisplayMore);
    EXPECT_TRUE(Debugger().MenuCheckState(DebugMenuEditorDisplay));
    Debugger().ExecuteMenu(DebugMenuEditorDisplay);
    EXPECT_FALSE(Debugger().MenuCheckState(DebugMenuEditorDisplayMore));
    // The trace option turns stopping at every line on while not paused.
    Debugger().ExecuteMenu(DebugMenuTrace);
    EXPECT_TRUE(Debugger().EveryLine());
    // Written and read back through the library.
    Debugger().Settings().traceLinesKept = 321;
    Debugger().ExecuteMenu(DebugMenuWriteSettings);
    Debugger().Settings() = DebugSettings();
    Debugger().ExecuteMenu(DebugMenuReadSettings);
    EXPECT_TRUE(Debugger().MenuCheckState(DebugMenuTrace));
    EXPECT_EQ(Debugger().Settings().traceLinesKept, 321);
    // The stop-next option stops at the next line once asked.
    Debugger().ExecuteMenu(DebugMenuTrace);
    Debugger().ExecuteMenu(DebugMenuStopNext);
    Store(1, "Count", CountingMethod);
    Debugger().RequestStopIfOptionSet();
    RunShowingIn(m_class, 1);
    EXPECT_EQ(Stop(), "1:1");
    EXPECT_EQ(Str(Debugger().StopText()), "Stopped at the next line");
}

TEST_F(DebuggerTest, MarkerBlockOfTheClass) {
    Store(1, "Count", CountingMethod);
    Toggle(DebugCommandTogglePermanent, 1, 4);
    Toggle(DebugCommandToggleOneShot, 1, 5);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "1:4");
    // Forty queued contexts of the class: the block records the first 31.
    for (int i = 0; i < 40; ++i) {
        auto context = std::make_unique<ExecutionContext>(m_library, m_class, 1);
        context->SetNextLineOffset(OffsetOfLine(1, 2));
        m_queue.Append(std::move(context));
    }
    MarkerBlock block;
    Debugger().CollectRunningContexts(m_library, m_class, block);
    EXPECT_EQ(block.changeCounter, Debugger().ChangeCounter());
    EXPECT_EQ(block.contextCount, MarkerContextSlots - 1);
    DebugMarker& stopped = block.MarkerAt(1, OffsetOfLine(1, 4));
    EXPECT_EQ(stopped.flags, MarkerStop | MarkerPermanent | 1);
    EXPECT_EQ(block.MarkerAt(1, OffsetOfLine(1, 5)).flags, MarkerOneShot);
    // The editor gives the block back with the breakpoint moved.
    block.MarkerAt(1, OffsetOfLine(1, 5)).flags = MarkerPermanent;
    stopped.flags = MarkerStop | 1;
    Debugger().RestoreStoppedContexts(m_library, m_class, block);
    ASSERT_EQ(Debugger().Breakpoints().Count(), 1);
    EXPECT_EQ(Debugger().Breakpoints().Entry(1).lineOffset, OffsetOfLine(1, 5));
    EXPECT_EQ(Debugger().Breakpoints().Entry(1).kind, BreakpointPermanent);
    // A block of an older change counter is not applied.
    MarkerBlock stale = block;
    stale.changeCounter = Debugger().ChangeCounter() - 1;
    stale.markers.clear();
    Debugger().RestoreStoppedContexts(m_library, m_class, stale);
    EXPECT_EQ(Debugger().Breakpoints().Count(), 1);
}

// ---- The settings table ----

std::vector<uint8_t> SettingsData(int32_t length, int32_t number, int32_t numberAt) {
    std::vector<uint8_t> data(static_cast<size_t>(length), 0);
    for (int n = 0; n < 6 && n < length; ++n)
        data[static_cast<size_t>(n)] = static_cast<uint8_t>(n % 2);
    if (numberAt + 4 <= length)
        std::memcpy(&data[static_cast<size_t>(numberAt)], &number, 4);
    return data;
}

TEST(DebugSettingsTest, StoredLengthsAndOrders) {
    struct Case {
        const char* name;
        int32_t length;
        int32_t numberAt;
        bool otherOrder;
        bool options;
        int32_t number;
    };
    const uint32_t swapped = 0x2C010000; // 300 in the other order
    const Case cases[] = {
        {"ten bytes", 10, 6, false, true, 300},
        {"twelve bytes, the older form", 12, 8, false, true, 300},
        {"eleven bytes", 11, 6, false, false, 200},
        {"thirteen bytes", 13, 6, false, false, 200},
        {"eight bytes: the number missing", 8, 6, false, true, 200},
        {"ten bytes of the other order", 10, 6, true, true, 300},
        {"twelve bytes of the other order", 12, 8, true, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t stored = 300;
        if (c.otherOrder)
            std::memcpy(&stored, &swapped, 4);
        std::vector<uint8_t> data = SettingsData(c.length, stored, c.numberAt);
        DebugSettings settings = DecodeDebugSettings(data.data(), c.length, c.otherOrder);
        EXPECT_EQ(settings.traceLinesKept, c.number);
        for (int n = 0; n < DebugOptionCount; ++n)
            EXPECT_EQ(settings.options[n], c.options ? n % 2 : 0) << n;
    }
    // The block is the common header and the ten bytes at offset 24.
    DebugSettings settings;
    settings.options[DebugOptionNoUserBreak] = 1;
    settings.traceLinesKept = 77;
    std::vector<uint8_t> block = EncodeDebugSettingsBlock(settings);
    ASSERT_EQ(block.size(), 24u + 10u + 2u);
    EXPECT_EQ(block[0], SystemTableVersion);
    int32_t length = 0;
    std::memcpy(&length, &block[8], 4);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(block[24 + 3], 1);
    int32_t number = 0;
    std::memcpy(&number, &block[30], 4);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(DecodeDebugSettingsBlock(block), settings);
    // A block of the other order: its header and number swapped.
    std::vector<uint8_t> other = block;
    other[0] |= 0x40;
    SwapWord16(&other[6]);
    for (int at : {8, 12, 16, 20, 30})
        SwapWord32(&other[static_cast<size_t>(at)]);
    EXPECT_EQ(DecodeDebugSettingsBlock(other), settings);
    // A block that claims more data than it holds gives the defaults.
    std::vector<uint8_t> cut(block.begin(), block.begin() + 28);
    EXPECT_EQ(DecodeDebugSettingsBlock(cut), DebugSettings());
}

TEST_F(DebuggerTest, SettingsTableInTheLibrary) {
    EXPECT_EQ(ReadDebugSettings(m_library), DebugSettings());
    DebugSettings settings;
    settings.options[DebugOptionTrace] = 1;
    settings.traceLinesKept = -5;
    ASSERT_EQ(WriteDebugSettings(m_library, settings), 0);
    EXPECT_EQ(ReadDebugSettings(m_library), settings);
    // The name taken by a class of another type.
    Library* other = CreateLibrary("OTHER.LBS");
    Create(other, SystemTableDebugSettings, ClassTypeWindow);
    EXPECT_EQ(WriteDebugSettings(other, settings), 1212);
    EXPECT_EQ(ReadDebugSettings(other), DebugSettings());
}

// ---- Watches ----

class DebuggerWatchesTest : public DebuggerTest {
protected:
    VariableReference ClassVariable(int16_t field) {
        return test_support::ClassVariableReference(m_library, m_class, field);
    }
    // The stored calculation of the text in the class's scope.
    std::vector<uint8_t> Calculation(const char* text) {
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_class);
        MemoryBlock tokens;
        int32_t start = 0, end = 0;
        EXPECT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(text),
                                     static_cast<int32_t>(std::strlen(text)), tokens, start, end, false),
                  0);
        return std::vector<uint8_t>(tokens.Data(), tokens.Data() + tokens.Length());
    }
    // Runs method 1 to its end, going on after every stop; the lines it
    // stopped at and the stop texts.
    std::vector<std::string> RunThrough() {
        std::vector<std::string> stops;
        RunShowingIn(m_class, 1);
        while (!m_queue.IsEmpty() && stops.size() < 20) {
            stops.push_back(Stop() + " " + Str(Debugger().StopText()));
            Command(DebugCommandGo);
        }
        return stops;
    }
};

// X takes 1, 2, 2, 3 (method 1, lines 2 to 5).
const char* ChangingMethod = "Class variable X (Number 0dp)\r\nCalculate X as {1}\r\nCalculate X as {2}\r\n"
                             "Calculate X as {2}\r\nCalculate X as {3}\r\nCalculate X as {3}";

TEST_F(DebuggerWatchesTest, ChangesStopAtTheLineAfterAndAResumeDoesNotFireAgain) {
    Store(1, "Changes", ChangingMethod);
    VariableReference x = ClassVariable(1);
    Debugger().WatchOperation(WatchToggleChange, x);
    ASSERT_EQ(Debugger().Watches().Count(), 1);
    // The watch's first check only takes the value; each change stops at
    // the next line, once.
    EXPECT_EQ(RunThrough(), (std::vector<std::string>{"1:3 X changed", "1:4 X changed", "1:6 X changed"}));
    EXPECT_TRUE(Debugger().WatchReference().Equals(x, true));

    // Once: the first change stops, then the watch keeps nothing and goes.
    Debugger().WatchOperation(WatchToggleChange, x);
    EXPECT_EQ(Debugger().Watches().Count(), 0);
    Debugger().WatchOperation(WatchToggleOnce, x);
    Debugger().WatchOperation(WatchToggleKeep, x);
    EXPECT_EQ(RunThrough(), (std::vector<std::string>{"1:3 X changed"}));
    ASSERT_EQ(Debugger().Watches().Count(), 1);
    EXPECT_FALSE(Debugger().Watches().Entry(1).once);
    // Without keep, an entry without options goes.
    Debugger().WatchOperation(WatchToggleKeep, x);
    EXPECT_EQ(Debugger().Watches().Count(), 0);
}

// Each watched variable of its own, whatever its cell holds: a number, a
// floating number, an integer, a text, a flag; a store of the same value is
// no change. A first run leaves every variable at its last value.
TEST_F(DebuggerWatchesTest, AChangeIsSeenInEveryKindOfValue) {
    Store(1, "Kinds",
          "Class variable X (Number 0dp)\r\nClass variable F (Number floating dp)\r\n"
          "Class variable N (Long integer)\r\nClass variable T (Character 20)\r\n"
          "Class variable B (Boolean)\r\n"
          "Calculate X as {0}\r\nCalculate X as {0}\r\nCalculate F as {0.25}\r\nCalculate F as {0.5}\r\n"
          "Calculate N as {N+1}\r\nCalculate N as {7}\r\nCalculate N as {7}\r\nCalculate T as {'a'}\r\n"
          "Calculate T as {'ab'}\r\nCalculate B as {1=1}\r\nCalculate B as {1=0}\r\nCalculate X as {1}\r\n"
          "Quit method");
    EXPECT_TRUE(RunThrough().empty());
    struct Case {
        int16_t field;
        std::vector<std::string> stops;
    };
    for (const Case& c :
         {Case{1, {"1:7 X changed", "1:18 X changed"}}, Case{2, {"1:9 F changed", "1:10 F changed"}},
          Case{3, {"1:11 N changed", "1:12 N changed"}}, Case{4, {"1:14 T changed", "1:15 T changed"}},
          Case{5, {"1:16 B changed", "1:17 B changed"}}}) {
        SCOPED_TRACE(c.field);
        Debugger().Watches().Remove(0);
        Debugger().WatchOperation(WatchChangeOn, ClassVariable(c.field));
        EXPECT_EQ(RunThrough(), c.stops);
    }
}

// Whichever way a method sets a watched variable, the change is seen at the
// next line: the watches of one class share the buffer found for the first,
// a list (whose value is read the ordinary way) stands between them, and the
// ones before the changed one keep their values.
TEST_F(DebuggerWatchesTest, AChangeIsSeenWhicheverWayTheVariableIsSet) {
    // Lines 1 to 4 declare.
    const std::string declarations = "Class variable A (Number 0dp)\r\nClass variable L (List)\r\n"
                                     "Class variable X (Number 0dp)\r\nClass variable B (Number 0dp)\r\n";
    struct Case {
        const char* name;
        const char* lines;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"assigned", "Calculate X as {7}\r\nCalculate A as {A}", {"1:6 X changed"}},
        {"the loop's variable", "For X from 1 to 2 step 1\r\nCalculate A as {A}\r\nEnd for\r\nCalculate A as {A}",
         {"1:6 X changed", "1:6 X changed", "1:8 X changed"}},
        {"returned into it", "Call method Callee (X) returning X\r\nCalculate A as {A}", {"1:6 X changed"}},
        {"set by another method", "Call method Setter\r\nCalculate A as {A}", {"3:2 X changed"}},
        {"the last watched one assigned", "Calculate B as {2}\r\nCalculate X as {X}\r\nCalculate B as {2}",
         {"1:6 B changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every variable back to its first value, unwatched.
        Debugger().Watches().Remove(0);
        Store(1, "Reset", declarations + "Calculate A as {0}\r\nCalculate B as {0}\r\nCalculate X as {0}\r\n"
                                         "Set current list L\r\nClear list");
        ASSERT_TRUE(RunThrough().empty());
        Store(1, "Changes", declarations + c.lines);
        Store(2, "Callee", "Parameter P (Number 0dp)\r\nEnd of parameters\r\nSet return value {P+5}");
        Store(3, "Setter", "Calculate X as {3}\r\nCalculate B as {B}");
        for (int16_t field = 1; field <= 4; ++field)
            Debugger().WatchOperation(WatchChangeOn, ClassVariable(field));
        ASSERT_EQ(Debugger().Watches().Count(), 4);
        EXPECT_EQ(RunThrough(), c.stops);
    }
}

// Watches of one class whose values stand are passed together from one
// line to the next: a change of any one of them is still seen at the next
// line, and a watch changed between two runs is checked as it now stands.
TEST_F(DebuggerWatchesTest, WatchesPassedTogetherStillSeeEachChange) {
    // Lines 1 to 5 declare; lines 6 and 7 change nothing, so that the
    // watches have been passed together before line 8 changes one.
    const std::string declarations = "Class variable A (Number 0dp)\r\nClass variable B (Number 0dp)\r\n"
                                     "Class variable C (Number 0dp)\r\nClass variable D (Number 0dp)\r\n"
                                     "Class variable E (Number 0dp)\r\n";
    const std::string standing = declarations + "Calculate A as {A}\r\nCalculate A as {A}\r\n";
    auto reset = [&] {
        Debugger().Watches().Remove(0);
        Store(1, "Reset", declarations + "Calculate A as {0}\r\nCalculate B as {0}\r\nCalculate C as {0}\r\n"
                                         "Calculate D as {0}\r\nCalculate E as {0}");
        ASSERT_TRUE(RunThrough().empty());
    };
    auto watchAll = [&] {
        for (int16_t field = 1; field <= 5; ++field)
            Debugger().WatchOperation(WatchChangeOn, ClassVariable(field));
        ASSERT_EQ(Debugger().Watches().Count(), 5);
    };
    struct Case {
        const char* name;
        const char* lines;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"the first of the owner's", "Calculate A as {2}\r\nCalculate A as {A}", {"1:9 A changed"}},
        {"the first passed", "Calculate B as {1}\r\nCalculate A as {A}", {"1:9 B changed"}},
        {"one in the middle", "Calculate C as {-1}\r\nCalculate A as {A}", {"1:9 C changed"}},
        {"the last", "Calculate E as {1}\r\nCalculate A as {A}", {"1:9 E changed"}},
        {"stored again as it was", "Calculate D as {0}\r\nCalculate A as {A}", {}},
        {"two in turn", "Calculate C as {1}\r\nCalculate A as {A}\r\nCalculate D as {1}\r\nCalculate A as {A}",
         {"1:9 C changed", "1:11 D changed"}},
        {"one changed again, then the last", "Calculate C as {1}\r\nCalculate A as {A}\r\nCalculate A as {A}\r\n"
                            "Calculate C as {2}\r\nCalculate E as {2}\r\nCalculate A as {A}",
         {"1:9 C changed", "1:12 C changed", "1:13 E changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Store(1, "Changes", standing + c.lines);
        watchAll();
        EXPECT_EQ(RunThrough(), c.stops);
    }

    // B to E are passed together until A changes; at that stop C turns to
    // a condition on A, which the lines after test.
    reset();
    Store(1, "Changes",
          standing + "Calculate A as {1}\r\nCalculate A as {6}\r\nCalculate B as {B}\r\nCalculate B as {B}");
    watchAll();
    RunShowingIn(m_class, 1);
    ASSERT_FALSE(m_queue.IsEmpty());
    EXPECT_EQ(Stop() + " " + Str(Debugger().StopText()), "1:9 A changed");
    VariableReference c = ClassVariable(3);
    Debugger().WatchOperation(WatchChangeOff, c);
    Debugger().WatchOperation(WatchSetCondition, c, Calculation("A>5"));
    Debugger().WatchOperation(WatchConditionOn, c);
    ASSERT_EQ(Debugger().Watches().Count(), 5);
    std::vector<std::string> stops;
    Command(DebugCommandGo);
    while (!m_queue.IsEmpty() && stops.size() < 5) {
        stops.push_back(Stop() + " " + Str(Debugger().StopText()));
        Command(DebugCommandGo);
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"1:10 A changed", "1:11 The condition of C became true"}));

    // Checked as before the lines of the class, without a pause between:
    // C, D and E pass together behind B until C tests a condition on A,
    // which no watch reads.
    reset();
    for (int16_t field = 2; field <= 5; ++field)
        Debugger().WatchOperation(WatchChangeOn, ClassVariable(field));
    auto check = [&] {
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_class);
        String255 text;
        VariableReference fired;
        fired.Init();
        return Debugger().Watches().Check(false, scope, text, fired) ? Str(text) : std::string();
    };
    for (int turn = 0; turn < 3; ++turn)
        EXPECT_EQ(check(), "");
    Debugger().WatchOperation(WatchChangeOff, c);
    Debugger().WatchOperation(WatchSetCondition, c, Calculation("A>5"));
    Debugger().WatchOperation(WatchConditionOn, c);
    EXPECT_EQ(check(), "");
    FullValueCell six;
    six.SetNumber(6, 0);
    VariableReference a = ClassVariable(1);
    SetVariableValue(a, six, false);
    EXPECT_EQ(check(), "The condition of C became true");
}

// A list watched on change stops after each change of its contents: lines,
// cells and columns; an equal list put in its place is no change. Each case fills the lists in a
// method run unwatched, then runs its change with L watched.
TEST_F(DebuggerWatchesTest, AListChangesWithItsContents) {
    // Lines 1 to 5 declare; line 6 makes L current.
    const std::string declarations = "Class variable L (List)\r\nClass variable K (List)\r\n"
                                     "Class variable M (List)\r\nClass variable A (Long integer)\r\n"
                                     "Class variable B (Long integer)\r\n";
    const std::string twoLines = "Set current list L\r\nDefine list {A}\r\nCalculate A as {1}\r\n"
                                 "Add line to list\r\nCalculate A as {2}\r\nAdd line to list";
    const std::string noLines = "Set current list L\r\nDefine list {A}";
    struct Case {
        const char* name;
        std::string fill;
        std::string change;
        bool once;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"lines added", twoLines, "Add line to list\r\nAdd line to list", false,
         {"1:8 L changed", "1:9 L changed"}},
        {"lines added, once", twoLines, "Add line to list\r\nAdd line to list", true, {"1:8 L changed"}},
        {"a cell changed", twoLines, "Calculate A as {9}\r\nReplace line in list {1}", false, {"1:9 L changed"}},
        {"a cell stored again", twoLines, "Calculate A as {1}\r\nReplace line in list {1}", false, {}},
        {"a column added", noLines, "Define list {A;B}", false, {"1:8 L changed"}},
        {"defined the same again", noLines, "Define list {A}", false, {}},
        {"a line deleted", twoLines, "Delete line in list {1}", false, {"1:8 L changed"}},
        {"an equal copy assigned", twoLines, "Calculate K as {L}\r\nCalculate L as {K}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Debugger().Watches().Remove(0);
        Store(1, "Fill", declarations + c.fill);
        ASSERT_TRUE(RunThrough().empty());
        Store(1, "Changes", declarations + "Set current list L\r\n" + c.change + "\r\nCalculate B as {B}");
        Debugger().WatchOperation(c.once ? WatchToggleOnce : WatchChangeOn, ClassVariable(1));
        ASSERT_EQ(Debugger().Watches().Count(), 1);
        EXPECT_EQ(RunThrough(), c.stops);
    }
}

// A list held in a cell of a watched list is compared by its contents too:
// a changed cell of the inner list is a change of the outer one.
TEST_F(DebuggerWatchesTest, AListInACellChangesWithItsContents) {
    const std::string declarations = "Class variable L (List)\r\nClass variable M (List)\r\n"
                                     "Class variable A (Long integer)\r\n";
    Store(1, "Fill", declarations + "Set current list M\r\nDefine list {A}\r\nCalculate A as {1}\r\n"
                                    "Add line to list\r\nSet current list L\r\nDefine list {A}");
    ASSERT_TRUE(RunThrough().empty());
    // L is changed on a copy of its own, stored back: the variable's list
    // may be rebuilt between runs.
    VariableReference l = ClassVariable(1);
    auto change = [&](const std::function<void(ListObject&)>& make) {
        FullValueCell value;
        ClassValueIn(m_class, 1, value);
        value.MakeIndependent();
        auto* list = static_cast<ListObject*>(value.GetList(false));
        ASSERT_NE(list, nullptr);
        make(*list);
        SetVariableValue(l, value, false);
    };
    // L, in packed lines of any length, gets a second column, of lists, and
    // one line that holds M there.
    change([&](ListObject& list) {
        list.SetLineStorageKind(1);
        int16_t column = 0;
        FieldType listType;
        listType.valueType = TypeList;
        ASSERT_EQ(list.DefineColumn(column, nullptr, listType), 0);
        ASSERT_EQ(column, 2);
        int32_t line = 0;
        ASSERT_EQ(list.AddLine(line), 0);
        FullValueCell inner;
        ClassValueIn(m_class, 2, inner);
        list.SetCellValue(line, column, inner, false);
    });
    // The inner list's only cell set to the value given.
    auto setInner = [&](int32_t value) {
        change([&](ListObject& list) {
            FullValueCell cell;
            list.GetCellValue(1, 2, TypeAsStored, SubtypeNotGiven, cell, false);
            ASSERT_EQ(cell.Type(), TypeList);
            auto* held = static_cast<ListObject*>(cell.GetList(true));
            ASSERT_NE(held, nullptr);
            FullValueCell number;
            number.SetInteger(value);
            held->SetCellValue(1, 1, number, false);
            FullValueCell changed;
            changed.SetList(held, true);
            list.SetCellValue(1, 2, changed, false);
        });
    };

    // The table checked as before a line of the class.
    auto fires = [&] {
        ItemAddress scope;
        scope.SetFromLibraryItem(m_library, m_class);
        String255 text;
        VariableReference fired;
        fired.Init();
        bool any = Debugger().Watches().Check(false, scope, text, fired);
        EXPECT_EQ(any ? Str(text) : "", any ? "L changed" : "");
        return any;
    };

    Debugger().WatchOperation(WatchChangeOn, l);
    // The first check takes the value; the inner cell stored again as it
    // was is no change; changed, it is, once.
    EXPECT_FALSE(fires());
    setInner(1);
    EXPECT_FALSE(fires());
    setInner(5);
    EXPECT_TRUE(fires());
    EXPECT_FALSE(fires());
}

TEST_F(DebuggerWatchesTest, AConditionFiresEachTimeItTurnsTrue) {
    Store(
        1, "Rises",
        "Class variable X (Number 0dp)\r\nCalculate X as {5}\r\nCalculate X as {6}\r\nCalculate X as {7}\r\n"
        "Calculate X as {5}\r\nCalculate X as {6}\r\nCalculate X as {0}");
    VariableReference x = ClassVariable(1);
    Debugger().WatchOperation(WatchSetCondition, x, Calculation("X>5"));
    Debugger().WatchOperation(WatchConditionOn, x);
    EXPECT_EQ(RunThrough(), (std::vector<std::string>{"1:4 The condition of X became true",
                                                      "1:7 The condition of X became true"}));
    // Min and max keep the range seen.
    Debugger().WatchOperation(WatchConditionOff, x);
    Debugger().WatchOperation(WatchMinMaxOn, x);
    EXPECT_TRUE(RunThrough().empty());
    WatchEntry& entry = Debugger().Watches().Entry(1);
    EXPECT_EQ(NumberOf(entry.minimum), 0);
    EXPECT_EQ(NumberOf(entry.maximum), 7);
    std::vector<WatchMenuItem> menu = Debugger().Watches().BuildMenu(x, false);
    std::vector<int32_t> commands;
    for (const WatchMenuItem& item : menu)
        commands.push_back(item.command);
    EXPECT_EQ(commands, (std::vector<int32_t>{3461, 3462, 3463, 3464, 3465, 3466, 3468, 3469, 3470}));
    EXPECT_TRUE(menu[4].checked);
    EXPECT_FALSE(menu[0].checked);
    EXPECT_EQ(menu[7].text, "Smallest: 0");
    EXPECT_EQ(menu[8].text, "Largest: 7");
    // The condition items are disabled by the shell's option; without min
    // and max the menu has its six items.
    menu = Debugger().Watches().BuildMenu(ClassVariable(2), true);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_FALSE(menu[2].enabled);
    EXPECT_FALSE(menu[3].enabled);
    EXPECT_TRUE(menu[4].enabled);
}

TEST_F(DebuggerWatchesTest, AWatchedLocalGoesWithItsMethod) {
    Store(2, "Callee", "Local variable L (Number 0dp)\r\nCalculate L as {1}\r\nCalculate L as {2}");
    Store(1, "Caller", "Class variable X (Number 0dp)\r\nCall method Callee\r\nCalculate X as {1}");
    Toggle(DebugCommandTogglePermanent, 2, 3);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "2:3");
    VariableReference local;
    local.Init();
    local.SetAddress(Debugger().StopContext()->Address());
    local.m_group = GroupMethodLocals;
    local.m_field = 1;
    Debugger().WatchOperation(WatchToggleMinMax, local);
    ASSERT_EQ(Debugger().Watches().Count(), 1);
    Debugger().Breakpoints().Clear();
    Command(DebugCommandGo);
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(Debugger().Watches().Count(), 0);
}

// The stop of a watch shows the line in the editor brought to front, and
// the value that stopped it in its value window in front of that editor:
// the window opens after the editor came forward.
TEST_F(DebuggerWatchesTest, AWatchStopOpensTheValueWindowAfterTheEditorComesForward) {
    static std::vector<std::string>* shown = nullptr;
    static VariableReference* opened = nullptr;
    std::vector<std::string> calls;
    VariableReference openedReference;
    openedReference.Reset();
    shown = &calls;
    opened = &openedReference;
    DebuggerDisplay().showLine = [](Library*, int32_t, int32_t, int32_t, bool toFront) {
        shown->push_back(toFront ? "editor to front" : "editor");
    };
    DebuggerDisplay().openWindow = [](int32_t window, const VariableReference* reference) {
        shown->push_back("window " + std::to_string(window));
        if (reference != nullptr)
            opened->Assign(*reference);
    };
    Store(1, "Changes", ChangingMethod);
    VariableReference x = ClassVariable(1);
    Debugger().WatchOperation(WatchToggleChange, x);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "1:3");
    EXPECT_EQ(calls, (std::vector<std::string>{"editor to front", "window 1940"}));
    EXPECT_TRUE(openedReference.Equals(x, true));
    // A stop of another reason opens no value window.
    calls.clear();
    Debugger().Watches().Remove(0);
    Command(DebugCommandStepOver);
    ASSERT_EQ(Stop(), "1:4");
    EXPECT_EQ(calls, (std::vector<std::string>{"editor to front"}));
    openedReference.Clear();
    shown = nullptr;
    opened = nullptr;
}

TEST_F(DebuggerWatchesTest, TheTableHoldsThreeThousand) {
    VariableReference constant;
    constant.Init();
    constant.m_group = GroupConstants;
    for (int16_t field = 1; field <= WatchLimit + 1; ++field) {
        constant.m_field = field;
        Debugger().WatchOperation(WatchKeepOn, constant);
    }
    EXPECT_EQ(Debugger().Watches().Count(), WatchLimit);
    EXPECT_LE(Debugger().Watches().Room(), WatchLimit * WatchEntrySize + WatchTableStartRoom);
    EXPECT_EQ(Debugger().Watches().Find(constant), 0);
    // 3302 clears the stop options; stopping the debugger removes them all.
    Debugger().ExecuteMenuCommand(DebugCommandClearWatchStops, 0, false, false);
    EXPECT_EQ(Debugger().Watches().Count(), WatchLimit);
    StopDebugger();
    EXPECT_EQ(Debugger().Watches().Count(), 0);
}

} // namespace

// ---- Value popups and value entries ----

class ValueWindowsTest : public DebuggerWatchesTest {};

TEST_F(ValueWindowsTest, TheNameUnderThePointResolves) {
    // Stopped in the method, its names resolve.
    Store(1, "Count", CountingMethod);
    Toggle(DebugCommandTogglePermanent, 1, 3);
    RunShowingIn(m_class, 1);
    ASSERT_NE(Debugger().StopContext(), nullptr);
    ItemAddress scope = Debugger().StopContext()->Address();
    const std::string line = "Calculate N as {N*10}";
    struct Case {
        int32_t index;
        bool found;
    };
    // On the N after "as {", on a blank, on a brace, past the line.
    for (const Case& c : {Case{16, true}, Case{9, false}, Case{15, false}, Case{40, false}}) {
        SCOPED_TRACE(c.index);
        VariableReference found;
        found.Init();
        EXPECT_EQ(ResolvePopupName(scope, line, c.index, found), c.found);
        if (c.found) {
            EXPECT_EQ(found.m_group, GroupClassVariables);
            EXPECT_EQ(found.m_field, 1);
        }
    }
    // A name the scope does not know, however long the line behind it.
    VariableReference found;
    found.Init();
    EXPECT_FALSE(ResolvePopupName(scope, "NOSUCH " + std::string(300, 'x'), 1, found));
}

TEST_F(ValueWindowsTest, ThePopupOfAVariableAndItsWatchItems) {
    Store(1, "Changes", ChangingMethod);
    VariableReference x = ClassVariable(1);
    ValueMenu menu = BuildValueMenu(x, 0, false, true, false);
    EXPECT_EQ(menu.menuNumber, ValuePopupMenuBase);
    EXPECT_EQ(menu.title, "X");
    std::vector<int32_t> commands;
    for (const ValueMenuItem& item : menu.items)
        commands.push_back(item.command);
    EXPECT_EQ(commands, (std::vector<int32_t>{3442, 3443, 3444, 3445, 3461, 3462, 3463, 3464, 3465, 3466}));
    EXPECT_EQ(menu.items[0].text, "Value window of X");
    EXPECT_EQ(menu.items[1].text, "Value: 0");
    EXPECT_EQ(menu.items[2].text, "Class variables...");
    EXPECT_EQ(menu.items[3].text, "Number 0dp");
    // A watch chosen from the popup is checked the next time.
    RunValueMenuItem(WatchToggleChange, x);
    EXPECT_EQ(Debugger().Watches().Count(), 1);
    EXPECT_TRUE(BuildValueMenu(x, 0, false, true, false).items[4].checked);
    // From a value window the first item refreshes; without the debugger
    // no watch items; the shell's option disables the value window.
    menu = BuildValueMenu(x, 2, true, false, true);
    EXPECT_EQ(menu.menuNumber, ValuePopupMenuBase + 2);
    ASSERT_EQ(menu.items.size(), 4u);
    EXPECT_EQ(menu.items[0].command, ValueItemRefresh);
    EXPECT_TRUE(menu.items[0].enabled);
    EXPECT_FALSE(BuildValueMenu(x, 0, false, false, true).items[0].enabled);
    // A reference that names nothing disables its items.
    VariableReference none = ClassVariable(40);
    menu = BuildValueMenu(none, 0, false, true, false);
    EXPECT_EQ(menu.items[1].text, "Value: (no variable)");
    for (const ValueMenuItem& item : menu.items)
        EXPECT_FALSE(item.enabled) << item.command;
}

// A parameter that refers to a variable of the caller: its value item names
// the target, and choosing it shows the target's popup one level deeper.
TEST_F(ValueWindowsTest, AReferenceVariableShowsItsTargetsPopup) {
    Store(1, "Caller", "Class variable X (Number 0dp)\r\nCalculate X as {4}\r\nCall method Callee (X)");
    Store(2, "Callee", "Parameter P (Item reference)\r\nEnd of parameters\r\nCalculate P as {P+1}");
    Debugger().SetEditorPosition(Line(2, 3));
    Command(DebugCommandTogglePermanent);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "2:3");
    ItemAddress scope = Debugger().StopContext()->Address();
    VariableReference p;
    p.Init();
    ASSERT_TRUE(ResolvePopupName(scope, "P", 0, p));
    ValueMenu menu = BuildValueMenu(p, 0, false, true, false);
    EXPECT_EQ(menu.items[1].text, "Refers to X");
    EXPECT_TRUE(menu.items[1].enabled);
    EXPECT_FALSE(BuildValueMenu(p, PopupDepthLimit, false, true, false).items[1].enabled)
        << "no deeper than 20 levels";
    static std::vector<std::string> titles;
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        titles.push_back(count > 1 ? items[1].text : "");
        return titles.size() == 1 ? ValueItemValue : 0;
    };
    RunValueMenuItem(ValueItemValue, p, 0);
    EXPECT_EQ(titles, std::vector<std::string>{"Value: 4"}) << "the popup of X";
    p.Clear();
    Command(DebugCommandGo);
}

TEST_F(ValueWindowsTest, AnEntryBecomesAValueOfTheVariablesType) {
    Store(1, "Changes", ChangingMethod);
    RunShowingIn(m_class, 1);
    VariableReference x = ClassVariable(1);
    struct Case {
        const char* entry;
        bool stored;
        bool null;
        double number;
    };
    const Case cases[] = {
        {"100", true, false, 100}, {"NULL", true, true, 0}, {"abc", false, false, 0},
        {"7\t", true, false, 7},   {"", true, false, 0},    {"1e3", true, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        FullValueCell before;
        ClassValueIn(m_class, 1, before);
        double was = NumberOf(before);
        EXPECT_EQ(StoreEntryText(x, c.entry), c.stored);
        FullValueCell after;
        ClassValueIn(m_class, 1, after);
        if (!c.stored) {
            EXPECT_EQ(NumberOf(after), was);
            continue;
        }
        EXPECT_EQ(after.IsNull(), c.null);
        if (!c.null) {
            EXPECT_EQ(NumberOf(after), c.number);
        }
    }
    struct Kind {
        int32_t type;
        int16_t field;
    };
    for (const Kind& k : {Kind{TypeCharacter, ValueFieldEdit}, Kind{TypeNumber, ValueFieldEdit},
                          Kind{TypeList, ValueFieldListGrid}, Kind{TypeBinary27, ValueFieldPicture},
                          Kind{TypeRow, ValueFieldNone}})
        EXPECT_EQ(ValueFieldKindOf(k.type), k.field) << k.type;
}

TEST_F(ValueWindowsTest, APressOnANameShowsItsPopupAndRunsTheChoice) {
    Store(1, "Count", CountingMethod);
    Toggle(DebugCommandTogglePermanent, 1, 3);
    RunShowingIn(m_class, 1);
    ASSERT_NE(Debugger().StopContext(), nullptr);
    static std::vector<int32_t> offered;
    static int32_t choice = 0;
    offered.clear();
    choice = WatchToggleChange;
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            offered.push_back(items[i].command);
        return choice;
    };
    String255 word;
    word.AssignCText("N");
    ShowDebuggerPopupForField(word);
    EXPECT_EQ(offered, (std::vector<int32_t>{3442, 3443, 3444, 3445, 3461, 3462, 3463, 3464, 3465, 3466}));
    ASSERT_EQ(Debugger().Watches().Count(), 1);
    EXPECT_EQ(Debugger().Watches().Entry(1).reference.m_field, 1);
    // A word that names nothing shows no popup.
    offered.clear();
    word.AssignCText("nothing");
    ShowDebuggerPopupForField(word);
    EXPECT_TRUE(offered.empty());
}

TEST_F(DebuggerTest, TheLinePopupOfTheMethodEditor) {
    Store(1, "Count", CountingMethod);
    static std::vector<std::string> offered;
    static int32_t choice = 0;
    DebuggerDisplay().trackPopup = [](const DebuggerPopupItem* items, int32_t count) {
        offered.clear();
        for (int32_t i = 0; i < count; ++i)
            offered.push_back(std::to_string(items[i].command) + (items[i].checked ? " checked" : "") +
                              (items[i].enabled ? "" : " disabled"));
        return choice;
    };
    // Not stopped: the breakpoint is set from the popup.
    choice = DebugCommandTogglePermanent;
    EXPECT_EQ(Debugger().ShowLinePopup(7, Line(1, 4)), choice);
    EXPECT_EQ(offered, (std::vector<std::string>{"3101", "3102", "3103", "3141 disabled"}));
    EXPECT_EQ(Debugger().EditorWindow(), 7u);
    ASSERT_EQ(Debugger().Breakpoints().Count(), 1);
    RunShowingIn(m_class, 1);
    ASSERT_EQ(Stop(), "1:4");
    // At the stop: both marks; elsewhere, running to the line is offered,
    // and chosen it stops there once.
    choice = 0;
    Debugger().ShowLinePopup(7, Line(1, 4));
    EXPECT_EQ(offered, (std::vector<std::string>{"3101 checked", "3102", "3103 checked", "3141 disabled"}));
    Settle();
    choice = DebugCommandGoToLine;
    Debugger().Breakpoints().Clear();
    Debugger().ShowLinePopup(7, Line(1, 6));
    EXPECT_EQ(offered, (std::vector<std::string>{"3101", "3102", "3103", "3141"}));
    RecoveryPoint recovery;
    recovery.Run([&] { m_queue.RunReady(); });
    EXPECT_EQ(Stop(), "1:6");
    EXPECT_EQ(Debugger().Breakpoints().Count(), 0);
}

TEST_F(DebuggerTest, TheTraceWindowKeepsItsCountAndFiftyMore) {
    Debugger().Settings().traceLinesKept = 3;
    String255 line;
    for (int n = 1; n <= 53; ++n) {
        line.AssignCText(std::to_string(n).c_str());
        Debugger().WriteTraceText(line);
    }
    EXPECT_EQ(Debugger().TraceLines().size(), 53u);
    // The 54th line cuts the list back to the kept three first.
    line.AssignCText("54");
    Debugger().WriteTraceText(line);
    EXPECT_EQ(Debugger().TraceLines(), (std::vector<std::string>{"54", "53", "52", "51"}));
}
