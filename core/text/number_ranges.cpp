/*
 * Writes the set bits of a word as text, extending each run as far as it goes before printing it.
 */
#include "core/text/number_ranges.h"

#include <string>

#include "core/memory/counted_string.h"

namespace {

constexpr int32_t HighestNumber = 31;

bool Has(uint32_t set, int32_t number) {
    // Numbers outside 1 to 31 are absent, which ends a run at 31 and keeps the shift below the
    // word's width.
    return number >= 1 && number <= HighestNumber && (set >> (number - 1) & 1u) != 0;
}

} // namespace

void FormatNumberRanges(uint32_t set, CountedString& out) {
    std::string text;
    for (int32_t number = 1; number <= HighestNumber; ++number) {
        if (!Has(set, number))
            continue;
        int32_t last = number;
        while (Has(set, last + 1))
            ++last;
        if (!text.empty())
            text += ' ';
        text += std::to_string(number);
        if (last > number)
            text += '-' + std::to_string(last);
        number = last;
    }
    out.AssignCText(text.c_str());
}
