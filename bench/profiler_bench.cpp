// The profiler's cost. ProfiledCalls: a method calls another 100,000 times
// with profiling on ("ours"), against the same method with profiling off
// ("off"); each side counts the calls made. ProfilerSections: 1,000,000
// sections opened and closed ("ours") against the same time taken by hand
// with two readings of the tick count ("clock"); each side counts the runs
// it timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/method_bench_works.h"
#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/profiler.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "tests/support/road_library.h"

namespace {

// The names of the two goals are the parts before the slash in the names registered at the end of
// the file.
const BenchGoal ProfiledCallsGoal("ProfiledCalls", 1.3);
const BenchGoal ProfilerSectionsGoal("ProfilerSections", 2.0);

// Both the loop bound inside the method text and the count the profiler is checked against come
// from this constant, so the two cannot drift apart.
constexpr int32_t ProfiledCallCount = 100000;
constexpr int32_t SectionPairs = 1000000;

// The numbers matter: RunCalls runs method 2 and looks up method 1 in the profile. AddOne answers
// its argument plus one, so X is 1 after the first call and 100,000 after the last; CALLED then
// carries it out of the method, where Called() can read it.
std::vector<test_support::MethodText> CallMethods() {
    return {
        {1, "AddOne", "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+1}"},
        {2, "CallTimes",
         "Class variable CALLED (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
         "Local variable X (Number 0dp)\r\nCalculate X as {0}\r\nFor I from 1 to " +
             std::to_string(ProfiledCallCount) +
             " step 1\r\nCall method AddOne (X) returning X\r\nEnd for\r\nCalculate CALLED as {X}"},
    };
}

// The method language started in a folder of its own, with a library of the
// calls' class and a method queue.
class CallWorks {
public:
    CallWorks() : m_works("profiler") {
        m_works.StartMethods();
        m_works.MakeLibrary("CALLS.LBS", [](LibraryFile* made, int32_t& methodClass) {
            std::string message;
            // A failure without a message gets a text here, because an empty answer from this
            // function stands for success.
            if (test_support::AddMethodClass(made, "Calls", ClassTypeMenu, CallMethods(), methodClass,
                                             message) != 0)
                return message.empty() ? std::string("the calls' class was not made") : message;
            return std::string();
        });
    }
    const std::string& Problem() const { return m_works.Problem(); }

    bool Run(int16_t method) { return m_works.Run(method); }
    // CALLED is the one class variable the methods declare, so it is read as number 1.
    double Called() { return m_works.ClassNumber(1); }

private:
    MethodBenchWorks m_works;
};

// The library is made before the timed loop, so its cost stays out of both sides.
void RunCalls(benchmark::State& state, bool profiled) {
    CallWorks works;
    if (!works.Problem().empty()) {
        state.SkipWithError(works.Problem().c_str());
        return;
    }
    Profiler& profiler = Profiler::Instance();
    for (auto _ : state) {
        // Clearing the profile in each iteration keeps the check below exact: without it, three
        // iterations would leave 300,000 calls in the entry instead of 100,000. Off has to follow
        // Reset, since a profiled run makes no other call to switch profiling on.
        profiler.Reset();
        if (!profiled)
            profiler.Off();
        if (!works.Run(2)) {
            state.SkipWithError(("the method failed: " + works.Problem()).c_str());
            break;
        }
    }
    // With profiling on, every call is counted in AddOne's entry.
    if (profiled) {
        const auto& entries = profiler.Entries();
        // Stays 0 when AddOne has no entry, which then fails the comparison below as a wrong count
        // does.
        uint32_t calls = 0;
        for (const auto& entry : entries)
            if (entry->name == "Calls/1")
                calls = entry->calls;
        if (calls != static_cast<uint32_t>(ProfiledCallCount))
            state.SkipWithError(("the profiler counted " + std::to_string(calls) + " calls").c_str());
    }
    // The profiler is one shared instance, so it is emptied and switched off for the benchmarks
    // that run after this one.
    profiler.Reset();
    profiler.Off();
    state.counters[BenchResultCounter] = works.Called();
}

void ProfiledCalls_ours(benchmark::State& state) {
    RunCalls(state, true);
}

void ProfiledCalls_off(benchmark::State& state) {
    RunCalls(state, false);
}

void ProfilerSections_ours(benchmark::State& state) {
    Profiler& profiler = Profiler::Instance();
    double result = 0;
    for (auto _ : state) {
        profiler.Reset();
        // Made once, on the first iteration, and kept through the later ones, while the Reset
        // above runs in each.
        static ProfilerSite site("section", 0);
        for (int32_t n = 0; n < SectionPairs; ++n) {
            // The section lasts for one pass: its constructor opens it and its destructor closes
            // it at the brace.
            ProfilerSection section(site);
            benchmark::DoNotOptimize(section.Entry());
        }
        // One site is used after the Reset, so its entry is the first. The count is copied out
        // before the next Reset.
        const ProfilerEntry& entry = *profiler.Entries().front();
        result = entry.calls;
    }
    profiler.Reset();
    profiler.Off();
    state.counters[BenchResultCounter] = result;
}

void ProfilerSections_clock(benchmark::State& state) {
    double result = 0;
    for (auto _ : state) {
        uint32_t calls = 0;
        uint32_t ticks = 0;
        for (int32_t n = 0; n < SectionPairs; ++n) {
            int32_t start = TickCount();
            // A compiler barrier between the two readings, standing where the measured work would
            // be.
            benchmark::ClobberMemory();
            ticks += static_cast<uint32_t>(TickCount() - start);
            ++calls;
        }
        // Without this the sum would be unused and the compiler could drop it.
        benchmark::DoNotOptimize(ticks);
        result = calls;
    }
    state.counters[BenchResultCounter] = result;
}

} // namespace

BENCHMARK(ProfiledCalls_ours)->Name("ProfiledCalls/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ProfiledCalls_off)->Name("ProfiledCalls/off")->Unit(benchmark::kMillisecond);
// One iteration is 1,000,000 sections, so a figure of 20 ms means 20 ns a section; for the calls
// above, 20 ms means 200 ns a call.
BENCHMARK(ProfilerSections_ours)->Name("ProfilerSections/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ProfilerSections_clock)->Name("ProfilerSections/clock")->Unit(benchmark::kMillisecond);
