#include "method/run/cached_loop.h"

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/text/tick_count.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/eval/decoded_line.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/assignment_commands.h"
#include "method/run/execution_context.h"
#include "method/run/flow_control.h"
#include "method/run/method_cache.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "windows/action_queue.h"

namespace {

// Longer bodies go the ordinary way.
constexpr int32_t MostBodyLines = 16;
// Calculations of more operands take the way of every other.
constexpr int16_t MostOperands = 8;

// A line of the body as the run takes it: a line the interpreter passes
// over, or a calculation with what its handler reads of it each time.
struct BodyLine {
    bool passedOver = false;
    DecodedLine* decoded = nullptr;
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    int32_t nextOffset = 0;
    VariableReference target;
    // The buffer the target's way leads to.
    ListObject* targetBuffer = nullptr;
    // The figures are worked out from the operands' cells, found once.
    bool fromCells = false;
    ValueCell* cells[MostOperands] = {};
    // An append of a text literal to the target, prepared once.
    LiteralAppend append;

    BodyLine() { target.Init(); }
    // The line keeps its field's length for this run only.
    ~BodyLine() {
        if (decoded != nullptr)
            decoded->targetLength = DecodedLengthNotKept;
        target.Clear();
    }
    BodyLine(const BodyLine&) = delete;
    BodyLine& operator=(const BodyLine&) = delete;
};

// Whether a line of the body keeps the loop's world as it is: a line
// without a handler, or an assignment of a decoded calculation (or of an
// append to the variable itself) to a plain variable. What the run needs
// of it is filled in.
enum class Taken { Yes, NotNow, Never };

Taken TakeBodyLine(CachedCommandLine& line, DataSession& session, const ItemAddress& address,
                   BodyLine& body) {
    CommandHandler handler = CommandTable::Instance().HandlerOf(line.Command());
    if (handler == ExecuteUnknownCommand) {
        body.passedOver = true;
        return Taken::Yes;
    }
    // The options that make the assignment indirect or redraw fields.
    if (handler != ExecuteAssignCommand || line.TestOption(1) || line.TestOption(3))
        return Taken::Never;
    body.decoded = line.GetDecodedLine();
    line.GetParameter(0, body.kind, body.bytes, body.length, true);
    if (body.decoded == nullptr || body.bytes == nullptr || body.length < 1 ||
        body.kind != PreparedCalculationKind || body.decoded->state == DecodedLeft)
        return Taken::Never;
    // A line that has not run yet is looked at when it has.
    if (body.decoded->state == DecodedUnknown)
        return Taken::NotNow;
    line.GetFirstReference(address, body.target);
    if (body.target.m_ownerObject != nullptr || body.target.m_dataFile != nullptr)
        return Taken::Never;
    body.targetBuffer = session.DirectBuffer(body.target, body.decoded->target);
    if (body.targetBuffer == nullptr)
        return Taken::NotNow;
    body.decoded->targetLength = -1;
    PrepareLiteralAppend(address, body.target, *body.decoded, body.bytes, body.length, body.targetBuffer,
                         body.append);
    // Nothing in the body moves a buffer or a cell: the operands' cells
    // found now serve every turn until a poll.
    DecodedCalculation& calculation = body.decoded->calculation;
    int16_t count = calculation.OperandCount();
    body.fromCells = body.decoded->state == DecodedCalculated && count <= MostOperands;
    for (int16_t n = 0; body.fromCells && n < count; ++n) {
        body.cells[n] = calculation.FindOperandCell(n, &session, address);
        body.fromCells = body.cells[n] != nullptr;
    }
    return Taken::Yes;
}

// The line run as its handler runs it; the handler's answer.
int16_t RunBodyLine(BodyLine& line, DataSession* session, const ItemAddress& address) {
    AssignmentRefused = false;
    ValueCell* result = nullptr;
    if (!line.fromCells || !line.decoded->calculation.EvaluateFromCells(session, line.cells, result)) {
        // An append prepared for the run is made where the target is held.
        if (line.append.buffer == nullptr || !RunLiteralAppend(*session, line.target, line.append))
            EvaluateAndAssignDecoded(session, address, line.target, *line.decoded, line.kind, line.bytes,
                                     line.length);
    } else {
        // The figures' result stored as SetValue stores it through the way;
        // working out the figures has made the session current.
        if (!StoreFigureInPlace(*line.targetBuffer, line.target, *result)) {
            EvaluatorStack& stack = EvaluatorStack::Instance();
            ScopedDepth keep(stack, stack.resultDepth);
            session->SetValue(line.target, line.decoded->target, *result);
        }
    }
    return AssignmentRefused ? ErrorValueRefused : CommandContinue;
}

// The position the interpreter gives the context before it runs line
// number, whose successor starts at nextOffset.
void EnterLine(ExecutionContext& context, int32_t number, int32_t nextOffset) {
    context.SetCurrentLineOffset(context.NextLineOffset());
    context.SetLineNumber(number + 1);
    context.SetNextLineOffset(nextOffset);
}

// Whether what the interpreter looks at after a line and before the next
// one is as the run found it at its start.
bool WorldAsFound(ExecutionContext& context, const ItemAddress& address, CachedMethod* cached,
                  DataSession* session, int16_t level) {
    ActionQueue* queue = context.OwningQueue();
    if (queue != nullptr && queue->Front() != &context)
        return false;
    return ExecutionContext::FromId(address.m_word1) == &context && Interpreter().pendingErrorCode == 0 &&
           CurrentDataSession() == session && session->PendingError() == 0 && !DebuggerActive() &&
           context.IsPrepared() && context.HeldCachedMethod() == cached && !context.ReversalRecording() &&
           context.BlockDepth() == level;
}

} // namespace

int16_t RunCachedLoopTurns(ExecutionContext& context, CommandLine& endLine, const ItemAddress& address,
                           int16_t level, int32_t endNumber) {
    CachedMethod* cached = context.HeldCachedMethod();
    DecodedLine* endDecoded = endLine.GetDecodedLine();
    int32_t first = context.LineNumber();
    DataSession* session = CurrentDataSession();
    if (cached == nullptr || endDecoded == nullptr || session == nullptr || first < 1 || first >= endNumber ||
        endNumber > cached->LineCount() || !WorldAsFound(context, address, cached, session, level))
        return CommandContinue;
    if (endDecoded->loopFirst == first && endDecoded->loopState < 0)
        return CommandContinue;
    int32_t count = endNumber - first;
    Taken taken = count <= MostBodyLines ? Taken::Yes : Taken::Never;
    BodyLine body[MostBodyLines];
    for (int32_t k = 0; taken == Taken::Yes && k < count; ++k) {
        int16_t n = static_cast<int16_t>(first + k);
        taken = TakeBodyLine(cached->Line(n), *session, address, body[k]);
        body[k].nextOffset = cached->LineOffset(static_cast<int16_t>(n + 1));
    }
    endDecoded->loopFirst = static_cast<int16_t>(first);
    endDecoded->loopState = taken == Taken::Never ? -1 : 1;
    if (taken != Taken::Yes)
        return CommandContinue;
    // The loop variable's cell, found once as well.
    VariableReference& loopReference = context.LoopReference(level);
    ListObject* loopBuffer = session->DirectBuffer(loopReference, endDecoded->target);
    ValueCell* loopCell =
        loopBuffer != nullptr ? loopBuffer->PlainColumnCell(loopReference.m_field) : nullptr;

    InterpreterState& state = Interpreter();
    // The run state stays the one it is until a poll has dispatched
    // something, and the run ends after any such poll.
    MethodRunState& runState = RunState();
    const int32_t afterEndOffset = cached->LineOffset(static_cast<int16_t>(endNumber + 1));
    for (;;) {
        for (int32_t k = 0; k < count; ++k) {
            BodyLine& line = body[k];
            EnterLine(context, first + k, line.nextOffset);
            if (line.passedOver)
                continue;
            // The line's count is raised and taken back by its handler.
            state.currentItemAddress = address;
            state.pendingErrorCode = 0;
            int16_t answer = RunBodyLine(line, session, address);
            if (answer != CommandContinue)
                return answer;
            // A recorded error or a session error: the interpreter reports it.
            if (state.pendingErrorCode != 0 || session->PendingError() != 0)
                return CommandContinue;
        }
        // The End for, its count taken back as its handler does.
        state.currentItemAddress = address;
        state.pendingErrorCode = 0;
        EnterLine(context, endNumber, afterEndOffset);
        uint32_t polls = IdlePollCount();
        int16_t answer = 0;
        if (LoopBreakTest(runState, answer))
            return answer;
        // A poll may have dispatched messages, which may have moved
        // anything: the ordinary way takes this turn's end, and the
        // interpreter its checks.
        bool polled = IdlePollCount() != polls;
        double value = 0;
        bool goOn = loopCell != nullptr && !polled &&
                            StepNumberInCell(loopReference, endDecoded->target, *loopBuffer, *loopCell,
                                             context.LoopStep(level), value)
                        ? FinishNumberLoopTurn(context, level, value)
                        : EndNumberLoopTurn(context, level, endLine);
        if (!goOn || polled || state.pendingErrorCode != 0 || session->PendingError() != 0)
            return CommandContinue;
    }
}
