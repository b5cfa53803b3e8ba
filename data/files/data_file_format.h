// The bytes of a data file.
//
// A data file is up to 15 segment files, each an array of 512-byte blocks;
// block b of segment s is the 512 bytes at offset b * 512 of segment file s.
// Block 0 of segment 1 is the header. Every block the system writes carries
// its kind in its last two bytes, offsets 510 and 511 (the markers); a free
// block is known by byte 510 alone:
//
//   510  511  kind
//   255  255  the header (block 0 of segment 1)
//   253  253  reserved
//   252  252  the file-information block
//   251  251  the preserved header of a converted older file
//   254  254  a block of the name table of a converted older file
//   250  250  a number-list block, also a slot's lock block
//   130   -   an index page
//   129  129  a record block
//   128   -   a shared record block of the older layout
//     0   -   a free block: all zero but bytes 506-509, the packed address
//             of the next free block of its chain (segment 0 ends it)
//
// Inside blocks an address is packed into 4 bytes in one of two layouts,
// chosen for the whole file by header byte 1 (PackBlockAddress of the core;
// new files use layout B, flag set). A packed address whose segment bits are
// 0 means none. Counters and sizes are 32-bit big-endian.
//
// Header (block 0 of segment 1); offsets not listed are 0:
//
//   OFFSET SIZE DESCRIPTION
//   0      1    status: '+' library file, '*' data file, ',' data file only,
//               '(' opens after the user's consent; 3, 4, 5 (also with bit 6)
//               refused; anything else an older header (state in byte 465)
//   1      1    address layout: 0 layout A, 1 layout B
//   8      4    reserved packed address (0 in new files)
//   12     4    file-information block; none until the first open
//   16     4    SlotDirectory record of system slot 257
//   20     4    SlotDirectory record of system slot 258
//   24     4    IndexDirectory record of index 16386
//   28     4    first block of the lock list
//   32     4    free block count: blocks on the free chains plus never-used
//               blocks at the ends of the segments
//   36     4    head of the general free chain
//   40     4    number of shared record blocks of the older layout
//   44     1    damage flag
//   48     4    preserved older header; none unless a conversion is pending
//   80     240  segment table: entry n (1 to 15) at 80 + 16 * (n - 1)
//   502    4    change counter: grows by one at each commit of a
//               multi-user writer
//   510    2    markers 255, 255
//
// Segment table entry:
//
//   OFFSET SIZE DESCRIPTION
//   0      4    size in blocks; 0 ends the table
//   4      4    used count: blocks from here to the size were never used
//   8      4    head of the segment's own free chain
//   12     2    512 in entry 1 of a newly created file; not read
//   14     2    0
//
// File-information block (252, 252): bytes 0-255 the national sort order
// (byte 0 is 0, bytes 1-255 the codes 1 to 255 in sort order), the rest 0.
// Number-list block (250, 250): bytes 0-503 payload, 506-509 the next block
// of the list; the payload of the chain is one array of 32-bit numbers whose
// first element counts the ones that follow.
//
// Example: a file created for 0 bytes is 10 blocks of zeros whose header
// reads "*" 01 at 0, 00 00 00 09 at 32, 00 00 00 0A 00 00 00 01 00 00 00 00
// 02 00 at 80 and FF FF at 510.
#pragma once

#include <cstdint>

#include "core/memory/byte_order.h"

class CountedString;

// The in-memory form of a block or record address: segment (1 to 15, 0 for
// none), entry within the block (the core calls it offset) and block.
using RecordAddress = BlockAddress;

constexpr int32_t BlockSize = 512;
constexpr int MaxSegments = 15;
constexpr int32_t MaxSegmentBlocks = 524288;

// Block markers (bytes 510 and 511).
constexpr int MarkerOffset = 510;
constexpr uint8_t MarkerHeader = 255;
constexpr uint8_t MarkerReserved = 253;
constexpr uint8_t MarkerFileInformation = 252;
constexpr uint8_t MarkerPreservedHeader = 251;
constexpr uint8_t MarkerNameTable = 254;
constexpr uint8_t MarkerNumberList = 250;
// A slot's lock block (the slot number in bytes 0-3) carries the same marker.
constexpr uint8_t MarkerLockBlock = MarkerNumberList;
constexpr uint8_t MarkerIndexPage = 130;
constexpr uint8_t MarkerRecordBlock = 129;
constexpr uint8_t MarkerOlderSharedRecords = 128;
constexpr uint8_t MarkerFree = 0;
// Bytes 506-509: the next block of a free chain or of a number list.
constexpr int NextBlockOffset = 506;

// Header offsets.
constexpr int HeaderStatus = 0;
constexpr int HeaderLayout = 1;
constexpr int HeaderReservedAddress = 8;
constexpr int HeaderFileInformation = 12;
constexpr int HeaderSlotDirectory257 = 16;
constexpr int HeaderSlotDirectory258 = 20;
constexpr int HeaderIndexDirectory = 24;
constexpr int HeaderLockList = 28;
constexpr int HeaderFreeCount = 32;
constexpr int HeaderFreeChain = 36;
constexpr int HeaderOlderSharedBlocks = 40;
constexpr int HeaderDamageFlag = 44;
constexpr int HeaderPreservedOlderHeader = 48;
constexpr int HeaderSegmentTable = 80;
constexpr int HeaderChangeCounter = 502;

// Segment table entries.
constexpr int SegmentEntrySize = 16;
constexpr int SegmentEntryBlocks = 0;
constexpr int SegmentEntryUsed = 4;
constexpr int SegmentEntryFreeChain = 8;
constexpr int SegmentEntryCreated = 12;
constexpr int SegmentEntryOffset(int segment) {
    return HeaderSegmentTable + SegmentEntrySize * (segment - 1);
}

// Status bytes.
constexpr uint8_t StatusLibrary = '+';
constexpr uint8_t StatusDataFile = '*';
constexpr uint8_t StatusDataOnly = ',';
constexpr uint8_t StatusNeedsConsent = '(';

// Creation: at least 5120 bytes, and only the first 20 blocks are written.
constexpr int64_t MinimumCreateBytes = 5120;
constexpr int32_t MaximumWrittenAtCreate = 20;

// The blocks a new data file of length bytes has: (max(length, 5120) + 511)
// / 512; more than MaxSegmentBlocks means the request is refused.
int64_t BlocksForNewDataFile(int64_t length);

// The header of a new file of blocks blocks (already within the limit) in
// a zeroed 512-byte buffer: status '+' for a library, else '*'; layout B;
// free count min(blocks, 20) - 1; entry 1 with size min(blocks, 20), used
// count 1 and 512.
void BuildNewHeader(uint8_t* block, bool library, int64_t blocks);

// The character that names segment 2 to 15: "2" to "9", "0" for 10, "B" to
// "F" for 11 to 15.
char SegmentDigit(int segment);

// The texts of the digit position, in the order they are tried.
constexpr int SegmentNameVariantCount = 3;

// How many naming variants to try when opening the segments of a file whose
// segment 1 is named so: 1 when the name holds ".DF1", ".ZD1" or ".DD1",
// else 3 (".DF1", ".ZD1", ".DD1" appended in this order).
int SegmentNameVariants(const CountedString& segment1Name);

// The file name (without folder, upper-cased) of segment 2 to 15, from the
// name or path of segment 1. When the name holds ".DF1", else ".ZD1", else
// ".DD1", the "1" of the first found becomes the segment's digit; otherwise
// the text of the variant is appended (0 ".DF1", 1 ".ZD1", 2 ".DD1") and
// its last character becomes the digit. With creating set ".DF0" is the
// appended text.
void SegmentFileName(const CountedString& segment1Name, int segment, int variant, bool creating,
                     CountedString& out);
