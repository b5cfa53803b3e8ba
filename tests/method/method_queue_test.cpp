// The method queue runner: endings, error handlers, fatal errors, calls and
// quits, run as tables of hand-built methods.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "method/debugger.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/trace_log.h"
#include "platform/gui/message_queue.h"
#include "shell/app/application_record.h"
#include "shell/app/program_message_box.h"
#include "tests/method/method_run_fixture.h"

using namespace method_run_test;

namespace {

// An error with a text of its own in the resource library.
constexpr int16_t LineError = 8132;
// Handlers are installed under the line's error plus the offset, while the message box still gets
// the plain 8132. The two numbers must not be swapped in the checks below.
constexpr int32_t HandledError = LineError + LineErrorOffset;

// The count is global because the command handlers are plain functions. It has to be set back
// before each method that relies on the first call failing.
int g_failures = 0; // calls of the fail-once command so far

// The count is compared before it is raised: the first call sees 0 and answers 8132, the second
// sees 1 and answers 0. This is what lets a retried line succeed; a line that failed each time
// would start its handler again and again.
int16_t FailOnce(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    return g_failures++ == 0 ? LineError : 0;
}
int16_t Fail(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    return LineError;
}
// The error is left in the application record while the answer is 0, so the runner meets it there
// and not as the failure of the line.
int16_t RecordAnError(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    String255 text("noted");
    ApplicationRecord::SetErrorCodeAndText(5, &text);
    return 0;
}
// The answer is a template argument because the command table takes plain functions, which cannot
// carry a value of their own. Each instance notes its call and then ends the method in its own
// way.
template <int16_t Answer> int16_t Answering(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    return Answer;
}
// The callee goes in front of its caller on the queue the caller sits in. The caller stays queued
// behind it and goes on with its next line once method 9 has ended, which gives the trace 8/418,
// 9/400, 8/400.
int16_t CallMethod9(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    ExecutionContext* caller = ExecutionContext::FromAddress(address);
    caller->OwningQueue()->PushFront(std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 9));
    return 0;
}

// Methods 1 to 3 are the ones that go wrong, 20 to 26 serve as handlers or endings, and the
// command overrides decide what each line answers. Tests read the outcome from Trace, m_shown and
// what is left in m_queue.
class MethodQueueTest : public MethodRunTest {
protected:
    void SetUp() override {
        MethodRunTest::SetUp();
        g_failures = 0;
        int code;
        // Takes away a quit message that may be pending from before, so that it cannot reach this
        // test; the code is not used.
        platform::TakeQuitMessage(code);
        // The responder stands in for the message box and keeps its number and text. It captures
        // this, so it must be taken away before the fixture is gone.
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            m_shown.push_back(number);
            m_text.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
            return false;
        });
        // In methods 1 to 3 the middle line causes the error. The closing 400 shows in the trace
        // whether the method went on after it.
        StoreMethod(1, {400, 410, 400});
        StoreMethod(2, {400, 411, 400});
        StoreMethod(3, {400, 412, 400});
        StoreMethod(8, {418, 400});
        StoreMethod(9, {400});
        StoreMethod(20, {400, 413}); // ends 15
        StoreMethod(21, {414});      // ends 16
        StoreMethod(22, {415});      // ends 17
        StoreMethod(24, {400});      // simply ends (11)
        StoreMethod(25, {411});      // fails itself
        StoreMethod(26, {417});      // quits all
        // This has to follow the base SetUp, which sets the whole run state anew with Init.
        RunState().errorHandlersEnabled = 1;
    }
    void TearDown() override {
        SetMessageBoxResponder(nullptr);
        MethodRunTest::TearDown();
    }

    // Runs the queue at a recovery point; true when a fatal error ended it.
    bool RunQueue() {
        // A fatal error unwinds to this recovery point and makes Run answer a value other than 0;
        // a run that ends by itself answers 0.
        RecoveryPoint recovery;
        return recovery.Run([&] { m_queue.RunReady(); }) != 0;
    }

    // Being members, the overrides are in place before SetUp runs and last until after TearDown,
    // so they cover all the methods a test queues.
    CommandTableOverride m_note{400, Note};
    CommandTableOverride m_failOnce{410, FailOnce};
    CommandTableOverride m_fail{411, Fail};
    CommandTableOverride m_record{412, RecordAnError};
    CommandTableOverride m_end15{413, Answering<CommandEndQuietly>};
    CommandTableOverride m_end16{414, Answering<CommandEndAsFatal>};
    CommandTableOverride m_end17{415, Answering<CommandRetryFailedLine>};
    CommandTableOverride m_quitAll{417, Answering<CommandQuitAll>};
    CommandTableOverride m_call{418, CallMethod9};
    std::vector<int32_t> m_shown;
    std::string m_text;
};

// Each case installs its handlers, runs one method and compares the exact order of calls, so both
// a missing and an extra handler start would show.
TEST_F(MethodQueueTest, EndingsOfMethodsAndOfTheirErrorHandlers) {
    struct Case {
        const char* name;
        int16_t method;
        std::vector<int16_t> handlers; // installed for the line's error, in order (the last is found first)
        std::vector<std::string> trace;
        bool fatal;
    };
    const Case cases[] = {
        {"a handler ending 15 lets the method go on after its failing line",
         1,
         {20},
         {"1/400", "1/410", "20/400", "20/413", "1/400"},
         false},
        {"ending 17 runs the failing line again",
         1,
         {22},
         {"1/400", "1/410", "22/415", "1/410", "1/400"},
         false},
        {"ending 16 reports the error", 1, {21}, {"1/400", "1/410", "21/414"}, true},
        {"ending 11 starts the next handler for the error",
         1,
         {20, 24},
         {"1/400", "1/410", "24/400", "20/400", "20/413", "1/400"},
         false},
        {"ending 11 with no handler left reports a line's error",
         1,
         {24},
         {"1/400", "1/410", "24/400"},
         true},
        {"the running handler is not started again for its own error",
         2,
         {25},
         {"2/400", "2/411", "25/411"},
         true},
        {"a recorded error without a handler lets the method go on",
         3,
         {},
         {"3/400", "3/412", "3/400"},
         false},
        {"a call runs the callee, then the caller, in one run", 8, {}, {"8/418", "9/400", "8/400"}, false},
    };
    // All cases share one fixture, so whatever a case leaves behind has to be cleared before the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace().clear();
        m_shown.clear();
        // Without this, command 410 would fail in the first case only, and the later cases of
        // method 1 would never start a handler.
        g_failures = 0;
        RunState().installedHandlers.Clear();
        RunState().runningHandlers.Clear();
        // The handler added last is tried first. With {20, 24}, method 24 runs, ends 11 and passes
        // the error on to 20, whose 15 lets method 1 go on.
        for (int16_t handler : c.handlers)
            RunState().installedHandlers.Add(HandledError, {TestLibrary(), TestClass, handler});
        Queue(c.method);
        EXPECT_EQ(RunQueue(), c.fatal);
        EXPECT_EQ(Trace(), c.trace);
        EXPECT_EQ(m_shown.size(), c.fatal ? 1u : 0u);
        if (c.fatal) { // the box shows the line's error by its text number
            EXPECT_EQ(m_shown[0], LineError);
        } else {
            EXPECT_TRUE(m_queue.IsEmpty());
        }
        EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr); // restored, also after the unwind
        // A fatal error leaves the failing context at the head of the queue, where it would run
        // ahead of the next case's method.
        m_queue.DeleteAll();
    }
}

// Handler 20 reads the error while it is running, through the application record. Its second line,
// command 413, is where the test looks.
TEST_F(MethodQueueTest, AHandlerGetsTheNumberAndTextOfTheError) {
    // The lambda below has no captures, so that it can serve as a plain command handler; a static
    // can be reached without one.
    static int32_t seenNumber = 0;
    // This takes the place of the fixture's own 413 and gives the same ending 15, so method 1
    // still goes on after its failing line.
    CommandTableOverride look(413, [](CommandLine& line, const ItemAddress& address) -> int16_t {
        Note(line, address);
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(seenNumber, text);
        return CommandEndQuietly;
    });
    RunState().installedHandlers.Add(HandledError, {TestLibrary(), TestClass, 20});
    Queue(1);
    EXPECT_FALSE(RunQueue());
    EXPECT_EQ(seenNumber, HandledError);
    // A handler that has ended must leave the running list, or it would be passed over for the
    // next error.
    EXPECT_TRUE(RunState().runningHandlers.IsEmpty());
}

TEST_F(MethodQueueTest, AHandlerReceivesTheNumberAndTextAsItsFirstTwoParameters) {
    // Handler 27: parameter 1 an integer, parameter 2 a text, each keeping
    // its declared position.
    int16_t error = 0;
    RecordDefinition locals(error);
    FieldType integer;
    integer.valueType = TypeInteger;
    FieldType text;
    text.valueType = TypeCharacter;
    text.length = 200;
    locals.SetFieldType(1, integer);
    locals.SetFieldType(2, text);
    // The high word carries the flag and the low word the declared position, 1 here and 2 for the
    // text below.
    locals.SetFieldColumn6Word(1, (LocalFlagKeepPosition << 16) | 1);
    locals.SetFieldColumn6Word(2, (LocalFlagKeepPosition << 16) | 2);
    StoreMethod(27, {419}, TestClass, &locals);
    static int32_t number = 0;
    static std::string message;
    CommandTableOverride look(419, [](CommandLine& line, const ItemAddress& address) -> int16_t {
        Note(line, address);
        VariableReference parameter;
        parameter.Init();
        // The address of the running line ties the reference to the handler's own context. Group
        // and field then choose the local: field 1 holds the number, field 2 the text.
        parameter.SetAddress(address);
        parameter.m_group = GroupMethodLocals;
        parameter.m_field = 1;
        FullValueCell value;
        GetVariableValue(parameter, TypeAsStored, SubtypeNotGiven, value, false);
        number = value.GetInteger();
        // Only the field changes; the same reference and the same cell serve for the second
        // parameter, so the number has to be taken out before this read.
        parameter.m_field = 2;
        GetVariableValue(parameter, TypeAsStored, SubtypeNotGiven, value, false);
        String255 shown;
        value.FormatText(shown, false);
        message.assign(reinterpret_cast<const char*>(shown.Text()), shown.Length());
        return CommandEndQuietly;
    });
    RunState().installedHandlers.Add(HandledError, {TestLibrary(), TestClass, 27});
    Queue(1);
    // Command 419 ends 15, so the failing line counts as dealt with and method 1 reaches its last
    // line, as the trace below confirms.
    EXPECT_FALSE(RunQueue());
    EXPECT_EQ(number, HandledError);
    EXPECT_EQ(message, "There is not enough memory for more lines of the list.");
    EXPECT_EQ(Trace(), (std::vector<std::string>{"1/400", "1/410", "27/419", "1/400"}));
}

// A handler is installed but handling is switched off, so the error goes straight to the box. The
// fatal error by itself does not empty the queue here; the event handed to the run state does.
TEST_F(MethodQueueTest, WithoutAHandlerTheMessageGoesToFatalErrorAndEvent47EmptiesTheQueue) {
    RunState().errorHandlersEnabled = 0;
    RunState().installedHandlers.Add(HandledError, {TestLibrary(), TestClass, 20}); // not enabled
    ExecutionContext* failing = Queue(2);
    EXPECT_TRUE(RunQueue());
    ASSERT_EQ(m_shown, std::vector<int32_t>{LineError});
    // Text 8100 with the class name, "/", the method number, "//", the text.
    EXPECT_EQ(m_text, "Error in method Orders/2//There is not enough memory for more lines of the list.");
    EXPECT_EQ(m_queue.Front(), failing); // the failing context stays at the head
    bool handled = false;
    RunState().ProcessQueuedEvent(RunEventFatalError, handled);
    EXPECT_TRUE(m_queue.IsEmpty());
}

// Beside its box, the error is told on one line with the class, the method
// and the line that failed: on standard error, and while tracing is on in
// the trace log after the records of the lines that ran.
TEST_F(MethodQueueTest, AnErrorWithoutAHandlerIsToldWithItsLineOnStandardErrorAndInTheTraceLog) {
    RunState().errorHandlersEnabled = 0;
    const std::string told = "Error in method Orders/2, line 2: There is not enough memory for more lines of "
                             "the list. (error 108132)";
    Queue(2);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RunQueue());
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(told + "\n"), std::string::npos) << errors;
    EXPECT_EQ(m_text, "Error in method Orders/2//There is not enough memory for more lines of the list.");
    // The failed context is still at the head and has to go before method 2 is queued a second
    // time.
    m_queue.DeleteAll();

    // The process number in the name keeps test processes running at the same time out of each
    // other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zerva-error-trace-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path before = std::filesystem::current_path();
    // The log is looked for below by its bare file name in this folder, so the current directory
    // has to be changed before tracing starts. It is put back before any check that could leave
    // the test early.
    std::filesystem::current_path(folder);
    Interpreter().traceEnabled = 1;
    Queue(2);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RunQueue());
    ::testing::internal::GetCapturedStderr();
    Interpreter().traceEnabled = 0;
    std::filesystem::current_path(before);
    // The run's log is the process's: the tests after this one find it new.
    TraceLog used = std::move(TheTraceLog());
    // A new log replaces the used one, so later tests do not go on writing to a file in the folder
    // removed below.
    TheTraceLog() = TraceLog();
    const CountedString& name = used.FileName();
    std::ifstream in(folder / std::string(reinterpret_cast<const char*>(name.Text()), name.Length()),
                     std::ios::binary);
    // The file is read in binary form and whole, because the checks count bytes and do not look
    // for line ends.
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    // The two lines that ran, then the error.
    ASSERT_EQ(log.size(), 600u) << log;
    // The 600 bytes hold three records, 200 bytes each. The error's record therefore starts at
    // 400, and its text follows 8 bytes later, at 408.
    EXPECT_EQ(log.substr(408, told.size()), told);
}

TEST_F(MethodQueueTest, TheFatalErrorsEventReachesTheRunStateOfTheApplication) {
    // With the application's record in place, the fatal error's message
    // becomes its system event 47, which empties the method queue.
    int16_t status = 0;
    ApplicationRecord record(&status);
    // The entry is set again after the application record has been made, so the event finds the
    // fixture's queue.
    SetQueueEntry(QueueEntryMethods, &m_queue);
    // Method 9 is queued first and so lies behind method 2. It never runs, and the empty queue at
    // the end shows that the event removed waiting contexts as well as the failing one.
    Queue(9);
    Queue(2);
    EXPECT_TRUE(RunQueue());
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(m_queue.IsEmpty());
}

TEST_F(MethodQueueTest, AFatalErrorPutsBackTheRedirectTargetOfAnOuterRun) {
    // A run nested in an outer queue's run fails fatally: the outer run's
    // target is back when the unwind passes the nested run.
    ActionQueue outer;
    ActionQueue* seen = &outer;
    RecoveryPoint recovery;
    int result = recovery.Run([&] {
        // This guard plays the outer run: it makes outer the redirect target before the nested
        // queue starts and sets its own.
        RedirectGuard outerRun(&outer);
        struct Look {
            // The object is made after outerRun and so is destroyed before it during the unwind.
            // Its destructor reads the entry at the moment when the nested run has put its target
            // back but the outer guard still holds its own.
            ActionQueue*& seen;
            ~Look() { seen = QueueEntry(QueueEntryRedirect); }
        } look{seen};
        Queue(2);
        m_queue.RunReady();
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(seen, &outer);
    // By now the unwind has passed the outer guard too, so no redirect is left.
    EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr);
}

// The class number lies in the range of temporary items, and that alone changes the outcome: the
// same method 2 in class "Orders" ends in a fatal error with a box. Here the method is dropped at
// its failing line, so the closing 400 is missing from the trace.
TEST_F(MethodQueueTest, AnErrorInATemporaryClassEndsItsMethodSilently) {
    constexpr int32_t Scratch = ItemFirstTemporary + 2;
    TestLibrary()->DefineClass(Scratch, "Scratch");
    StoreMethod(2, {400, 411, 400}, Scratch);
    Queue(2, Scratch);
    EXPECT_FALSE(RunQueue());
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2/400", "2/411"}));
}

TEST_F(MethodQueueTest, QuitAllRemovesTheHandlersAndEmptiesTheQueue) {
    RunState().installedHandlers.Add(HandledError, {TestLibrary(), TestClass, 20});
    Queue(9);
    // Queued last, method 26 stands in front of method 9. Its quit removes method 9 unrun, so the
    // trace holds one entry only, and the run does not count as fatal.
    Queue(26);
    EXPECT_FALSE(RunQueue());
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_TRUE(RunState().installedHandlers.IsEmpty());
    EXPECT_EQ(Trace(), std::vector<std::string>{"26/417"});
}

TEST_F(MethodQueueTest, PushWhilePausedAndTheCommandFlag) {
    // The debugger keeps the pause while it holds an error it has not
    // shown yet: the pushed item is deleted.
    RunState().paused = 1;
    StartDebugger(TestLibrary());
    auto failing = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    // The debugger has to accept the error, or it would hold nothing back and the push below would
    // simply leave the pause.
    ASSERT_TRUE(BreakIntoDebuggerOnError(failing.get(), 1, nullptr));
    auto context = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    // The id is taken while the context is still owned here. After the push the pointer may be
    // dangling, but an id can still be looked up and gives null for a deleted object.
    LiveObjectId id = context->Id();
    // This is the method queue's own PushFront, with its checks for pause and flag, which the
    // fixture's Queue helper goes round.
    m_queue.PushFront(std::move(context));
    // The debugger is stopped before the failing context it was given is deleted.
    StopDebugger();
    failing.reset();
    EXPECT_TRUE(m_queue.IsEmpty());
    EXPECT_EQ(ExecutionContext::FromId(id), nullptr);
    EXPECT_FALSE(m_queue.HasReadyItem());

    // Otherwise the push leaves the pause; on an empty queue it clears the
    // command flag, on a queue that holds items it leaves it.
    RunState().commandFlag = 1;
    // The queue is empty at this point, so the push clears both the pause and the command flag.
    // The second push finds one item and leaves the flag at 1.
    m_queue.PushFront(std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1));
    EXPECT_EQ(RunState().paused, 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    RunState().commandFlag = 1;
    m_queue.PushFront(std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1));
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(m_queue.Count(), 2u);
    EXPECT_TRUE(m_queue.HasReadyItem());
}

// The target is pushed first and so runs last. The run works off everything in front of it and
// stops once the target has ended, without deleting it, so that the caller can still read results
// from it.
TEST_F(MethodQueueTest, RunActionQueueLeavesTheEndedTargetToItsCaller) {
    ActionQueue queue;
    auto target = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 9);
    ExecutionContext* p = target.get();
    queue.PushFront(std::move(target));
    queue.PushFront(std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 24));
    EXPECT_EQ(RunActionQueue(&queue, p, nullptr), 0);
    EXPECT_EQ(queue.Front(), p);
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"24/400", "9/400"}));

    // An error stops the run and is the answer.
    ActionQueue failing;
    auto second = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 2);
    ExecutionContext* q = second.get();
    failing.PushFront(std::move(second));
    // The answer is the plain line error, without the offset under which handlers are installed,
    // and no recovery point is needed.
    EXPECT_EQ(RunActionQueue(&failing, q, nullptr), LineError);
}

// In a plain ActionQueue a context runs as an action of its own, without the method queue's
// runner. Its error is still shown and unwinds to the recovery point.
TEST_F(MethodQueueTest, AContextRunAsAPlainActionReportsItsErrorAsFatal) {
    ActionQueue actions;
    actions.PushFront(std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 2));
    RecoveryPoint recovery;
    EXPECT_EQ(recovery.Run([&] { actions.RunReady(); }), -1);
    EXPECT_EQ(m_shown, std::vector<int32_t>{LineError});
    EXPECT_TRUE(actions.IsEmpty()); // taken off before it ran, deleted by the unwind
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2/400", "2/411"}));
}

// ---- The queues themselves ----

TEST(ActionQueues, DeletingAnItemTakesItOutAndAppendKeepsSavedStatesLast) {
    ActionQueue queue;
    queue.Append(std::make_unique<CommandAction>(1));
    // The saved state is appended second but stays last: the command 3 that follows is put in
    // before it, which gives the order 1, 3, saved state.
    queue.Append(std::make_unique<SavedStateAction>(2));
    queue.Append(std::make_unique<CommandAction>(3));
    ASSERT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.Front()->Next()->Kind(), PendingActionCommand); // 3 went before the saved state
    EXPECT_EQ(static_cast<CommandAction*>(queue.Front()->Next())->Command(), 3);
    // The queue owns its items, yet one may be deleted directly because its destructor takes it
    // out of the list. The neighbours are joined again, so the saved state now follows command 1.
    delete queue.Front()->Next();
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.Front()->Next()->Kind(), PendingActionSavedState);
}

TEST(ActionQueues, TheMainQueueIsRedirectedWhileAnotherRuns) {
    ActionQueue main;
    ActionQueue other;
    ActionQueue running;
    SetQueueEntry(QueueEntryMain, &main);
    {
        // While the guard lives, items given to the main queue land in running, by PushFront and
        // by Append alike. The queue other is not registered as the main one and keeps its item.
        RedirectGuard redirect(&running);
        main.PushFront(std::make_unique<CommandAction>(1));
        main.Append(std::make_unique<CommandAction>(2));
        other.PushFront(std::make_unique<CommandAction>(3));
    }
    EXPECT_EQ(QueueEntry(QueueEntryRedirect), nullptr);
    EXPECT_TRUE(main.IsEmpty());
    EXPECT_EQ(running.Count(), 2u);
    EXPECT_EQ(other.Count(), 1u);
    main.PushFront(std::make_unique<CommandAction>(4));
    EXPECT_EQ(main.Count(), 1u);
    // The queue is a local object, so the entry must not go on pointing at it after the test.
    SetQueueEntry(QueueEntryMain, nullptr);
}

TEST(ActionQueues, AQueueWithoutKeepAliveDeletesItselfAfterARun) {
    int window = 0;
    // The queue deletes itself, so it has to come from new, must not be deleted here and may not
    // be touched after RunReady.
    auto* batch = new ActionQueue(0);
    LiveObjectEntry watch(&window, LiveObjectKind::Other);
    batch->PushFront(std::make_unique<CommandAction>(1));
    batch->PushFront(std::make_unique<CommandAction>(2));
    EXPECT_TRUE(batch->RunReady()); // runs one, then the batch is gone
    (void)watch;
}

TEST(ActionQueues, AWaitForNewWindowsHoldsUpTheQueue) {
    // The hooks below are plain functions without captures, so the values they give have to be
    // statics.
    static uint32_t counter = 5;
    static uint32_t front = 0;
    Queues().windowSerialCounter = [] { return counter; };
    Queues().frontWindowSerial = [] { return front; };
    ActionQueue queue;
    queue.PushFront(std::make_unique<CommandAction>(7));
    // The wait is pushed last and so stands in front of command 7. It takes the counter's value,
    // 5, as its stamp when it is made; a front window numbered 6 is newer and blocks the queue,
    // and one numbered 4 does not.
    queue.PushFront(std::make_unique<WaitAction>(WaitForNewWindows)); // stamp 5
    front = 6; // a window opened after the wait is in front
    EXPECT_FALSE(queue.HasReadyItem());
    EXPECT_FALSE(queue.RunReady());
    front = 4; // only older windows are left
    EXPECT_TRUE(queue.HasReadyItem());
    // This run uses up the wait only; command 7 is still there and needs a run of its own.
    EXPECT_TRUE(queue.RunReady());
    EXPECT_EQ(queue.Front()->Kind(), PendingActionCommand);
    // The hooks belong to the process-wide queue state and would otherwise stay in force for later
    // tests.
    Queues().windowSerialCounter = nullptr;
    Queues().frontWindowSerial = nullptr;
}

} // namespace
