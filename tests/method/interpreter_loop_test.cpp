// The command table and the interpreter loop, run with hand-made handlers
// swapped in through CommandTableOverride.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "method/command_table.h"
#include "method/execution_context.h"
#include "method/interpreter_loop.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/method_queue.h"
#include "method/stored_method_line.h"
#include "shell/app/application_record.h"
#include "tests/data/data_management_fixture.h"

namespace {

// What the hand-made handlers saw and are to answer.
struct Script {
    std::vector<uint16_t> commands;  // the command of every call, in order
    std::vector<int32_t> lineCounts; // the executed line count at every call
    int16_t answer = 0;              // what command 900 answers (through entry 400)
    // Borrowed from the fixture, which sets it in SetUp. The handlers that push or unlink a
    // context need it because they are given just a line and an address.
    MethodQueue* queue = nullptr;
    ExecutionContext* context = nullptr;
    // Overwritten by every call, so after a run it tells about the last recorded call.
    bool contextFound = false;
};

// Handlers are plain functions without a fixture pointer, so they share this one static object
// with the tests. It outlives a single test, which is why SetUp assigns a fresh Script.
Script& TheScript() {
    static Script script;
    return script;
}

// The base of the other hand-made handlers. It answers 0, which lets the loop go on with the next
// line. It looks the context up from the address, so it has to run while that context still
// exists.
int16_t Record(CommandLine& line, const ItemAddress& address) {
    Script& script = TheScript();
    script.commands.push_back(line.Command());
    script.lineCounts.push_back(Interpreter().executedLineCount);
    script.contextFound = ExecutionContext::FromAddress(address) == script.context;
    return 0;
}

int16_t Answer(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    return TheScript().answer;
}

// Answers 0 like a handler that succeeded. The loop can therefore learn of error 5 from the
// recorded error alone, not from the answer.
int16_t RecordAnError(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    String255 text("x");
    ApplicationRecord::SetErrorCodeAndText(5, &text);
    return 0;
}

// Puts a new context before the running one, as a call of another method would. The answer stays
// 0, so what ends the run is the changed front of the queue.
int16_t PushACallee(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    TheScript().queue->PushFront(std::make_unique<ExecutionContext>(nullptr, 1, 2));
    return 0;
}

// Record comes first because it still needs the context. Unlink hands over ownership, and
// resetting the returned pointer destroys the context while the loop is still in the middle of its
// line.
int16_t DeleteOwnContext(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    TheScript().queue->Unlink(context).reset();
    return 0;
}

// Leaves the error in the data session and answers 0, so the loop has to find it by looking at the
// session after the line.
int16_t LeaveASessionError(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    CurrentDataSession()->SetError(FileNotOpen, true);
    return 0;
}

// Records before passing the line on, so the noted line count is the one from before the default
// handler changes it.
int16_t Unknown(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    return ExecuteUnknownCommand(line, address);
}

class InterpreterTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        // The script, the interpreter state and the run state are shared by the whole process.
        // They are reset before the context is made, so nothing from an earlier test leaks into
        // the counts or the flags.
        TheScript() = Script{};
        Interpreter() = InterpreterState{};
        RunState().Init();
        auto context = std::make_unique<ExecutionContext>(nullptr, 257, 3);
        // The queue takes ownership below, so the raw pointer is kept for the tests. It dangles
        // once a handler has deleted the context.
        m_context = context.get();
        m_context->SetMethodCode(&m_code);
        m_queue.PushFront(std::move(context));
        TheScript().queue = &m_queue;
        TheScript().context = m_context;
    }
    void TearDown() override {
        // Goes through the queue and not through m_context, which a test may have deleted. The
        // contexts go while m_code, which they point to, still exists.
        m_queue.DeleteAll();
        DataManagementTest::TearDown();
    }

    // The method's lines: one per command.
    void Lines(const std::vector<uint16_t>& commands) {
        for (size_t i = 0; i < commands.size(); ++i) {
            EditableCommandLine line(commands[i]);
            m_code.ReplaceLine(static_cast<int16_t>(i + 1), line);
        }
    }

    MethodCode m_code;
    MethodQueue m_queue;
    ExecutionContext* m_context = nullptr;
};

} // namespace

// Checks the mapping from command to entry at the edges of its ranges, then the handlers that the
// entries lead to.
TEST(CommandTable, NumbersWithoutAnEntryGoToTheDefaultHandler) {
    struct Case {
        uint16_t command;
        int16_t entry;
    };
    // Commands 0 to 499 and 510 are their own entries, and 1801 to 2000 lie 1301 lower: 1801 gives
    // 500, 1811 gives 510 and 2000 gives 699. The rest of these numbers give -1, for no entry.
    const Case cases[] = {{0, 0},      {1, 1},      {499, 499}, {500, -1},  {509, -1},
                          {510, 510},  {511, -1},   {700, -1},  {1800, -1}, {1801, 500},
                          {1811, 510}, {2000, 699}, {2001, -1}, {65535, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CommandTable::EntryOf(c.command), c.entry) << c.command;

    CommandTable& table = CommandTable::Instance();
    // These two sit right at the gap between the ranges, so a wrong bound would show up as Record
    // or Answer where the default handler is expected.
    CommandTableOverride at499(499, Record);
    CommandTableOverride at1801(1801, Answer);
    // 500 would be command 1801's entry and 1800 command 499's without the
    // ranges: both reach the default handler.
    EXPECT_EQ(table.HandlerOf(500), ExecuteUnknownCommand);
    EXPECT_EQ(table.HandlerOf(1800), ExecuteUnknownCommand);
    EXPECT_EQ(table.HandlerOf(700), ExecuteUnknownCommand);
    EXPECT_EQ(table.HandlerOf(499), Record);
    EXPECT_EQ(table.HandlerOf(1801), Answer);
    // 510 is its own entry and 1811 - 1301 is 510 too, so both commands must give the same
    // handler.
    EXPECT_EQ(table.HandlerOf(510), ExecuteExternalFunctionCommands);
    EXPECT_EQ(table.HandlerOf(1811), ExecuteExternalFunctionCommands);
}

TEST(CommandTable, OverridesAreUndone) {
    CommandTable& table = CommandTable::Instance();
    CommandHandler before = table.HandlerOf(1);
    {
        // The override lasts as long as this object. Leaving the block destroys it, and that must
        // bring back the handler read before.
        CommandTableOverride swap(1, Record);
        EXPECT_EQ(table.HandlerOf(1), Record);
    }
    EXPECT_EQ(table.HandlerOf(1), before);
}

TEST(CommandTable, BlockCommandSets) {
    CommandTable& table = CommandTable::Instance();
    struct Case {
        BlockCommandSet set;
        uint16_t command;
        bool member;
    };
    // The sets overlap: 14 is in Closers and in RepeatEnds, and 177 is in Closers and in
    // EndSwitch. The false rows check near neighbours, such as 176, which is in Default but not in
    // CaseOrEndSwitch.
    const Case cases[] = {
        {BlockCommandSet::Openers, 174, true},   {BlockCommandSet::Openers, 23, false},
        {BlockCommandSet::Closers, 177, true},   {BlockCommandSet::Closers, 14, true},
        {BlockCommandSet::IfTargets, 27, true},  {BlockCommandSet::EndIf, 26, false},
        {BlockCommandSet::RepeatEnds, 14, true}, {BlockCommandSet::EndWhile, 35, true},
        {BlockCommandSet::EndFor, 172, true},    {BlockCommandSet::CaseOrEndSwitch, 176, false},
        {BlockCommandSet::EndSwitch, 177, true}, {BlockCommandSet::Default, 176, true},
        {BlockCommandSet::Openers, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.IsBlockCommand(c.set, c.command), c.member) << c.command;
}

TEST_F(InterpreterTest, AMethodWithoutLinesEndsAfterItsParametersAndReturnValue) {
    // One byte of code is the shortest method here: lines start at offset 1, so there is none to
    // read.
    ASSERT_TRUE(m_code.SetCode(std::vector<uint8_t>{0}.data(), 1));
    int16_t error = 0;
    auto* locals = new RecordDefinition(error);
    FieldType integer;
    integer.valueType = TypeInteger;
    locals->SetFieldType(1, integer);
    m_context->SetLocalVariableDefinitions(locals);
    // The return value goes to "#5", which holds 9 beforehand.
    VariableReference& returned = m_context->ReturnReference();
    returned.Init();
    returned.m_group = GroupHashVariables;
    returned.m_field = 5;
    ValueCell nine;
    // A value other than empty is stored first, so that finding the variable empty afterwards
    // proves that the run wrote to it.
    nine.SetInteger(9);
    SetVariableValue(returned, nine, false);

    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    // Parameters and return value are dealt with before any line is looked for, so this holds even
    // though no handler ran.
    EXPECT_TRUE(m_context->CallParametersAssigned());
    FullValueCell value;
    GetVariableValue(returned, TypeAsStored, SubtypeNotGiven, value, false);
    EXPECT_TRUE(value.IsEmpty());
    // The position is still at its start, unlike after a method with lines, where it ends at the
    // code length.
    EXPECT_EQ(m_context->NextLineOffset(), 0);
    EXPECT_TRUE(TheScript().commands.empty());
    // The test deletes the definitions itself, so the context lets go of them first. Otherwise it
    // would hold a pointer to freed memory until TearDown.
    m_context->SetLocalVariableDefinitions(nullptr);
    delete locals;
}

TEST_F(InterpreterTest, LinesRunInOrderUntilThePositionPassesTheEnd) {
    Lines({400, 401, 400});
    CommandTableOverride first(400, Record);
    CommandTableOverride second(401, Record);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400, 401, 400}));
    // The count goes up before the handler is called, so the first line already sees 1.
    EXPECT_EQ(TheScript().lineCounts, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(TheScript().contextFound);
    // One more than the last line, since the line number moves on with the next position.
    EXPECT_EQ(m_context->LineNumber(), 4);
    // The current offset stays at the last line that ran. After the leading byte each of these
    // lines takes three bytes, so they start at 1, 4 and 7, and the next offset is 10, the code
    // length.
    EXPECT_EQ(m_context->CurrentLineOffset(), 7);
    EXPECT_EQ(m_context->NextLineOffset(), m_code.CodeLength());
    // The position stays past the end: running again ends at once.
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands.size(), 3u);
}

// Runs the same two lines with different answers from the first. Whether the second line ran shows
// if the answer ended the run.
TEST_F(InterpreterTest, HandlerAnswers) {
    struct Case {
        int16_t answer;
        uint8_t stopOnBreak;
        int16_t result;
        size_t linesRun;
        uint8_t breakSeen;
    };
    // Stop, method end and 1202 come back unchanged. A noticed break turns into CommandQuitAll
    // while stopOnBreak is set, and breakSeen then stays 0.
    const Case cases[] = {
        {CommandStop, 1, CommandStop, 1, 0},
        {CommandMethodEnds, 1, CommandMethodEnds, 1, 0},
        {1202, 1, 1202, 1, 0},
        {CommandBreakNoticed, 1, CommandQuitAll, 1, 0},
        // Stop-on-break off: the break is noted and the method goes on.
        {CommandBreakNoticed, 0, CommandMethodEnds, 2, 1},
    };
    Lines({400, 401});
    CommandTableOverride first(400, Answer);
    CommandTableOverride second(401, Record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TheScript().commands.clear();
        TheScript().answer = c.answer;
        RunState().stopOnBreak = c.stopOnBreak;
        // Cleared for every case, because a break that is merely noted leaves it at 1.
        Interpreter().breakSeen = 0;
        // Sends the context back to its first line. Without this a later case would start where
        // the one before ended and might run nothing.
        m_context->SetNextLineOffset(0);
        EXPECT_EQ(RunMethodLines(m_context, nullptr), c.result);
        EXPECT_EQ(TheScript().commands.size(), c.linesRun);
        EXPECT_EQ(Interpreter().breakSeen, c.breakSeen);
    }
    // A stopped context goes on with the next line.
    TheScript().commands.clear();
    TheScript().answer = CommandStop;
    m_context->SetNextLineOffset(0);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandStop);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400, 401}));
}

TEST_F(InterpreterTest, ARecordedErrorGives99AfterTheLine) {
    Lines({400, 401});
    CommandTableOverride first(400, RecordAnError);
    CommandTableOverride second(401, Record);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandErrorRecorded);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
    // Returning the error uses up the pending code, while the application record keeps number 5
    // for whoever asks later. If the code stayed pending, the next run would have a stale error to
    // report.
    EXPECT_EQ(Interpreter().pendingErrorCode, 0);
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, 5);
    // The next run clears nothing it should not: it goes on with line 2.
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400, 401}));
}

TEST_F(InterpreterTest, ACalleePushedInFrontGivesTheHandlersAnswer) {
    Lines({400, 401});
    CommandTableOverride first(400, PushACallee);
    CommandTableOverride second(401, Record);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandContinue);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
    // The caller is still queued behind the callee, which is what lets it go on later.
    EXPECT_EQ(m_queue.Count(), 2u);
    EXPECT_NE(m_queue.Front(), m_context);
}

TEST_F(InterpreterTest, AContextThatDeletedItselfGives14) {
    Lines({400, 401});
    CommandTableOverride first(400, DeleteOwnContext);
    CommandTableOverride second(401, Record);
    // Read now, because the object is gone after the run and the id is then the one thing left to
    // ask about.
    uint32_t id = m_context->Id();
    // The loop must notice the loss without touching the context again: its position and its code
    // pointer went with it.
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandContextLeftQueue);
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(id));
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
    EXPECT_EQ(m_queue.Count(), 0u);
}

TEST_F(InterpreterTest, APendingSessionErrorGivesReportDataErrorsAnswer) {
    Lines({400, 401});
    CommandTableOverride first(400, LeaveASessionError);
    CommandTableOverride second(401, Record);
    // The answer is the session's error number itself, unlike a recorded error, which gives
    // CommandErrorRecorded.
    EXPECT_EQ(RunMethodLines(m_context, nullptr), FileNotOpen);
    // Reporting clears the error in the session, so it is not reported a second time after a later
    // line.
    EXPECT_EQ(CurrentDataSession()->PendingError(), 0);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
}

TEST_F(InterpreterTest, NumbersWithoutAnEntryReachTheDefaultHandler) {
    // 500 and 1800 would reach 1801's and 499's handlers through the bare
    // entry arithmetic; 510 and 1811 share the external entry.
    Lines({500, 1800, 510, 1811, 499, 1801});
    // One override serves both 510 and 1811, since both lead to entry 510.
    CommandTableOverride external(510, Record);
    CommandTableOverride at499(499, Answer);
    CommandTableOverride at1801(1801, Answer);
    TheScript().answer = 0;
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    // 500 and 1800 are missing because they went to the default handler, which records nothing
    // here. They do not end the run either.
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{510, 1811, 499, 1801}));
    // The two lines the default handler took count for nothing.
    EXPECT_EQ(Interpreter().executedLineCount, 4);
}

TEST_F(InterpreterTest, CommentLinesAreCountedThenDiscounted) {
    Lines({145, 145, 145, 400});
    CommandTableOverride first(400, Record);
    // Command 145 is led through Unknown, so its count is noted before the default handler takes
    // it back.
    CommandTableOverride comment(145, Unknown);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    // Each comment line is counted as it starts (1, 1, 1: the one before
    // was taken back) and the work line sees only itself.
    EXPECT_EQ(TheScript().lineCounts, (std::vector<int32_t>{1, 1, 1, 1}));
    // Four lines were counted and three taken back, which leaves the one of command 400.
    EXPECT_EQ(Interpreter().executedLineCount, 1);
}

TEST_F(InterpreterTest, AnUnqueuedContextAndALineRunningPastTheCode) {
    // Not queued: nothing to compare after a line. The second line claims
    // more bytes than the code holds and ends the walk.
    std::unique_ptr<PendingAction> taken = m_queue.Unlink(m_context);
    ASSERT_TRUE(taken);
    // After the leading byte, 0x01 0x90 is command 400, high byte first, and the following 0x00
    // closes that line. Command 401 (0x01 0x91) starts at offset 4, and its line does not fit into
    // the nine bytes.
    const std::vector<uint8_t> stored = {0x00, 0x01, 0x90, 0x00, 0x01, 0x91, 0x30, 0x00, 0xE0};
    ASSERT_TRUE(m_code.SetCode(stored.data(), static_cast<int32_t>(stored.size())));
    CommandTableOverride first(400, Record);
    CommandTableOverride second(401, Record);
    // A line that does not fit ends the method in the normal way, without an error and without its
    // handler being called.
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
    // Gives the context back to the queue, so that TearDown deletes it as in the other tests.
    m_queue.PushFront(std::move(taken));
}

TEST_F(InterpreterTest, AContextWithoutAMethodStops) {
    // Neither library nor class item: the context has no method to run and
    // stays queued.
    ExecutionContext context(nullptr, 0, 0);
    // The answer is CommandStop, not CommandMethodEnds, which sets a missing method apart from one
    // that is merely empty.
    EXPECT_EQ(RunMethodLines(&context, nullptr), CommandStop);
    // Either state will do: not prepared at all, or prepared with at most the leading byte and so
    // without lines. The order matters, as the code is asked for only when the context is
    // prepared.
    EXPECT_TRUE(context.IsPrepared() == false || context.GetMethodCode()->CodeLength() <= 1);
}

// Builds 130 lines of three bytes behind the leading byte, 391 bytes in all, and expects a single
// run to take them without a pause.
TEST_F(InterpreterTest, MoreThan120LinesAllRun) {
    std::vector<uint8_t> stored = {0x00};
    for (int i = 0; i < 130; ++i) {
        stored.push_back(0x01);
        stored.push_back(0x90);
        stored.push_back(0x00);
    }
    ASSERT_TRUE(m_code.SetCode(stored.data(), static_cast<int32_t>(stored.size())));
    CommandTableOverride first(400, Record);
    EXPECT_EQ(RunMethodLines(m_context, nullptr), CommandMethodEnds);
    EXPECT_EQ(TheScript().commands.size(), 130u);
}

namespace {

// Deletes directly, because no queue owns this context. Record again has to come first, as it
// looks the context up.
int16_t DeleteUnqueuedContext(CommandLine& line, const ItemAddress& address) {
    Record(line, address);
    delete ExecutionContext::FromAddress(address);
    return 0;
}

} // namespace

TEST_F(InterpreterTest, AnUnqueuedContextThatWasDeletedGives14) {
    Lines({400, 401});
    CommandTableOverride first(400, DeleteUnqueuedContext);
    CommandTableOverride second(401, Record);
    // Held by a bare pointer on purpose: the handler deletes it, and an owning pointer here would
    // delete it a second time.
    auto* context = new ExecutionContext(nullptr, 257, 4);
    context->SetMethodCode(&m_code);
    TheScript().context = context;
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandContextLeftQueue);
    EXPECT_EQ(TheScript().commands, (std::vector<uint16_t>{400}));
}

// The answer of FindDuplicateDeclaration is false when a line already declares the name in that
// group, and true when none does.
TEST_F(InterpreterTest, DuplicateDeclarationsOfLocalVariables) {
    int16_t error = 0;
    auto* locals = new RecordDefinition(error);
    FieldType integer;
    integer.valueType = TypeInteger;
    locals->SetFieldType(1, integer);
    locals->SetFieldType(2, integer);
    locals->SetFieldName(1, String255("alpha"));
    locals->SetFieldName(2, String255("beta"));
    m_context->SetLocalVariableDefinitions(locals);
    ItemAddress owner = m_context->Address();
    for (int16_t n = 1; n <= 2; ++n) {
        EditableCommandLine line(CommandDeclareLocal);
        VariableReference reference;
        reference.Init();
        reference.SetAddress(owner);
        reference.m_group = GroupMethodLocals;
        reference.m_field = n;
        line.SetFirstReference(owner, reference);
        m_code.ReplaceLine(n, line);
    }
    String255 alpha;
    VariableReference check;
    check.Init();
    check.SetAddress(owner);
    check.m_group = GroupMethodLocals;
    check.m_field = 1;
    GetVariableName(check, false, alpha, false);
    // Makes sure that names resolve through the context at all. If they did not, the checks below
    // that expect true would pass without proving anything.
    ASSERT_EQ(alpha.Compare(String255("alpha")), 0);
    EXPECT_FALSE(m_code.FindDuplicateDeclaration(owner, GroupMethodLocals, String255("alpha"), 0));
    // The last argument is a line to leave out. With 1 the declaration of alpha itself is passed
    // over, so a line does not clash with its own name.
    EXPECT_TRUE(m_code.FindDuplicateDeclaration(owner, GroupMethodLocals, String255("alpha"), 1));
    EXPECT_TRUE(m_code.FindDuplicateDeclaration(owner, GroupMethodLocals, String255("gamma"), 0));
    // beta is declared, but as a method local, so it does not count for class variables.
    EXPECT_TRUE(m_code.FindDuplicateDeclaration(owner, GroupClassVariables, String255("beta"), 0));
    EXPECT_TRUE(m_code.FindDuplicateDeclaration(owner, GroupMethodLocals, String255(""), 0));
    m_context->SetLocalVariableDefinitions(nullptr);
    delete locals;
}

TEST(QueuedContexts, SerialsAndOwningQueues) {
    // The interpreter tells a context that is still where it was by its
    // queue and its serial number.
    ActionQueue queue;
    auto first = std::make_unique<ExecutionContext>(nullptr, 1, 1);
    auto second = std::make_unique<ExecutionContext>(nullptr, 1, 2);
    ExecutionContext* a = first.get();
    ExecutionContext* b = second.get();
    // Serials go up by one with each new context, so two contexts made one after the other can be
    // told apart by number.
    EXPECT_EQ(b->Serial(), a->Serial() + 1);
    EXPECT_EQ(a->Kind(), PendingActionExecutionContext);
    EXPECT_EQ(a->OwningQueue(), nullptr);
    queue.PushBack(std::move(first));
    // Pushed to the front, b now stands before a, and the checks below rely on that order.
    queue.PushFront(std::move(second));
    EXPECT_EQ(a->OwningQueue(), &queue);
    EXPECT_EQ(queue.Front(), b);
    // The pointer and the serial must both match. A new context that happens to lie at the address
    // of a deleted one has another serial and is not taken for it.
    EXPECT_TRUE(queue.ContainsAfterFront(a, a->Serial()));
    EXPECT_FALSE(queue.ContainsAfterFront(a, a->Serial() + 7));
    // b is in the queue with the right serial, but as the front itself it does not count as being
    // after the front.
    EXPECT_FALSE(queue.ContainsAfterFront(b, b->Serial()));
    std::unique_ptr<PendingAction> taken = queue.Unlink(b);
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(b->OwningQueue(), nullptr);
    // Unlinking a context that is no longer in the queue gives null and changes nothing; a is
    // still the front afterwards.
    EXPECT_EQ(queue.Unlink(b), nullptr);
    EXPECT_EQ(queue.Front(), a);
    queue.DeleteAll();
    EXPECT_EQ(queue.Front(), nullptr);
}
