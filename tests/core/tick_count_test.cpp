/*
 * Checks the count of 60 ticks per second made from a millisecond clock, the ticks elapsed since a
 * start, and how often an idle wait polls. The fixture installs a test clock whose callbacks read
 * the globals below, so a test moves time by setting g_now, and TearDown puts the former time
 * source back.
 */
#include "core/text/tick_count.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

namespace {

int64_t g_now = 0;
int g_polls = 0;
bool g_busy = false;

int64_t FakeClock() {
    return g_now;
}
uint32_t DoubleClick() {
    return 400;
}
void NoSound() {}
bool Busy() {
    return g_busy;
}
bool CountPoll(bool) {
    ++g_polls;
    return false;
}

class Ticks : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 0;
        g_polls = 0;
        g_busy = false;
        m_previous = InstallTestClock(m_source);
    }
    void TearDown() override { SystemSources().time = m_previous; }

    TestClock m_source{FakeClock, DoubleClick, NoSound, Busy, CountPoll};
    TimeSourceServices m_previous;
};

TEST_F(Ticks, CountFromA64BitClockWithoutJumpingNegative) {
    g_now = 1000;
    EXPECT_EQ(TickCount(), 60);
    // 25 days: the old 32-bit millisecond product had turned negative here.
    g_now = int64_t{25} * 24 * 3600 * 1000;
    EXPECT_EQ(TickCount(), 25 * 24 * 3600 * 60);
    int32_t start = TickCount();
    g_now += 10000;
    EXPECT_EQ(TicksSince(start), 600);
    // 400 ms at 60 ticks per second are 24 ticks.
    EXPECT_EQ(DoubleClickTicks(), 24);
}

TEST_F(Ticks, TicksSinceAcrossTheWrapOfTheCount) {
    // Just before the 32-bit count wraps, then just after.
    g_now = ((int64_t{1} << 32) - 30) * 100 / 6 + 1;
    int32_t start = TickCount();
    g_now += 1000; // 60 ticks later
    EXPECT_EQ(TicksSince(start), 60 - 1);
}

TEST_F(Ticks, IdleWaitPollsAtMostOncePerInterval) {
    g_now = 100000;
    for (int i = 0; i < 120; ++i) { // two seconds in steps of 1/60
        IdleWait(true, 30);
        g_now += 1000 / 60 + 1;
    }
    // Each step is 16 + 1 = 17 ms, so 120 steps last 2040 ms or about 122 ticks, which allows
    // about four polls 30 ticks apart.
    EXPECT_GE(g_polls, 3);
    EXPECT_LE(g_polls, 5);
    g_polls = 0;
    for (int i = 0; i < 100; ++i) {
        IdleWait(true, -1);
        g_now += 1000;
    }
    EXPECT_EQ(g_polls, 0);
    // With -1 no poll came from elapsed time alone, but a busy source triggers one, unless the
    // first argument is false.
    g_busy = true;
    IdleWait(true, -1);
    EXPECT_EQ(g_polls, 1);
    IdleWait(false, -1);
    EXPECT_EQ(g_polls, 1);
}

} // namespace
