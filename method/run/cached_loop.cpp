#include "method/run/cached_loop.h"

#include <cmath>

#include "core/host/action_queue.h"
#include "core/rows/list_object.h"
#include "core/rows/plain_figure.h"
#include "core/rows/row_services.h"
#include "core/text/tick_count.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/eval/calculation_figure.h"
#include "method/eval/decoded_line.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/run/append_turns.h"
#include "method/run/assignment_commands.h"
#include "method/run/call_turns.h"
#include "method/run/execution_context.h"
#include "method/run/loop_figure_step.h"
#include "method/run/turns_stop.h"
#include "method/run/flow_control.h"
#include "method/run/method_cache.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"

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
// append to the variable itself) to a plain variable, or a method call,
// which only the call turns run. What the run needs of it is filled in.
enum class Taken { Yes, NotNow, Never, Call };

Taken TakeBodyLine(CachedCommandLine& line, DataSession& session, const ItemAddress& address,
                   BodyLine& body) {
    CommandTable& table = CommandTable::Instance();
    CommandHandler handler = table.HandlerOf(line.Command());
    if (handler == ExecuteUnknownCommand && table.Skips(line.Command())) {
        body.passedOver = true;
        return Taken::Yes;
    }
    if (handler == ExecuteMethodCallCommands)
        return Taken::Call;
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
    // (A calculation of more than arithmetic, a function say, is never
    // worked out from the cells: its turns take the ordinary evaluation.)
    body.fromCells =
        body.decoded->state == DecodedCalculated && count <= MostOperands && calculation.OnlyArithmetic();
    for (int16_t n = 0; body.fromCells && n < count; ++n) {
        body.cells[n] = calculation.FindOperandCell(n, &session, address);
        body.fromCells = body.cells[n] != nullptr;
    }
    return Taken::Yes;
}

// The line run as its handler runs it; the handler's answer. appended
// tells whether the line was a prepared append made where the target is held.
int16_t RunBodyLine(BodyLine& line, DataSession* session, const ItemAddress& address, bool& appended) {
    AssignmentRefused = false;
    ValueCell* result = nullptr;
    appended = false;
    if (!line.fromCells || !line.decoded->calculation.EvaluateFromCells(session, line.cells, result)) {
        // An append prepared for the run is made where the target is held.
        appended = line.append.buffer != nullptr && RunLiteralAppend(*session, line.target, line.append);
        if (!appended)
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

// ---- Turns worked out in figures ----
//
// A body of calculations of numbers into plain variables of numbers or
// integers (and the loop variable's step) is worked out on the figures of
// the variables' cells (CellFigure), kept here across turns: each turn's
// arithmetic as the decoded calculation works it out, each store as the
// column's rule has it (PlainFigureRule, SetPlainColumnFigure's), the step
// as StepNumberInCell takes it. Nothing else runs between the turns, so
// nothing can see the cells until the figures go back: before the break
// key is polled, when a turn takes a step the figures do not (a number for
// a column of integers), and when the loop ends. Then the ordinary turns
// go on from where the figures stopped, with the context placed as they
// leave it. The break test is made at the turns the clock can tell apart
// (IdleWaitTestsSkipped).

// The cells a body's figures come from and go to, and the steps of one
// line (a read and an operator for each operand at most) and of the body.
constexpr int16_t MostFigureSlots = 32;
constexpr int16_t MostFigureSteps = 4 * MostOperands;
constexpr int16_t MostBodySteps = 2 * MostFigureSteps;


class FigureTurns {
public:
    // False when the body cannot be worked out in figures: a line other
    // than a calculation of figures from cells, a target or loop variable
    // whose column does not take figures, too many of anything.
    bool Plan(BodyLine* body, int32_t count, ListObject* loopBuffer, VariableReference& loopReference) {
        m_bodyCount = count;
        m_lineCount = 0;
        m_slotCount = 0;
        m_stepCount = 0;
        for (int32_t k = 0; k < count; ++k) {
            BodyLine& line = body[k];
            if (line.passedOver)
                continue;
            if (!line.fromCells || line.targetBuffer == nullptr)
                return false;
            FigureLine& figured = m_lines[m_lineCount++];
            figured.body = k;
            figured.reference = &line.target;
            figured.buffer = line.targetBuffer;
            figured.field = line.target.m_field;
            DecodedCalculation::FigureStep steps[MostFigureSteps];
            int16_t stepCount = line.decoded->calculation.GetFigureSteps(steps, MostFigureSteps);
            if (stepCount == 0 || m_stepCount + stepCount > MostBodySteps)
                return false;
            figured.firstStep = m_stepCount;
            figured.stepCount = stepCount;
            for (int16_t n = 0; n < stepCount; ++n) {
                Step& step = m_steps[m_stepCount++];
                step.code = steps[n].code;
                step.cell = steps[n].cell;
                step.slot = -1;
                if (step.code == 0 && (step.slot = SlotOf(line.cells[steps[n].operand])) < 0)
                    return false;
            }
            // One operator on two operands, the form most lines take, is
            // resolved to its slots; a sum or a difference to its operator.
            const Step* planned = m_steps + figured.firstStep;
            figured.form = FigureForm::Steps;
            if (stepCount == 3 && planned[0].code == 0 && planned[0].cell == 1 && planned[1].code == 0 &&
                planned[1].cell == 2 && planned[2].code != 0 && planned[2].cell == 1) {
                figured.left = &m_slots[planned[0].slot];
                figured.right = &m_slots[planned[1].slot];
                figured.code = planned[2].code;
                figured.form = figured.code == CodeAdd        ? FigureForm::Add
                               : figured.code == CodeSubtract ? FigureForm::Subtract
                                                              : FigureForm::Binary;
            }
            int32_t type = 0;
            uint8_t subtype = 0;
            ValueCell* target = line.targetBuffer->PlainFigureColumn(line.target.m_field, type, subtype);
            if (target == nullptr || (figured.target = SlotOf(target)) < 0)
                return false;
            figured.targetFigure = &m_slots[figured.target];
            figured.type = type;
            figured.subtype = subtype;
            figured.rule = PlainFigureRule(type, subtype);
        }
        int32_t type = 0;
        uint8_t subtype = 0;
        ValueCell* loop = loopBuffer != nullptr
                              ? loopBuffer->PlainFigureColumn(loopReference.m_field, type, subtype)
                              : nullptr;
        if (loop == nullptr || (m_loopSlot = SlotOf(loop)) < 0)
            return false;
        m_loopType = type;
        m_loopSubtype = subtype;
        m_loopRule = PlainFigureRule(type, subtype);
        m_loopBuffer = loopBuffer;
        m_loopReference = &loopReference;
        return true;
    }

    bool HasCalculations() const { return m_lineCount > 0; }

    // Reads the cells, false when one holds anything but an inline number
    // or integer, or when a column stored into no longer takes figures as
    // planned (an ordinary turn may have changed its buffer).
    bool Load() {
        int32_t type = 0;
        uint8_t subtype = 0;
        for (int16_t n = 0; n < m_lineCount; ++n) {
            const FigureLine& line = m_lines[n];
            if (line.buffer->PlainFigureColumn(line.field, type, subtype) != m_cells[line.target] ||
                type != line.type || subtype != line.subtype)
                return false;
        }
        if (m_loopBuffer->PlainFigureColumn(m_loopReference->m_field, type, subtype) != m_cells[m_loopSlot] ||
            type != m_loopType || subtype != m_loopSubtype)
            return false;
        for (int16_t n = 0; n < m_slotCount; ++n)
            if (!m_slots[n].Read(*m_cells[n]))
                return false;
        return true;
    }

    // Turns from the first body line on, until one of them hands back.
    TurnsStop Run(MethodRunState& runState, double end, double step) {
        TurnsStop stop;
        CalculationFigure figures[EvaluatorCellCount + 1];
        // The slots are the figures (CalculationFigure's note).
        CalculationFigure* slots = m_slots;
        const FigureLine* lines = m_lines;
        const int16_t lineCount = m_lineCount;
        CalculationFigure& loop = slots[m_loopSlot];
        const LoopFigureStep loopStep(m_loopType, m_loopSubtype, m_loopRule, step, end);
        // The End for's break test comes before its step.
        SharedBreakTest breakTest(runState);
        auto breakDue = [&] { return breakTest.Due(stop); };
        for (;; ++stop.turns) {
            for (int16_t n = 0; n < lineCount; ++n) {
                const FigureLine& line = lines[n];
                // The result's cell as the figures set it, stored as the
                // column stores it; a number for a column of integers takes
                // the conversion (false).
                auto store = [&line](const CalculationFigure& result) {
                    return StoreResultFigure(line.rule, result, *line.targetFigure);
                };
                bool stored = false;
                switch (line.form) {
                case FigureForm::Add: {
                    CalculationFigure result = *line.left;
                    result.Apply(CodeAdd, *line.right);
                    stored = store(result);
                    break;
                }
                case FigureForm::Subtract: {
                    CalculationFigure result = *line.left;
                    result.Apply(CodeSubtract, *line.right);
                    stored = store(result);
                    break;
                }
                case FigureForm::Binary: {
                    CalculationFigure result = *line.left;
                    result.Apply(line.code, *line.right);
                    stored = store(result);
                    break;
                }
                default: {
                    RunSlotFigureSteps(m_steps + line.firstStep, line.stepCount, slots, figures);
                    stored = store(figures[1]);
                    break;
                }
                }
                if (!stored) {
                    stop.line = line.body;
                    return stop;
                }
            }
            stop.line = m_bodyCount;
            if (!loopStep.EndTurn(loop, stop, breakDue))
                return stop;
        }
    }

    // The figures back into their cells, with the marks and notices of
    // the stores the turns up to the stop have made.
    void StoreBack(const TurnsStop& stop) {
        bool whole = stop.turns > 0 || stop.over;
        bool written[MostFigureSlots] = {};
        bool notify = VariableChangeNotification();
        for (int16_t n = 0; n < m_lineCount; ++n) {
            FigureLine& line = m_lines[n];
            if (!whole && line.body >= stop.line)
                continue;
            written[line.target] = true;
            line.buffer->MarkPlainColumnChanged(line.field);
            if (notify)
                NotifyVariableChanged(*line.reference);
        }
        if (whole) {
            written[m_loopSlot] = true;
            m_loopBuffer->MarkPlainColumnChanged(m_loopReference->m_field);
            if (notify)
                NotifyVariableChanged(*m_loopReference);
        }
        for (int16_t n = 0; n < m_slotCount; ++n) {
            if (!written[n])
                continue;
            ValueCell stored;
            m_slots[n].Write(stored);
            m_cells[n]->Assign(stored);
        }
    }

private:
    // How a line's figures are worked out: by its steps, or as one
    // operator on two slots.
    enum class FigureForm : uint8_t { Steps, Binary, Add, Subtract };
    using Step = SlotFigureStep;
    struct FigureLine {
        int32_t body = 0;
        int16_t firstStep = 0;
        int16_t stepCount = 0;
        FigureForm form = FigureForm::Steps;
        // The figures of a line of one operator, and of the target, in
        // m_slots.
        const CalculationFigure* left = nullptr;
        const CalculationFigure* right = nullptr;
        uint8_t code = 0;
        int16_t target = 0;
        CalculationFigure* targetFigure = nullptr;
        int32_t type = 0;
        uint8_t subtype = 0;
        PlainFigureRule rule;
        ListObject* buffer = nullptr;
        int16_t field = 0;
        VariableReference* reference = nullptr;
    };

    // The slot of a cell (one for each cell, however many lines read or
    // write it), -1 when there is no room.
    int16_t SlotOf(ValueCell* cell) {
        if (cell == nullptr)
            return -1;
        for (int16_t n = 0; n < m_slotCount; ++n)
            if (m_cells[n] == cell)
                return n;
        if (m_slotCount >= MostFigureSlots)
            return -1;
        m_cells[m_slotCount] = cell;
        return m_slotCount++;
    }

    FigureLine m_lines[MostBodyLines];
    int16_t m_lineCount = 0;
    int32_t m_bodyCount = 0;
    Step m_steps[MostBodySteps];
    int16_t m_stepCount = 0;
    CalculationFigure m_slots[MostFigureSlots];
    ValueCell* m_cells[MostFigureSlots] = {};
    int16_t m_slotCount = 0;
    int16_t m_loopSlot = 0;
    int32_t m_loopType = 0;
    uint8_t m_loopSubtype = 0;
    PlainFigureRule m_loopRule;
    ListObject* m_loopBuffer = nullptr;
    VariableReference* m_loopReference = nullptr;
};

// The turns of a loop whose body is a call and lines passed over, run by
// CallTurns; a loop whose call it cannot work out is left to the
// interpreter from then on, since making its callee ready at every End for
// would cost another call a turn.
[[gnu::noinline]] int16_t RunCallTurns(ExecutionContext& context, const ItemAddress& address, int16_t level,
                                       int32_t endNumber, CachedMethod* cached, DecodedLine* endDecoded,
                                       int32_t first) {
    DataSession& session = *CurrentDataSession();
    const int32_t count = endNumber - first;
    CommandTable& table = CommandTable::Instance();
    int32_t callLine = -1;
    bool taken = true;
    for (int32_t k = 0; taken && k < count; ++k) {
        uint16_t command = cached->Line(static_cast<int16_t>(first + k)).Command();
        CommandHandler handler = table.HandlerOf(command);
        if (handler == ExecuteUnknownCommand && table.Skips(command))
            continue;
        taken = handler == ExecuteMethodCallCommands && callLine < 0;
        callLine = k;
    }
    endDecoded->loopFirst = static_cast<int16_t>(first);
    endDecoded->loopState = -1;
    if (!taken)
        return CommandContinue;
    VariableReference& loopReference = context.LoopReference(level);
    ListObject* loopBuffer = session.DirectBuffer(loopReference, endDecoded->target);
    CallTurns calls;
    CachedCommandLine& line = cached->Line(static_cast<int16_t>(first + callLine));
    if (calls.Plan(line, callLine, count, session, address, context, loopBuffer, loopReference) !=
            CallTurns::Planned::Yes ||
        !calls.Load())
        return CommandContinue;
    // What the lines and the End for would each set, set once.
    InterpreterState& state = Interpreter();
    state.currentItemAddress = address;
    state.pendingErrorCode = 0;
    session.MakeCurrentForRows();
    AssignmentRefused = false;
    EvaluatorStack& stack = EvaluatorStack::Instance();
    stack.resultDepth = static_cast<int16_t>(stack.depth + 1);
    TurnsStop stop = calls.Run(RunState(), context.LoopEnd(level), context.LoopStep(level));
    calls.StoreBack(stop);
    endDecoded->loopState = calls.Refused() && stop.turns == 0 ? -1 : 1;
    // The context where the ordinary way goes on.
    for (int32_t k = 0; k < stop.line; ++k)
        EnterLine(context, first + k, cached->LineOffset(static_cast<int16_t>(first + k + 1)));
    if (stop.over) {
        EnterLine(context, endNumber, cached->LineOffset(static_cast<int16_t>(endNumber + 1)));
        FinishNumberLoopTurn(context, level, stop.value);
    }
    return CommandContinue;
}

// The loop variable's step after a turn that may have changed anything: as
// StepNumberInCell takes it, its column looked at again; while the column is
// the one of numbers or integers found at the run's start (found), the rule
// worked out then serves.
bool StepAfterAnyTurn(VariableReference& reference, DirectValueSlot& way, ListObject& buffer, ValueCell& cell,
                      bool found, int32_t type, uint8_t subtype, const PlainFigureRule& rule, double step,
                      double& value) {
    DataSession* session = CurrentDataSession();
    int32_t nowType = 0;
    uint8_t nowSubtype = 0;
    if (found && session != nullptr &&
        buffer.PlainFigureColumn(reference.m_field, nowType, nowSubtype) == &cell && nowType == type &&
        nowSubtype == subtype &&
        StepNumberInKnownCell(*session, reference, buffer, cell, type, subtype, rule, step, value))
        return true;
    return StepNumberInCell(reference, way, buffer, cell, step, value);
}

// What the ordinary turns of a run read, worked out before the first.
struct OrdinaryTurns {
    ExecutionContext& context;
    CommandLine& endLine;
    const ItemAddress& address;
    DataSession* session;
    MethodRunState& runState;
    BodyLine* body;
    int32_t first;
    int32_t count;
    int32_t endNumber;
    int32_t afterEndOffset;
    int16_t level;
    double loopStep;
    int32_t sharedTests;
    VariableReference& loopReference;
    DirectValueSlot& loopWay;
    ListObject* loopBuffer;
    ValueCell* loopCell;
    bool loopColumnFound;
    bool loopColumnKnown;
    int32_t loopType;
    uint8_t loopSubtype;
    const PlainFigureRule& loopRule;
};

// Where an ordinary turn starts: at line from, with its End for's break
// test when turns run apart have begun it; the turns whose break test
// reads no clock; whether the turns are tried apart at the next turn's
// start (the ordinary turns then make this one only).
struct TurnStart {
    int32_t from = 0;
    bool dueKnown = false;
    IdleWaitDue due = IdleWaitDue::No;
    int32_t unread = 0;
    bool once = false;
};

// The ordinary turns of RunTurns from start on: true where the run ends,
// answer the handler's answer; false after the one turn start.once asks
// for. Apart (and not inlined) from the planning of the run and the turns
// run apart, so that what each turn reads stays at hand through the turns.
[[gnu::noinline]] bool RunOrdinaryTurns(const OrdinaryTurns& run, TurnStart& start, int16_t& answer) {
    ExecutionContext& context = run.context;
    const ItemAddress& address = run.address;
    DataSession* const session = run.session;
    MethodRunState& runState = run.runState;
    BodyLine* const body = run.body;
    const int32_t first = run.first;
    const int32_t count = run.count;
    const int32_t endNumber = run.endNumber;
    const int32_t afterEndOffset = run.afterEndOffset;
    const int16_t level = run.level;
    const double loopStep = run.loopStep;
    const int32_t sharedTests = run.sharedTests;
    VariableReference& loopReference = run.loopReference;
    ListObject* const loopBuffer = run.loopBuffer;
    ValueCell* const loopCell = run.loopCell;
    const bool loopColumnFound = run.loopColumnFound;
    const bool loopColumnKnown = run.loopColumnKnown;
    const int32_t loopType = run.loopType;
    const uint8_t loopSubtype = run.loopSubtype;
    const PlainFigureRule& loopRule = run.loopRule;
    InterpreterState& state = Interpreter();
    int32_t from = start.from;
    bool dueKnown = start.dueKnown;
    IdleWaitDue due = start.due;
    int32_t unread = start.unread;
    const bool once = start.once;
    for (;;) {
        // Whether every line of this turn appended in place.
        bool allAppended = true;
        for (int32_t k = from; k < count; ++k) {
            BodyLine& line = body[k];
            EnterLine(context, first + k, line.nextOffset);
            if (line.passedOver)
                continue;
            // The line's count is raised and taken back by its handler.
            state.currentItemAddress = address;
            state.pendingErrorCode = 0;
            bool appended = false;
            answer = RunBodyLine(line, session, address, appended);
            allAppended = allAppended && appended;
            if (answer != CommandContinue)
                return true;
            // A recorded error or a session error: the interpreter reports it.
            if (state.pendingErrorCode != 0 || session->PendingError() != 0) {
                answer = CommandContinue;
                return true;
            }
        }
        from = 0;
        // The End for, its count taken back as its handler does.
        state.currentItemAddress = address;
        state.pendingErrorCode = 0;
        EnterLine(context, endNumber, afterEndOffset);
        if (dueKnown) {
            unread = sharedTests;
        } else if (unread > 0) {
            --unread;
            due = IdleWaitDue::No;
        } else {
            unread = sharedTests;
            due = LoopBreakTestDue(runState);
        }
        dueKnown = false;
        // A poll may have dispatched messages, which may have moved
        // anything: the ordinary way takes this turn's end, and the
        // interpreter its checks. A test found not due polls nothing.
        bool polled = false;
        if (due != IdleWaitDue::No) {
            uint32_t polls = IdlePollCount();
            if (FinishLoopBreakTest(runState, due, answer))
                return true;
            polled = IdlePollCount() != polls;
        }
        double value = 0;
        bool stepped =
            loopCell != nullptr && !polled &&
            (loopColumnKnown && allAppended
                 ? StepNumberInKnownCell(*session, loopReference, *loopBuffer, *loopCell, loopType,
                                         loopSubtype, loopRule, loopStep, value)
                 : StepAfterAnyTurn(loopReference, run.loopWay, *loopBuffer, *loopCell, loopColumnFound,
                                    loopType, loopSubtype, loopRule, loopStep, value));
        bool goOn = stepped ? FinishNumberLoopTurn(context, level, value)
                            : EndNumberLoopTurn(context, level, run.endLine);
        if (!goOn || polled || state.pendingErrorCode != 0 || session->PendingError() != 0) {
            answer = CommandContinue;
            return true;
        }
        if (once) {
            start.unread = unread;
            return false;
        }
    }
}

// The run of RunCachedLoopTurns for a loop not yet known to be left to the
// interpreter, apart (and not inlined) so that the End for of a loop left
// to it (its body calls a method, say) makes only the test.
[[gnu::noinline]] int16_t RunTurns(ExecutionContext& context, CommandLine& endLine,
                                   const ItemAddress& address, int16_t level, int32_t endNumber,
                                   CachedMethod* cached, DecodedLine* endDecoded, int32_t first) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr || first < 1 || first >= endNumber || endNumber > cached->LineCount() ||
        !WorldAsFound(context, address, cached, session, level))
        return CommandContinue;
    int32_t count = endNumber - first;
    Taken taken = count <= MostBodyLines ? Taken::Yes : Taken::Never;
    BodyLine body[MostBodyLines];
    for (int32_t k = 0; taken == Taken::Yes && k < count; ++k) {
        int16_t n = static_cast<int16_t>(first + k);
        taken = TakeBodyLine(cached->Line(n), *session, address, body[k]);
        body[k].nextOffset = cached->LineOffset(static_cast<int16_t>(n + 1));
    }
    // A body with a call is run only by the call turns.
    if (taken == Taken::Call)
        return RunCallTurns(context, address, level, endNumber, cached, endDecoded, first);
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
    const double loopEnd = context.LoopEnd(level);
    const double loopStep = context.LoopStep(level);
    FigureTurns figures;
    bool figured = figures.Plan(body, count, loopBuffer, loopReference);
    // A body of text appends prepared for the run (and lines passed over)
    // makes short turns that run nothing else.
    bool appendsOnly = true;
    for (int32_t k = 0; appendsOnly && k < count; ++k)
        appendsOnly = body[k].passedOver || body[k].append.buffer != nullptr;
    // The End for's break test reads the clock at one turn in every
    // IdleWaitTestsSkipped() + 1, the first turn's read, whatever the body:
    // the ordinary End for's LoopBreakTest shares its reads so too.
    const int32_t sharedTests = IdleWaitTestsSkipped();
    // Such appends made in place change no column's definition nor the
    // row's state: the loop variable's column, when none of them appends to
    // it, is found to take its steps in the cell once for the run, and so
    // taken after the turns whose lines all appended in place.
    int32_t loopType = 0;
    uint8_t loopSubtype = 0;
    const bool loopColumnFound =
        loopCell != nullptr &&
        loopBuffer->PlainFigureColumn(loopReference.m_field, loopType, loopSubtype) == loopCell;
    bool loopColumnKnown = appendsOnly && loopColumnFound;
    for (int32_t k = 0; loopColumnKnown && k < count; ++k)
        loopColumnKnown = body[k].passedOver || body[k].append.buffer != loopBuffer ||
                          body[k].target.m_field != loopReference.m_field;
    const PlainFigureRule loopRule(loopType, loopSubtype);
    // Such a body runs its turns on its own (append_turns.h).
    AppendTurns appends;
    for (int32_t k = 0; loopColumnKnown && k < count; ++k)
        appends.AddLine(body[k].passedOver ? nullptr : &body[k].append, body[k].target);
    bool appending = loopColumnKnown && appends.Plan(*session, address, *loopBuffer, loopReference, *loopCell,
                                                     loopType, loopSubtype);
    // The context as the ordinary turns would have left it where a run of
    // turns handed back: at the start of a turn it is as the End for left
    // it. True when the loop ended in the run, its End for finished.
    auto handBack = [&](const TurnsStop& stop) {
        for (int32_t k = 0; k < stop.line; ++k)
            EnterLine(context, first + k, body[k].nextOffset);
        if (!stop.over)
            return false;
        EnterLine(context, endNumber, afterEndOffset);
        FinishNumberLoopTurn(context, level, stop.value);
        return true;
    };
    const OrdinaryTurns ordinary{context,     endLine,  address,         session,         runState,
                                 body,        first,    count,           endNumber,       afterEndOffset,
                                 level,       loopStep, sharedTests,     loopReference,   endDecoded->target,
                                 loopBuffer,  loopCell, loopColumnFound, loopColumnKnown, loopType,
                                 loopSubtype, loopRule};
    TurnStart start;
    for (;;) {
        start.from = 0;
        start.dueKnown = false;
        if (figured && figures.Load()) {
            // What the lines and the End for would each set, set once.
            state.currentItemAddress = address;
            state.pendingErrorCode = 0;
            session->MakeCurrentForRows();
            if (figures.HasCalculations()) {
                AssignmentRefused = false;
                EvaluatorStack& stack = EvaluatorStack::Instance();
                stack.resultDepth = static_cast<int16_t>(stack.depth + 1);
            }
            TurnsStop stop = figures.Run(runState, loopEnd, loopStep);
            figures.StoreBack(stop);
            if (handBack(stop))
                return CommandContinue;
            // Figures that made no turn are not tried again in this run.
            figured = stop.turns > 0 || stop.dueKnown;
            start.from = stop.line;
            start.dueKnown = stop.dueKnown;
            start.due = stop.due;
        }
        if (start.from == 0 && appending && appends.Load()) {
            TurnsStop stop = appends.Run(runState, loopEnd, loopStep);
            if (handBack(stop))
                return CommandContinue;
            start.from = stop.line;
            start.dueKnown = stop.dueKnown;
            start.due = stop.due;
        }
        start.once = figured || appending;
        int16_t answer = CommandContinue;
        if (RunOrdinaryTurns(ordinary, start, answer))
            return answer;
    }
}

} // namespace

int16_t RunCachedLoopTurns(ExecutionContext& context, CommandLine& endLine, const ItemAddress& address,
                           int16_t level, int32_t endNumber) {
    CachedMethod* cached = context.HeldCachedMethod();
    DecodedLine* endDecoded = endLine.GetDecodedLine();
    int32_t first = context.LineNumber();
    if (cached == nullptr || endDecoded == nullptr ||
        (endDecoded->loopFirst == first && endDecoded->loopState < 0))
        return CommandContinue;
    return RunTurns(context, endLine, address, level, endNumber, cached, endDecoded, first);
}
