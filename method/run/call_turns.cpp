#include "method/run/call_turns.h"

#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/command_numbers.h"
#include "method/command_table.h"
#include "method/eval/decoded_line.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/run/assignment_commands.h"
#include "method/run/call_values.h"
#include "method/run/execution_context.h"
#include "method/run/flow_control.h"
#include "method/run/loop_figure_step.h"
#include "method/run/method_cache.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"

namespace {

// The most locals a callee of the turns has.
constexpr int16_t MostLocals = 32;

} // namespace

CallTurns::CallTurns() {
    m_returned.Init();
}

CallTurns::~CallTurns() {
    m_returned.Clear();
    if (m_context == nullptr)
        return;
    if (m_kept != nullptr)
        m_kept->Keep(std::move(m_context));
    else
        m_context.reset();
}

int16_t CallTurns::SlotOf(ValueCell* cell, bool scratch) {
    if (cell == nullptr)
        return -1;
    for (int16_t n = 0; n < m_slotCount; ++n)
        if (m_cells[n] == cell)
            return m_scratch[n] == scratch ? n : -1;
    if (m_slotCount >= MostSlots)
        return -1;
    m_cells[m_slotCount] = cell;
    m_scratch[m_slotCount] = scratch;
    return m_slotCount++;
}

CallTurns::Planned CallTurns::Plan(CachedCommandLine& line, int32_t callLine, int32_t bodyCount,
                                   DataSession& session, const ItemAddress& address, ExecutionContext& caller,
                                   ListObject* loopBuffer, VariableReference& loopReference) {
    m_callLine = callLine;
    m_bodyCount = bodyCount;
    // Only a call returning into a variable, by a name the line keeps, of a
    // method of the caller's class, with values.
    KeptCallee* kept = line.KeptCalleeSlot();
    if (line.Command() != CommandCallReturning || kept == nullptr)
        return Planned::Never;
    ResolvedClass callee;
    int16_t number = 0;
    CallParameterBytes parameter;
    Library* library = caller.GetLibrary();
    int32_t classItem = caller.ClassItem();
    if (ResolveMethodCallParameter(line, library, classItem, address, callee, number, parameter, false) !=
            0 ||
        number < 0 || number >= BuiltInCommandBase || callee.library == nullptr || callee.classItem == 0 ||
        parameter.empty())
        return Planned::Never;
    if (kept->method != number || kept->library != library || kept->classItem != classItem ||
        callee.library != library || callee.classItem != classItem)
        return Planned::Never;

    // The call's target, a plain variable of the caller.
    line.GetFirstReference(address, m_returned);
    if (m_returned.m_ownerObject != nullptr || m_returned.m_dataFile != nullptr)
        return Planned::Never;
    m_returnBuffer = session.DirectBuffer(m_returned, m_returnWay);
    int32_t type = 0;
    uint8_t subtype = 0;
    ValueCell* returnCell = m_returnBuffer != nullptr
                                ? m_returnBuffer->PlainFigureColumn(m_returned.m_field, type, subtype)
                                : nullptr;
    if ((m_returnSlot = SlotOf(returnCell, false)) < 0)
        return Planned::NotNow;
    m_lines[MostLines].rule = PlainFigureRule(type, subtype);

    // The callee's context made ready as the call makes it: a kept one or
    // a new one, its code prepared and its parameters given.
    InterpreterState& state = Interpreter();
    m_kept = state.keptContexts;
    m_context = m_kept != nullptr ? m_kept->Take(callee.library, callee.classItem, number) : nullptr;
    if (m_context == nullptr)
        m_context = std::make_unique<ExecutionContext>(callee.library, callee.classItem, number);
    if (!m_context->IsPrepared() && m_context->PrepareMethod() >= FirstRunTimeError)
        return Planned::NotNow;
    const auto size = static_cast<int32_t>(parameter.size());
    KeptCallValues* values =
        kept->values != nullptr && kept->values->IsOf(parameter.data(), size, line.KeepsParameterBytes(0))
            ? kept->values.get()
            : nullptr;
    if (m_context->AssignCallParameters(address, parameter.data(), size, values) != 0)
        return Planned::NotNow;
    m_callee = m_context->HeldCachedMethod();
    if (m_callee == nullptr)
        return Planned::Never;
    if (m_callee->IsStale())
        return Planned::NotNow;
    const ItemAddress calleeAddress = m_context->Address();

    // The callee's locals: each parameter a value of a number or integer
    // column given by a value that is one of the caller's variables.
    DataContext* data = CurrentDataContext();
    RecordDefinition* definitions = nullptr;
    if (data == nullptr || !data->GetFieldDefinitions(calleeAddress, GroupMethodLocals, definitions) ||
        definitions == nullptr)
        return Planned::Never;
    const int16_t fields = definitions->FieldCount();
    DirectValueSlot localsWay;
    ListObject* locals = session.DirectBuffer(calleeAddress, GroupMethodLocals, localsWay);
    if (fields > MostLocals || locals == nullptr)
        return Planned::Never;
    const int32_t items = CountSubParameters(parameter.data(), size, 0);
    bool written[MostSlots] = {};
    // Every local's cell is a slot of the call's own. A local of numbers
    // or integers that holds no figure yet is given one, so that its cell
    // is held inline: no line reads it before the call sets it, and the
    // context gives its locals up when it is given back.
    for (int16_t n = 1; n <= fields; ++n) {
        ValueCell* cell = locals->PlainColumnCell(n);
        FieldType field;
        definitions->FieldType(n, field);
        if (cell == nullptr && (field.valueType == TypeNumber || field.valueType == TypeInteger)) {
            VariableReference local;
            local.Init();
            local.SetAddress(calleeAddress);
            local.m_group = GroupMethodLocals;
            local.m_field = n;
            ValueCell zero;
            zero.SetInteger(0);
            DirectValueSlot way;
            session.SetValue(local, way, zero);
            local.Clear();
            if ((locals = session.DirectBuffer(calleeAddress, GroupMethodLocals, localsWay)) == nullptr)
                return Planned::NotNow;
            cell = locals->PlainColumnCell(n);
        }
        if (cell != nullptr && SlotOf(cell, true) < 0)
            return Planned::Never;
    }
    for (int16_t n = 1; n <= fields; ++n) {
        int16_t high = 0;
        const auto position = static_cast<int16_t>(definitions->FieldColumn6(n, high) & 0x7FFF);
        if (position == 0)
            continue;
        // A count of the values, a value not given (its initial value, or
        // an error) or given by a calculation: the ordinary call.
        if (position == DataSession::CountParameterPosition || position + 1 > items || m_parameterCount >= MostParameters)
            return Planned::Never;
        int32_t start = 0;
        int32_t end = 0;
        uint8_t kind = 0;
        if (!LocateSubParameter(parameter.data(), size, 0, position + 1, start, end, kind) ||
            end - start != ShortReferenceLength || parameter.data()[start] < TokenShortReference)
            return Planned::Never;
        VariableReference argument;
        argument.Init();
        argument.SetAddress(address);
        argument.m_group = parameter.data()[start] & 0x7F;
        argument.m_field = parameter.data()[start + 1];
        DirectValueSlot argumentWay;
        ListObject* argumentBuffer = session.DirectBuffer(argument, argumentWay);
        ValueCell* argumentCell =
            argumentBuffer != nullptr ? argumentBuffer->PlainColumnCell(argument.m_field) : nullptr;
        argument.Clear();
        Parameter& given = m_parameters[m_parameterCount++];
        if ((given.argument = SlotOf(argumentCell, false)) < 0)
            return Planned::NotNow;
        ValueCell* cell = locals->PlainFigureColumn(n, type, subtype);
        if (cell == nullptr || (type != TypeNumber && type != TypeInteger) ||
            (given.slot = SlotOf(cell, true)) < 0)
            return Planned::NotNow;
        given.rule = PlainFigureRule(type, subtype);
        written[given.slot] = true;
    }
    Planned lines = PlanLines(*m_callee, session, calleeAddress, written);
    if (lines != Planned::Yes)
        return lines;

    // The loop variable, kept in its slot as the figure turns keep it.
    ValueCell* loop =
        loopBuffer != nullptr ? loopBuffer->PlainFigureColumn(loopReference.m_field, type, subtype) : nullptr;
    if ((m_loopSlot = SlotOf(loop, false)) < 0)
        return Planned::NotNow;
    m_loopType = type;
    m_loopSubtype = subtype;
    m_loopRule = PlainFigureRule(type, subtype);
    m_loopBuffer = loopBuffer;
    m_loopReference = &loopReference;
    return Planned::Yes;
}

CallTurns::Planned CallTurns::PlanSteps(DecodedCalculation& calculation, DataSession& session,
                                        const ItemAddress& calleeAddress, Line& line, const bool* written) {
    DecodedCalculation::FigureStep steps[MostSteps];
    int16_t count = calculation.GetFigureSteps(steps, static_cast<int16_t>(MostSteps - m_stepCount));
    if (count == 0)
        return Planned::Never;
    line.firstStep = m_stepCount;
    line.stepCount = count;
    for (int16_t n = 0; n < count; ++n) {
        Step& step = m_steps[m_stepCount++];
        step.code = steps[n].code;
        step.cell = steps[n].cell;
        step.slot = -1;
        if (step.code != 0)
            continue;
        // An operand is a literal, a local the call has set, or a variable
        // that nothing in the turns but the call's store changes; the call's
        // target is read empty in the callee, as the call empties it first.
        ValueCell* cell = calculation.FindOperandCell(steps[n].operand, &session, calleeAddress);
        if (cell == nullptr)
            return Planned::NotNow;
        if (cell == m_cells[m_returnSlot])
            return Planned::Never;
        int16_t slot = -1;
        for (int16_t k = 0; slot < 0 && k < m_slotCount; ++k)
            if (m_cells[k] == cell)
                slot = k;
        // A local read before the call sets it starts as a new call's
        // locals start: the ordinary call.
        if (slot >= 0 && m_scratch[slot] && !written[slot])
            return Planned::Never;
        if (slot < 0 && (slot = SlotOf(cell, false)) < 0)
            return Planned::Never;
        step.slot = slot;
    }
    return Planned::Yes;
}

CallTurns::Planned CallTurns::PlanLines(CachedMethod& callee, DataSession& session,
                                        const ItemAddress& calleeAddress, bool* written) {
    CommandTable& table = CommandTable::Instance();
    bool returned = false;
    m_countedLines = 1;
    for (int16_t n = 1; n <= callee.LineCount(); ++n) {
        CachedCommandLine& line = callee.Line(n);
        CommandHandler handler = table.HandlerOf(line.Command());
        if (handler == ExecuteUnknownCommand && table.Skips(line.Command()))
            continue;
        // Lines after the return, and any line but a calculation into a
        // local: the ordinary call.
        if (returned)
            return Planned::Never;
        // Asking to be cached is counted and does nothing.
        if (line.Command() == CommandAllowCaching) {
            ++m_countedLines;
            continue;
        }
        const bool isReturn = handler == ExecuteQuitCommands && line.Command() == CommandReturnValue;
        if (!isReturn && (handler != ExecuteAssignCommand || line.TestOption(1) || line.TestOption(3)))
            return Planned::Never;
        DecodedLine* decoded = line.GetDecodedLine();
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, true);
        if (decoded == nullptr || bytes == nullptr || length < 1 || kind != PreparedCalculationKind ||
            decoded->state == DecodedLeft || decoded->state == DecodedAppend)
            return Planned::Never;
        if (decoded->state != DecodedCalculated)
            return Planned::NotNow;
        if (m_lineCount >= MostLines)
            return Planned::Never;
        Line& planned = isReturn ? m_lines[MostLines] : m_lines[m_lineCount];
        Planned steps = PlanSteps(decoded->calculation, session, calleeAddress, planned, written);
        if (steps != Planned::Yes)
            return steps;
        if (isReturn) {
            // The return is counted as a line; a calculation's handler
            // takes its count back.
            ++m_countedLines;
            planned.target = m_returnSlot;
            returned = true;
            continue;
        }
        VariableReference target;
        target.Init();
        line.GetFirstReference(calleeAddress, target);
        bool local = target.m_ownerObject == nullptr && target.m_dataFile == nullptr &&
                     target.m_group == GroupMethodLocals;
        ListObject* buffer = nullptr;
        if (local) {
            DirectValueSlot way;
            buffer = session.DirectBuffer(target, way);
        }
        int32_t type = 0;
        uint8_t subtype = 0;
        ValueCell* cell =
            buffer != nullptr ? buffer->PlainFigureColumn(target.m_field, type, subtype) : nullptr;
        target.Clear();
        if (!local)
            return Planned::Never;
        // A local that holds no figure yet, or a variable not the callee's.
        int16_t slot = -1;
        for (int16_t k = 0; cell != nullptr && k < m_slotCount; ++k)
            if (m_cells[k] == cell)
                slot = m_scratch[k] ? k : -2;
        if (slot == -2)
            return Planned::Never;
        if (slot < 0)
            return Planned::NotNow;
        planned.target = slot;
        planned.rule = PlainFigureRule(type, subtype);
        written[slot] = true;
        ++m_lineCount;
    }
    return returned ? Planned::Yes : Planned::Never;
}

bool CallTurns::Load() {
    if (IdleWaitTestsSkipped() == 0 || VariableChangeNotification() || m_callee->IsStale())
        return false;
    for (int16_t n = 0; n < m_slotCount; ++n)
        if (!m_scratch[n] && !m_slots[n].Read(*m_cells[n]))
            return false;
    return true;
}

bool CallTurns::Call() {
    CalculationFigure* slots = m_slots;
    for (int16_t n = 0; n < m_parameterCount; ++n) {
        const Parameter& given = m_parameters[n];
        const CalculationFigure& value = slots[given.argument];
        CellFigure& parameter = slots[given.slot];
        if (!(value.integer ? given.rule.StoreInteger(value.whole, value.subtype, parameter)
                            : given.rule.StoreNumber(value.number, value.subtype, parameter)))
            return false;
    }
    CalculationFigure figures[EvaluatorCellCount + 1];
    // The lines, then the return (its store the last, so that a store
    // refused leaves the caller's figures as they were).
    for (int16_t n = 0; n <= m_lineCount; ++n) {
        const Line& line = n < m_lineCount ? m_lines[n] : m_lines[MostLines];
        RunSlotFigureSteps(m_steps + line.firstStep, line.stepCount, slots, figures);
        if (!StoreResultFigure(line.rule, figures[1], slots[line.target]))
            return false;
    }
    return true;
}

TurnsStop CallTurns::Run(MethodRunState& runState, double end, double step) {
    TurnsStop stop;
    CalculationFigure& loop = m_slots[m_loopSlot];
    const int32_t skipped = IdleWaitTestsSkipped();
    int32_t unread = 0;
    const LoopFigureStep loopStep(m_loopType, m_loopSubtype, m_loopRule, step, end);
    for (;; ++stop.turns) {
        // The call line's idle wait and the End for's break test, made at
        // the turns the clock can tell apart: due, the ordinary way makes
        // them.
        const bool testing = unread == 0;
        if (testing) {
            unread = skipped;
            if (IdleWaitTest(false, CallIdleWaitInterval) != IdleWaitDue::No) {
                stop.line = m_callLine;
                return stop;
            }
        } else {
            --unread;
        }
        if (!Call()) {
            m_refused = true;
            stop.line = m_callLine;
            return stop;
        }
        ++m_calls;
        stop.line = m_bodyCount;
        auto breakDue = [&] {
            if (!testing)
                return false;
            stop.due = LoopBreakTestDue(runState);
            stop.dueKnown = stop.due != IdleWaitDue::No;
            return stop.dueKnown;
        };
        if (!loopStep.EndTurn(loop, stop, breakDue))
            return stop;
    }
}

void CallTurns::StoreBack(const TurnsStop& stop) {
    const bool whole = stop.turns > 0 || stop.over;
    auto store = [this](int16_t slot) {
        ValueCell stored;
        m_slots[slot].Write(stored);
        m_cells[slot]->Assign(stored);
    };
    if (m_calls > 0) {
        store(m_returnSlot);
        m_returnBuffer->MarkPlainColumnChanged(m_returned.m_field);
    }
    if (whole) {
        if (m_loopSlot != m_returnSlot || m_calls == 0)
            store(m_loopSlot);
        m_loopBuffer->MarkPlainColumnChanged(m_loopReference->m_field);
    }
    Interpreter().executedLineCount += static_cast<int32_t>(m_calls * m_countedLines);
}
