// The entry kinds of an item list (a compound parameter): the byte that heads
// each entry and says how the entry's data reads (see parameter_kinds.h for
// the layout). Apart from the compilers so that the readers of a list, the
// notation's call arguments among them, need no more than the numbers.
#pragma once

#include <cstdint>

// Entry kinds of item lists.
constexpr uint8_t EntryName = 0;
constexpr uint8_t EntryCalculation = 1;
constexpr uint8_t EntryReference = 2;
constexpr uint8_t EntryFieldItem = 12;
constexpr uint8_t EntryCriterion = 13;
constexpr uint8_t EntryEmpty = 16;
constexpr uint8_t EntryCalculation28 = 28;
constexpr uint8_t EntryLongHeader = 0x80;
