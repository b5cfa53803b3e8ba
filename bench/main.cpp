// Runs the benchmarks and prints, for each work measured twice, the ratio of
// our time to the peer's, from CPU time and from real time. Real time swings
// with the load of a shared machine; CPU time much less. With
// --benchmark_repetitions the medians are compared (the single runs
// otherwise). A work with a goal (bench/bench_goals.h) has it printed
// beside its ratio, and a work whose sides count a result is told whether
// the two results agree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_goals.h"
#include "shell/app/application_host.h"

namespace {

struct Times {
    double real = 0;
    double cpu = 0;
    bool median = false;
    bool counted = false; // the side set a result
    double result = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            std::string work = name.substr(0, slash);
            std::string side = name.substr(slash + 1);
            Times& times = m_times[work][side];
            if (times.median && !median)
                continue;
            times = Times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
            // A manual time is the CPU time the side measured itself (that
            // of a child process, where the peer is a program).
            if (run.run_name.time_type == "manual_time")
                times.cpu = times.real;
            auto result = run.counters.find(BenchResultCounter);
            if (result != run.counters.end()) {
                times.counted = true;
                times.result = result->second.value;
            }
        }
    }

    // One line per peer: a work may have more than one (the B-tree has two).
    void PrintRatios() const {
        std::printf("\nratio of our time to the peer's (below 1 is faster), CPU time and real time:\n");
        for (const auto& [work, sides] : m_times) {
            auto ours = sides.find("ours");
            if (ours == sides.end())
                continue;
            for (const auto& [side, peer] : sides) {
                if (side == "ours" || peer.cpu <= 0 || peer.real <= 0)
                    continue;
                double ratio = ours->second.cpu / peer.cpu;
                std::printf("  %-26s ours / %-14s cpu %6.2f   real %6.2f", work.c_str(), side.c_str(), ratio,
                            ours->second.real / peer.real);
                if (const double* goal = FindBenchGoal(work, side))
                    std::printf("   goal <= %.2f %s", *goal, ratio <= *goal ? "met" : "MISSED");
                if (ours->second.counted && peer.counted)
                    std::printf("   %s",
                                ours->second.result == peer.result ? "same result" : "RESULTS DIFFER");
                else if (ours->second.counted || peer.counted)
                    std::printf("   result counted by one side only");
                std::printf("%s\n", ours->second.median ? "   (medians)" : "");
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, Times>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
