// Sorting the lines of a list.
//
// The sort builds the key of every line once into one block and sorts on
// those keys; when that block cannot be had it builds keys as it compares
// lines, which needs memory for one key only and gives the same order. The
// block is made while it stays within the limit below and the free memory.
#pragma once

#include <cstdint>

// The largest key block a sort makes, in bytes. Lists of any size sort on
// their keys while memory allows; the limit can be lowered (a test does) to
// make the sort compare lines instead. Answers the previous limit.
int32_t SetSortKeyBlockLimit(int32_t limit);
