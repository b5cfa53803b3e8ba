/*
 * Tests zero-filled blocks with four bytes of slack, the reserve rule that turns free bytes into a
 * reported figure, and the writable-memory check. The rule is tried first on plain numbers, then
 * on the live process, and last in a child with a lowered address-space limit.
 */
#include "core/memory/allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(Allocate, ZeroAndNegativeSizes) {
    auto* block = static_cast<uint8_t*>(Allocate(0));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], 0); // the 4 bytes of slack exist and are zero
    Release(block);
    // Adding the 4 bytes of slack brings -4 to exactly zero, and that still gives null, not an
    // empty block.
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
    // Above 100000 free bytes the figure is the excess, so 100001 gives 1; up to 100000 it is
    // half, so 80000 gives 40000.
    struct {
        int64_t freeBytes;
        int32_t expected;
    } cases[] = {
        {150000, 50000},
        {80000, 40000},
        {100000, 50000},
        {100001, 1},
        {0, 0},
        {int64_t{64} << 40, static_cast<int32_t>(MemoryFigureLimit - 100000)}, // clamped on 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvailableMemoryFrom(c.freeBytes), c.expected) << c.freeBytes;
    EXPECT_GT(AvailableMemory(), 0);
}

// The free address space under an address-space limit: what the limit leaves
// beside the mapped bytes. Run in a child, since the limit binds the process.
TEST(AvailableMemoryDeathTest, FollowsTheAddressSpaceLimit) {
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) == 0 && current.rlim_cur == RLIM_INFINITY) {
        EXPECT_EQ(AvailableMemory(), MemoryFigureLimit - 100000); // clamped
    }
    // The limit is the mapped size plus 64 MiB, so the figure must lie above 32 MiB and at most 64
    // MiB. Exit codes 2 and 3 mark a failed set-up, 1 a wrong figure.
    EXPECT_EXIT(
        {
            long long pages = 0;
            FILE* statm = std::fopen("/proc/self/statm", "r");
            if (statm == nullptr || std::fscanf(statm, "%lld", &pages) != 1)
                std::_Exit(2);
            std::fclose(statm);
            const int64_t room = int64_t{64} << 20;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + room);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(3);
            int32_t available = AvailableMemory();
            std::_Exit(available > room / 2 && available <= room ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(IsWritableMemory, AnswersFromWhatItKnows) {
    int value = 0;
    EXPECT_FALSE(IsWritableMemory(nullptr, 4));
    EXPECT_TRUE(IsWritableMemory(&value, 4));
}

} // namespace
