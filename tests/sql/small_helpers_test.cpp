// The position lookup in arrays of numbers indexed from 1, and the
// properties that name groups of child items for the name search.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/int32_array_search.h"
#include "core/memory/scoped_value.h"
#include "notation/core/item_group_property.h"
#include "notation/core/notation_state.h"

namespace {

// Element 0 holds a value no lookup asks for, so a read of it would show.
int32_t Find(std::vector<int32_t> numbers, int32_t value) {
    numbers.insert(numbers.begin(), value);
    return FindInSortedInt32Array(static_cast<int32_t>(numbers.size()) - 1, numbers.data(), value);
}

TEST(SmallHelpers, PositionInArrayOfNumbers) {
    struct Case {
        std::vector<int32_t> numbers;
        int32_t value;
        int32_t position;
    };
    const Case cases[] = {
        {{}, 5, 0},
        {{9, 1, 5}, 9, 1}, // missed by the halving, found by the pass
        {{9, 1, 5}, 4, 0},
        {{3, 7, -5}, -5, 3}, // not in signed order
        {{-8, -2, 0, 3, 11}, -8, 1},
        {{-8, -2, 0, 3, 11}, 11, 5},
        {{-8, -2, 0, 3, 11}, 4, 0},
        {{1, 2, 2, 2, 9}, 2, 3}, // the halving meets the middle one first
        {{1, 7, 7}, 7, 2},       // the halving's first look
        {{3, 0, 9, 3}, 3, 1},    // only the pass finds it: the lowest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Find(c.numbers, c.value), c.position);
    }
    // A count of 0 or below reads nothing.
    EXPECT_EQ(FindInSortedInt32Array(0, nullptr, 1), 0);
    EXPECT_EQ(FindInSortedInt32Array(-3, nullptr, 1), 0);
    // The extremes compare as signed numbers.
    EXPECT_EQ(Find({INT32_MIN, -1, 0, INT32_MAX}, INT32_MAX), 4);
    EXPECT_EQ(Find({INT32_MIN, -1, 0, INT32_MAX}, INT32_MIN), 1);
}

TEST(SmallHelpers, ItemGroupPropertiesAndTheClassGroups) {
    for (int32_t property : {60, 64, 68, 69, 71, 72, 106, 108, 146, 149, 491})
        EXPECT_TRUE(IsItemGroupProperty(property)) << property;
    for (int32_t property : {0, 12, 59, 61, 65, 66, 67, 70, 107, 113, 130, 145, 147, 150, 152, 154, 490, 492})
        EXPECT_FALSE(IsItemGroupProperty(property)) << property;
    const int32_t classGroups[] = {109, 110, 111, 112, 153};
    for (int32_t property : classGroups)
        EXPECT_FALSE(IsItemGroupProperty(property)) << property;
    {
        ScopedValue<uint8_t> resolving(Notation().classResolutionActive, 1);
        for (int32_t property : classGroups)
            EXPECT_TRUE(IsItemGroupProperty(property)) << property;
        EXPECT_FALSE(IsItemGroupProperty(113));
        EXPECT_TRUE(IsItemGroupProperty(71));
    }
    EXPECT_FALSE(IsItemGroupProperty(110));
}

} // namespace
