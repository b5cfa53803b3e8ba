// The block structure check of method listings, fed whole methods line by
// line with a final call.
#include <gtest/gtest.h>

#include <vector>

#include "method/command_numbers.h"
#include "method/stored_method_line.h"
#include "method/text/block_structure.h"

namespace {

// Feeds a list of command numbers through the block structure check in listing order and collects
// the error for every line, 0 meaning none, plus the error of the closing call. One state object
// is carried through all the calls, because a line such as an else can be judged only by the
// blocks opened before it. The test table then compares both results, which separates a misplaced
// line from a block left open at the end.
struct Checked {
    std::vector<int16_t> lines;
    int16_t final = 0;
};

Checked Check(const std::vector<uint16_t>& commands) {
    BlockCheckState state;
    // One entry for every line and one to spare, so a method in which every line opens a block
    // still has room.
    state.stack.resize(commands.size() + 1);
    Checked result;
    for (size_t i = 0; i < commands.size(); ++i) {
        EditableCommandLine line(commands[i]);
        // The flag for the first line is true at index 0 alone; later calls build on the state
        // that earlier ones left.
        result.lines.push_back(CheckBlockStructure(line, i == 0, false, state));
    }
    EditableCommandLine last(0);
    // The closing call carries command 0 and no line of the method. For an empty method it is also
    // the first call, so it passes the first-line flag itself.
    result.final = CheckBlockStructure(last, commands.empty(), true, state);
    return result;
}

TEST(BlockStructure, MethodsAndTheirErrors) {
    // The final number depends on the block still open: an if gives 2959, a repeat 2958, a for
    // 2969. Not every line error silences it: after a stray else (2954) an open while still gives
    // 2962, but an end while that meets an if (2960) leaves the closing call at 0, although two
    // blocks were opened.
    const struct {
        const char* name;
        std::vector<uint16_t> commands;
        std::vector<int16_t> lines;
        int16_t final;
    } cases[] = {
        {"well nested blocks",
         {CommandIfCalculation, CommandRepeat, CommandForNumber, CommandBreak, CommandEndFor,
          CommandUntilNever, CommandElseIfCalculation, CommandElse, CommandEndIf},
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         0},
        {"a second else is reported and the end stays quiet",
         {CommandIfCalculation, CommandElse, CommandElse, CommandEndIf},
         {0, 0, 2956, 0},
         0},
        {"an else-if after an else does not break the structure",
         {CommandIfCalculation, CommandElse, CommandElseIfCalculation},
         {0, 0, 2955},
         2959},
        {"an else without if", {CommandElse, CommandWhileCalculation}, {2954, 0}, 2962},
        {"an end while on an if breaks the structure",
         {CommandWhileCalculation, CommandIfCalculation, CommandEndWhile},
         {0, 0, 2960},
         0},
        {"a switch without a case", {CommandSwitch, CommandEndSwitch}, {0, 2974}, 0},
        {"a switch with a default",
         {CommandSwitch, CommandDefault, CommandBreakSwitch, CommandEndSwitch},
         {0, 0, 0, 0},
         0},
        {"break switch outside a case",
         {CommandRepeat, CommandBreakSwitch, CommandUntilNever},
         {0, 2972, 0},
         0},
        {"break and next outside loops",
         {CommandIfCalculation, CommandBreak, CommandNextIteration, CommandEndIf},
         {0, 2964, 2965, 0},
         0},
        {"the match text after a comment", {CommandCommentB, CommandMatchLine}, {0, 0}, 0},
        {"the match text after a line of work", {1, CommandMatchLine, CommandCommentA}, {0, 2967, 2966}, 0},
        {"blocks left open", {CommandBeginReversal}, {0}, 2963},
        {"a repeat left open", {CommandRepeat}, {0}, 2958},
        {"a for left open", {CommandForListLines}, {0}, 2969},
        {"a switch left open", {CommandSwitch, CommandCase}, {0, 0}, 2970},
        {"closers without openers", {CommandEndReversal}, {2961}, 0},
        {"an until without repeat", {CommandUntilCalculation}, {2957}, 0},
        {"an end for without for", {CommandEndFor}, {2968}, 0},
        {"a case outside a switch", {CommandCase}, {2973}, 0},
        {"an end switch outside a switch", {CommandEndSwitch}, {2971}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Checked result = Check(c.commands);
        // Whole vectors are compared, so an extra error on a correct line fails just like a
        // missing one.
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.final, c.final);
    }
}

} // namespace
