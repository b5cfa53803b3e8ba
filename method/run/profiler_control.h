// What a method's system information numbers 2000 to 2999 do: switch the
// profiler (core/text/profiler.h) off, reset it, switch it on, and print its
// report as a listing to the current report destination.
#pragma once

#include <cstdint>

class ValueCell;

// The system information numbers of the profiler.
constexpr int32_t ProfilerCodeOff = 2000;
constexpr int32_t ProfilerCodeReset = 2001;
constexpr int32_t ProfilerCodeOn = 2002;
constexpr int32_t ProfilerCodeReport = 2003;
constexpr int32_t ProfilerCodeFirst = 2000;
constexpr int32_t ProfilerCodeLast = 2999;

// Serves the code: the result is 1 for the profiler's codes and 0 for any
// other; answers 0, or the report's error when it is below 100 (one of 100
// or above is shown).
int16_t ProfilerControl(int32_t code, ValueCell& out);
