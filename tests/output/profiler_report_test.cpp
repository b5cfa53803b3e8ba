// The profiler's report: its lines and totals as a listing on the current
// report destination, and the profiler switched and printed by a method's
// system information.
#include "core/host/system_sources.h"
#include "core/text/profiler.h"
#include "method/run/hash_variables.h"
#include "method/run/profiler_control.h"
#include "tests/output/listing_fixture.h"

namespace {

using namespace listing_test;

// The virtual clock in ticks.
int64_t g_ticks = 0;

int64_t VirtualMilliseconds() {
    // A tick is a sixtieth of a second, so 60 ticks give 1000 milliseconds. The added 1 makes up
    // for the division rounding down: tick 1 gives 17, which times 6 / 100 is tick 1 again, where
    // 16 would fall to 0.
    return g_ticks * 100 / 6 + 1;
}

class ProfilerReportTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        g_ticks = 600;
        // The whole set of time services is kept and one function replaced, so TearDown can put
        // back exactly what was there.
        m_clock = SystemSources().time;
        SystemSources().time.milliseconds = VirtualMilliseconds;
    }
    void TearDown() override {
        // Reset also starts the profiler, as the first test relies on, so Off has to come after
        // it. Both run before the real clock returns.
        Profiler::Instance().Reset();
        Profiler::Instance().Off();
        SystemSources().time = m_clock;
        ListingTest::TearDown();
    }
    // The report's page heading, its column heading under it.
    static std::string ReportHeading() {
        return L(Rule) + TitleLine("Profiler report   " + Stamp(), 1) + L() +
               L(" Section                                Calls     Ticks   Seconds     Microsecs") + L(Rule);
    }
    // A line of an entry: the name from column 1 + 3 per level, the figures
    // ending at columns 44, 54, 64 and 78.
    static std::string EntryLine(const std::string& name, int level, const std::string& calls = "",
                                 const std::string& ticks = "", const std::string& seconds = "",
                                 const std::string& perCall = "") {
        std::string line(1 + 3 * level, ' ');
        line += name;
        // An entry without calls is a section still open when the report is printed; its line ends
        // with the name.
        if (!calls.empty()) {
            // Pads so that the figure's last character falls on the column: after " Load", 5 long,
            // a "1" ending at 44 gets 38 spaces. The line and the figure together must not be
            // longer than the column, as the subtraction is unsigned.
            auto endAt = [&line](size_t column, const std::string& figure) {
                line += std::string(column - line.size() - figure.size(), ' ') + figure;
            };
            endAt(44, calls);
            endAt(54, ticks);
            endAt(64, seconds);
            endAt(78, perCall);
        }
        return L(line);
    }

    TimeSourceServices m_clock;
};

TEST_F(ProfilerReportTest, TheReportListsEveryEntryWithItsFiguresAndTheTotals) {
    Profiler& profiler = Profiler::Instance();
    profiler.Reset();
    {
        // Parse runs inside Load, so Load's 180 ticks are its own 120 and the 60 of Parse.
        ProfilerSection load("Load", 0);
        g_ticks += 120;
        ProfilerSection parse("Parse", 1);
        g_ticks += 60;
    }
    { ProfilerSection quick("Quick", 0); }
    // This section is still open when the profiler goes off. Its 20 ticks count in the running
    // time, 180 + 20 = 200, but not in the total of the top sections.
    ProfilerSection open("Open", 0);
    g_ticks += 20;
    profiler.Off();
    // Time that passes after Off must not reach the report.
    g_ticks += 1000;
    ASSERT_EQ(PrintProfilerReport(), 0);
    // The last column takes a tick as 16666.67 microseconds, so 180 ticks give 3000000.60 and not
    // a round 3000000. The total of 180 leaves out Parse, which is already part of Load.
    std::string expected = Margin + ReportHeading() + EntryLine("Load", 0, "1", "180", "3.00", "3000000.60") +
                           EntryLine("Parse", 1, "1", "60", "1.00", "1000000.20") +
                           EntryLine("Quick", 0, "1", "0", "0.00", "0.00") + EntryLine("Open", 0) + L() +
                           L() + L("Total of the top sections: 180 ticks, 3.00 seconds") +
                           L("Running time: 200 ticks, 3.33 seconds") + Margin;
    EXPECT_EQ(Output(), expected);
}

TEST_F(ProfilerReportTest, AMethodSwitchesTheProfilerAndPrintsItsReport) {
    // Code 2001 switches the profiler on, 2000 off and 2003 prints, so the third call of Worker is
    // not counted. The clock stands still, hence the zero ticks.
    StoreMethod(m_class, 1, "Main",
                "Calculate #1 as {sys(2001)}\r\nCall method Worker\r\nCall method Worker\r\n"
                "Calculate #1 as {sys(2000)}\r\nCall method Worker\r\nCalculate #2 as {sys(2003)}");
    StoreMethod(m_class, 2, "Worker", "Calculate #3 as {#3+1}");
    ASSERT_TRUE(RunShowingIn(m_class, 1));
    EXPECT_FALSE(Profiler::Instance().IsOn());
    // Main began before the profiler was on: only the two runs of Worker
    // (method 2) while it was on are counted.
    EXPECT_EQ(Output(), Margin + ReportHeading() + EntryLine("Orders/2", 0, "2", "0", "0.00", "0.00") + L() +
                            L() + L("Total of the top sections: 0 ticks, 0.00 seconds") +
                            L("Running time: 0 ticks, 0.00 seconds") + Margin);
}

TEST_F(ProfilerReportTest, TheSystemInformationOfTheProfilersCodes) {
    struct Case {
        int32_t code;
        bool on;
        int32_t result;
    };
    const Case cases[] = {
        {ProfilerCodeReset, true, 1},
        {ProfilerCodeOff, false, 1},
        {ProfilerCodeOn, true, 1},
        {2012, true, 1},
        {2500, true, 0},
        {ProfilerCodeLast, true, 0},
    };
    // The cases build on each other, as the profiler keeps its state from one to the next: the
    // codes after ProfilerCodeOn must leave it on. A result of 0 still comes with a true return,
    // so the code counts as known.
    for (const Case& c : cases) {
        FullValueCell value;
        EXPECT_TRUE(GetSystemInformation(m_library, c.code, value)) << c.code;
        EXPECT_EQ(value.GetInteger(), c.result) << c.code;
        EXPECT_EQ(Profiler::Instance().IsOn(), c.on) << c.code;
    }
}

} // namespace
