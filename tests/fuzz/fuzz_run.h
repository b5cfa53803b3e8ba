// How long a mutation harness runs and from which seed: the seconds from the
// first argument, else from ZERVA_FUZZ_SECONDS, else the harness's own
// default; the seed from the second argument, else the harness's default.
#pragma once

#include <cstdlib>

namespace fuzz_run {

inline double RunSeconds(int argc, char** argv, double fallback) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (seconds <= 0 && std::getenv("ZERVA_FUZZ_SECONDS") != nullptr)
        seconds = std::atof(std::getenv("ZERVA_FUZZ_SECONDS"));
    return seconds > 0 ? seconds : fallback;
}

inline unsigned RunSeed(int argc, char** argv, unsigned fallback) {
    return argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : fallback;
}

} // namespace fuzz_run
