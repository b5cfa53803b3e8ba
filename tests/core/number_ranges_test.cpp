/*
 * Runs a table of 32-bit sets through FormatNumberRanges and compares the text written for each
 * with the runs expected.
 */
#include "core/text/number_ranges.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/memory/counted_string.h"

namespace {

uint32_t SetOf(std::initializer_list<int> numbers) {
    uint32_t set = 0;
    // Number n is bit n - 1, so {1, 2, 3} gives 7; n must be 1 to 32 to keep the shift defined.
    for (int n : numbers)
        set |= 1u << (n - 1);
    return set;
}

TEST(NumberRanges, RunsOfOneAreTheNumberAndLongerRunsFirstAndLast) {
    struct Case {
        uint32_t set;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {SetOf({1, 2, 3, 5, 7, 8, 9}), "1-3 5 7-9"},
        {SetOf({4}), "4"},
        {SetOf({1, 2}), "1-2"},
        {SetOf({1, 3, 5, 31}), "1 3 5 31"},
        {0x7FFFFFFFu, "1-31"},
        // The top bit stands for no number: it neither shows nor joins 31.
        {0x80000000u, ""},
        {0xC0000000u, "31"},
    };
    for (const Case& c : cases) {
        String255 out;
        // Old text in the output makes the empty sets prove that it is replaced.
        out.AssignCText("left over");
        FormatNumberRanges(c.set, out);
        EXPECT_EQ(std::string(out.CText()), c.text) << std::hex << c.set;
    }
}

} // namespace
