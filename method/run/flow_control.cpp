/*
 * Runs the commands that steer a method: if, repeat, while, for, switch, break, next and reversal
 * recording. The handlers find the running context through the address they are given and change
 * where it goes on. They run once the context's position has moved to the following line, so a
 * taken branch needs no jump; otherwise FindBlockEnd searches forward from there, past nested
 * blocks. Loops and switches keep a level on the context's block stack, pushed by the opening line
 * and popped when the block is left. Its resume offset is negative for a while and positive for
 * the others.
 */
#include "method/run/flow_control.h"

#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/plain_figure.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/command_numbers.h"
#include "method/eval/decoded_line.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_state.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/run/cached_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/parameter_kinds.h"

namespace {

// Parameter kinds the block commands tell apart.
constexpr int16_t CalculationKind = 1;
constexpr int16_t ValueListKind = 62;

// Loops poll the break key at most this often (ticks).
constexpr int32_t BreakTestInterval = 2;

// Only these commands matter to the forward search.
bool TakesPartInSearch(uint16_t command) {
    // Both ranges are inclusive. Command 0 lies outside them, so FindBlockEnd can return 0 for a
    // failed search without its being taken for a found command.
    return (command >= 14 && command <= 38) || (command >= 169 && command <= 177);
}

// The line's own count is taken back; the running context, or null.
ExecutionContext* BlockContext(const ItemAddress& address) {
    // To be called once per executed line: a second call would take back a count that is not this
    // line's.
    --Interpreter().executedLineCount;
    return ExecutionContext::FromAddress(address);
}

bool CommandFlag() {
    return RunState().commandFlag != 0;
}

// The found line runs next (itself, not the line after it).
void MakeNextLine(ExecutionContext& context, const FoundBlockLine& line) {
    context.SetNextLineOffset(line.offset);
    context.SetLineNumber(line.number);
}

void PushLevel(ExecutionContext& context, int32_t resumeOffset, int32_t resumeLine, uint16_t command) {
    // Levels count from 1; depth 0 means no open block. Callers compare the depth with
    // MaximumBlockDepth first, because the level indexes fixed arrays. The level's other fields,
    // such as the case mark and the loop end, still hold what an earlier block left, so an opener
    // must set those it uses.
    int16_t level = static_cast<int16_t>(context.BlockDepth() + 1);
    context.SetBlockDepth(level);
    context.SetResumeOffset(level, resumeOffset);
    context.SetResumeLine(level, resumeLine);
    context.SetBlockCommand(level, command);
}

void PopLevel(ExecutionContext& context) {
    // Only the depth changes: the level's switch value and loop reference stay allocated for the
    // next block at this depth. With no open block nothing happens, which the end switch handler
    // relies on.
    if (context.BlockDepth() > 0)
        context.SetBlockDepth(static_cast<int16_t>(context.BlockDepth() - 1));
}

int16_t Top(const ExecutionContext& context) {
    return context.BlockDepth();
}

// Goes back to the line a level resumes at.
void ResumeAtLevel(ExecutionContext& context, int16_t level) {
    // Works for positive resume offsets. A while keeps its offset negated, and the end while and
    // next handlers turn it back themselves.
    context.SetNextLineOffset(context.ResumeOffset(level));
    context.SetLineNumber(context.ResumeLine(level));
}

// Parameter 0 of the line as a condition. A cached line's calculation is
// decoded on its first run and evaluated in its decoded form from then on,
// as an assignment's is; what the decoded form does not take (a function,
// a notation item, a full stack) goes to the evaluator.
bool LineCondition(CommandLine& line, const ItemAddress& address) {
    DecodedLine* decoded = line.GetDecodedLine();
    if (decoded == nullptr)
        return EvaluateParameterAsCondition(line, address);
    // Decoding is tried once per kept line. A parameter of another kind, an empty one or a
    // calculation that Decode refuses sets DecodedLeft, and later runs go straight to the
    // evaluator.
    if (decoded->state == DecodedUnknown) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, true);
        decoded->state = kind == PreparedCalculationKind && bytes != nullptr && length > 0 &&
                                 decoded->calculation.Decode(bytes, length)
                             ? DecodedCalculated
                             : DecodedLeft;
    }
    if (decoded->state == DecodedCalculated) {
        Interpreter().currentItemAddress.SetAddress(address);
        ValueCell* result = nullptr;
        // A refused evaluation leaves the state at DecodedCalculated: this run falls through to
        // the evaluator, and the next one tries the decoded form again.
        if (decoded->calculation.Evaluate(CurrentDataSession(), address, result)) {
            // An empty result is taken as the empty text the evaluator's way
            // gives for it.
            if (result->Type() != TypeEmpty)
                return ResultAsCondition(*result);
            FullValueCell empty;
            empty.SetEmptyOfType(TypeCharacter, 0);
            return ResultAsCondition(empty);
        }
    }
    return EvaluateParameterAsCondition(line, address);
}

// Parameter 0 of the found line as a condition: the cached line when the
// context runs a cached method, else the stored line decoded afresh.
bool FoundLineCondition(ExecutionContext& context, const FoundBlockLine& found, const ItemAddress& address) {
    // The number picks the cached line, so it must come from a search in this same context. The
    // line's decoded calculation is then reused as an if line's is.
    if (CachedMethod* cached = context.HeldCachedMethod())
        return LineCondition(cached->Line(static_cast<int16_t>(found.number)), address);
    const MethodCode& code = *context.GetMethodCode();
    CommandLine line;
    int32_t size = 0;
    // The found offset counts from the start of the code, so the bytes left to decode are the
    // code's length less that offset. A header that cannot be decoded makes the condition false,
    // and the if handler searches on.
    if (!line.DecodeHeader(BlockPosition::Advance(code.CodeStart(), found.offset),
                           code.CodeLength() - found.offset, size))
        return false;
    return EvaluateParameterAsCondition(line, address);
}

// ---- Values of a for or a switch ----

// Parameter 0's kind and a copy of its bytes: evaluating may rebind the
// shared parameter row.
struct ParameterCopy {
    int16_t kind = AbsentParameterKind;
    std::vector<uint8_t> bytes;

    // A missing or empty parameter leaves the copy empty, with Length 0. Otherwise the bytes
    // belong to this object and stay valid whatever later evaluations do to the line's parameter.
    ParameterCopy(CommandLine& line) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, data, length, true);
        if (data != nullptr && length > 0)
            bytes.assign(data, data + length);
    }
    const uint8_t* Data() const { return bytes.data(); }
    int32_t Length() const { return static_cast<int32_t>(bytes.size()); }
    int32_t Count() const { return GetSubParameterCount(Data(), Length()); }
    // Element n (from 1) evaluated as it comes; false when there is none.
    bool Element(int32_t n, const ItemAddress& address, ValueCell& out) const {
        uint8_t kind = 0;
        int32_t offset = 0;
        int32_t length = 0;
        // The offset is relative to the start of the copy. When the element does not exist, out is
        // left untouched.
        if (!LocateSubParameter(n, Data(), Length(), kind, offset, length, false))
            return false;
        EvaluateParameterToCell(CurrentDataSession(), address, kind, Data() + offset, length, out);
        return true;
    }
};

// A value that gives no number counts as 0, so a for line with such an end value gets the end 0
// and no error.
double AsNumber(ValueCell& cell) {
    double value = 0;
    int16_t decimals = 0;
    bool ok = false;
    cell.GetNumber(value, decimals, ok);
    return ok ? value : 0;
}

// The values of a for line: with kind 62 every element, otherwise the
// elements after the loop variable's name. Gives how many were read into
// values (up to three) and the subtype of the first.
int32_t ReadLoopValues(const ParameterCopy& parameter, const ItemAddress& address, double values[3],
                       uint8_t& firstSubtype) {
    int32_t count = parameter.Count();
    // Kind 62 holds values alone; in other kinds element 1 is the loop variable's name. A name
    // followed by 1, 10 and 2 has count 4, is read from element 2 and fills values with 1, 10 and
    // 2.
    int32_t first = parameter.kind == ValueListKind ? 1 : 2;
    int32_t read = 0;
    for (int32_t n = first; n <= count && read < 3; ++n) {
        FullValueCell cell;
        if (!parameter.Element(n, address, cell))
            break;
        if (read == 0)
            firstSubtype = cell.Subtype();
        values[read++] = AsNumber(cell);
    }
    // Counts the elements listed from the first value on, so it can exceed three although values
    // takes three at most. A name with two values gives 3 - 2 + 1 = 2. Callers ask whether it
    // reaches 1, 2 or 3 and keep their defaults for what was not given.
    return count < first ? 0 : count - first + 1;
}

// Through the way when one is given.
void SetLoopVariable(VariableReference& variable, double value, uint8_t subtype,
                     DirectValueSlot* way = nullptr) {
    SetNumberThrough(variable, way, value, subtype);
}

// The loop's current list, when it is still there.
bool CurrentList(ListHandle& list) {
    list.FromReference(&RunState().currentList);
    return list.IsValid();
}

bool LineSelected(ListHandle& list, int32_t line) {
    // The range is tested first, so LineFlag is asked only about lines that exist.
    return line >= 1 && line <= list.LineCount() && list.LineFlag(line, 0);
}

int32_t ClampLine(double value, int32_t count) {
    if (value < 1)
        return 1;
    if (value > count)
        return count;
    return static_cast<int32_t>(value);
}

// The search that ends a for that does not run: the end for is found, the
// level popped, and execution goes on after it.
int16_t SkipForBody(ExecutionContext& context) {
    // Needs the for's own level on top of the stack, since that is the one popped. The search has
    // then already put the context on the line after the end for.
    if (FindBlockEnd(context, BlockCommandSet::EndFor) == 0)
        return ErrorEndForMissing;
    PopLevel(context);
    return CommandContinue;
}

// The condition of a conditional command of one family: the command flag
// for its flag-true command, the flag's negation for its flag-false
// command, otherwise what the calculation gives.
template <typename Calculation>
bool FlagOrCalculation(uint16_t command, uint16_t flagTrue, uint16_t flagFalse, Calculation calculation) {
    // The calculation comes as a callable, so the two flag commands evaluate nothing.
    if (command == flagTrue)
        return CommandFlag();
    if (command == flagFalse)
        return !CommandFlag();
    return calculation();
}

// The break test of every LoopBreakTest form, once the wait is known to
// be due or not.
bool BreakTestWith(MethodRunState& state, IdleWaitDue due, int16_t& answer) {
    // With stopOnBreak set, a break ends the run: answer becomes CommandQuitAll for the handler to
    // return. Without it the break is noted in breakSeen and the loop goes on. In that case, and
    // with no break, answer is not written.
    if (!IdleWaitPoll(due, state.stopOnBreak != 0))
        return false;
    if (state.stopOnBreak) {
        answer = CommandQuitAll;
        return true;
    }
    Interpreter().breakSeen = 1;
    return false;
}

} // namespace

bool LoopBreakTest(int16_t& answer) {
    return LoopBreakTest(RunState(), answer);
}

// True tells the caller to return answer at once. Two cheap filters stand before the poll:
// SharedTestDue, which spares most clock reads, and the tick interval tested by LoopBreakTestDue.
bool LoopBreakTest(MethodRunState& state, int16_t& answer) {
    // A loop's tests a few turns apart read the same step of the core's
    // coarse clock: one read serves each run of them.
    if (!SharedTestDue(state.breakTestsUnread))
        return false;
    IdleWaitDue due = LoopBreakTestDue(state);
    return due != IdleWaitDue::No && BreakTestWith(state, due, answer);
}

// The clock part of the break test alone. Its result goes on to FinishLoopBreakTest, which polls;
// for No there is nothing to poll.
IdleWaitDue LoopBreakTestDue(MethodRunState& state) {
    return IdleWaitTest(state.stopOnBreak != 0, BreakTestInterval);
}

// The polling part of the break test. It does not compare due with No, so the caller does that
// first, as LoopBreakTest does.
bool FinishLoopBreakTest(MethodRunState& state, IdleWaitDue due, int16_t& answer) {
    return BreakTestWith(state, due, answer);
}

// Steps the loop variable by one turn and tells whether the loop goes on. It tries a known plain
// figure column first, then the variable's cell, then an ordinary read and write. Whichever
// succeeds hands the new value to FinishNumberLoopTurn, which also moves the context or pops the
// level, so the caller must do neither.
bool EndNumberLoopTurn(ExecutionContext& context, int16_t level, CommandLine& endLine) {
    // A cached line keeps its way to the loop variable, the loop's level
    // keeps one for any other.
    VariableReference& loopReference = context.LoopReference(level);
    DecodedLine* decoded = endLine.GetDecodedLine();
    DirectValueSlot* way = decoded != nullptr ? &decoded->target : &context.LoopWay(level);
    double step = context.LoopStep(level);
    // A variable held in its cell as a number or an integer is stepped in
    // the cell, found afresh through the way: the body may have moved it.
    DataSession* session = way != nullptr ? CurrentDataSession() : nullptr;
    // Without a session or a direct buffer both steps in the cell are passed over, and the
    // ordinary step below does the turn.
    if (ListObject* buffer = session != nullptr ? session->DirectBuffer(loopReference, *way) : nullptr) {
        double value = 0;
        // A column of numbers or integers is looked at once for the turn:
        // its cell, type and places go straight to the step, which leaves
        // anything its rule does not take in place to the ordinary step.
        int32_t type = 0;
        uint8_t subtype = 0;
        if (ValueCell* known = buffer->PlainFigureColumn(loopReference.m_field, type, subtype);
            known != nullptr && StepNumberInKnownCell(*session, loopReference, *buffer, *known, type, subtype,
                                                      PlainFigureRule(type, subtype), step, value))
            return FinishNumberLoopTurn(context, level, value);
        ValueCell* cell = buffer->PlainColumnCell(loopReference.m_field);
        if (cell != nullptr && StepNumberInCell(loopReference, *way, *buffer, *cell, step, value))
            return FinishNumberLoopTurn(context, level, value);
    }
    // The ordinary step keeps the subtype the variable had. A value that gives no number counts as
    // 0, so with a step of 2 the variable becomes 2.
    FullValueCell current;
    GetVariableValueThrough(loopReference, way, current);
    double value = AsNumber(current) + step;
    SetLoopVariable(loopReference, value, current.Subtype(), way);
    return FinishNumberLoopTurn(context, level, value);
}

bool FinishNumberLoopTurn(ExecutionContext& context, int16_t level, double value) {
    // The variable has been written before this test, so it keeps the value that ended the loop.
    // At the end the position is left alone. Otherwise the line after the for runs next, not the
    // for itself, so its start, end and step are not evaluated again.
    if (!LoopRangeTest(value, context.LoopEnd(level), context.LoopStep(level))) {
        PopLevel(context);
        return false;
    }
    ResumeAtLevel(context, level);
    return true;
}

// Searches from the context's next line for a command of the target set outside nested blocks, and
// returns it, or 0 when there is none. On success the context stands as if the found line had just
// run, with its next line below it; a failed search moves nothing. A caller that wants to run or
// evaluate the found line itself gets its place through found.
uint16_t FindBlockEnd(ExecutionContext& context, BlockCommandSet targets, FoundBlockLine* found) {
    const CommandTable& table = CommandTable::Instance();
    int32_t nesting = 0;
    auto visit = [&](uint16_t command, int32_t offset, int32_t size, int32_t number) -> bool {
        if (!TakesPartInSearch(command))
            return false;
        // Targets are tested before nesting is counted, since an end command can be a target and a
        // closer at once. Searching from an if over the lines if, end if, else if: the inner if
        // makes nesting 1, its end if brings it back to 0, and the else if is the hit.
        if (nesting == 0 && table.IsBlockCommand(targets, command)) {
            context.SetCurrentLineOffset(offset);
            context.SetNextLineOffset(offset + size);
            context.SetLineNumber(number + 1);
            if (found != nullptr)
                *found = {command, offset, number};
            return true;
        }
        // A closer met at nesting 0 that is no target is passed over. Were it counted, nesting
        // would fall below 0 and targets that follow at this level would be missed.
        if (table.IsBlockCommand(BlockCommandSet::Openers, command))
            ++nesting;
        else if (table.IsBlockCommand(BlockCommandSet::Closers, command) && nesting > 0)
            --nesting;
        return false;
    };
    if (CachedMethod* cached = context.HeldCachedMethod()) {
        // The indexed form: the decoded lines of the cache.
        for (int32_t n = context.LineNumber(); n >= 1 && n <= cached->LineCount(); ++n) {
            int16_t line = static_cast<int16_t>(n);
            uint16_t command = cached->Line(line).Command();
            int32_t offset = cached->LineOffset(line);
            // A line's size is the distance to the next line's offset, so for the last line the
            // cache is asked for the offset one past LineCount.
            if (visit(command, offset, cached->LineOffset(static_cast<int16_t>(line + 1)) - offset, n))
                return command;
        }
        return 0;
    }
    // The scanning form: only the headers of the stored lines are read.
    const MethodCode* code = context.GetMethodCode();
    if (code == nullptr)
        return 0;
    const uint8_t* bytes = code->CodeStart().Address();
    int32_t length = code->CodeLength();
    int32_t number = context.LineNumber();
    // Offset and number advance together, or found would name the wrong line. Offsets of lines are
    // 1 or more, which also lets a while mark its level by negating one.
    for (int32_t offset = context.NextLineOffset(); offset >= 1 && offset < length; ++number) {
        uint16_t command = 0;
        int32_t size = 0;
        // Without a readable header the line's size is unknown and the next line cannot be
        // located, so the search ends as not found.
        if (!ReadStoredLineHeader(bytes + offset, length - offset, command, size))
            return 0;
        if (visit(command, offset, size, number))
            return command;
        offset += size;
    }
    return 0;
}

// Recording is a plain on or off state and does not nest: after two begins, one end switches it
// off.
int16_t ExecuteBeginReversalCommand(CommandLine&, const ItemAddress& address) {
    if (ExecutionContext* context = BlockContext(address))
        context->SetReversalRecording(true);
    return CommandContinue;
}

int16_t ExecuteEndReversalCommand(CommandLine&, const ItemAddress& address) {
    if (ExecutionContext* context = BlockContext(address))
        context->SetReversalRecording(false);
    return CommandContinue;
}

// Decides an if and, when it is false, tests the else if lines that follow without running them as
// lines of their own. The position after the last line tested is where the chosen branch starts.
// An if takes no level on the block stack, so it does not count towards the depth limit.
int16_t ExecuteIfCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    // Apart from the flag pair and the calculation, a command of this family takes its condition
    // from the cancel poll.
    bool condition = FlagOrCalculation(line.Command(), CommandIfFlagTrue, CommandIfFlagFalse, [&] {
        return line.Command() == CommandIfCalculation ? LineCondition(line, address)
                                                      : UserDialogs().pollForCancel(true);
    });
    while (!condition) {
        FoundBlockLine found;
        uint16_t command = FindBlockEnd(*context, BlockCommandSet::IfTargets, &found);
        if (command == 0)
            return ErrorEndIfMissing;
        // A target that is not an else if counts as true, so what stands below it runs next. A
        // false else if sends the loop searching on from the line after it.
        condition = FlagOrCalculation(command, CommandElseIfFlagTrue, CommandElseIfFlagFalse, [&] {
            return command != CommandElseIfCalculation || FoundLineCondition(*context, found, address);
        });
    }
    return CommandContinue;
}

int16_t ExecuteElseCommands(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    // An else line reached in running order marks the end of a branch that was taken, because the
    // if handler passes over the else line it chooses. The remaining branches are skipped.
    if (FindBlockEnd(*context, BlockCommandSet::EndIf) == 0)
        return ErrorEndIfMissing;
    return CommandContinue;
}

int16_t ExecuteRepeatCommand(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t answer = 0;
    if (LoopBreakTest(answer))
        return answer;
    // With 10 levels open, 10 + 1 exceeds the maximum and the line fails before anything is
    // pushed; the level arrays end at index 10.
    if (context->BlockDepth() + 1 > MaximumBlockDepth)
        return ErrorLoopsTooDeep;
    // The next line is kept, not the repeat itself, so later turns start in the body and push no
    // further level.
    PushLevel(*context, context->NextLineOffset(), context->LineNumber(), CommandRepeat);
    return CommandContinue;
}

int16_t ExecuteUntilCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t answer = 0;
    if (LoopBreakTest(answer))
        return answer;
    int16_t top = Top(*context);
    if (top == 0)
        return ErrorUntilWithoutRepeat;
    // A negative offset means that the innermost open block is a while whose end while has not
    // been reached.
    if (context->ResumeOffset(top) < 0)
        return ErrorWhileEndMissing;
    // A command of the family that is neither a flag test nor the calculation is false, so its
    // loop goes round until something in the body leaves it.
    bool condition = FlagOrCalculation(line.Command(), CommandUntilFlagTrue, CommandUntilFlagFalse, [&] {
        return line.Command() == CommandUntilCalculation && LineCondition(line, address);
    });
    if (condition) {
        PopLevel(*context);
        return CommandContinue;
    }
    ResumeAtLevel(*context, top);
    return CommandContinue;
}

int16_t ExecuteWhileCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t answer = 0;
    if (LoopBreakTest(answer))
        return answer;
    bool condition = FlagOrCalculation(line.Command(), CommandWhileFlagTrue, CommandWhileFlagFalse,
                                       [&] { return LineCondition(line, address); });
    if (condition) {
        if (context->BlockDepth() + 1 > MaximumBlockDepth)
            return ErrorLoopsTooDeep;
        PushLevel(*context, -context->CurrentLineOffset(), context->LineNumber() - 1, line.Command());
        return CommandContinue;
    }
    // A false condition has pushed no level, so none is popped after the search.
    if (FindBlockEnd(*context, BlockCommandSet::EndWhile) == 0)
        return ErrorWhileEndMissing;
    return CommandContinue;
}

int16_t ExecuteEndWhileCommand(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t top = Top(*context);
    if (top == 0)
        return ErrorEndWhileWithoutWhile;
    if (context->ResumeOffset(top) > 0)
        return ErrorNotInWhile;
    // Turns -120 back into 120, so that the while line runs next. Its level is popped because that
    // line pushes a new one when the condition holds; otherwise the depth would grow by one with
    // every turn.
    context->SetNextLineOffset(-context->ResumeOffset(top));
    context->SetLineNumber(context->ResumeLine(top));
    PopLevel(*context);
    return CommandContinue;
}

// Leaves the innermost open block. The search goes past the block's end line, which therefore does
// not run, so the level it would have dealt with is popped here. When the end is missing, the
// error is returned with the level still open.
int16_t ExecuteBreakCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t top = Top(*context);
    if (top == 0)
        return ErrorBreakOutsideBlock;
    if (context->ResumeOffset(top) <= 0) {
        if (FindBlockEnd(*context, BlockCommandSet::EndWhile) == 0)
            return ErrorWhileEndMissing;
    } else {
        // A positive offset is shared by repeat, for and switch, so the stored opener decides
        // which end to look for.
        uint16_t opener = context->BlockCommand(top);
        if (line.Command() == CommandBreakSwitch && opener != CommandSwitch)
            return ErrorBreakSwitchOutsideSwitch;
        if (opener == CommandRepeat) {
            if (FindBlockEnd(*context, BlockCommandSet::RepeatEnds) == 0)
                return ErrorNotInWhile;
        } else if (opener == CommandForNumber || opener == CommandForListLines) {
            if (FindBlockEnd(*context, BlockCommandSet::EndFor) == 0)
                return ErrorEndForMissing;
        } else if (opener == CommandSwitch) {
            if (FindBlockEnd(*context, BlockCommandSet::EndSwitch) == 0)
                return ErrorEndSwitchMissing;
        }
    }
    PopLevel(*context);
    return CommandContinue;
}

// Starts the next turn of a loop by making the line that tests it run next: the while line, or the
// line that ends a repeat or a for. That line makes its own test or step and pops the level when
// the loop is over.
int16_t ExecuteNextIterationCommand(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t top = Top(*context);
    if (top == 0)
        return ErrorNextOutsideBlock;
    if (context->ResumeOffset(top) <= 0) {
        // The while line pushes its level again when its condition holds, so the level is given up
        // here, as at an end while.
        context->SetNextLineOffset(-context->ResumeOffset(top));
        context->SetLineNumber(context->ResumeLine(top));
        PopLevel(*context);
        return CommandContinue;
    }
    FoundBlockLine last{0, context->CurrentLineOffset(), context->LineNumber() - 1};
    // A switch is no loop, so its level is popped to bring the block around it to the top.
    while (context->BlockDepth() > 0 && context->BlockCommand(Top(*context)) == CommandSwitch) {
        if (FindBlockEnd(*context, BlockCommandSet::EndSwitch, &last) == 0)
            return ErrorEndSwitchMissing;
        MakeNextLine(*context, last);
        PopLevel(*context);
    }
    uint16_t opener = context->BlockDepth() > 0 ? context->BlockCommand(Top(*context)) : 0;
    if (opener == CommandRepeat) {
        if (FindBlockEnd(*context, BlockCommandSet::RepeatEnds, &last) == 0)
            return ErrorNotInWhile;
    } else if (opener == CommandForNumber || opener == CommandForListLines) {
        if (FindBlockEnd(*context, BlockCommandSet::EndFor, &last) == 0)
            return ErrorEndForMissing;
    }
    MakeNextLine(*context, last);
    return CommandContinue;
}

int16_t ExecuteForCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t answer = 0;
    if (LoopBreakTest(answer))
        return answer;
    if (context->BlockDepth() + 1 > MaximumBlockDepth)
        return ErrorForTooDeep;
    uint16_t command = line.Command();
    // The level must exist before LoopReference, LoopEnd and LoopStep are used for it. SkipForBody
    // takes it away again when the body is not to run.
    PushLevel(*context, context->NextLineOffset(), context->LineNumber(), command);
    int16_t level = Top(*context);
    VariableReference& loopReference = context->LoopReference(level);
    bool selectedOnly = line.TestOption(1);
    bool downwards = line.TestOption(3);
    VariableReference variable;
    variable.Init();
    line.GetFirstReference(address, variable);
    ParameterCopy parameter(line);
    // The third value is preset to 1, so a for that gives only a start and an end steps by 1.
    double values[3] = {0, 0, 1};
    uint8_t subtype = 0;

    if (command == CommandForNumber) {
        if (ReadLoopValues(parameter, address, values, subtype) < 2) {
            variable.Clear();
            return ErrorForNeedsTwoValues;
        }
        context->LoopEnd(level) = values[1];
        context->LoopStep(level) = values[2];
        // The level keeps its own copy, because the end for line steps the variable after this
        // line's reference has been cleared.
        loopReference.CopyFrom(variable);
        // Set before the range is tested, so the variable gets the start value even when the body
        // is skipped.
        SetLoopVariable(loopReference, values[0], subtype);
        variable.Clear();
        if (LoopRangeTest(values[0], values[1], values[2]))
            return CommandContinue;
        return SkipForBody(*context);
    }

    variable.Clear();
    ListHandle list;
    if (!CurrentList(list))
        return ErrorNoCurrentList;
    int32_t count = list.LineCount();
    double start = 1;
    double end = count;
    double step = 1;
    double given[3] = {0, 0, 0};
    int32_t read = ReadLoopValues(parameter, address, given, subtype);
    if (read >= 1)
        start = given[0];
    if (read >= 2)
        end = given[1];
    if (read >= 3)
        step = given[2];
    // The option decides the direction, not the order of the values or the sign of the step. For 5
    // lines going downwards with no values given, 1, 5 and 1 become start 5, end 1 and step -1.
    if (downwards) {
        if (end > start)
            std::swap(start, end);
        if (step > 0)
            step = -step;
    } else {
        if (end < start)
            std::swap(start, end);
        if (step < 0)
            step = -step;
    }
    bool iterate = count > 0;
    if (iterate && selectedOnly) {
        while (LoopRangeTest(start, end, step) && !LineSelected(list, static_cast<int32_t>(start))) {
            // A step of 0 would test the same unselected line for ever.
            if (step == 0) {
                iterate = false;
                break;
            }
            start += step;
        }
        if (!LoopRangeTest(start, end, step))
            iterate = false;
    }
    context->LoopEnd(level) = end;
    context->LoopStep(level) = step;
    if (iterate) {
        list.SetCurrentLine(ClampLine(start, count));
        // A loop over list lines has no variable, so the field of its reference serves as a mark:
        // 1 for selected lines, -1 for every line. The end for handler reads it.
        loopReference.m_field = static_cast<int16_t>(selectedOnly ? 1 : -1);
    }
    if (iterate && LoopRangeTest(start, end, step))
        return CommandContinue;
    return SkipForBody(*context);
}

int16_t ExecuteEndForCommand(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t answer = 0;
    if (LoopBreakTest(answer))
        return answer;
    int16_t top = Top(*context);
    if (top == 0)
        return ErrorEndForWithoutFor;
    if (context->ResumeOffset(top) < 0)
        return ErrorEndForMissing;
    bool goOn = false;
    double end = context->LoopEnd(top);
    double step = context->LoopStep(top);
    if (top <= context->AllocatedLevels()) {
        uint16_t opener = context->BlockCommand(top);
        if (opener == CommandForNumber) {
            // A cached loop runs its next turns here while it can.
            int32_t endNumber = context->LineNumber() - 1;
            // The end for's line number is taken before this call, because the turn moves the
            // context. EndNumberLoopTurn has already set the position or popped the level, so
            // neither is done again here.
            if (EndNumberLoopTurn(*context, top, line) && context->HeldCachedMethod() != nullptr)
                return RunCachedLoopTurns(*context, line, address, top, endNumber);
            return CommandContinue;
        } else if (opener == CommandForListLines) {
            ListHandle list;
            if (!CurrentList(list))
                return ErrorNoCurrentList;
            int32_t count = list.LineCount();
            // Steps from the list's present current line, not from a counter, so a body that
            // changes the current line moves the loop too. The line count is read afresh for the
            // same reason.
            double value = list.CurrentLine() + step;
            bool met = true;
            // Looks for the next selected line in whole steps. When none is met, the list's
            // current line stays where it is and the loop ends.
            if (context->LoopReference(top).m_field == 1) {
                met = false;
                while (LoopRangeTest(value, end, step) && value >= 1 && value <= count) {
                    if (LineSelected(list, static_cast<int32_t>(value))) {
                        met = true;
                        break;
                    }
                    if (step == 0)
                        break;
                    value += step;
                }
            }
            if (met && count > 0) {
                // The clamped line goes to the list, but the unclamped value decides whether to go
                // on. With 5 lines and a value of 6, the current line stays at 5 and the loop
                // ends.
                list.SetCurrentLine(ClampLine(value, count));
                goOn = LoopRangeTest(value, end, step) && value >= 1 && value <= count;
            }
        }
    }
    if (!goOn) {
        PopLevel(*context);
        return CommandContinue;
    }
    ResumeAtLevel(*context, top);
    return CommandContinue;
}

int16_t ExecuteSwitchCommand(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    if (context->BlockDepth() + 1 > MaximumBlockDepth)
        return ErrorSwitchStructure;
    // The resume offset here is not for looping: the end switch handler goes back to it to look
    // for a default from the top of the block.
    PushLevel(*context, context->NextLineOffset(), context->LineNumber(), CommandSwitch);
    int16_t level = Top(*context);
    // The level may have served an earlier switch, whose mark would make the first case look like
    // the end of a taken one.
    context->SetCaseTaken(level, false);
    ValueCell& switchValue = context->SwitchValue(level);
    ParameterCopy parameter(line);
    if (parameter.kind == CalculationKind) {
        FullValueCell value;
        EvaluateParameterToCell(CurrentDataSession(), address, parameter.kind, parameter.Data(),
                                parameter.Length(), value);
        switchValue.Assign(value);
    } else {
        FullValueCell element;
        if (parameter.Count() < 1 || !parameter.Element(1, address, element))
            return ErrorNoSwitchValue;
        // An element whose text names a variable stands for that variable.
        String255 name;
        element.FormatText(name, false);
        VariableReference named;
        named.Init();
        if (name.Length() > 0 && ResolveVariableName(address, name, named, 0, true) != 0) {
            FullValueCell value;
            GetVariableValue(named, TypeAsStored, SubtypeNotGiven, value, false);
            switchValue.Assign(value);
        } else {
            switchValue.Assign(element);
        }
        named.Clear();
    }
    FoundBlockLine found;
    if (FindBlockEnd(*context, BlockCommandSet::CaseOrEndSwitch, &found) == 0)
        return ErrorSwitchStructure;
    // The found case line runs itself and makes the comparison. Without a case, the end switch
    // line runs and looks after the level.
    MakeNextLine(*context, found);
    return CommandContinue;
}

int16_t ExecuteCaseCommands(CommandLine& line, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t top = Top(*context);
    FoundBlockLine found;
    // Reaching a case with the mark set means that the taken body has ended, so cases do not fall
    // through. The end switch line is made the next one, not passed, because it pops the level.
    if (top > 0 && context->CaseTaken(top)) {
        if (FindBlockEnd(*context, BlockCommandSet::EndSwitch, &found) == 0)
            return ErrorEndSwitchMissing;
        MakeNextLine(*context, found);
        return CommandContinue;
    }
    if (line.Command() == CommandDefault) {
        if (top > 0)
            context->SetCaseTaken(top, true);
        return CommandContinue;
    }
    // SwitchValue makes a cell on first use, so without this test a case outside a switch could be
    // compared with a new cell that holds no switch value.
    if (top == 0 || top > context->AllocatedLevels())
        return ErrorNoSwitchValue;
    ValueCell& switchValue = context->SwitchValue(top);
    ParameterCopy parameter(line);
    bool matched = false;
    if (parameter.kind == CalculationKind) {
        // A single calculation compares as a list of one.
        FullValueCell value;
        EvaluateParameterToCell(CurrentDataSession(), address, parameter.kind, parameter.Data(),
                                parameter.Length(), value);
        matched = value.Compare(switchValue) == 0;
    } else {
        int32_t count = parameter.Count();
        if (count < 1)
            return ErrorNoSwitchValue;
        // Kind 62 tries its elements in order until one matches; other kinds use the first alone.
        // For 3, 5 and 7 against a switch value of 5, the second matches and 7 is not evaluated.
        if (parameter.kind != ValueListKind)
            count = 1;
        for (int32_t n = 1; n <= count && !matched; ++n) {
            FullValueCell value;
            if (parameter.Element(n, address, value))
                matched = value.Compare(switchValue) == 0;
        }
    }
    if (matched) {
        context->SetCaseTaken(top, true);
        return CommandContinue;
    }
    // Without a match the next case line runs and compares in its turn, or the end switch line
    // when no case is left.
    if (FindBlockEnd(*context, BlockCommandSet::CaseOrEndSwitch, &found) == 0)
        return ErrorSwitchStructure;
    MakeNextLine(*context, found);
    return CommandContinue;
}

int16_t ExecuteEndSwitchCommand(CommandLine&, const ItemAddress& address) {
    ExecutionContext* context = BlockContext(address);
    if (context == nullptr)
        return CommandContinue;
    int16_t top = Top(*context);
    // A taken case or default finishes the switch here. With no open block, PopLevel does nothing
    // and the line passes without an error.
    if (top == 0 || context->CaseTaken(top)) {
        PopLevel(*context);
        return CommandContinue;
    }
    // The position is saved because the search for a default starts from the top of the block, and
    // a failed search does not bring it back.
    int32_t nextOffset = context->NextLineOffset();
    int32_t lineNumber = context->LineNumber();
    ResumeAtLevel(*context, top);
    FoundBlockLine found;
    // No case matched, so a default is run now, even one that stands before the cases. Its handler
    // sets the case mark, and the end switch reached after its body then pops the level.
    if (FindBlockEnd(*context, BlockCommandSet::Default, &found) != 0) {
        MakeNextLine(*context, found);
        return CommandContinue;
    }
    // With no default found, the switch is left and the method goes on after the end switch line.
    PopLevel(*context);
    context->SetNextLineOffset(nextOffset);
    context->SetLineNumber(lineNumber);
    return CommandContinue;
}
