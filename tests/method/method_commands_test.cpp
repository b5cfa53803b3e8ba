// Assignment, calls, endings and messages run as methods through the
// method queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_state_source.h"
#include "data/data_errors.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/assignment_commands.h"
#include "method/run/flow_control.h"
#include "method/run/method_names.h"
#include "shell/app/program_message_box.h"
#include "shell/app/working_message.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

using Notes_ = std::vector<std::string>;
// Goes into the third member of a Line whose text designates a method, with or without values in
// brackets. Assignment lines put Calculation in the same place.
constexpr int16_t CallList = 4;

Line Note(const std::string& calculation) {
    return {NoteCommand, calculation};
}
// The options are numbers attached to the line. Option 1 makes the assignment indirect: the text
// held by the variable then names the one that receives the value.
Line Set(const std::string& variable, const std::string& calculation, std::vector<int16_t> options = {}) {
    return {CommandAssign, calculation, Calculation, variable, options};
}
Line Call(const std::string& designator) {
    return {CommandCall, designator, CallList};
}

class MethodCommands : public MethodLinesTest {
protected:
    // Runs the queue until it is empty.
    void RunQueue() {
        // The limit of 100 rounds ends the test even if something keeps refilling the queue. The
        // expectations after the call then run against whatever was reached.
        for (int i = 0; i < 100 && !m_queue.IsEmpty(); ++i)
            m_queue.RunReady();
    }
};

TEST_F(MethodCommands, IndirectAssignment) {
    // T first holds 'U', so the indirect assignment puts 'named' into U and leaves T alone. T is
    // then emptied, the next indirect assignment has no target, and 'x' appears nowhere.
    Store(1, {Set("T", "'U'"), Set("T", "'named'", {1}), Note("U"), Set("T", "''"), Set("T", "'x'", {1}),
              Note("T")});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    // The second indirect assignment finds an empty name and assigns nothing.
    EXPECT_EQ(Notes(), (Notes_{"named", ""}));

    // Unlike an empty name, a name that is present but resolves to nothing stops the method with
    // an error.
    Store(2, {Set("T", "'NOSUCHNAME'"), Set("T", "1", {1})});
    EXPECT_EQ(RunAlone(2), ErrorNameNotResolved);
}

TEST_F(MethodCommands, AnAssignmentInsideAReversalBlockIsUndoneWhenTheMethodEnds) {
    SetNumber("N", 5);
    // The note stands after the end of the block and still reads 7, so the undo waits for the end
    // of the method. S is set outside the block and keeps its 8, while N goes back to 5.
    Store(1, {{CommandBeginReversal}, Set("N", "7"), {CommandEndReversal}, Set("S", "8"), Note("N")});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), Notes_{"7"});
    EXPECT_EQ(Value("N"), "5");
    EXPECT_EQ(Value("S"), "8");
}

TEST_F(MethodCommands, ACallRunsTheCalleeBeforeTheRestOfTheCaller) {
    Store(1, {Note("'one'"), Call("2"), Note("'one again'")});
    // The quit ends only the callee. The caller goes on at the line after its call.
    Store(2, {Note("'two'"), {CommandQuitMethod}, Note("'never'")});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), (Notes_{"one", "two", "one again"}));
}

TEST_F(MethodCommands, AReturnValueReachesTheCallersVariableAndTheCalleeGoesOn) {
    Store(1, {{CommandCallReturning, "2", CallList, "T"}, Note("T")});
    // Setting the return value does not end the callee, so its note comes first. The caller reads
    // T only once the callee has finished.
    Store(2,
          {{CommandReturnValue, "'given'"}, Note("'still running'"), {CommandQuitMethod}, Note("'never'")});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), (Notes_{"still running", "given"}));
}

CommandState DisableAll(int32_t) {
    return CommandState::Disabled;
}

TEST_F(MethodCommands, ABuiltInCommandIsPostedWhenItIsEnabled) {
    // A designator of 11000 plus a number calls the built-in command of that number, so 11005
    // stands for command 5, the one looked for in the queue below.
    Store(1, {Call("11005"), Note("'after'")});
    ExecutionContext* caller = Queue(1);
    // The lines are run directly instead of through RunQueue, which would also carry out the
    // posted action before it could be inspected.
    EXPECT_EQ(RunMethodLines(caller, nullptr), CommandContinue);
    // The command action waits in front of the caller.
    ASSERT_GE(m_queue.Count(), 2u);
    bool posted = false;
    // The queue holds method contexts as well as command actions, so the kind must be tested
    // before the cast.
    for (PendingAction* item = m_queue.Front(); item != nullptr; item = item->Next())
        if (item->Kind() == PendingActionCommand && static_cast<CommandAction*>(item)->Command() == 5)
            posted = true;
    EXPECT_TRUE(posted);
    // This removes the first caller too, so its pointer is taken anew below and the later count
    // starts from an empty queue.
    m_queue.DeleteAll();

    CommandStateSource previous = SetCommandStateSource(DisableAll);
    caller = Queue(1);
    EXPECT_EQ(RunMethodLines(caller, nullptr), CommandMethodEnds);
    // A disabled command is skipped without an error and the method runs to its end in one go. The
    // one item left is the caller itself, which RunMethodLines does not take out of the queue.
    EXPECT_EQ(m_queue.Count(), 1u);
    SetCommandStateSource(previous);
}

TEST_F(MethodCommands, ClearingTheQueueLeavesOnlyTheRunningMethod) {
    Store(1, {{CommandClearMethodQueue}, Note("'alone'")});
    Store(2, {Note("'two'")});
    Queue(2);
    Queue(2);
    // The qualified name calls the base class's Append itself, whatever the queue's own class
    // declares under that name.
    m_queue.ActionQueue::Append(std::make_unique<CommandAction>(5));
    // Queued last, method 1 still runs first, because Queue puts a method ahead of what is
    // waiting. Otherwise both runs of method 2 would leave their notes before the clearing.
    Queue(1);
    ASSERT_EQ(m_queue.Count(), 4u);
    RunQueue();
    EXPECT_EQ(Notes(), Notes_{"alone"});
}

TEST_F(MethodCommands, QuittingWithCallersEndsTheMethodsWaitingBehind) {
    Store(1, {Note("'caller'"), Call("2"), Note("'never'")});
    Store(2, {Note("'callee'"), {CommandQuitWithCallersAlso}, Note("'never'")});
    Store(3, {Note("'later'")});
    m_queue.ActionQueue::Append(std::make_unique<CommandAction>(5));
    Queue(3);
    Queue(1);
    // Method 3 waits behind 1, the command action behind both.
    RunQueue();
    // Method 3 was deleted with the caller; the command action ran.
    EXPECT_EQ(Notes(), (Notes_{"caller", "callee"}));
}

TEST_F(MethodCommands, EndingsAndTheCommandFlag) {
    const struct {
        uint16_t command;
        int16_t answer;
        int flag;
    } cases[] = {
        {CommandQuitMethod, CommandMethodEnds, 1},
        {CommandQuitMethodFlagTrue, CommandMethodEnds, 1},
        {CommandQuitMethodFlagFalse, CommandMethodEnds, 0},
        {CommandQuitAllMethods, CommandQuitAll, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        m_queue.DeleteAll();
        // The flag starts at 1 in each case, so the 0 expected after CommandQuitMethodFlagFalse
        // has to come from the command itself.
        RunState().commandFlag = 1;
        Store(1, {{c.command}, Note("'after'")});
        Notes().clear();
        EXPECT_EQ(RunAlone(1), c.answer);
        EXPECT_EQ(RunState().commandFlag, c.flag);
        EXPECT_TRUE(Notes().empty());
    }
}

TEST_F(MethodCommands, QuestionsSetTheCommandFlag) {
    std::vector<std::string> shown;
    // Answers yes to each question and keeps its text. The lambda refers to the local vector, so
    // it must be taken out again before the test returns.
    SetMessageBoxResponder([&](int32_t, const CountedString& text) {
        shown.push_back(Text(text));
        return true;
    });
    RunState().commandFlag = 0;
    Store(1, {{CommandYesNoQuestion, "'Go on?'"}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(shown, Notes_{"Go on?"});
    SetMessageBoxResponder(nullptr);
}

TEST_F(MethodCommands, AWorkingMessageOpensOnceInALoopAndKeepsItsWholeParameter) {
    // The calculation is 5 + 250 + 8 = 263 characters long, more than a String255 holds, while the
    // text it yields has 253 and fits.
    std::string body(250, 'x');
    Store(1, {{CommandForNumber, "1;3", ValueList, "I"},
              {CommandWorkingMessage, "con('" + body + "';'END')"},
              {CommandEndFor},
              {CommandRefreshWorkingMessage}});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    ASSERT_TRUE(IsWorkingMessageShown());
    // Opened once, then only its count went on.
    EXPECT_EQ(CurrentWorkingMessage()->count, 3);
    WorkingMessageLine& opened = WorkingMessageLine::Instance();
    EXPECT_GT(opened.ParameterLength(), 255);
    String255 text;
    opened.EvaluateText(text);
    EXPECT_EQ(Text(text), body + "END");
    // The window and the remembered line are reached through global functions, so they would
    // otherwise outlive this test.
    CloseWorkingMessage();
    opened.Clear();
}

TEST_F(MethodCommands, ACalleesLocalsAreItsOwn) {
    // Both methods use the local field that "%x" compiles to.
    Store(1, {Set("%x", "1"), Call("7"), Note("%x")});
    // The first note gives 0 and not the caller's 1, as the callee starts with a fresh field. Its
    // 2 is equally unseen by the caller, which still reads 1 after the call.
    Store(7, {Note("%x"), Set("%x", "2"), Note("%x")});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), (Notes_{"0", "2", "1"}));
}

TEST_F(MethodCommands, TheCallsValuesReachTheCalleesParameters) {
    // "%%1" is a text, "%2" a number; "%0" receives the count of the values
    // given.
    Store(7, {Note("%%1"), Note("%2"), Note("%0")});
    // The last note counts the values given, not those that found a parameter: three values give 3
    // although only two arrive.
    const struct {
        const char* name;
        Line call;
        Notes_ notes;
    } cases[] = {
        {"as many values as parameters", Call("7('given';2+3)"), {"given", "5", "2"}},
        {"fewer values: the rest keep their initial value", Call("7('given')"), {"given", "0", "1"}},
        {"more values: the extra one is dropped", Call("7('given';2+3;9)"), {"given", "5", "3"}},
        {"no values", Call("7"), {"", "0", "0"}},
        {"variables of the caller", Call("7(T;N+1)"), {"caller's", "4", "2"}},
    };
    // Values are worked out with the caller's variables before the callee starts, so N+1 arrives
    // as 4.
    SetNumber("N", 3);
    // The doubled quote stands for a single one within the quoted text.
    Store(2, {Set("T", "'caller''s'")});
    Queue(2);
    RunQueue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(1, {c.call});
        Notes().clear();
        Queue(1);
        RunQueue();
        EXPECT_EQ(Notes(), c.notes);
    }
}

TEST_F(MethodCommands, ACallWithValuesAndAReturnValue) {
    // The values 4 and 5 arrive as %1 and %2, and their product 20 goes into N, which the caller
    // then notes.
    Store(1, {{CommandCallReturning, "8(4;5)", CallList, "N"}, Note("N")});
    Store(8, {{CommandReturnValue, "%1*%2"}, {CommandQuitMethod}});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), Notes_{"20"});
}

TEST_F(MethodCommands, ACallMissingARequiredValueFailsAndQueuesNothing) {
    // Parameters declared before the end of the parameters must be given.
    Store(9, {{CommandDeclareParameter, "", Calculation, "%%A"},
              {CommandDeclareParameter, "", Calculation, "%%B"},
              {CommandEndOfParameters},
              Note("con(%%A;%%B)")});
    Store(1, {Call("9('a')"), Note("'never'")});
    ExecutionContext* caller = Queue(1);
    // The check is made at the call, before a context for the callee enters the queue. Only the
    // caller is left there, and neither method has noted anything.
    EXPECT_EQ(RunMethodLines(caller, nullptr), RequiredParameterMissing);
    EXPECT_EQ(m_queue.Count(), 1u);
    EXPECT_EQ(m_queue.Front(), caller);
    EXPECT_TRUE(Notes().empty());

    // The failed caller is still queued and would run again if it were not removed.
    m_queue.DeleteAll();
    Store(1, {Call("9('a';'b')")});
    Queue(1);
    RunQueue();
    EXPECT_EQ(Notes(), Notes_{"ab"});
}

TEST_F(MethodCommands, MethodNamesForCalls) {
    // Built by hand because this method needs a name, while those made by Store have none.
    MethodCode named;
    EditableCommandLine line;
    Build(Note("'x'"), line);
    named.ReplaceLine(1, line);
    named.SetMethodNumber(2);
    named.Name().Copy(String255("Total"));
    int16_t error = 0;
    ClassMethodTable table(TestLibrary(), MethodClass, error);
    ASSERT_EQ(table.StoreMethod(named), 0);
    Store(0, {Note("'a'")});
    Store(1, {Note("'b'")});
    ASSERT_EQ(table.GetMethodCount(), 3);

    String255 name;
    int16_t number = -1;
    EXPECT_TRUE(GetMethodNameForCall(TestLibrary(), MethodClass, 2, name, number));
    EXPECT_EQ(Text(name), "Total");
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(GetMethodNameForCall(TestLibrary(), MethodClass, 3, name, number));
    EXPECT_FALSE(GetMethodNameForCall(TestLibrary(), MethodClass, -1, name, number));
    // A lookup that fails still writes its outputs: number gets the number asked for and name is
    // empty.
    EXPECT_FALSE(GetMethodNameForCall(nullptr, 0, 11999, name, number));
    EXPECT_EQ(number, 11999);
    EXPECT_EQ(name.Length(), 0);

    // A method called by its name.
    Store(5, {Call("Total")});
    Queue(5);
    RunQueue();
    EXPECT_EQ(Notes(), Notes_{"x"});

    // Stepping through the named methods: 0 and 1 have code but no name.
    int32_t index = -1;
    std::vector<std::string> steps;
    // An index of -1 stands for the position before the first method, and the walk leaves it at -1
    // again when it ends. Numbers 3 and 4 hold no method and are passed over.
    while (NextMethodName(TestLibrary(), MethodClass, index, name, number))
        steps.push_back(std::to_string(index) + ":" + Text(name) + ":" + std::to_string(number));
    EXPECT_EQ(steps, (Notes_{"0::0", "1::0", "2:Total:2", "5::0"}));
    EXPECT_EQ(index, -1);

    // From a library to itself no prefix is needed, so the earlier content of name is replaced by
    // an empty text.
    BuildLibraryPrefix(name, TestLibrary(), TestLibrary());
    EXPECT_EQ(name.Length(), 0);
}

TEST_F(MethodCommands, AMethodThatOnlyCallsABuiltInCommand) {
    ItemAddress address;
    address.SetFromLibraryItem(TestLibrary(), MethodClass);
    const struct {
        const char* name;
        std::vector<Line> lines;
        bool sole;
        int32_t number;
    } cases[] = {
        {"one call of a built-in command", {{CommandCommentB}, Call("11042")}, true, 42},
        {"a call of a method", {Call("3")}, false, 0},
        {"two calls", {Call("11042"), Call("11042")}, false, 0},
        {"a call and another line", {Call("11042"), Note("'x'")}, false, 0},
        {"no line", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MethodCode code;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EditableCommandLine line;
            Build(c.lines[i], line);
            // Method lines are numbered from 1, the vector from 0.
            code.ReplaceLine(static_cast<int16_t>(i + 1), line);
        }
        // Starting at -1 shows that the number is set to 0 when the answer is false. A comment
        // line does not count, so the first case still yields 42 from 11042.
        int32_t number = -1;
        EXPECT_EQ(code.GetSoleBuiltInCall(address, number), c.sole);
        EXPECT_EQ(number, c.number);
    }
}

TEST_F(MethodCommands, AllowingCachingSwitchesToTheCachedPath) {
    Store(1, {{CommandAllowCaching}, Note("'cached'")});
    ExecutionContext* context = nullptr;
    // The run stops to go on along the cached path.
    EXPECT_EQ(RunAlone(1, &context), CommandContinue);
    EXPECT_TRUE(context->HoldsCachedMethod());
    // The second run takes the same context and goes on after the caching line, so the note is
    // made exactly once.
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandMethodEnds);
    EXPECT_EQ(Notes(), Notes_{"cached"});
}

TEST_F(MethodCommands, AssignmentThroughANotationPathIsRefusedUntilPathsCanBeAssigned) {
    // The reference T is what brings the refusal. Method 2 has the same line without one and runs
    // on to its note.
    Store(1, {{CommandNotationAssign, "1", Calculation, "T"}});
    EXPECT_EQ(RunAlone(1), ErrorNotationAssignmentRefused);
    // A line whose reference names nothing does nothing.
    Store(2, {{CommandNotationAssign, "1"}, Note("'after'")});
    EXPECT_EQ(RunAlone(2), CommandMethodEnds);
    EXPECT_EQ(Notes(), Notes_{"after"});
}

} // namespace
