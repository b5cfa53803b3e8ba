// Runs the benchmarks and prints, for each work measured twice, the ratio of
// our time to the peer's, from CPU time and from real time. Real time swings
// with the load of a shared machine; CPU time much less. With
// --benchmark_repetitions the medians are compared (the single runs
// otherwise).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_goals.h"
#include "shell/app/application_host.h"

namespace {

struct Times {
    double real = 0;
    double cpu = 0;
    bool median = false;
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
                double cpu = ours->second.cpu / peer.cpu;
                std::string goal;
                if (auto goals = RatioGoals().find(work); goals != RatioGoals().end()) {
                    if (auto found = goals->second.find(side); found != goals->second.end()) {
                        char text[48];
                        std::snprintf(text, sizeof text, "   goal cpu <= %.2f %s", found->second,
                                      cpu <= found->second ? "met" : "MISSED");
                        goal = text;
                    }
                }
                std::printf("  %-26s ours / %-14s cpu %6.2f   real %6.2f%s%s\n", work.c_str(), side.c_str(),
                            cpu, ours->second.real / peer.real, ours->second.median ? "   (medians)" : "",
                            goal.c_str());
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
