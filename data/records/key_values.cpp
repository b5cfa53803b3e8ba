/*
 * Orders two key values in stages: differing lead bytes decide at once, then the typed comparison
 * of the shared length, and last, for types 1 and 2, the lengths.
 */
#include "data/records/key_values.h"

#include <algorithm>

#include "core/rows/key_descriptor.h"
#include "data/files/storage_manager.h"

int CompareTypedValues(int32_t fieldType, bool noLeadByte, const uint8_t* a, int32_t lengthA,
                       const uint8_t* b, int32_t lengthB) {
    int32_t length = std::min(lengthA, lengthB);
    int32_t skip = 0;
    if (!noLeadByte && length > 0) {
        if (a[0] != b[0])
            return a[0] < b[0] ? -1 : 1;
        skip = 1;
    }
    StorageManager* manager = TheStorageManager();
    const uint8_t* table = manager != nullptr ? manager->OrderingTable() : nullptr;
    // Types other than 2 to 5 compare as unsigned bytes there.
    int c = CompareTypedKeyBytes(fieldType, a + skip, b + skip, length - skip, table);
    // With equal shared bytes, lengths 3 and 5 give -1 for type 1, but 0 for type 3.
    if (c == 0 && (fieldType == 1 || fieldType == 2) && lengthA != lengthB)
        c = lengthA < lengthB ? -1 : 1;
    return c;
}
