/*
 * Bisects first and scans linearly only after a miss, so an absent value costs a full pass.
 */
#include "core/memory/int32_array_search.h"

int32_t FindInSortedInt32Array(int32_t count, const int32_t* values, int32_t value) {
    int32_t low = 1;
    int32_t high = count;
    while (high >= low) {
        // Halving the difference avoids the overflow that low + high could reach.
        int32_t middle = low + (high - low) / 2;
        if (values[middle] == value)
            return middle;
        if (value < values[middle])
            high = middle - 1;
        else
            low = middle + 1;
    }
    // In 3, 1, 2 the halving seeks 3 at positions 2 and 3 only; this pass finds it at 1.
    for (int32_t position = 1; position <= count; ++position)
        if (values[position] == value)
            return position;
    return 0;
}
