// Formatting a million numbers through the display picture #,##0.00, with
// the picture parsed once and parsed for every number, against snprintf
// writing the same values with two decimals. ZERVA_BENCH_RECORDS sets the
// count of numbers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/values/number_picture.h"

namespace {

// Times turning the same doubles into text in three ways: with one NumberPicture kept for the
// whole run, with a new one built for each value, and with snprintf. All three walk one shared
// vector, so they format identical input. The snprintf function is registered twice, once under
// each picture benchmark's name, which gives both variants a baseline to stand beside.
const int Count = BenchRecordCount(1000000);
const char* const Picture = "#,##0.00";

const std::vector<double>& Values() {
    static std::vector<double> values = [] {
        std::vector<double> v(Count);
        uint32_t seed = 12345;
        for (int i = 0; i < Count; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed starting seed repeats the same
            // sequence in each run.
            seed = seed * 1103515245u + 12345u;
            // The remainder counts hundredths: 0 gives -250000.00 and 99999999 gives 749999.99.
            // Remainders under 25000000 come out negative, so both signs are formatted.
            v[i] = static_cast<double>(seed % 100000000u) / 100.0 - 250000.0;
        }
        return v;
    }();
    return values;
}

void ParsedOnceOurs(benchmark::State& state) {
    const NumberPicture picture{CountedText<20>(Picture)};
    String255 out;
    int32_t colour = 0;
    for (auto _ : state) {
        for (double value : Values()) {
            picture.FormatNumber(value, out, false, colour);
            benchmark::DoNotOptimize(out.Text());
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void ParsedPerCallOurs(benchmark::State& state) {
    const CountedText<20> text(Picture);
    String255 out;
    int32_t colour = 0;
    for (auto _ : state) {
        for (double value : Values()) {
            // Building the picture inside the loop puts its parsing into the measured time of each
            // number.
            const NumberPicture picture(text);
            picture.FormatNumber(value, out, false, colour);
            benchmark::DoNotOptimize(out.Text());
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void Peer(benchmark::State& state) {
    char out[64];
    for (auto _ : state) {
        for (double value : Values()) {
            std::snprintf(out, sizeof out, "%.2f", value);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(ParsedOnceOurs)->Name("PictureParsedOnce/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("PictureParsedOnce/snprintf")->Unit(benchmark::kMillisecond);
BENCHMARK(ParsedPerCallOurs)->Name("PictureParsedPerCall/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("PictureParsedPerCall/snprintf")->Unit(benchmark::kMillisecond);
