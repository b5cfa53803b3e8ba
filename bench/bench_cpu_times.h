// CPU times of the benchmarks whose peer runs as a child process: our side's
// time is the process's CPU time, the peer's its children's, each given as
// the benchmark's manual time; and the lines of the file a side wrote, as
// its result.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <fstream>
#include <string>

#include "bench/bench_goals.h"

inline double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The lines of a file.
inline long CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    long lines = 0;
    std::string line;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// Our side's run: the process's CPU time as the iteration's time, the
// work's answer as its result.
template <typename Work> void TimeOurs(benchmark::State& state, Work work) {
    for (auto _ : state) {
        double before = ProcessSeconds();
        long result = work();
        state.SetIterationTime(ProcessSeconds() - before);
        state.counters[BenchResultCounter] = static_cast<double>(result);
    }
}

// A peer's run: its children's CPU time as the iteration's time.
template <typename Work> void TimeChild(benchmark::State& state, Work work) {
    for (auto _ : state) {
        double before = ChildSeconds();
        long result = work();
        state.SetIterationTime(ChildSeconds() - before);
        state.counters[BenchResultCounter] = static_cast<double>(result);
    }
}
