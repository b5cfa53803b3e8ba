// The block commands run as methods: lines with compiled parameters stored
// in a class and run through the interpreter, with the notes of command 3,
// the variables and the interpreter's answer checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/flow_control.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

using Notes_ = std::vector<std::string>;

// The quotes make the text a string constant in the line's calculation. An apostrophe in the text
// would end the constant early.
Line Note(const std::string& text) {
    return {NoteCommand, "'" + text + "'"};
}
// The calculation is worked out when the line runs, which lets a note record a variable's value on
// each pass of a loop.
Line NoteOf(const std::string& calculation) {
    return {NoteCommand, calculation};
}
Line Set(const std::string& variable, const std::string& calculation) {
    return {1, calculation, Calculation, variable};
}
Line Plain(uint16_t command) {
    return {command};
}
// A false condition goes on to the next else-if or else of the same block, and nested ifs on the
// way are passed over whole.
Line If(const std::string& calculation) {
    return {CommandIfCalculation, calculation};
}
// Tested only when the branches before it failed. Reached from the end of a branch that ran, it
// jumps past the end if, even when its own condition is true.
Line ElseIf(const std::string& calculation) {
    return {CommandElseIfCalculation, calculation};
}
// Tested before each pass, so the body may not run at all. The matching end while is then needed
// to find where to go on, and without it the answer is 8102.
Line While(const std::string& calculation) {
    return {CommandWhileCalculation, calculation};
}
// Tested after the body, which therefore runs at least once; a false condition goes back to the
// repeat.
Line Until(const std::string& calculation) {
    return {CommandUntilCalculation, calculation};
}
Line For(const std::string& variable, const std::string& values) {
    return {CommandForNumber, values, ValueList, variable};
}
Line Switch(const std::string& calculation) {
    return {CommandSwitch, calculation};
}
// One equal value is enough for a match, so 2;3 takes a switch on 2. A branch ends at the next
// case or default and does not fall into it.
Line Case(const std::string& values) {
    return {CommandCase, values, ValueList};
}

class FlowControl : public MethodLinesTest {};

// One method and what running it must give. The notes are compared in full and in order, including
// those written before an error, so they prove the path taken as well as the answer.
struct FlowCase {
    const char* name;
    std::vector<Line> lines;
    int16_t answer;
    Notes_ notes;
};

// The open blocks decide where a jump lands. In the row with next iteration in a switch in a
// repeat, the first pass has I=1, takes case 1 and jumps out of the switch to the until, which
// fails; the second has I=2, matches no case, notes 2 and ends the loop. The open block also picks
// the error number: an end while alone gives 8103, one inside a repeat 8104.
TEST_F(FlowControl, BlocksAsMethods) {
    const Line repeat = Plain(CommandRepeat);
    const Line endWhile = Plain(CommandEndWhile);
    const Line endFor = Plain(CommandEndFor);
    const Line endSwitch = Plain(CommandEndSwitch);
    const Line endIf = Plain(CommandEndIf);
    const Line otherwise = Plain(CommandElse);
    const FlowCase cases[] = {
        {"if false, else-if false, else: the else runs",
         {If("0"), Note("a"), ElseIf("0"), Note("b"), otherwise, Note("c"), endIf, Note("end")},
         CommandMethodEnds,
         {"c", "end"}},
        {"if false, else-if true: only the else-if runs",
         {If("0"), Note("a"), ElseIf("1"), Note("b"), otherwise, Note("c"), endIf, Note("end")},
         CommandMethodEnds,
         {"b", "end"}},
        {"if true: reaching the else jumps after the end if",
         {If("1"), Note("a"), ElseIf("1"), Note("b"), otherwise, Note("c"), endIf, Note("end")},
         CommandMethodEnds,
         {"a", "end"}},
        {"a nested if inside a false branch is passed over",
         {If("0"), If("1"), Note("a"), endIf, otherwise, Note("b"), endIf},
         CommandMethodEnds,
         {"b"}},
        {"an if without end if: the false branch gives 8105", {If("0"), Note("a")}, ErrorEndIfMissing, {}},
        {"a true branch reaching an else without end if gives 8105",
         {If("1"), Note("a"), otherwise, Note("b")},
         ErrorEndIfMissing,
         {"a"}},
        {"repeat until counts to three",
         {Set("I", "0"), repeat, Set("I", "I+1"), NoteOf("I"), Until("I>=3"), Note("end")},
         CommandMethodEnds,
         {"1", "2", "3", "end"}},
        {"a while false at the start does not run",
         {While("0"), Note("a"), endWhile, Note("end")},
         CommandMethodEnds,
         {"end"}},
        {"a while runs until its condition fails",
         {Set("I", "0"), While("I<3"), Set("I", "I+1"), NoteOf("I"), endWhile, Note("end")},
         CommandMethodEnds,
         {"1", "2", "3", "end"}},
        {"a while whose end while is missing gives 8102", {While("0"), Note("a")}, ErrorWhileEndMissing, {}},
        {"a numeric for from 1 to 3",
         {For("I", "1;3"), NoteOf("I"), endFor, NoteOf("I")},
         CommandMethodEnds,
         {"1", "2", "3", "4"}},
        {"a numeric for from 3 to 1 by -1",
         {For("I", "3;1;-1"), NoteOf("I"), endFor},
         CommandMethodEnds,
         {"3", "2", "1"}},
        {"a numeric for from 1 to 0 does not run",
         {For("I", "1;0"), NoteOf("I"), endFor, Note("end")},
         CommandMethodEnds,
         {"end"}},
        {"a step of 0 with the start below the end runs no iteration",
         {For("I", "1;5;0"), NoteOf("I"), endFor, Note("end")},
         CommandMethodEnds,
         {"end"}},
        {"a numeric for needs two values", {For("I", "1"), endFor}, ErrorForNeedsTwoValues, {}},
        {"a for that does not run needs its end for", {For("I", "1;0"), Note("a")}, ErrorEndForMissing, {}},
        {"break leaves the innermost loop",
         {For("I", "1;5"), If("I=3"), Plain(CommandBreak), endIf, NoteOf("I"), endFor, Note("end")},
         CommandMethodEnds,
         {"1", "2", "end"}},
        {"break inside a while",
         {Set("I", "0"), While("1"), Set("I", "I+1"), If("I=2"), Plain(CommandBreak), endIf, NoteOf("I"),
          endWhile, Note("end")},
         CommandMethodEnds,
         {"1", "end"}},
        {"next iteration in a for steps the end for",
         {For("I", "1;4"), If("I=2"), Plain(CommandNextIteration), endIf, NoteOf("I"), endFor},
         CommandMethodEnds,
         {"1", "3", "4"}},
        {"next iteration in a while tests the while again",
         {Set("I", "0"), While("I<3"), Set("I", "I+1"), If("I=2"), Plain(CommandNextIteration), endIf,
          NoteOf("I"), endWhile},
         CommandMethodEnds,
         {"1", "3"}},
        {"next iteration inside a switch inside a repeat makes the until run next",
         {Set("I", "0"), repeat, Set("I", "I+1"), Switch("I"), Case("1"), Plain(CommandNextIteration),
          Note("x"), endSwitch, NoteOf("I"), Until("I>=2")},
         CommandMethodEnds,
         {"2"}},
        {"a switch takes the matching case",
         {Switch("2"), Case("1"), Note("one"), Case("2;3"), Note("two"), Plain(CommandDefault), Note("other"),
          endSwitch, Note("end")},
         CommandMethodEnds,
         {"two", "end"}},
        {"a switch without a match takes its default",
         {Switch("9"), Case("1"), Note("one"), Plain(CommandDefault), Note("other"), Case("2"), Note("two"),
          endSwitch, Note("end")},
         CommandMethodEnds,
         {"other", "end"}},
        {"a switch with no match and no default goes on after the end switch",
         {Switch("9"), Case("1"), Note("one"), endSwitch, Note("end")},
         CommandMethodEnds,
         {"end"}},
        {"a matching last case runs to the end switch",
         {Switch("'b'"), Case("'a'"), Note("a"), Case("'b'"), Note("b"), endSwitch, Note("end")},
         CommandMethodEnds,
         {"b", "end"}},
        {"break switch inside a loop leaves only the switch",
         {For("I", "1;2"), Switch("1"), Case("1"), Plain(CommandBreakSwitch), Note("x"), endSwitch,
          NoteOf("I"), endFor},
         CommandMethodEnds,
         {"1", "2"}},
        {"break switch in a loop outside a switch gives 8227",
         {repeat, Plain(CommandBreakSwitch), Until("1")},
         ErrorBreakSwitchOutsideSwitch,
         {}},
        {"until without repeat gives 8101", {Until("1")}, ErrorUntilWithoutRepeat, {}},
        {"until on a while gives 8102", {While("1"), Until("1"), endWhile}, ErrorWhileEndMissing, {}},
        {"end while without a block gives 8103", {endWhile}, ErrorEndWhileWithoutWhile, {}},
        {"end while on a repeat gives 8104", {repeat, endWhile}, ErrorNotInWhile, {}},
        {"break without a block gives 8106", {Plain(CommandBreak)}, ErrorBreakOutsideBlock, {}},
        {"next iteration without a block gives 8107",
         {Plain(CommandNextIteration)},
         ErrorNextOutsideBlock,
         {}},
        {"break in a repeat without until gives 8104", {repeat, Plain(CommandBreak)}, ErrorNotInWhile, {}},
        {"end for without a block gives 8197", {endFor}, ErrorEndForWithoutFor, {}},
        {"end for on a while gives 8194", {While("1"), endFor}, ErrorEndForMissing, {}},
        {"a switch without end switch gives 8196", {Switch("1"), Note("a")}, ErrorSwitchStructure, {}},
        {"a case without a value gives 8198",
         {Switch("1"), {CommandCase}, endSwitch},
         ErrorNoSwitchValue,
         {}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is stored as method 1, so notes, queue and method cache are emptied first;
        // otherwise something left from the case before could pass for this one's result.
        Notes().clear();
        m_queue.DeleteAll();
        MethodCache::Destroy();
        Store(1, c.lines);
        Interpreter().executedLineCount = 0;
        EXPECT_EQ(RunAlone(1), c.answer);
        EXPECT_EQ(Notes(), c.notes);
    }
}

TEST_F(FlowControl, BlockLinesAreNotCounted) {
    // The for body notes a three times and the if notes b once, which makes 4. The set line and
    // the lines that open and close the blocks add nothing.
    Store(1, {Set("I", "0"), For("J", "1;3"), Note("a"), Plain(CommandEndFor), If("1"), Note("b"),
              Plain(CommandEndIf)});
    Interpreter().executedLineCount = 0;
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    // Only the four notes did work.
    EXPECT_EQ(Interpreter().executedLineCount, 4);
}

TEST_F(FlowControl, TenNestedRepeatsRunAndAnEleventhGives8108) {
    // Each until closes the innermost open repeat and is true at once, so ten of them unwind ten
    // levels after a single pass.
    std::vector<Line> lines(10, Plain(CommandRepeat));
    lines.push_back(Note("in"));
    for (int i = 0; i < 10; ++i)
        lines.push_back(Until("1"));
    Store(1, lines);
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(Notes(), Notes_{"in"});

    // The added repeat has no until of its own, but that does not matter: the eleventh repeat
    // fails before an until is reached. The context still holds ten blocks afterwards, so the
    // refused one was not added.
    lines.insert(lines.begin(), Plain(CommandRepeat));
    Store(2, lines);
    ExecutionContext* context = nullptr;
    EXPECT_EQ(RunAlone(2, &context), ErrorLoopsTooDeep);
    EXPECT_EQ(context->BlockDepth(), 10);
}

// A handler that notes the block depth of the running context.
int16_t NoteDepth(CommandLine&, const ItemAddress& address) {
    Notes().push_back(std::to_string(ExecutionContext::FromAddress(address)->BlockDepth()));
    return 0;
}

TEST_F(FlowControl, AWhileKeepsOneLevelWhileItLoops) {
    CommandTableOverride depth(4, NoteDepth);
    // Command 4 notes the depth once in each pass and once after the loop. A while that opened a
    // new level on each test would give 1, 2, 3 instead of 1, 1, 1, and a level left open would
    // show in place of the final 0.
    Store(1, {Set("I", "0"), While("I<3"), Set("I", "I+1"), Plain(4), Plain(CommandEndWhile), Plain(4)});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(Notes(), (Notes_{"1", "1", "1", "0"}));
}

TEST_F(FlowControl, TheCachedPathRunsTheSameBlocks) {
    // For I=1 and again for I=2, J=1 takes the case and notes I/J, and J=2 takes the default and
    // notes d. The false if after the loops goes to its else, which notes end.
    Store(1, {Set("I", "0"), While("I<2"), Set("I", "I+1"), For("J", "1;2"), Switch("J"), Case("1"),
              NoteOf("con(I;'/';J)"), Plain(CommandDefault), Note("d"), Plain(CommandEndSwitch),
              Plain(CommandEndFor), Plain(CommandEndWhile), If("0"), Note("x"), Plain(CommandElse),
              Note("end"), Plain(CommandEndIf)});
    ExecutionContext* context = Queue(1);
    // Set before the run, as the choice of path depends on it. The later check that the context
    // holds a cached method proves that the cached path was taken.
    context->SetMayBeCached(true);
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandMethodEnds);
    EXPECT_TRUE(context->HoldsCachedMethod());
    EXPECT_EQ(Notes(), (Notes_{"1/1", "d", "2/1", "d", "end"}));
}

// A current list of five lines held by the library variable L; lines 2
// and 4 are selected.
class ForOverCurrentList : public FlowControl {
protected:
    void SetUp() override {
        FlowControl::SetUp();
        // A failed assertion in the base SetUp only returns from that function, so this check
        // keeps the rest from running on a half-made fixture.
        if (HasFatalFailure())
            return;
        auto* lines = new ListObject();
        int16_t error = 0;
        lines->InitList(1, error);
        ASSERT_EQ(error, 0);
        for (int32_t n = 1; n <= 5; ++n) {
            int32_t made = 0;
            lines->InsertLine(n, nullptr, 0, made);
        }
        lines->SetLineFlag(2, true, 0);
        lines->SetLineFlag(4, true, 0);
        FullValueCell value;
        value.SetList(lines, true);
        VariableReference reference = Reference("L");
        SetVariableValue(reference, value, false);
        // The current list is set as a reference to L, so the loop reaches the list through the
        // variable, which is given its value first.
        RunState().currentList.Assign(reference);
        reference.Clear();
    }
    // Notes the current line of the current list.
    static int16_t NoteCurrentLine(CommandLine&, const ItemAddress&) {
        ListHandle list;
        list.FromReference(&RunState().currentList);
        Notes().push_back(std::to_string(list.CurrentLine()));
        return 0;
    }
};

TEST_F(ForOverCurrentList, LinesUpDownAndSelected) {
    CommandTableOverride note(4, NoteCurrentLine);
    const struct {
        const char* name;
        std::vector<int16_t> options;
        std::string values;
        Notes_ notes;
    } cases[] = {
        {"every line", {}, "", {"1", "2", "3", "4", "5"}},
        {"downwards", {3}, "", {"5", "4", "3", "2", "1"}},
        {"selected lines only", {1}, "", {"2", "4"}},
        {"selected lines downwards", {1, 3}, "", {"4", "2"}},
        {"from line 2 to 4", {}, "2;4", {"2", "3", "4"}},
        {"by two", {}, "1;5;2", {"1", "3", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Notes().clear();
        m_queue.DeleteAll();
        Line loop{CommandForListLines, c.values, ValueList, "", c.options};
        Store(1, {loop, Plain(4), Plain(CommandEndFor), Note("end")});
        EXPECT_EQ(RunAlone(1), CommandMethodEnds);
        Notes_ expected = c.notes;
        expected.push_back("end");
        EXPECT_EQ(Notes(), expected);
    }
}

TEST_F(ForOverCurrentList, AnEmptyListRunsNoIterationAndNoListGives8178) {
    ListHandle list;
    list.FromReference(&RunState().currentList);
    // This empties the list but leaves the current list reference in place, so the loop has no
    // lines to visit and is passed over without an error.
    list.ClearLines();
    Store(1, {{CommandForListLines}, Note("in"), Plain(CommandEndFor), Note("end")});
    EXPECT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(Notes(), Notes_{"end"});

    // Now there is no list to walk at all, which is an error. Method 1 is still stored, so it is
    // run again without storing it anew.
    RunState().currentList.Clear();
    m_queue.DeleteAll();
    EXPECT_EQ(RunAlone(1), ErrorNoCurrentList);
}

} // namespace
