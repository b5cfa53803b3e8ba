// The values the third conversion step gives a slot of an older file, built
// from its older definition: the slot's SlotDefinition (column 5 of its
// SlotDirectory record), its OlderLayout (column 7) and the
// IndexDefinition of each older index (column 4 of the IndexDirectory
// record numbered slot x 256 + the older index number), which keeps the
// older filled pages.
#pragma once

#include <cstdint>
#include <vector>

#include "data/records/older_format.h"

// The IndexDirectory number of older index n of a slot.
constexpr int32_t OlderIndexNumber(int slot, int index) {
    return slot * 256 + index;
}
// Key limits of the key segments of an older index.
constexpr int32_t OlderKeyLimit = 75;
constexpr int32_t OlderRecordNumberKeyLimit = 79;

// The 222-byte SlotDefinition: record count, highest record number, block
// count (the definition's own blocks subtracted; -1, unknown, for the chain
// variant), data bytes (also as shared bytes for the shared variant),
// largest record, shared-block flag 1, the variant in byte 25, and the
// connected slot of each connection index at 174 + 4 (k - 1).
void BuildOlderSlotDefinition(const OlderDefinition& definition, uint8_t* out);

// The OlderLayout of the definition: field types from the stored type codes,
// the header part 5 + 4 x connections, and for the chain variant its first
// record block and end position.
OlderLayout BuildOlderLayout(const OlderDefinition& definition, bool layoutB);

// The 23-byte IndexDefinition of older index number index (1 is the
// record-number index, 2 to connections + 1 the connections): field -1 for
// the record number, -index for a connection, else the field; unique only
// for the record number; the older root; page count -1; the filled form
// with its capacity and split count.
void BuildOlderIndexDefinition(const OlderDefinition& definition, int index, uint8_t* out);

// Whether field 11 of a SlotDirectory record (as stored) names an older
// definition still to convert: more than 3 bytes whose address has a segment.
bool HoldsOlderDefinition(const std::vector<uint8_t>& field, bool layoutB);
