/*
 * Exercises the element pool through the numbers it hands out: Add copies the bytes in and returns
 * a number, At turns that number back into a pointer, and Free puts it up for reuse. The tests
 * follow a pool across a chunk border, through the reuse of freed numbers and through bad numbers
 * that must be ignored. A long random run compares the pool with a map holding what each live
 * number should contain.
 */
#include "library/store/element_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>

namespace {

using Element = std::array<uint8_t, 32>;

// Puts the value into the first four bytes and a byte derived from it at the far end, so a copy
// that stops short shows up; 261 gives 261 * 7 = 1827, which is 35 as a byte.
Element Filled(uint32_t value) {
    Element element{};
    std::memcpy(element.data(), &value, sizeof value);
    element[31] = static_cast<uint8_t>(value * 7);
    return element;
}

TEST(ElementPool, ChunkSizeIsTheHintButAtLeastWhatFillsAKilobyte) {
    struct Case {
        int16_t size;
        int16_t hint;
        int16_t perChunk;
    };
    // Both small hints are raised to 1056 bytes per chunk, 33 * 32 and 132 * 8. A hint of 262, or
    // a single element of 2000 bytes, is large enough and stays.
    for (const Case c : {Case{32, 262, 262}, Case{32, 10, 33}, Case{8, 0, 132}, Case{2000, 1, 1}}) {
        ElementPool pool(c.size, c.hint);
        EXPECT_EQ(pool.PerChunk(), c.perChunk) << c.size << " " << c.hint;
        EXPECT_EQ(pool.ChunkCount(), 1);
    }
}

TEST(ElementPool, NumbersFillTheFirstChunkAndTheLastOfItMakesTheSecond) {
    ElementPool pool(32, 262);
    for (int32_t k = 1; k <= 260; ++k) {
        const Element element = Filled(k);
        ASSERT_EQ(pool.Add(element.data()), k);
    }
    EXPECT_EQ(pool.ChunkCount(), 1);
    const Element last = Filled(261);
    // Number 0 is no element, so 261 is the last number in a chunk of 262, and adding it makes the
    // next chunk before any number needs it.
    EXPECT_EQ(pool.Add(last.data()), 261);
    EXPECT_EQ(pool.ChunkCount(), 2);
    const Element next = Filled(262);
    EXPECT_EQ(pool.Add(next.data()), 262);
    ASSERT_NE(pool.At(262), nullptr);
    EXPECT_EQ(std::memcmp(pool.At(262), next.data(), 32), 0);
    EXPECT_EQ(std::memcmp(pool.At(261), last.data(), 32), 0);
}

TEST(ElementPool, FreedNumbersComeBackMostRecentFirstWithTheNewContents) {
    ElementPool pool(32, 262);
    for (int32_t k = 1; k <= 10; ++k) {
        const Element element = Filled(k);
        pool.Add(element.data());
    }
    pool.Free(5);
    EXPECT_EQ(*pool.At(5), 0); // zero-filled
    const Element fresh = Filled(500);
    EXPECT_EQ(pool.Add(fresh.data()), 5);
    EXPECT_EQ(std::memcmp(pool.At(5), fresh.data(), 32), 0);
    pool.Free(5);
    pool.Free(7);
    // Freed in the order 5, 7, the numbers return as 7, 5; after that the count goes on behind the
    // ten first adds, at 11.
    EXPECT_EQ(pool.Add(fresh.data()), 7);
    EXPECT_EQ(pool.Add(fresh.data()), 5);
    EXPECT_EQ(pool.Add(fresh.data()), 11);
}

TEST(ElementPool, NumbersNeverHandedOutHaveNoElement) {
    ElementPool pool(32, 262);
    const Element element = Filled(1);
    pool.Add(element.data());
    // One chunk: a number past it must not alias a slot of the first chunk.
    for (int32_t number : {0, -1, 2, 262, 263, 524, 100000})
        EXPECT_EQ(pool.At(number), nullptr) << number;
    // Two chunks: a number of the third chunk has none either.
    for (int32_t k = 2; k <= 300; ++k)
        pool.Add(element.data());
    EXPECT_EQ(pool.ChunkCount(), 2);
    EXPECT_NE(pool.At(300), nullptr);
    EXPECT_EQ(pool.At(301), nullptr);
    EXPECT_EQ(pool.At(524), nullptr);
    EXPECT_EQ(pool.At(600), nullptr);
}

TEST(ElementPool, FreeIgnoresZeroUnknownAndAlreadyFreeNumbers) {
    ElementPool pool(32, 262);
    const Element element = Filled(3);
    pool.Add(element.data());
    pool.Add(element.data());
    pool.Free(0);
    // 3 is the next number to be handed out. If this free were accepted, 3 would be given twice,
    // and the last add would not reach 4.
    pool.Free(3);
    pool.Free(-2);
    EXPECT_EQ(pool.Add(element.data()), 3);
    pool.Free(2);
    pool.Free(2);
    EXPECT_EQ(pool.Add(element.data()), 2);
    EXPECT_EQ(pool.Add(element.data()), 4); // 2 is not handed out twice
}

TEST(ElementPool, RandomAddsAndFreesAgreeWithAMap) {
    ElementPool pool(32, 262);
    std::map<int32_t, Element> live;
    std::mt19937 random(42);
    uint32_t serial = 0;
    for (int step = 0; step < 100000; ++step) {
        const bool add = live.empty() || random() % 100 < 55;
        if (add) {
            const Element element = Filled(++serial);
            const int32_t number = pool.Add(element.data());
            ASSERT_GT(number, 0);
            ASSERT_FALSE(live.count(number)) << "number " << number << " handed out twice";
            live[number] = element;
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            pool.Free(it->first);
            // A second free or one of a number never handed out is ignored.
            pool.Free(it->first);
            pool.Free(pool.NextNumber() + static_cast<int32_t>(random() % 5));
            live.erase(it);
        }
        // Comparing every live element is slow, so it is done only at some steps; the last full
        // comparison follows the loop.
        if (step % 997 == 0) {
            for (const auto& [number, element] : live) {
                ASSERT_NE(pool.At(number), nullptr);
                ASSERT_EQ(std::memcmp(pool.At(number), element.data(), 32), 0) << number;
            }
        }
    }
    for (const auto& [number, element] : live)
        ASSERT_EQ(std::memcmp(pool.At(number), element.data(), 32), 0) << number;
    EXPECT_EQ(pool.At(pool.NextNumber()), nullptr);
}

} // namespace
