#include "method/run/cached_loop.h"

#include "core/rows/row_services.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/eval/decoded_line.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/assignment_commands.h"
#include "method/run/execution_context.h"
#include "method/run/flow_control.h"
#include "method/run/method_cache.h"
#include "method/stored_method_line.h"
#include "windows/action_queue.h"

namespace {

// Longer bodies go the ordinary way.
constexpr int32_t MostBodyLines = 16;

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

    BodyLine() { target.Init(); }
    ~BodyLine() { target.Clear(); }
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
    return session.DirectBuffer(body.target, body.decoded->target) != nullptr ? Taken::Yes : Taken::NotNow;
}

// The position the interpreter gives the context before it runs line
// number, whose successor starts at nextOffset.
void EnterLine(ExecutionContext& context, int32_t number, int32_t nextOffset) {
    context.SetCurrentLineOffset(context.NextLineOffset());
    context.SetLineNumber(number + 1);
    context.SetNextLineOffset(nextOffset);
}

// What the interpreter looks at after a line and before the next one, as
// it was when the run began: false when any of it may have changed (the
// poll of the break key may have dispatched messages), and the
// interpreter must go on from here.
struct LoopWorld {
    ExecutionContext& context;
    const ItemAddress& address;
    CachedMethod* cached;
    DataSession* session;
    int16_t level;
    ActionQueue* queue;
    uint32_t serial;

    bool Unchanged() const {
        if (queue != nullptr && (queue->Front() != &context || context.Serial() != serial))
            return false;
        return ExecutionContext::FromId(address.m_word1) == &context && Interpreter().pendingErrorCode == 0 &&
               CurrentDataSession() == session && session->PendingError() == 0 && !DebuggerActive() &&
               context.IsPrepared() && context.HeldCachedMethod() == cached && !context.ReversalRecording() &&
               context.BlockDepth() == level;
    }
};

} // namespace

int16_t RunCachedLoopTurns(ExecutionContext& context, CommandLine& endLine, const ItemAddress& address,
                           int16_t level, int32_t endNumber) {
    CachedMethod* cached = context.HeldCachedMethod();
    DecodedLine* endDecoded = endLine.GetDecodedLine();
    int32_t first = context.LineNumber();
    DataSession* session = CurrentDataSession();
    if (cached == nullptr || endDecoded == nullptr || session == nullptr || DebuggerActive() ||
        context.ReversalRecording() || first < 1 || first >= endNumber || endNumber > cached->LineCount())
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
    const LoopWorld world{context, address, cached, session, level, context.OwningQueue(), context.Serial()};
    if (taken != Taken::Yes || !world.Unchanged())
        return CommandContinue;

    InterpreterState& state = Interpreter();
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
            AssignmentRefused = false;
            EvaluateAndAssignDecoded(session, address, line.target, *line.decoded, line.kind, line.bytes,
                                     line.length);
            if (AssignmentRefused)
                return ErrorValueRefused;
            // A recorded error or a session error: the interpreter reports it.
            if (state.pendingErrorCode != 0 || session->PendingError() != 0)
                return CommandContinue;
        }
        // The End for, its count taken back as its handler does.
        state.currentItemAddress = address;
        state.pendingErrorCode = 0;
        EnterLine(context, endNumber, afterEndOffset);
        int16_t answer = 0;
        if (LoopBreakTest(answer))
            return answer;
        if (!EndNumberLoopTurn(context, level, endLine) || !world.Unchanged())
            return CommandContinue;
    }
}
