// Numbers and dates to text and back on 1M values: our conversions against
// the C library (snprintf, strtod, strftime, strptime) on the same values.
// ZERVA_BENCH_RECORDS sets the count of values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/counted_string.h"
#include "core/text/date_time.h"
#include "core/text/number_text.h"
#include "core/values/calendar.h"
#include "core/values/date_format.h"

namespace {

// Sizes every value vector below and is the factor in each SetItemsProcessed call, so the reported
// rates stay per value when the count changes. The vectors are first built from inside a running
// benchmark, after this constant has its value.
const int Count = BenchRecordCount(1000000);

// Built on the first call and then kept for the whole run. The fixed seed gives both sides the
// same doubles, and a caller must not change Count's worth of values in between.
const std::vector<double>& Numbers() {
    static std::vector<double> values = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> spread(-1e6, 1e6);
        std::vector<double> v(Count);
        for (double& x : v)
            x = spread(random);
        return v;
    }();
    return values;
}

// The numbers as texts with 2 places, as both sides read them.
const std::vector<std::string>& NumberTexts() {
    static std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        v.reserve(Count);
        char buffer[64];
        for (double x : Numbers()) {
            // The longest text in this range, such as "-999999.99", fits the buffer with plenty of
            // room.
            std::snprintf(buffer, sizeof buffer, "%.2f", x);
            v.emplace_back(buffer);
        }
        return v;
    }();
    return texts;
}

// Day-month-year in coded form: day, '.', month, '.', year, mask, marker.
const CountedText<80>& DayMonthYear() {
    static CountedText<80> format = [] {
        const uint8_t coded[] = {DateCodeDay,  '.',          DateCodeMonth,   '.',
                                 DateCodeYear, DateMaskDate, DateFormatMarker};
        CountedText<80> f;
        // The bytes carry no terminating zero, so their count is passed along: seven one-byte
        // elements make sizeof coded 7.
        f.SetBytes(coded, sizeof coded);
        return f;
    }();
    return format;
}

const std::vector<DateTime>& Dates() {
    static std::vector<DateTime> dates = [] {
        std::mt19937 random(7);
        // Both ends are included, so the day numbers span about 200 years (73000 / 365).
        std::uniform_int_distribution<int32_t> days(0, 73000);
        std::vector<DateTime> v(Count);
        for (DateTime& d : v)
            DayNumberToDate(days(random), d);
        return v;
    }();
    return dates;
}

// Derived from Dates(), so the first call builds that vector too if it does not exist yet.
const std::vector<std::string>& DateTexts() {
    static std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        v.reserve(Count);
        char buffer[32];
        for (const DateTime& d : Dates()) {
            // Zero padding gives each text the same shape: day 5, month 3, year 1987 becomes
            // "05.03.1987". The order and dots must match both DayMonthYear() and the strptime
            // pattern.
            std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d.day, d.month, d.year);
            v.emplace_back(buffer);
        }
        return v;
    }();
    return texts;
}

void NumberToTextOurs(benchmark::State& state) {
    // One output string serves all conversions, so its construction stays out of the timing.
    String255 out;
    Numbers(); // the values are made before the timing
    for (auto _ : state) {
        for (double x : Numbers()) {
            NumberToText(x, 2, out, 12);
            // Makes the result count as used; otherwise the compiler could drop work whose output
            // nobody reads.
            benchmark::DoNotOptimize(out.Text());
        }
    }
    // One iteration converts the whole vector, hence the multiplication by Count to get a rate per
    // value.
    state.SetItemsProcessed(state.iterations() * Count);
}

void NumberToTextPeer(benchmark::State& state) {
    char out[64];
    Numbers(); // the values are made before the timing
    for (auto _ : state) {
        for (double x : Numbers()) {
            std::snprintf(out, sizeof out, "%.2f", x);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void TextToNumberOurs(benchmark::State& state) {
    // The texts are copied into String255 before the loop, so the timing covers the parsing and
    // not the copying.
    std::vector<String255> texts(Count);
    for (int i = 0; i < Count; ++i)
        texts[static_cast<size_t>(i)].SetText(NumberTexts()[static_cast<size_t>(i)].c_str());
    for (auto _ : state) {
        for (const String255& text : texts) {
            double value;
            int16_t decimals;
            TextToNumber(text, value, decimals);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void TextToNumberPeer(benchmark::State& state) {
    // Forces the lazy build here; without it the first timed pass would also pay for generating
    // and printing the numbers.
    NumberTexts();
    for (auto _ : state) {
        for (const std::string& text : NumberTexts())
            benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void FormatDateOurs(benchmark::State& state) {
    String255 out;
    const CountedText<80>& format = DayMonthYear();
    Dates();
    for (auto _ : state) {
        for (const DateTime& d : Dates()) {
            FormatDateTime(d, format, out);
            benchmark::DoNotOptimize(out.Text());
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void FormatDatePeer(benchmark::State& state) {
    char out[32];
    Dates();
    for (auto _ : state) {
        for (const DateTime& d : Dates()) {
            // Zeroed for each date, so the members not set below hold defined values.
            std::tm parts{};
            // std::tm counts years from 1900 and months from 0: March 1987 is stored as 87 and 2.
            parts.tm_year = d.year - 1900;
            parts.tm_mon = d.month - 1;
            parts.tm_mday = d.day;
            std::strftime(out, sizeof out, "%d.%m.%Y", &parts);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void ParseDateOurs(benchmark::State& state) {
    const CountedText<80>& format = DayMonthYear();
    DateTexts();
    for (auto _ : state) {
        for (const std::string& text : DateTexts()) {
            DateTime d;
            // Takes the characters by pointer and length, where strptime relies on the terminating
            // zero.
            ParseDateText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), 0,
                          format, d);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void ParseDatePeer(benchmark::State& state) {
    DateTexts();
    for (auto _ : state) {
        for (const std::string& text : DateTexts()) {
            // strptime need not set every member, so the structure starts zeroed before it is
            // handed to DoNotOptimize whole.
            std::tm parts{};
            benchmark::DoNotOptimize(strptime(text.c_str(), "%d.%m.%Y", &parts));
            benchmark::DoNotOptimize(parts);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

// The part before the slash names the work and the part after it the side, which pairs the
// results. Times are per pass over all values: at 1,000,000 values, 1 ms means 1 ns a value.
BENCHMARK(NumberToTextOurs)->Name("NumberToText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(NumberToTextPeer)->Name("NumberToText/snprintf")->Unit(benchmark::kMillisecond);
BENCHMARK(TextToNumberOurs)->Name("TextToNumber/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TextToNumberPeer)->Name("TextToNumber/strtod")->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDateOurs)->Name("FormatDate/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDatePeer)->Name("FormatDate/strftime")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDateOurs)->Name("ParseDate/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseDatePeer)->Name("ParseDate/strptime")->Unit(benchmark::kMillisecond);
