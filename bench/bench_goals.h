// Goals of the benchmarks: for a work, the highest ratio of our time to the
// peer's that it is meant to reach. A benchmark file states the goals of
// its works with a BenchGoal at namespace scope; the main prints each goal
// beside the ratio it measured, and whether the ratio meets it.
#pragma once

#include <map>
#include <string>

// The goals stated so far, by work name ("SelectEqual").
inline std::map<std::string, double>& BenchGoals() {
    static std::map<std::string, double> goals;
    return goals;
}

struct BenchGoal {
    BenchGoal(const char* work, double ratio) { BenchGoals()[work] = ratio; }
};
