// The goals of the ratios the benchmark main prints: a benchmark file names,
// for a work and a peer, the ratio of our time to the peer's that it is to
// stay at or below, and the main prints it beside the measured ratio.
#pragma once

#include <map>
#include <string>

// Goals by work, then by peer.
inline std::map<std::string, std::map<std::string, double>>& RatioGoals() {
    static std::map<std::string, std::map<std::string, double>> goals;
    return goals;
}

// Answers true, so that a file can add its goals in a static initializer.
inline bool AddRatioGoal(const std::string& work, const std::string& peer, double goal) {
    RatioGoals()[work][peer] = goal;
    return true;
}
