// Finding a 32-bit value in an array of numbers indexed from 1.
//
// The data file's block scan collects numbers into such arrays (the count
// in element 0, the numbers from element 1 on) and counts hits in parallel
// arrays by the position it gets back. The arrays are usually in ascending
// signed order, so a halving search answers first; when it misses, one
// linear pass makes the answer exact whatever the order.
#pragma once

#include <cstdint>

// The position (1 to count) of an element equal to the value, or 0 when
// none is. Element 0 is never read, nothing is written, and a count of 0 or
// below reads nothing. Of equal elements the halving gives the one it meets
// first; the linear pass gives the lowest position.
int32_t FindInSortedInt32Array(int32_t count, const int32_t* values, int32_t value);
