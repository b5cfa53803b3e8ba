// The figures of a calculation of numbers: what the arithmetic of the
// evaluator reads of an operand's cell and leaves in the left cell of an
// operator, worked out without the cells. The decoded calculations work
// them out so, and so do the turns of a cached loop that keep their
// variables' figures outside the cells.
#pragma once

#include <cstdint>

#include "core/rows/plain_figure.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/eval/evaluator.h"

// A number as the arithmetic reads it from a cell (GetInteger, GetNumber):
// an integer, or a double with the cell's subtype, read by CellFigure::Read
// (an integer's subtype and number play no part in the arithmetic).
// Set only by Read and Apply (an array of them is made for every
// evaluation, so they start unset).
struct CalculationFigure : CellFigure {
    double Number(int16_t& decimals) const {
        decimals = integer ? 0 : static_cast<int16_t>(subtype & SubtypeDecimalsMask);
        return integer ? static_cast<double>(whole) : number;
    }
    // What ApplyBinaryOperator leaves in the left cell for the two.
    void Apply(uint8_t code, const CalculationFigure& right) {
        if ((code == CodeAdd || code == CodeSubtract) && integer && right.integer) {
            int64_t sum = code == CodeAdd ? int64_t{whole} + right.whole : int64_t{whole} - right.whole;
            if (sum >= INT32_MIN && sum <= INT32_MAX) {
                whole = static_cast<int32_t>(sum);
                return;
            }
        }
        int16_t decimalsA = 0, decimalsB = 0;
        double a = Number(decimalsA);
        double b = right.Number(decimalsB);
        integer = false;
        uint8_t decimals = SubtypeFloating;
        switch (code) {
        case CodeAdd:
            number = a + b;
            decimals = static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB);
            break;
        case CodeSubtract:
            number = a - b;
            decimals = static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB);
            break;
        case CodeMultiply:
            number = ClampProduct(a * b);
            break;
        default:
            number = b == 0 ? ProductBound : ClampProduct(a / b);
            break;
        }
        subtype = decimals & SubtypeDecimalsMask;
    }
};

// A step of a calculation worked out on the figures of its operands kept
// in slots: code 0 reads the slot's figure into the cell, any other code
// applies that operator to the cell and the next.
struct SlotFigureStep {
    uint8_t code;
    int16_t cell;
    int16_t slot;
};

// The steps of one calculation over the slots' figures, its result left
// in figures[1].
[[gnu::always_inline]] inline void RunSlotFigureSteps(const SlotFigureStep* steps, int16_t count,
                                                      const CalculationFigure* slots,
                                                      CalculationFigure* figures) {
    for (int16_t k = 0; k < count; ++k) {
        const SlotFigureStep& step = steps[k];
        if (step.code != 0)
            figures[step.cell].Apply(step.code, figures[step.cell + 1]);
        else
            figures[step.cell] = slots[step.slot];
    }
}

// A calculation's result stored into a figure as the column's rule stores
// it; false when the rule does not take it (a number for a column of
// integers takes the conversion).
[[gnu::always_inline]] inline bool StoreResultFigure(const PlainFigureRule& rule, const CalculationFigure& result,
                                                     CellFigure& target) {
    return result.integer ? rule.StoreInteger(result.whole, 0, target)
                          : rule.StoreNumber(result.number, result.subtype, target);
}
