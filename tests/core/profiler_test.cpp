// The profiler on a virtual clock: outermost runs counted and timed, the
// profiler's own time left out, sections of an off profiler ignored, and
// the running time of its periods.
#include "core/text/profiler.h"

#include <gtest/gtest.h>

#include <string>

#include "core/host/system_sources.h"

namespace {

// The virtual clock in ticks; every reading adds the cost of a reading.
int64_t g_ticks = 0;
int64_t g_readingCost = 0;

int64_t VirtualMilliseconds() {
    // Milliseconds that make exactly these ticks (a tick is 100 / 6 ms).
    int64_t now = g_ticks * 100 / 6 + 1;
    g_ticks += g_readingCost;
    return now;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ticks = 1000;
        g_readingCost = 0;
        m_previous = SystemSources().time;
        SystemSources().time.milliseconds = VirtualMilliseconds;
        Profiler::Instance().Reset();
    }
    void TearDown() override {
        Profiler::Instance().Reset();
        Profiler::Instance().Off();
        SystemSources().time = m_previous;
    }
    static const ProfilerEntry& Entry(size_t n) { return *Profiler::Instance().Entries().at(n); }

    TimeSourceServices m_previous;
};

TEST_F(ProfilerTest, OnlyTheOutermostRunOfANameIsCountedAndTimed) {
    {
        // Opened and closed within one tick: one call of no time.
        ProfilerSection quick("quick", 0);
    }
    for (int run = 0; run < 2; ++run) {
        ProfilerSection outer("recursive", 0);
        g_ticks += 5;
        {
            ProfilerSection inner("recursive", 4);
            g_ticks += 7;
            ProfilerSection nested("nested", 1);
            g_ticks += 3;
        }
    }
    ProfilerSection open("never closed", 2);
    const auto& entries = Profiler::Instance().Entries();
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
        const char* name;
        uint8_t level;
        uint32_t calls;
        uint32_t ticks;
    };
    const Expected expected[] = {
        {"quick", 0, 1, 0},
        // The level is the one of the first opening.
        {"recursive", 0, 2, 30},
        {"nested", 1, 2, 6},
        {"never closed", 2, 0, 0},
    };
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(Entry(n).name, expected[n].name);
        EXPECT_EQ(Entry(n).level, expected[n].level) << n;
        EXPECT_EQ(Entry(n).calls, expected[n].calls) << n;
        EXPECT_EQ(Entry(n).ticks, expected[n].ticks) << n;
    }
    EXPECT_EQ(Entry(3).activeCount, 1);
}

TEST_F(ProfilerTest, TheProfilersOwnTimeDropsOutOfTheSectionsAroundIt) {
    // Every reading of the clock takes a tick of the profiler's own.
    g_readingCost = 1;
    Profiler& profiler = Profiler::Instance();
    profiler.Reset();
    ProfilerEntry* outer = profiler.BeginSection("outer", 0);
    g_ticks += 10;
    ProfilerEntry* inner = profiler.BeginSection("inner", 1);
    g_ticks += 20;
    profiler.EndSection(inner);
    g_ticks += 30;
    profiler.EndSection(outer);
    // From the outer section's start to its close 64 ticks pass: 60 of
    // work and four readings (the one that starts it, the inner section's
    // two openings and its close). What the inner opening spent between its
    // two readings is the profiler's and drops out; the inner section keeps
    // its work and the reading that starts it.
    EXPECT_EQ(outer->ticks, 60u + 3u);
    EXPECT_EQ(inner->ticks, 20u + 1u);
    // Each opening spent the tick of its second reading.
    EXPECT_EQ(profiler.OverheadTicks(), 2u);
}

TEST_F(ProfilerTest, SectionsOfAnOffProfilerAreIgnoredEvenWhenItIsSwitchedOnBeforeTheyClose) {
    Profiler& profiler = Profiler::Instance();
    profiler.Off();
    EXPECT_FALSE(profiler.IsOn());
    {
        ProfilerSection ignored("ignored", 0);
        EXPECT_EQ(ignored.Entry(), nullptr);
        profiler.On();
        g_ticks += 10;
    }
    EXPECT_TRUE(profiler.Entries().empty());
    // Off keeps the entries; Reset forgets them.
    { ProfilerSection kept("kept", 0); }
    profiler.Off();
    ASSERT_EQ(profiler.Entries().size(), 1u);
    profiler.Reset();
    EXPECT_TRUE(profiler.Entries().empty());
    // A section still open when the entries are forgotten closes nothing.
    {
        ProfilerSection before("before the reset", 0);
        profiler.Reset();
        ProfilerSection after("after the reset", 0);
    }
    ASSERT_EQ(profiler.Entries().size(), 1u);
    EXPECT_EQ(Entry(0).calls, 1u);
    profiler.Reset();
    // A long name is cut to 255 characters, and found again so.
    const std::string name(300, 'n');
    { ProfilerSection first(name, 0); }
    { ProfilerSection second(name.substr(0, 255) + "other", 0); }
    ASSERT_EQ(profiler.Entries().size(), 1u);
    EXPECT_EQ(Entry(0).name.size(), 255u);
    EXPECT_EQ(Entry(0).calls, 2u);
}

TEST_F(ProfilerTest, ASiteFindsItsEntryAgainAfterAReset) {
    static ProfilerSite site("site", 3);
    Profiler& profiler = Profiler::Instance();
    for (int run = 0; run < 2; ++run) {
        ProfilerSection section(site);
        g_ticks += 2;
    }
    ASSERT_EQ(profiler.Entries().size(), 1u);
    EXPECT_EQ(Entry(0).calls, 2u);
    EXPECT_EQ(Entry(0).ticks, 4u);
    EXPECT_EQ(Entry(0).level, 3);
    profiler.Reset();
    { ProfilerSection again(site); }
    { ProfilerSection byName("site", 0); }
    ASSERT_EQ(profiler.Entries().size(), 1u);
    EXPECT_EQ(Entry(0).calls, 2u);
}

TEST_F(ProfilerTest, TheRunningTimeAddsThePeriodsWhileOn) {
    Profiler& profiler = Profiler::Instance();
    g_ticks += 100;
    EXPECT_EQ(profiler.OverallTicks(), 100u);
    profiler.Off();
    g_ticks += 50;
    // Off while off changes nothing.
    profiler.Off();
    EXPECT_EQ(profiler.OverallTicks(), 100u);
    profiler.On();
    g_ticks += 25;
    // On while on begins no new period.
    profiler.On();
    g_ticks += 5;
    EXPECT_EQ(profiler.OverallTicks(), 130u);
    profiler.Reset();
    g_ticks += 7;
    EXPECT_EQ(profiler.OverallTicks(), 7u);
}

} // namespace
