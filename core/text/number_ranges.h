// A set of small numbers written as runs.
//
// A 32-bit word holds the numbers 1 to 31 as its bits (bit n - 1 for the
// number n; the top bit stands for no number). The text lists the numbers
// that are present in ascending order as runs: a run of one number is the
// number alone, a longer run its first and last number joined by "-", and
// the runs are separated by one blank ("1-3 5 7-9"). An empty set is an
// empty text. Listings write the definition tags of data file slots so.
#pragma once

#include <cstdint>

class CountedString;

void FormatNumberRanges(uint32_t set, CountedString& out);
