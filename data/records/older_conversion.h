// The first step of bringing an older data file to the current format, as a
// plan over its blocks: the room the conversion needs, the current header
// that replaces the older one, the preserved copy of the older header, and
// the blocks whose markers change.
//
// The plan is applied by the caller in this order, because block 0 is the
// only home of the older slot table until the second step has moved it:
// first the preserved copy (markers 251, 251) and every marker edit, made
// durable; only then block 0. A crash in between leaves the older header in
// place, and the step runs again at the next open; it accepts the reserved
// blocks it already marked (253, 253) as its own.
#pragma once

#include <cstdint>
#include <vector>

#include "data/records/older_format.h"

// Blocks the conversion needs beyond one for each used slot.
constexpr int32_t OlderConversionBaseRoom = 16;
// The older reserved chain links at bytes 470 to 473.
constexpr int OlderReservedNext = 470;
// Markers of an older reserved block: 255 in byte 510, 253 in byte 511.
constexpr uint8_t OlderReservedFirstMarker = 255;

// How many of the blocks the conversion needs (16 + the used slots) the file
// lacks: free blocks at the head of the free chain (counted up to the need,
// stopping at the first block that cannot be read or is not free) and the
// never-used blocks of every segment count as room.
int32_t OlderConversionRoomMissing(const OlderBlockReader& read, const OlderHeader& header);

// A block whose two markers (bytes 510 and 511) become marker.
struct OlderMarkEdit {
    RecordAddress address;
    uint8_t marker = 0;
};

struct OlderHeaderPlan {
    uint8_t header[BlockSize] = {};    // the current header for block 0
    uint8_t preserved[BlockSize] = {}; // the 472 bytes of the older header, markers 251
    std::vector<OlderMarkEdit> marks;  // file information, reserved chain, name table
    bool reservedCleared = false;      // the reserved chain was broken: offset 8 is none
};

// Plans the step for the older header block; 503 when a block of the name
// table cannot be read. The name table is followed for its two blocks, the
// reserved chain for at most the blocks of the file.
int16_t PlanOlderHeaderConversion(const OlderBlockReader& read, const uint8_t* olderBlock,
                                  const OlderHeader& header, OlderHeaderPlan& out);
