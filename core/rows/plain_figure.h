// How a column of numbers or integers stores a figure that is stored into
// its cell in place (ListObject::SetPlainColumnFigure): a number rounded to
// the column's places, an integer cut to a byte for a short integer and
// given the column's places, an integer for a column of numbers kept as it
// is. The rule is worked out once for the column's type and subtype, so a
// caller that stores figures again and again (the turns of a cached loop)
// applies it without looking at the column.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

// 10 to the power of the places: the powers that a double holds exactly
// from a table, the others as pow gives them.
double DecimalScale(int places);

class PlainFigureRule {
public:
    // 2^52: from here on a whole number plus a half is a tie that rounds
    // to an even number, so rounding may move an odd one.
    static constexpr double WholeRoundingBound = 4503599627370496.0;

    PlainFigureRule() = default;
    PlainFigureRule(int32_t type, uint8_t subtype)
        : m_numbers(type == TypeNumber), m_integers(type == TypeInteger), m_subtype(subtype),
          m_places(static_cast<uint8_t>(subtype & SubtypeDecimalsMask)),
          m_scale(DecimalScale(subtype & SubtypeDecimalsMask)) {}

    // The integer (of the subtype) as the column stores it; false, out
    // unchanged, when the column is neither of numbers nor of integers.
    bool StoreInteger(int32_t whole, uint8_t subtype, CellFigure& out) const {
        if (m_integers) {
            // A short integer is set again, which leaves it no places.
            if (m_subtype & SubtypeStoredSmall) {
                whole = whole < 0 ? 0 : (whole > 255 ? 255 : whole);
                subtype = 0;
            }
            if (m_places != SubtypeFloating && subtype != m_places)
                subtype = m_places;
        } else if (!m_numbers) {
            return false;
        }
        out.integer = true;
        out.whole = whole;
        out.number = 0;
        out.subtype = subtype;
        return true;
    }
    // The number (of the subtype) as the column stores it; false, out
    // unchanged, when the column is not of numbers.
    bool StoreNumber(double number, uint8_t subtype, CellFigure& out) const {
        if (StoreNumberAsIs(number, subtype, out))
            return true;
        if (!m_numbers)
            return false;
        StoreFigure(RoundNumber(number * m_scale) / m_scale, m_subtype, out);
        return true;
    }
    // StoreNumber of a number that the column stores with no rounding; false,
    // out unchanged, when the column is not of numbers or rounds the number.
    bool StoreNumberAsIs(double number, uint8_t subtype, CellFigure& out) const {
        if (!m_numbers)
            return false;
        if (m_places != SubtypeFloating) {
            // A whole number whose scaled form lies within WholeRoundingBound
            // rounds to itself: the half that RoundNumber adds does not reach
            // the next whole number there, and the scale is taken out again
            // exactly. It is given as the integer's double, which makes -0
            // the 0 that the rounding makes of it.
            if (!(std::fabs(number * m_scale) < WholeRoundingBound &&
                  static_cast<double>(static_cast<int64_t>(number)) == number))
                return false;
            number = static_cast<double>(static_cast<int64_t>(number));
            subtype = m_subtype;
        }
        StoreFigure(number, subtype, out);
        return true;
    }

    // Whether the column cuts the integers it stores (a short integer's
    // byte), so that what it stores depends on the integer.
    bool CutsIntegers() const { return m_integers && (m_subtype & SubtypeStoredSmall) != 0; }

private:
    static void StoreFigure(double number, uint8_t subtype, CellFigure& out) {
        out.integer = false;
        out.whole = 0;
        out.number = number;
        out.subtype = subtype;
    }

    bool m_numbers = false;
    bool m_integers = false;
    uint8_t m_subtype = 0;
    uint8_t m_places = 0;
    double m_scale = 1;
};
