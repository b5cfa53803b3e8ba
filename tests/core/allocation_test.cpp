#include "core/memory/allocation.h"

#include <gtest/gtest.h>

namespace {

TEST(Allocate, ZeroAndNegativeSizes) {
    auto* block = static_cast<uint8_t*>(Allocate(0));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], 0); // the 4 bytes of slack exist and are zero
    Release(block);
    EXPECT_EQ(Allocate(-4), nullptr);
    EXPECT_EQ(Allocate(-100), nullptr);
    Release(nullptr);
}

TEST(Allocate, BlocksAreZeroFilled) {
    auto* block = static_cast<uint8_t*>(Allocate(1000));
    ASSERT_NE(block, nullptr);
    int nonZero = 0;
    for (int i = 0; i < 1004; ++i)
        nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0);
    Release(block);
}

TEST(AvailableMemory, ReserveRule) {
    struct {
        int64_t freeBytes;
        int32_t expected;
    } cases[] = {
        {150000, 50000}, {80000, 40000}, {100000, 50000}, {100001, 1}, {0, 0},
        {int64_t{64} << 40, static_cast<int32_t>(MemoryFigureLimit - 100000)}, // clamped on 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvailableMemoryFrom(c.freeBytes), c.expected) << c.freeBytes;
    EXPECT_GT(AvailableMemory(), 0);
}

TEST(IsWritableMemory, AnswersFromWhatItKnows) {
    int value = 0;
    EXPECT_FALSE(IsWritableMemory(nullptr, 4));
    EXPECT_TRUE(IsWritableMemory(&value, 4));
}

} // namespace
