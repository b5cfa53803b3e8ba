// The goals of the benchmarks and the results both sides count. A goal is
// the largest ratio of our CPU time to a peer's that a work may show; the
// benchmark file that measures a work states it once with a BenchGoal at
// namespace scope, and the main prints each ratio beside its goal. A work's
// result is what each side found or made in one pass (bytes read, cells
// made, a sum of the values read), set as the counter named by
// BenchResultCounter on both sides; the main says whether the two agree, so
// that a ratio is never read off two sides doing different work.
#pragma once

#include <map>
#include <string>

inline constexpr const char* BenchResultCounter = "result";

// Goals by work name ("LibraryOpen"), for all peers of the work.
inline std::map<std::string, double>& BenchGoals() {
    static std::map<std::string, double> goals;
    return goals;
}

struct BenchGoal {
    BenchGoal(const char* work, double largestRatio) { BenchGoals()[work] = largestRatio; }
};
