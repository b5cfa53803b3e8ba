/*
 * Checks the integer map by setting keys and reading them back, with the page count showing
 * whether colliding keys needed more room. Find gives 0 for a key that is absent, cleared or not
 * positive.
 */
#include <gtest/gtest.h>

#include "library/store/integer_map.h"

TEST(IntegerMap, KeysOfOneSlotSpillIntoANewPage) {
    IntegerMap map(IntegerMapCollectFields, 127);
    EXPECT_EQ(map.GetMode(), IntegerMapCollectFields);
    EXPECT_EQ(map.GetGroup(), 127);
    // All five keys leave remainder 5 when divided by 256, so they compete for one slot and
    // together need a second page.
    const int32_t keys[] = {5, 5 + 256, 5 + 512, 5 + 768, 5 + 1024};
    for (int32_t i = 0; i < 5; ++i)
        map.Set(keys[i], i + 10);
    EXPECT_EQ(map.PageCount(), 2u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(map.Find(keys[i]), i + 10) << keys[i];
    // Keys of the next slots are found in the probe run too.
    map.Set(6, 99);
    EXPECT_EQ(map.Find(6), 99);
    EXPECT_EQ(map.PageCount(), 2u);
}

TEST(IntegerMap, AbsentClearedAndReplacedValues) {
    IntegerMap map(IntegerMapRenumberGroups, 0);
    struct Case {
        int32_t key;
        int32_t expected;
    };
    map.Set(3, 30);
    map.Set(3, 31);
    map.Set(255, 7);
    map.Set(256, 8); // wraps into slot 0
    map.Set(400, 40);
    map.Set(401, 41);
    // Both ends of the range are included, and clearing 400 must leave its neighbour 401 in place.
    map.ClearRange(400, 400);
    map.Set(0, 5); // key 0 is never stored
    const Case cases[] = {{3, 31}, {255, 7}, {256, 8}, {400, 0}, {401, 41}, {4, 0}, {0, 0}, {-3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(map.Find(c.key), c.expected) << c.key;
    EXPECT_EQ(map.PageCount(), 1u);
    map.SetMode(IntegerMapRenumberFields);
    map.SetGroup(127);
    EXPECT_EQ(map.GetMode(), IntegerMapRenumberFields);
    EXPECT_EQ(map.GetGroup(), 127);
}
