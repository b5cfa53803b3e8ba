// The goals of the benchmarks and the results both sides count. A goal is
// the largest ratio of our CPU time to a peer's that a work may show; the
// benchmark file that measures a work states it once with a BenchGoal at
// namespace scope, for every peer of the work or for one peer by name, and
// the main prints each ratio beside its goal. A work's result is what each
// side found or made in one pass (bytes read, cells made, a sum of the
// values read), set as the counter named by BenchResultCounter on both
// sides; the main says whether the two agree, so that a ratio is never read
// off two sides doing different work.
#pragma once

#include <map>
#include <string>

inline constexpr const char* BenchResultCounter = "result";

// Goals by work name ("LibraryOpen"), then by peer; the peer "" stands for
// every peer of the work without a goal of its own.
inline std::map<std::string, std::map<std::string, double>>& BenchGoals() {
    static std::map<std::string, std::map<std::string, double>> goals;
    return goals;
}

struct BenchGoal {
    BenchGoal(const char* work, double largestRatio) { BenchGoals()[work][""] = largestRatio; }
    BenchGoal(const char* work, const char* peer, double largestRatio) { BenchGoals()[work][peer] = largestRatio; }
};

// The goal of a work against one peer, or null when it has none.
inline const double* FindBenchGoal(const std::string& work, const std::string& peer) {
    auto goals = BenchGoals().find(work);
    if (goals == BenchGoals().end())
        return nullptr;
    auto goal = goals->second.find(peer);
    if (goal == goals->second.end())
        goal = goals->second.find("");
    return goal == goals->second.end() ? nullptr : &goal->second;
}
