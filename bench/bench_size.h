// The size of the data benchmarks: the count of records or keys each one
// writes. The environment variable ZERVA_BENCH_RECORDS sets it for all of
// them (the CI smoke run uses a small one, the 1,000,000-record runs are made
// by hand); without it each benchmark uses its own default.
#pragma once

#include <cstdlib>

inline int BenchRecordCount(int fallback) {
    const char* text = std::getenv("ZERVA_BENCH_RECORDS");
    int wanted = text != nullptr ? std::atoi(text) : 0;
    return wanted > 0 ? wanted : fallback;
}
