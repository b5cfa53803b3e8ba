// The figures of a calculation of numbers: what the arithmetic of the
// evaluator reads of an operand's cell and leaves in the left cell of an
// operator, worked out without the cells. The decoded calculations work
// them out so, and so do the turns of a cached loop that keep their
// variables' figures outside the cells.
#pragma once

#include <cstdint>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/eval/evaluator.h"

// A number as the arithmetic reads it from a cell (GetInteger, GetNumber):
// an integer, or a double with the cell's subtype.
// Set only by Read and Apply (an array of them is made for every
// evaluation, so they start unset).
struct CalculationFigure {
    bool integer;
    int32_t whole;
    double value;
    uint8_t subtype;

    // False for a cell that is not an integer or a number held inline.
    bool Read(ValueCell& cell) {
        if (cell.Kind() != KindInline)
            return false;
        // The inline payload is what GetInteger and GetNumber read.
        if (cell.Type() == TypeInteger) {
            integer = true;
            whole = cell.InlineInteger();
            value = 0;
            subtype = 0;
            return true;
        }
        if (cell.Type() != TypeNumber)
            return false;
        integer = false;
        whole = 0;
        value = cell.InlineNumber();
        subtype = cell.Subtype();
        return true;
    }
    double Number(int16_t& decimals) const {
        decimals = integer ? 0 : static_cast<int16_t>(subtype & SubtypeDecimalsMask);
        return integer ? static_cast<double>(whole) : value;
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
            value = a + b;
            decimals = static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB);
            break;
        case CodeSubtract:
            value = a - b;
            decimals = static_cast<uint8_t>(decimalsA > decimalsB ? decimalsA : decimalsB);
            break;
        case CodeMultiply:
            value = ClampProduct(a * b);
            break;
        default:
            value = b == 0 ? ProductBound : ClampProduct(a / b);
            break;
        }
        subtype = decimals & SubtypeDecimalsMask;
    }
};
