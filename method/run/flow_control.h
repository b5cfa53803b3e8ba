// The block commands of the method language: if, repeat, while, for,
// switch and reversal blocks.
//
// Blocks are not compiled into jumps. Each block command tests its
// condition and, when it must go elsewhere, searches forward through the
// stored lines for the matching end line, counting nested blocks, and moves
// the context there. Loops and switches keep a level on the context's block
// stack: its resume offset and line bring the end line back to the loop's
// first line. A while level holds minus the offset of the while line
// itself, so that its end goes back to the while, which tests and pushes
// again. Everything lives in the context, so a method suspended inside a
// loop resumes where it was.
//
// Every handler takes back the line's count (block lines are not counted)
// and does nothing without a context.
#pragma once

#include <cstdint>

#include "method/command_table.h"

class ExecutionContext;
class MethodRunState;
enum class IdleWaitDue : uint8_t;

int16_t ExecuteBeginReversalCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteEndReversalCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteUntilCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteIfCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteElseCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteRepeatCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteWhileCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteEndWhileCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteBreakCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteNextIterationCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteForCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteEndForCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteSwitchCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteCaseCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteEndSwitchCommand(CommandLine& line, const ItemAddress& address);

// The line the forward search found.
struct FoundBlockLine {
    uint16_t command = 0;
    int32_t offset = 0;
    int32_t number = 0;
};

// Searches from the context's next line for a line of the set at nesting 0
// and moves the context to it (its offset current, the line after it next);
// 0 and the position unchanged when the code ends first. The cached
// method's decoded lines are walked when the context holds one, the stored
// code otherwise.
uint16_t FindBlockEnd(ExecutionContext& context, BlockCommandSet targets, FoundBlockLine* found = nullptr);

// Whether a loop at value goes on towards end: a positive step while value
// is at most end, any other step while value is at least end.
inline bool LoopRangeTest(double value, double end, double step) {
    return step > 0 ? value <= end : value >= end;
}

// The break test that loops make first (the break key polled at most every
// few ticks): true with the answer when the handler must end at once.
bool LoopBreakTest(int16_t& answer);
// The same test made with the run state that RunState gives, for a caller
// that keeps it while nothing has been dispatched.
bool LoopBreakTest(MethodRunState& state, int16_t& answer);
// The same test in its two halves (IdleWaitTest and IdleWaitPoll), for a
// caller that skips the turns where it does nothing: LoopBreakTestDue
// reads what the test reads first and answers whether the break key would
// be polled; while it answers IdleWaitDue::No the test would have done no
// more. Otherwise FinishLoopBreakTest makes the rest and answers as
// LoopBreakTest.
IdleWaitDue LoopBreakTestDue(MethodRunState& state);
bool FinishLoopBreakTest(MethodRunState& state, IdleWaitDue due, int16_t& answer);
// The end of a turn of the number loop at the level, as End for makes it
// after its break test: the loop variable stepped (through the end line's
// way when it keeps one), then the context moved back to the loop's first
// line (true) or the level popped (false, the loop is over).
bool EndNumberLoopTurn(ExecutionContext& context, int16_t level, CommandLine& endLine);
// Its last part, once the loop variable holds value.
bool FinishNumberLoopTurn(ExecutionContext& context, int16_t level, double value);
