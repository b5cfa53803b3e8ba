// What a method-call line keeps of the callee it found by name and of the
// values of its call, between its runs: a cached line keeps it itself, a
// plain line with the reading of its bytes (method/line_readings.h).
#pragma once

#include <cstdint>
#include <memory>

class Library;

class KeptCallValues;
struct KeptCallValuesDeleter {
    void operator()(KeptCallValues* values) const;
};

// The callee a method-call line found by its name in the caller's own
// class, kept with the classes stamp (ItemCache::ClassesStamp) of the time
// it was found: it holds for that caller class while the stamp and the
// library separator are the same.
struct KeptCallee {
    Library* library = nullptr;
    int32_t classItem = 0;
    uint64_t stamp = 0;
    // The library separator the name was split at.
    uint8_t separator = 0;
    // -1 while nothing is kept.
    int16_t method = -1;
    // Where the designator lies in the line's parameter bytes, read once:
    // the bytes it was read from (the line's own copy, kept as long as the
    // line), whether the call gives values, the designator's kind, place and
    // length, and whether it is a plain name. Null bytes while not read.
    const uint8_t* listBytes = nullptr;
    int32_t listLength = 0;
    bool givesValues = false;
    bool plainName = false;
    uint8_t designatorKind = 0;
    int32_t designatorOffset = 0;
    int32_t designatorLength = 0;
    // The values of the call, kept from the line's first call with values
    // (method/run/call_values.h), whatever the callee.
    std::unique_ptr<KeptCallValues, KeptCallValuesDeleter> values;
};
