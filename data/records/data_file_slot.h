// The open storage of one file class in one data file: so far the record
// blocks of the slot and the chains of pieces in which its records and long
// values are stored.
//
// Record block (markers 129, 129); numbers big-endian:
//
//   OFFSET SIZE DESCRIPTION
//   0      4    slot number of the owning slot
//   4      4    packed address of the next block of its free-space chain
//   8      4    packed address of the previous block (0 for the head)
//   12     2    entry count in bits 0-10, free-space class in bits 11-15
//   14     2n   entry table: the start offset of entry i at 12 + 2i
//   ...         free room
//   ...-509     piece bytes, growing down from offset 510
//   510    2    129, 129
//
// Entry i runs from its start up to the start of entry i - 1 (entry 0
// starts at 510); an entry of size 0 is empty and reused. The free-space
// class of a block is (lowest data offset - 14 - 2 * count) / 32, 0 to 15
// for record blocks and 16 to 31 for blocks of long values; a block with
// 510 entries is in class 0 and one without entries is given back.
//
// Piece (one entry):
//
//   OFFSET SIZE DESCRIPTION
//   0      1    bits 0-5 the kind (0 record, 1 long value), bit 6 first
//               piece, bit 7 last piece
//   1      4    not the last piece: packed address of the next piece
//   1 or 5 ...  data
//
// A remainder of at most 493 bytes is one last piece of max(remainder, 4)
// data bytes, so every last piece can later take a next-piece address in
// place; a longer remainder is cut into pieces of 487 data bytes (entry
// size 492). Example: a record of 494 bytes is a piece of entry size 492
// followed by a last piece of 7 data bytes (entry size 8).
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "data/files/data_file_format.h"

class CountedString;
class DataFile;
class DataSession;
class MemoryBlock;

// Record block layout.
constexpr int RecordBlockSlot = 0;
constexpr int RecordBlockNext = 4;
constexpr int RecordBlockPrevious = 8;
constexpr int RecordBlockWord = 12;
constexpr int RecordBlockTable = 14;
constexpr int RecordBlockEnd = 510;
constexpr int MaxBlockEntries = 510;
constexpr int FreeSpaceClassCount = 32;
constexpr int LongValueClassBase = 16;
// The most entries a block can really hold: each takes a 2-byte table word
// and at least one byte.
constexpr int32_t MaxEntriesPerBlock = 248;

// Pieces.
constexpr uint8_t PieceKindRecord = 0;
constexpr uint8_t PieceKindLongValue = 1;
constexpr uint8_t PieceKindMask = 0x3F;
constexpr uint8_t PieceFirst = 0x40;
constexpr uint8_t PieceLast = 0x80;
constexpr int32_t MaxLastPieceData = 493;
constexpr int32_t MinLastPieceData = 4;
constexpr int32_t FullPieceData = 487;

// Operations of TransferChain.
constexpr int ChainRewrite = 6;
constexpr int ChainWrite = 7;
constexpr int ChainRemove = 8;
constexpr int ChainRead = 9;

// Damage flags of a slot.
constexpr uint8_t SlotDamagedA = 1;

// Where a walk over a long value stands: the piece and the offset in the
// value at which its data begins.
struct PiecePosition {
    RecordAddress piece;
    int32_t offset = 0;
    void Reset() { *this = PiecePosition(); }
};

class DataFileSlot {
public:
    ZERVA_ALLOCATED_CLASS

    DataFileSlot(DataFile* file, int32_t slotNumber);

    DataFile* File() const { return m_file; }
    int32_t SlotNumber() const { return m_slotNumber; }

    // Reads a record block of this slot and checks it; false when it cannot
    // be read (the pending error is cleared), is no record block (the slot
    // is marked damaged), belongs to another slot or its table is
    // inconsistent.
    bool GetRecordBlock(DataSession* session, const RecordAddress& address, int& lowest, int& count,
                        uint8_t*& block);
    static int EntryCount(const uint8_t* block);
    static int EntryStart(const uint8_t* block, int entry);
    static int EntrySize(const uint8_t* block, int entry);
    static int LowestDataOffset(const uint8_t* block);
    static int FreeSpaceClassOf(int lowest, int count);

    // Gives the entry the new size, moving the bytes below it; the only
    // operation that moves piece bytes. Links the block to the chain of its
    // new class, or gives it back when no entry is left.
    void ResizeEntry(DataSession* session, uint8_t* block, const RecordAddress& address, int entry,
                     int newSize, int& newStart, bool newBlock);
    bool AllocateRecordBlock(DataSession* session, RecordAddress& address, uint8_t*& block);
    void FreeRecordBlock(DataSession* session, const RecordAddress& address);
    void LinkBlock(DataSession* session, uint8_t* block, const RecordAddress& address, int freeClass);
    void UnlinkBlock(DataSession* session, uint8_t* block, const RecordAddress& address, int freeClass);

    // Writes a new chain of length bytes (after leadingZeros zero bytes,
    // with leadingText copied over their start) and gives the first piece's
    // address. No piece goes into the block of previousPiece.
    int16_t WritePieces(DataSession* session, const uint8_t* source, int32_t length, bool first,
                        RecordAddress& address, uint8_t kind, const RecordAddress* previousPiece,
                        int32_t leadingZeros, const CountedString* leadingText, PiecePosition* cache);
    // One operation on a whole chain (ChainWrite, ChainRewrite, ChainRemove,
    // ChainRead) with the memory block as source or destination; the start
    // offset skips source bytes, or is where reading appends.
    int16_t TransferChain(int operation, DataSession* session, MemoryBlock& data, RecordAddress& address,
                          uint8_t kind, int32_t startOffset, bool first);
    int16_t LongValueLength(DataSession* session, const RecordAddress& address, int32_t& length);
    // Byte-range access to a long value: ChainRead answers 1 when length
    // bytes were delivered and 0 when the value ended first.
    int16_t AccessLongValue(int operation, DataSession* session, PiecePosition& cache, RecordAddress& address,
                            MemoryBlock& data, int32_t offset, int32_t length, bool continuing,
                            bool truncate);

    void MarkDamaged(uint8_t flags) { m_damaged |= flags; }
    uint8_t Damaged() const { return m_damaged; }
    bool IsChanged() const { return m_changed; }
    void MarkChanged() { m_changed = true; }

    // Kept in the slot's stored definition.
    RecordAddress m_freeChains[FreeSpaceClassCount];
    int32_t m_blockCount = 0;
    int32_t m_pendingBlockChange = 0;
    int64_t m_dataBytes = 0;

private:
    struct Piece;
    bool ReadPiece(DataSession* session, const RecordAddress& address, uint8_t kind, bool mustBeFirst,
                   Piece& piece);
    int32_t WalkLimit() const;
    int16_t RemoveFrom(DataSession* session, RecordAddress address, uint8_t kind, bool first);
    int16_t PlaceLastPiece(DataSession* session, const RecordAddress& address, uint8_t kind, uint8_t flags,
                           const uint8_t* data, int32_t count);
    bool FindRoom(DataSession* session, uint8_t kind, int room, const RecordAddress* skip,
                  RecordAddress& address, int& entry);
    void Pack(const RecordAddress& address, uint8_t* out) const;
    void Unpack(const uint8_t* bytes, RecordAddress& out) const;

    DataFile* m_file;
    int32_t m_slotNumber;
    uint8_t m_damaged = 0;
    bool m_changed = false;
};
