// Records in the two older layouts, as far as they are read: the shared
// record blocks of variant 1 with their pieces, and the fixed-length records
// of variant 0 in a chain of record blocks.
//
// Shared record block (marker 128 in byte 510):
//
//   OFFSET SIZE DESCRIPTION
//   0      1    used length in 2-byte units, the 2-byte header included
//   1      1    piece count (at most 24)
//   2      -    the pieces, one after the other
//
// Piece:
//
//   OFFSET SIZE DESCRIPTION
//   0      1    length in 2-byte units, its header included
//   1      1    flags: bits 0-5 the slot (1 to 60), bit 6 first piece of a
//               record, bit 7 last piece
//   2      4    (not the last piece) the next piece: its block, and as the
//               entry its index in that block
//   -      -    data
//
// A piece of length 1 with flags 192 is empty. A record whose data begins
// with 255, 255 was rewritten in the current row form.
//
// Record chain block (variant 0): bytes 0-505 record data, records of the
// fixed length L one after the other across blocks; 506-509 the next block;
// byte 510 the slot number, byte 511 0 (byte 510 alone tells the block from
// a free one). A record's address is its block and, as the entry, the
// position of its first byte, which tells its state:
//
//   0    an older record of L bytes
//   192  in the current row form, complete: the row data from byte 1
//   64   in the current row form, continued: bytes 1-4 the chain of the
//        current layout that holds the row data from L - 5 on, bytes 5 to
//        L - 1 its first L - 5 bytes
//   255  removed
//   any other: damaged
#pragma once

#include <cstdint>
#include <vector>

#include "data/records/data_file_slot.h" // the piece flags, alike in both layouts
#include "data/records/older_format.h"

// Shared record blocks.
constexpr int SharedBlockUsed = 0;
constexpr int SharedBlockPieceCount = 1;
constexpr int SharedBlockPieces = 2;
constexpr int MaxSharedPieces = 24;
// A strict check takes no block used beyond this many bytes.
constexpr int32_t SharedStrictUsedLimit = 480;
constexpr uint8_t PieceSlotMask = 0x3F;
constexpr uint8_t EmptyPieceFlags = 192;
constexpr int PieceHeader = 2;
constexpr int PieceLinkedHeader = 6;
// The two bytes that open a record rewritten in the current row form.
constexpr uint8_t RowFormMark = 255;

// Record chain blocks.
constexpr int ChainBlockDataEnd = 506; // data in bytes 0 to 505
constexpr int ChainBlockSlot = 510;
constexpr uint8_t ChainOlderRecord = 0;
constexpr uint8_t ChainRowComplete = 192;
constexpr uint8_t ChainRowContinued = 64;
constexpr uint8_t ChainRemoved = 255;
// A continued record keeps this many bytes of its row data in the chain.
constexpr int32_t ChainContinuationHeader = 5;

struct SharedBlockShape {
    int32_t usedLength = 0; // in bytes
    int pieceCount = 0;
    bool notShared = false; // a current record block (marker 129)
};

// 0 for a valid shared block or a current record block (notShared), 23 for
// anything else: marker 128, a used length above 1, count + used length
// not above 512, at most 24 pieces and, when strict, a used length not above
// 480.
int16_t CheckSharedBlock(const uint8_t* block, bool strict, SharedBlockShape& out);

// One record read from older blocks.
struct OlderRecordImage {
    std::vector<uint8_t> data;
    bool rowForm = false; // rewritten in the current row form
    // The rest lies in the current layout: from this address on (a chain of
    // the current layout, or a current record block the walk met), to be
    // appended from data.size() on.
    bool continues = false;
    RecordAddress continuation;
};

// Reads the record of the slot whose first piece is at start (block, and
// the piece index as entry). A chain broken before its last piece, or one
// longer than 24 pieces for each of the file's shared blocks, gives 23, as
// does an older record shorter than the layout's record length or not
// beginning with its kind byte.
int16_t ReadSharedRecord(const OlderBlockReader& read, bool layoutB, int slot, const RecordAddress& start,
                         int32_t sharedBlocks, const OlderLayout& layout, OlderRecordImage& out);

// Reads the record of L bytes at start (block, and the byte position as
// entry) from the slot's chain blocks; 23 for a block that cannot be read or
// is not the slot's, a removed record or a damaged first byte.
int16_t ReadChainRecord(const OlderBlockReader& read, bool layoutB, int slot, const RecordAddress& start,
                        const OlderLayout& layout, OlderRecordImage& out);

// The number of an older field of type 39: 8 bytes of a little-endian
// double, read bytewise whatever the machine; 0 for another length.
double OlderNumberValue(const uint8_t* bytes, int32_t length);

// Where a walk over the older records of a slot stands: the address of the
// record it gave last (none before the first step).
struct OlderRecordPosition {
    RecordAddress address;
    bool started = false;
    int64_t steps = 0;
};

// The next record of a chain-variant slot: from the layout's first record,
// by the record length (on at byte 0 of the next block of the chain when
// the position passes byte 505), until the layout's end address: 22 there.
// Removed records are stepped onto like the others. A walk of more records
// than fileBlocks blocks can hold goes round a loop: 23, as is a link that
// cannot be followed.
int16_t NextOlderChainRecord(const OlderBlockReader& read, bool layoutB, int slot, const OlderLayout& layout,
                             int64_t fileBlocks, OlderRecordPosition& position);

// The next first piece of the slot in the file's shared blocks, scanning
// from segment 1, block 1, each segment up to its used count (used[n - 1]
// for segment n); the position's entry is the piece index. 22 at the end.
int16_t NextOlderSharedRecord(const OlderBlockReader& read, int slot, const std::vector<int32_t>& used,
                              OlderRecordPosition& position);

// Stores the new piece count and used length (in bytes) of a shared block
// and zeroes the bytes between the new and the old used length. True when
// no piece is left: the caller then lowers the file's shared-block count and
// frees the block.
bool UpdateSharedBlock(uint8_t* block, int32_t oldUsed, int oldCount, int32_t newUsed, int newCount);

// Empties piece index of a valid shared block (length 1, flags 192), moving
// the rest of the block down, and drops the trailing run of empty pieces.
// Gives the data bytes the piece held, or -1 when the block has no such
// piece; blockEmpty tells that no piece is left.
int32_t EmptySharedPiece(uint8_t* block, int index, bool& blockEmpty);

// Gives piece index of a valid shared block the new length (bytes, even,
// at least 2), moving the pieces after it; the used length follows and the
// bytes freed at the end are zeroed. The block may grow only by its free
// room (SharedFreeRoom). False, and nothing changed, when it does not fit.
bool ResizeSharedPiece(uint8_t* block, int index, int32_t newLength);
// Where piece index of a valid shared block begins; -1 for none.
int32_t SharedPiecePosition(const uint8_t* block, int index);
// The room a valid shared block can still give a piece: 512 - used length
// - piece count, made even (a block needs its count and used length to
// stay within 512).
int32_t SharedFreeRoom(const uint8_t* block);

// Empties every piece of the slots marked in marked (indexed by slot
// number) in a valid shared block; true when anything changed.
bool RemoveSlotPieces(uint8_t* block, const std::vector<bool>& marked, bool& blockEmpty);

// How many records of the slot are still in its older storage, removed ones
// not counted: in the chain variant every position between the layout's
// first and end address whose first byte is not 255, in the shared variant
// every first piece of the slot. Storage may be dropped only when none is
// left; a walk that cannot be finished counts as one left.
int32_t OlderRecordsLeft(const OlderBlockReader& read, bool layoutB, int slot, int variant,
                         const OlderLayout& layout, const std::vector<int32_t>& used);

// The blocks of a chain-variant slot's record chain, from the layout's first
// record block along bytes 506 to 509, until the link is none, a block
// cannot be read or is not the slot's (byte 510 the slot, 511 0), or the
// chain comes round to a block it already gave: the blocks to give back
// when the older storage is dropped.
std::vector<RecordAddress> OlderChainBlocks(const OlderBlockReader& read, bool layoutB, int slot,
                                            const OlderLayout& layout, int64_t fileBlocks);
