// Runs the benchmarks and prints, for each work measured twice, the ratio of
// our time to the peer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            std::string work = name.substr(0, slash);
            std::string side = name.substr(slash + 1);
            double time = run.GetAdjustedRealTime();
            if (side == "ours")
                m_ours[work] = time;
            else
                m_peers[work] = {side, time};
        }
    }

    void PrintRatios() const {
        std::printf("\nratio of our time to the peer's (below 1 is faster):\n");
        for (const auto& [work, ours] : m_ours) {
            auto peer = m_peers.find(work);
            if (peer == m_peers.end() || peer->second.second <= 0)
                continue;
            std::printf("  %-24s ours / %-10s %.2f\n", work.c_str(), peer->second.first.c_str(),
                        ours / peer->second.second);
        }
    }

private:
    std::map<std::string, double> m_ours;
    std::map<std::string, std::pair<std::string, double>> m_peers;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
