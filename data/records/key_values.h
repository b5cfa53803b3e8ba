// Key comparisons in the program's ordering table: the one the storage
// manager builds from the settings, by which rows without a data file sort.
#pragma once

#include <cstdint>

// Two values' key bytes over the shorter length with the program's ordering
// table, after their lead bytes when they have them; for types 1 and 2 an
// equal prefix puts the shorter first.
int CompareTypedValues(int32_t fieldType, bool noLeadByte, const uint8_t* a, int32_t lengthA,
                       const uint8_t* b, int32_t lengthB);
