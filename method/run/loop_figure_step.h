// The step of a cached loop's variable while its figure is kept outside
// its cell: the figure, append and call turns step it alike.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/rows/plain_figure.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "method/eval/decoded_line.h"
#include "method/run/flow_control.h"
#include "method/run/turns_stop.h"

// The End for's break test of a run of turns that the clock cannot tell
// apart: one test shared by every IdleWaitTestsSkipped() + 1 turns, the
// first turn's made. A due test is left in the stop for the ordinary End
// for, which then makes no test of its own.
class SharedBreakTest {
public:
    explicit SharedBreakTest(MethodRunState& runState) : m_runState(runState), m_skipped(IdleWaitTestsSkipped()) {}
    // True when this turn's test is due, and the run hands back.
    bool Due(TurnsStop& stop) {
        if (m_unread > 0) {
            --m_unread;
            return false;
        }
        m_unread = m_skipped;
        stop.due = LoopBreakTestDue(m_runState);
        stop.dueKnown = stop.due != IdleWaitDue::No;
        return stop.dueKnown;
    }

private:
    MethodRunState& m_runState;
    int32_t m_skipped;
    int32_t m_unread = 0;
};

// The step as StepNumberInKnownCell takes it in the cell, for a loop of
// the step and end given. A whole step of a variable held as an integer,
// into a column of integers that does not cut it, is an integer add: while
// the sum is within the integers' range and the loop's end (the last whole
// number the loop reaches, bounded by the range), the ordinary step would
// give that integer, with the subtype the column gives every one, and the
// loop would go on.
class LoopFigureStep {
public:
    LoopFigureStep(int32_t type, uint8_t subtype, const PlainFigureRule& rule, double step, double end)
        : m_type(type), m_subtype(subtype), m_rule(rule), m_step(step), m_end(end) {
        const bool upwards = step > 0;
        const bool whole = type == TypeInteger && !rule.CutsIntegers() && step >= -2147483647.0 &&
                           step <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(step)) == step &&
                           (upwards ? end >= -2147483647.0 : end <= 2147483647.0);
        if (whole) {
            m_wholeStep = static_cast<int32_t>(step);
            m_direction = upwards ? 1 : -1;
            if (upwards)
                m_wholeEnd = end >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(std::floor(end));
            else
                m_wholeEnd = end <= -2147483647.0 ? -2147483647 : static_cast<int64_t>(std::ceil(end));
        }
        CellFigure stepped;
        MakeNumberForColumn(type, subtype, 0.0, 0, stepped);
        rule.StoreInteger(stepped.whole, stepped.subtype, stepped);
        m_wholeSubtype = stepped.subtype;
    }

    // The whole number after loop when its step is an integer add after
    // which the loop goes on (its subtype is WholeSubtype); false for
    // every other step, which Next takes.
    [[gnu::always_inline]] bool NextWhole(const CellFigure& loop, int32_t& whole) const {
        const int64_t sum = int64_t{loop.whole} + m_wholeStep;
        if ((sum - m_wholeEnd) * m_direction > 0 || !loop.integer)
            return false;
        whole = static_cast<int32_t>(sum);
        return true;
    }
    uint8_t WholeSubtype() const { return m_wholeSubtype; }

    // The figure after loop and its number, for a step NextWhole does not
    // take; false when the column refuses it. goesOn tells whether the
    // loop goes on from it.
    bool Next(const CellFigure& loop, CellFigure& next, double& value, bool& goesOn) const {
        value = (loop.integer ? static_cast<double>(loop.whole) : loop.number) + m_step;
        MakeNumberForColumn(m_type, m_subtype, value, loop.subtype, next);
        if (!(next.integer ? m_rule.StoreInteger(next.whole, next.subtype, next)
                           : m_rule.StoreNumber(next.number, next.subtype, next)))
            return false;
        goesOn = LoopRangeTest(value, m_end, m_step);
        return true;
    }

    // The End for of a run's turn on the loop variable's figure, in the
    // ordinary End for's order: the next figure worked out, then the break
    // test (breakDue, true when it is due and the run hands back), then the
    // step. True while the loop goes on; false, stop left as the End for
    // hands back: at a step the column refuses or a due test the figure
    // unstepped, at the loop's end stepped, with over and the last value.
    template <typename BreakDue>
    [[gnu::always_inline]] bool EndTurn(CellFigure& loop, TurnsStop& stop, BreakDue&& breakDue) const {
        int32_t whole = 0;
        if (NextWhole(loop, whole)) {
            if (breakDue())
                return false;
            // An integer's figure has no number.
            loop.whole = whole;
            loop.subtype = m_wholeSubtype;
            return true;
        }
        double value = 0;
        CellFigure next;
        bool goesOn = false;
        if (!Next(loop, next, value, goesOn) || breakDue())
            return false;
        loop = next;
        if (!goesOn) {
            stop.over = true;
            stop.value = value;
        }
        return goesOn;
    }

private:
    int32_t m_type;
    uint8_t m_subtype;
    PlainFigureRule m_rule;
    double m_step;
    double m_end;
    // Without whole steps no sum is within this end.
    int64_t m_wholeStep = 0;
    int64_t m_wholeEnd = -(int64_t{1} << 40);
    int64_t m_direction = 1;
    uint8_t m_wholeSubtype = 0;
};
