// The turns of a cached number loop whose body calls a plain method.
//
// A callee whose parameters are values of number or integer columns, whose
// lines are calculations of figures into its own locals and whose last line
// returns a calculation of figures changes nothing anyone can see but the
// variable its value is returned into: it touches no data file, shows
// nothing, calls nothing, sets no flag and records no error. A loop whose
// body is only such a call (and lines passed over) runs its turns here, the
// call worked out on figures as the figure turns work out a body of
// calculations: each argument stored into its parameter by the parameter's
// column rule, the callee's lines in their order, the returned value stored
// into the call's target by its column's rule, the loop variable stepped.
// The callee's locals live only in the figures of one call; the caller's
// variables the turns change are stored back, with their change marks,
// before anything could see them.
//
// The callee is found as the call line finds it (a name the line keeps,
// of the caller's class), once for the run; a context is made ready for it
// as a call makes it ready, so that its lines' cells are those an ordinary
// call of it reads, and is given back as a call gives it back. Every
// sixteen turns the call line's idle wait and the End for's break test are
// made, with the standard clock only (IdleWaitTestsSkipped); when either is
// due, or a store is not one the rule takes, the run hands back before the
// call, or at the End for, so that the ordinary way makes that turn. A
// call's lines raise the interpreter's line count as an ordinary call's do.
#pragma once

#include <cstdint>
#include <memory>

#include "core/rows/plain_figure.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/eval/calculation_figure.h"
#include "method/run/turns_stop.h"

class CachedCommandLine;
class CachedMethod;
class ExecutionContext;
class KeptContexts;
class ListObject;
class MethodRunState;
class ValueCell;
struct ItemAddress;

class CallTurns {
public:
    // Yes: the turns can run; NotNow: not in this run (a cell that holds no
    // figure, a line not run yet); Never: the call or its callee is not of
    // the plain form.
    enum class Planned { Yes, NotNow, Never };

    CallTurns();
    // The callee's context is given back as a call that ended gives it back.
    ~CallTurns();
    CallTurns(const CallTurns&) = delete;
    CallTurns& operator=(const CallTurns&) = delete;

    // The call line (body line callLine of bodyCount, the others passed
    // over) of the caller running at address, over the loop variable.
    Planned Plan(CachedCommandLine& line, int32_t callLine, int32_t bodyCount, DataSession& session,
                 const ItemAddress& address, ExecutionContext& caller, ListObject* loopBuffer,
                 VariableReference& loopReference);
    // Reads the caller's cells; false when one holds anything but an
    // inline number or integer, when the clock is not the standard one,
    // change notices are asked for or the callee's code was stored anew.
    bool Load();
    // Turns from the first body line on, until one of them hands back.
    TurnsStop Run(MethodRunState& runState, double end, double step);
    // The caller's figures back into their cells, with the marks of the
    // stores and the line count of the calls made up to the stop.
    void StoreBack(const TurnsStop& stop);
    // Whether the run stopped at a store the rules do not take.
    bool Refused() const { return m_refused; }

    static constexpr int16_t MostSlots = 32;
    static constexpr int16_t MostLines = 16;
    static constexpr int16_t MostSteps = 64;
    static constexpr int16_t MostParameters = 8;

private:
    using Step = SlotFigureStep;
    // A callee line, or the return (its target the call's).
    struct Line {
        int16_t firstStep = 0;
        int16_t stepCount = 0;
        int16_t target = 0;
        PlainFigureRule rule;
    };
    struct Parameter {
        int16_t argument = 0;
        int16_t slot = 0;
        PlainFigureRule rule;
    };

    // The callee's lines; written tells which of the call's own slots hold
    // what the call has set.
    Planned PlanLines(CachedMethod& callee, DataSession& session, const ItemAddress& calleeAddress,
                      bool* written);
    Planned PlanSteps(DecodedCalculation& calculation, DataSession& session, const ItemAddress& calleeAddress,
                      Line& line, const bool* written);
    // One call on the figures; false, nothing of the caller's changed, when
    // a store is not one the rules take.
    bool Call();
    int16_t SlotOf(ValueCell* cell, bool scratch);

    CalculationFigure m_slots[MostSlots];
    ValueCell* m_cells[MostSlots] = {};
    // A slot of the callee's locals: set in every call before it is read,
    // never read from its cell nor stored back.
    bool m_scratch[MostSlots] = {};
    int16_t m_slotCount = 0;
    Parameter m_parameters[MostParameters];
    int16_t m_parameterCount = 0;
    Line m_lines[MostLines + 1];
    int16_t m_lineCount = 0;
    Step m_steps[MostSteps];
    int16_t m_stepCount = 0;

    int32_t m_callLine = 0;
    int32_t m_bodyCount = 0;
    // The lines of one call that raise the interpreter's line count.
    int32_t m_countedLines = 0;
    int64_t m_calls = 0;
    bool m_refused = false;

    // The call's target.
    VariableReference m_returned;
    DirectValueSlot m_returnWay;
    ListObject* m_returnBuffer = nullptr;
    int16_t m_returnSlot = 0;
    // The loop variable.
    ListObject* m_loopBuffer = nullptr;
    VariableReference* m_loopReference = nullptr;
    int16_t m_loopSlot = 0;
    int32_t m_loopType = 0;
    uint8_t m_loopSubtype = 0;
    PlainFigureRule m_loopRule;

    // The callee's context, ready as a call makes it, and where a call
    // gives it back.
    std::unique_ptr<ExecutionContext> m_context;
    KeptContexts* m_kept = nullptr;
    CachedMethod* m_callee = nullptr;
};
