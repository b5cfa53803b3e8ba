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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/memory_block.h"
#include "data/files/data_file_format.h"

class CountedString;
class DataContext;
class DataFile;
class DirectoryRow;
class FileClassEntry;
class Library;
class OpenDataFile;
class FileSession;
class IndexCursor;
class KeyDescriptor;
class ListObject;
class MemoryBlock;
class OlderRecordLayout;
class RecordDefinition;
struct DefinitionChangeSummary;
struct FieldType;
struct IndexNode;
struct ItemAddress;
using BufferKey = IndexNode;

// Where a walk through an index ends: asked with the key of each entry a
// find reaches before its record is read.
class IndexWalkEnd {
public:
    virtual bool Reached(const uint8_t* key) = 0;

protected:
    ~IndexWalkEnd() = default;
};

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
// A long value never holds more than the 1 GiB that memory blocks can take.
constexpr int64_t MaxLongValueBytes = int64_t{1} << 30;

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
constexpr uint8_t SlotDamagedB = 2;

// The stored definition of a slot (column 5 of its directory record);
// numbers big-endian:
//
//   OFFSET SIZE DESCRIPTION
//   0      4    record count
//   4      4    highest record number given so far
//   8      4    record blocks the slot owns
//   12     4    data bytes of its records and long values
//   16     4    the part of them still in shared blocks of the older layout
//   20     4    length of the largest packed record written
//   24     1    shared-block flag
//   25     1    which older layout the shared blocks use
//   26     1    damaged flag B
//   27     1    damaged flag A
//   28     4    0
//   32     1    lock-list flag: record locks go to the file's lock list
//   33     1    0
//   34     4    packed address of the lock block, 0 for none
//   38     4    index stamp: counts the writes of the index definitions
//   42     128  heads of the 32 free-space chains, packed addresses
//   170    4    0
//   174    48   slot numbers of connections 1 to 12 (0 unused, -1 unresolved)
constexpr int SlotDefinitionSize = 222;
constexpr int SlotDefinitionRecords = 0;
constexpr int SlotDefinitionHighest = 4;
constexpr int SlotDefinitionBlocks = 8;
constexpr int SlotDefinitionDataBytes = 12;
constexpr int SlotDefinitionSharedBytes = 16;
constexpr int SlotDefinitionLargest = 20;
constexpr int SlotDefinitionShared = 24;
constexpr int SlotDefinitionSharedVariant = 25;
constexpr int SlotDefinitionDamagedB = 26;
constexpr int SlotDefinitionDamagedA = 27;
constexpr int SlotDefinitionLockList = 32;
constexpr int SlotDefinitionLockBlock = 34;
constexpr int SlotDefinitionStamp = 38;
constexpr int SlotDefinitionChains = 42;
constexpr int SlotDefinitionConnections = 174;
constexpr int SlotConnectionCount = 12;

// Locks of records that share no lock byte: the index of a record's lock
// byte within its slot's lock block.
constexpr int32_t LockBytesPerBlock = 510;

// Where a walk over a long value stands: the piece and the offset in the
// value at which its data begins.
inline bool SameAddress(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.offset == b.offset && a.block == b.block;
}

struct PiecePosition {
    RecordAddress piece;
    int32_t offset = 0;
    void Reset() { *this = PiecePosition(); }
};

class DataFileSlot {
public:
    ZERVA_ALLOCATED_CLASS

    DataFileSlot(DataFile* file, int32_t slotNumber);
    ~DataFileSlot();
    DataFileSlot(const DataFileSlot&) = delete;
    DataFileSlot& operator=(const DataFileSlot&) = delete;

    DataFile* File() const { return m_file; }
    int32_t SlotNumber() const { return m_slotNumber; }
    void SetSlotNumber(int32_t number) { m_slotNumber = number; }

    // Reads a record block of this slot and checks it; false when it cannot
    // be read (the pending error is cleared), is no record block (the slot
    // is marked damaged), belongs to another slot or its table is
    // inconsistent.
    bool GetRecordBlock(FileSession* session, const RecordAddress& address, int& lowest, int& count,
                        uint8_t*& block);
    // The checks of GetRecordBlock on a block's bytes.
    bool CheckRecordBlock(const uint8_t* block, int& lowest, int& count);
    // The checks of CheckRecordBlock that read the entry table alone (not
    // the marker, the slot or the chain links): the count, the lowest data
    // offset and the order of the entries' starts.
    static bool EntryTableSound(const uint8_t* block, int& lowest, int& count);
    // Puts four bytes of a link at offset into a record block of this slot,
    // checked as GetRecordBlock checks it, where the cache keeps it (a
    // changed block of the session's update waiting in the spill file is
    // changed there, unread when the check was passed as it went there);
    // false as GetRecordBlock answers false, and nothing changed.
    bool ChangeRecordBlock(FileSession* session, const RecordAddress& address, int offset,
                           const uint8_t* link);
    static int EntryCount(const uint8_t* block);
    static int EntryStart(const uint8_t* block, int entry);
    static int EntrySize(const uint8_t* block, int entry);
    static int LowestDataOffset(const uint8_t* block);
    static int FreeSpaceClassOf(int lowest, int count);

    // Gives the entry the new size, moving the bytes below it; the only
    // operation that moves piece bytes. Links the block to the chain of its
    // new class, or gives it back when no entry is left.
    void ResizeEntry(FileSession* session, uint8_t* block, const RecordAddress& address, int entry,
                     int newSize, int& newStart, bool newBlock);
    bool AllocateRecordBlock(FileSession* session, RecordAddress& address, uint8_t*& block);
    void FreeRecordBlock(FileSession* session, const RecordAddress& address);
    void LinkBlock(FileSession* session, uint8_t* block, const RecordAddress& address, int freeClass);
    void UnlinkBlock(FileSession* session, uint8_t* block, const RecordAddress& address, int freeClass);

    // Writes a new chain of length bytes (after leadingZeros zero bytes,
    // with leadingText copied over their start) and gives the first piece's
    // address. No piece goes into the block of previousPiece.
    int16_t WritePieces(FileSession* session, const uint8_t* source, int32_t length, bool first,
                        RecordAddress& address, uint8_t kind, const RecordAddress* previousPiece,
                        int32_t leadingZeros, const CountedString* leadingText, PiecePosition* cache);
    // One operation on a whole chain (ChainWrite, ChainRewrite, ChainRemove,
    // ChainRead) with the memory block as source or destination; the start
    // offset skips source bytes, or is where reading appends.
    int16_t TransferChain(int operation, FileSession* session, MemoryBlock& data, RecordAddress& address,
                          uint8_t kind, int32_t startOffset, bool first);
    int16_t LongValueLength(FileSession* session, const RecordAddress& address, int32_t& length);
    // Byte-range access to a long value: ChainRead answers 1 when length
    // bytes were delivered and 0 when the value ended first.
    int16_t AccessLongValue(int operation, FileSession* session, PiecePosition& cache, RecordAddress& address,
                            MemoryBlock& data, int32_t offset, int32_t length, bool continuing,
                            bool truncate);

    void MarkDamaged(uint8_t flags) { m_damaged |= flags; }
    // Sets damaged flags A and B: inside an update they go out with the
    // next definition write; outside one they are written at once through
    // an update of a temporary session, whose errors stay there.
    void MarkDamaged(FileSession* session, bool flagA, bool flagB);
    // Whether the slot has no data file or its data file is read-only.
    bool IsReadOnly() const;
    // A slot deleted while open serves no new record buffers.
    bool IsWithdrawn() const { return m_withdrawn; }
    void SetWithdrawn(bool on) { m_withdrawn = on; }
    uint8_t Damaged() const { return m_damaged; }
    bool IsChanged() const { return m_changed; }
    void MarkChanged() { m_changed = true; }
    void ClearChanged() { m_changed = false; }

    // ---- Stored definition (slot_definition.cpp) ----

    // Takes the counters, flags, lock block, chain heads, stamp and
    // connections from stored bytes (a shorter value reads as zero-filled).
    // The pending block-count change becomes 0.
    void ReadDefinition(const uint8_t* bytes, int32_t length);
    // Writes the in-memory definition over the stored bytes (222 of them):
    // the block count is the stored one plus the pending change (a stored
    // negative count stays, a negative sum becomes 0), the shared-block
    // bytes and the connections keep their stored values, and the stamp is
    // written only when withStamp is set.
    void WriteDefinitionInto(uint8_t* stored, bool withStamp);

    // ---- Indexes ----

    // A one-field index (key limit 75; with appendRecordNumber a record
    // number segment follows and the limit is 79) with a new root page. The
    // slot owns the cursor; null on failure (recorded in the session).
    IndexCursor* CreateFieldIndex(FileSession* session, int16_t fieldNumber, const FieldType& type,
                                  bool appendRecordNumber, bool unique, bool fold, int32_t indexNumber);
    IndexCursor* CreateIndex(FileSession* session, bool unique, const KeyDescriptor& key, int32_t indexNumber,
                             const std::string& name = std::string());
    void DeleteIndexCursor(IndexCursor* cursor);
    const std::vector<std::unique_ptr<IndexCursor>>& Cursors() const { return m_cursors; }
    IndexCursor* FindCursor(int32_t indexNumber) const;

    // ---- Record buffers ----

    // The chain of record buffers over the slot, most recently linked
    // first, through the rows' next-in-slot and previous-in-slot links.
    void LinkBuffer(ListObject* buffer);
    void UnlinkBuffer(ListObject* buffer);
    ListObject* FirstBuffer() const { return m_firstBuffer; }
    // Gives the buffer one key copy per cursor, in cursor order, and drops
    // copies of cursors that are gone. 0 or 1109.
    int16_t SyncBufferKeys(ListObject* buffer);
    int16_t SyncAllBufferKeys();

    // ---- Record operations (slot_records.cpp) ----

    // Takes the update lock when the session is inside an update; nothing
    // more is kept outside the slot yet.
    bool Refresh(FileSession* session, bool force, bool wait);
    // A read that answers 0 sets keysBuilt (when given) to whether the row's
    // index nodes were built again from the record read (not kept, as for
    // a row whose entries are damaged or a record in older storage).
    int16_t ReadRecord(FileSession* session, ListObject& buffer, const RecordAddress& address,
                       bool* keysBuilt = nullptr);
    int16_t ReadRecordAt(FileSession* session, ListObject& buffer, const RecordAddress* address, bool wait,
                         bool* keysBuilt = nullptr);
    // Loads the buffer from a copy of the record at address as a read of
    // it gave its bytes, as ReadRecordAt loads it (the lock checked, the
    // keys built), without reading: for a caller that kept the copy while
    // KeptRecordStamp stood still, so that the bytes are the stored ones.
    int16_t ReadKeptRecordAt(FileSession* session, ListObject& buffer, const RecordAddress& address,
                             bool wait, const uint8_t* bytes, int32_t length);
    // Whether the buffer holds the record at the address with those bytes
    // as ReadKeptRecordAt would leave it, for a caller that loaded it so
    // itself: present, current and unchanged, every column packed, its
    // keys built, read since the file last changed, neither locked by the
    // session nor behind an error pending. Loading it again then changes
    // nothing.
    bool HoldsKeptRecord(FileSession* session, ListObject& buffer, const RecordAddress& address,
                         const uint8_t* bytes, int32_t length);
    // The file's content stamp (CachedFile::ContentStamp), or 0, which no
    // copy is kept under, when the change counter of a multi-user file
    // moved since this program last took it in.
    uint64_t KeptRecordStamp();
    // Whether a record read may be kept as its bytes: not while records may
    // still lie in older storage, which a read converts.
    bool MayKeepRecords() const;
    int16_t EnsureRecordLoaded(FileSession* session, ListObject& buffer, bool addressOnly);
    int16_t InsertNewRecord(FileSession* session, ListObject& buffer, int32_t recordNumber);
    int16_t AddRecord(FileSession* session, ListObject& buffer, bool wait, int32_t recordNumber);
    int16_t UpdateRecord(FileSession* session, ListObject& buffer, bool maintainKeys);
    int16_t UpdateRecordIfChanged(FileSession* session, ListObject& buffer, bool wait);
    int16_t DeleteRecord(FileSession* session, ListObject& buffer, bool wait);
    int16_t CheckUniqueKeys(FileSession* session, ListObject& buffer, bool everyKey, bool wait);
    // IndexCursor::Find with the buffer's key of the index, then reads the
    // record found. 8142 when the buffer has no key of that index.
    int16_t FindByIndexNumber(int mode, FileSession* session, ListObject& buffer, int32_t indexNumber,
                              bool wait, const uint8_t* key, int32_t keyLength);
    // With key only, the buffer is only made to stand on the entry found
    // (StandOnEntry) and no record is read. With an end, an entry whose key
    // the end says lies past the walk is not read either: the buffer stands
    // on it and the answer is 22.
    int16_t FindWithBufferKey(int mode, FileSession* session, ListObject& buffer, BufferKey& bufferKey,
                              bool wait, const uint8_t* key, int32_t keyLength, bool keyOnly = false,
                              IndexWalkEnd* end = nullptr);
    // The buffer names the entry's record by its address and, as its record
    // number, the key's last four bytes; its values are not loaded.
    static void StandOnEntry(ListObject& buffer, BufferKey& bufferKey, const RecordAddress& address,
                             const std::vector<uint8_t>& entryKey);
    static void StandOnEntry(ListObject& buffer, BufferKey& bufferKey, const RecordAddress& address,
                             const uint8_t* entryKey, size_t length);

    // ---- Records in older storage (older_record_transfer.cpp) ----

    // Whether the address lies in the older storage of a slot whose
    // shared-block flag is set (its block is no record block); a block that
    // cannot be read counts as older storage with code 23, the slot marked
    // damaged.
    bool InOlderStorage(FileSession* session, const RecordAddress& address, int16_t& code);
    // Reads the record at an older address into the buffer: an older record
    // enters the buffer's alternate mode over the slot's older layout; one
    // rewritten in the current row form is read as a row.
    int16_t ReadOlderRecord(FileSession* session, ListObject& buffer, const RecordAddress& address);
    // ChainRewrite (the row data in place of the record, its address kept)
    // or ChainRemove on a record in older storage; 23 when its blocks do not
    // carry the marks expected, 27 with a pending error.
    int16_t OlderRecordTransfer(int operation, FileSession* session, MemoryBlock* row,
                                const RecordAddress& address);
    // The addresses of the records still in older storage, in their stored
    // order (removed ones of the chain passed over); false when a walk could
    // not be finished.
    bool OlderRecordAddresses(FileSession* session, std::vector<RecordAddress>& out);
    // Inserts the keys of every readable record in older storage into the
    // indexes (the index rebuild's walk over the older records).
    void InsertOlderRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes, bool renumber);
    // Looks the keys of every readable record in older storage up in the
    // indexes, as CheckAllRecordKeys does, until more than limit reports.
    void CheckOlderRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes, bool report,
                              int limit, int& reports);
    // See DataFile::ConvertOldLayoutRecords.
    int16_t ConvertOldLayoutRecords(FileSession* session);
    // Gives back the older storage of a slot none of whose records is left
    // in it, and clears its shared-block flag.
    int16_t DropOlderStorage(FileSession* session);

    // ---- Long values of record buffers (record_buffer.cpp) ----

    // Reads (9) part of a long value from an offset into the block; with
    // continuing the walk goes on from where the row's long-value cursor
    // stopped. 1 when length bytes were delivered, 0 when the value ended
    // first (callers take both as success), else an error.
    int16_t LongValuePart(int16_t operation, FileSession* session, ListObject& row, RecordAddress& address,
                          MemoryBlock& block, int32_t offset, int32_t length, bool continuing, int32_t flags);
    // The long-value store: 7 writes the block as a new long value and
    // gives its packed address, 6 rewrites the value at the address, 8
    // deletes it, 9 reads it whole into the block. 27 with a pending
    // error, 23 when damaged.
    int16_t ReadLongValue(int16_t operation, FileSession* session, ListObject& row, uint8_t address[4],
                          MemoryBlock* block);

    // ---- Record locks (record_locks.cpp) ----

    // The index of a record's lock byte in the lock block.
    static int32_t LockByteIndex(const RecordAddress& address);
    bool LockRecord(FileSession* session, const RecordAddress& address, bool keepList);
    void UnlockRecord(FileSession* session, const RecordAddress& address, bool keepList);
    bool AllocateLockBlock(FileSession* session);
    // The buffer side: locks the buffer's record (its address must be
    // known). 0, 1028 when another program holds it, 1231 when another
    // buffer of this program holds the same record.
    int16_t LockBuffer(FileSession* session, ListObject& buffer, bool wait, bool refresh = true,
                       bool lockMode = false);
    void UnlockBuffer(FileSession* session, ListObject& buffer);

    // ---- Directories (slot_registry.cpp) ----

    // Writes changed index definitions into their index directory records
    // and the slot's definition into its slot directory record.
    bool WriteDefinition(FileSession* session);
    // A new copy of the record definition kept in the slot's directory
    // record (an empty one when the record keeps none), without index list
    // (DataFile::BuildSlotRecordDefinition); null when the record cannot be
    // read.
    RecordDefinition* ReadStoredDefinition(FileSession* session);
    // The tag of the stored record definition (its owner value); 0 when it
    // cannot be read.
    uint32_t DefinitionTag(FileSession* session);
    // Opens the slots the stored connection numbers name; entries still to
    // resolve (-1) are resolved by the names of the definition's name block
    // inside an update, or in an update of a temporary session.
    bool ResolveConnections(FileSession* session);
    // The file class this slot serves for a library: first among the
    // classes of the slot's record buffers, then in the context's registry;
    // it must be the library's and, when a data file is given, have it as
    // its default. Names compare byte for byte.
    bool FindClassEntry(OpenDataFile* file, DataContext* context, Library* library, FileClassEntry*& out) const;
    bool ConnectionsResolved() const { return m_connectionsResolved; }
    int16_t ConnectionCount() const { return m_connectionCount; }
    // Connection k (1 to 12): null when unused, unresolved or the slot itself.
    DataFileSlot* ConnectedSlot(int k) const { return k >= 1 && k <= SlotConnectionCount ? m_connected[k - 1] : nullptr; }
    bool ReloadIndexCursors(FileSession* session, bool wait);
    // Reads a cursor's definition again from its index directory record.
    bool ReloadCursorDefinition(FileSession* session, IndexCursor* cursor);
    // Sets an index's damaged flags in its directory record at once,
    // through an update of a temporary session whose errors stay there.
    void WriteIndexDamage(FileSession* session, IndexCursor* cursor, bool flagA, bool flagB);
    // A cursor for an index whose directory record is at the address; its
    // definition is loaded when the index directory is open.
    IndexCursor* CreateIndexCursor(FileSession* session, int32_t indexNumber, const RecordAddress& address);

    // ---- Index rebuilding and checks (index_rebuild.cpp) ----

    // A record buffer bound to the slot, with its key copies, for the
    // slot's own walks (rebuilds, checks, conversions); the caller owns it.
    ListObject* NewWorkBuffer();
    // The fields the stored definition gives the record-number type; none
    // for a system slot or when the definition cannot be read.
    std::vector<int16_t> RecordNumberFields(FileSession* session);
    // Visits the address of every first record piece in the slot's record
    // chains (classes 0 to 15); blocks that cannot be read end their chain.
    // The walk stops when the visitor answers false.
    void WalkRecords(FileSession* session, const std::function<bool(const RecordAddress&)>& visit);
    // Clears (or, when recreating, drops and makes again) the listed
    // indexes and refills them from the records; with renumber a record
    // whose number is already taken gets a new one. Recreated indexes keep
    // their numbers. 0 or the first error.
    int16_t RebuildIndexes(FileSession* session, std::vector<int32_t>& indexNumbers, bool renumber,
                           bool recreate);
    int16_t RebuildAllIndexes(FileSession* session, bool renumber, bool recreate);
    int16_t InsertRecordKeys(FileSession* session, ListObject& buffer, const std::vector<IndexCursor*>& indexes,
                             bool renumber);
    // Looks the keys of every record up in the indexes; a key that is
    // missing or names another record is reported. Stops after more than
    // 20 reports.
    int16_t CheckAllRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes, bool report);
    // How many of the record's keys are missing from the indexes (each one
    // reported when asked).
    int CheckRecordKeys(FileSession* session, ListObject& buffer, const std::vector<IndexCursor*>& indexes,
                        bool report);
    // Walks the entries of an index: each must name a first record piece of
    // the slot; the first 20 that do not are reported. The walk's error.
    int16_t CheckIndexEntries(FileSession* session, IndexCursor* cursor, bool report);
    // Whether the address names a first record piece of this slot.
    bool NamesFirstRecordPiece(FileSession* session, const RecordAddress& address);
    // Writes the buffer's record anew as record pieces (the old pieces are
    // freed once the new ones are written) and moves its index entries: a
    // changed key gets a new entry, an unchanged one the new address. With
    // skipMarked the indexes marked as not maintained are left alone.
    int16_t RewriteRecord(FileSession* session, ListObject& buffer, bool skipMarked);

    // ---- Definition change (slot_definition_change.cpp) ----

    // Compares a new record definition with the stored one: what changed
    // goes to the summary, how much work applying it takes to the level
    // (slot_definition_change.h). 0 or the error (also in the session).
    int16_t CompareDefinition(FileSession* session, const ItemAddress& fileClass, const RecordDefinition& definition,
                              bool convertPictures, DefinitionChangeSummary& summary, int32_t& level,
                              bool& textChanged);
    // Stores the new definition's tag and fields over the stored definition,
    // keeping the old type of every field whose records would need
    // converting; with dateFlag column 10 takes the date too.
    int16_t StoreDefinitionText(FileSession* session, bool dateFlag, const RecordDefinition& definition);
    // Clears the removed connections, places the added ones (their
    // positions, 1 to 12, go to connectionPositions) and writes the slot
    // definition and the new record definition without its index list.
    int16_t StoreNewDefinition(FileSession* session, bool dateFlag, const RecordDefinition& definition,
                               const DefinitionChangeSummary& summary, std::vector<int32_t>& connectionPositions);
    // Inverts the uniqueness of the listed indexes and writes their
    // definitions.
    int16_t ToggleUniqueness(FileSession* session, const DefinitionChangeSummary& summary);
    // Converts the fields of the summary's conversion list in every record,
    // walking the record-number index (1271 without one); mode 6 rewrites
    // each record. 1264 when the walk did not reach every record.
    int16_t ConvertRecords(FileSession* session, ListObject& buffer, const DefinitionChangeSummary& summary,
                           int32_t mode, bool convertPictures);
    // The whole change after the comparison: stores, drops, converts and
    // creates as the mode asks (slot_definition_change.h).
    int16_t ApplyDefinitionChange(FileSession* session, const ItemAddress& fileClass,
                                  const RecordDefinition& definition, int32_t mode, bool convertPictures);
    // The change after a comparison of the same definition in the same
    // file operation, from what that comparison found.
    int16_t ApplyComparedDefinition(FileSession* session, const RecordDefinition& definition, int32_t mode,
                                    bool convertPictures, const DefinitionChangeSummary& summary,
                                    int32_t level, bool textChanged);
    // The record-number index (first field -1), or null.
    IndexCursor* RecordNumberCursor() const;

    // Where the slot's record of the slot directory is, its name and
    // whether the program made the slot for itself.
    RecordAddress m_directoryAddress;
    std::string m_name;
    bool m_system = false;

    // In-memory definition.
    int32_t m_recordCount = 0;
    int32_t m_highestRecordNumber = 0;
    int32_t m_sharedBytes = 0;
    int32_t m_largestRecord = 0;
    bool m_shared = false;
    uint8_t m_sharedVariant = 0;
    bool m_lockListMode = false;
    RecordAddress m_lockBlock;
    int32_t m_indexStamp = 0;
    int32_t m_connections[SlotConnectionCount] = {};
    bool m_indexDefinitionsChanged = false;
    int32_t m_generation = 0;
    // While a rebuild or a check builds keys of records read into a work
    // buffer: the fields keyed by the record's number (RecordNumberFields).
    std::vector<int16_t> m_workNumberFields;

    // The older layout of the records still in older storage, while the
    // shared-block flag is set (column 7 of the slot's directory record);
    // buffers holding an older record read through it.
    std::shared_ptr<const OlderRecordLayout> m_olderLayout;

    // Kept in the slot's stored definition.
    RecordAddress m_freeChains[FreeSpaceClassCount];
    int32_t m_blockCount = 0;
    int32_t m_pendingBlockChange = 0;
    int64_t m_dataBytes = 0;

private:
    // The end of a read: the block of the record's bytes becomes the row's,
    // at the address, and its keys are built (see ReadRecord).
    void AttachReadRecord(ListObject& buffer, const RecordAddress& address, MemoryBlock* block,
                          bool* keysBuilt);
    // The end of AddRecord: the row marked present as the record stored,
    // its keys those SetRowPresent would build.
    void MarkPresentAsAdded(ListObject& buffer);
    struct Piece;
    bool ReadPiece(FileSession* session, const RecordAddress& address, uint8_t kind, bool mustBeFirst,
                   Piece& piece);
    // After a rewrite changed the key of an index: the other buffers on the
    // record hold the key the index now holds.
    void KeepOtherBuffersKeys(const ListObject& written, const BufferKey& key);
    // The most bytes a long value may have: the blocks of the file, and never
    // more than memory holds, whatever a damaged header claims.
    int64_t LongestValue() const;
    int32_t WalkLimit() const;
    int16_t RemoveFrom(FileSession* session, RecordAddress address, uint8_t kind, bool first);
    int16_t RewriteInPlace(FileSession* session, MemoryBlock& data, RecordAddress& address, uint8_t kind,
                           int32_t startOffset, bool first);
    int16_t PlaceLastPiece(FileSession* session, const RecordAddress& address, uint8_t kind, uint8_t flags,
                           const uint8_t* data, int32_t count);
    // A block of the free-space chains with room for an entry of room bytes
    // (its table word included): its address, the entry to take and the
    // block's bytes as the cache holds them.
    bool FindRoom(FileSession* session, uint8_t kind, int room, const RecordAddress* skip,
                  RecordAddress& address, int& entry, uint8_t*& block);
    void Pack(const RecordAddress& address, uint8_t* out) const;
    void Unpack(const uint8_t* bytes, RecordAddress& out) const;

    int16_t WalkChainRecord(FileSession* session, const RecordAddress& address, int32_t length, bool change,
                            const std::function<void(int32_t, uint8_t&)>& visit);
    int16_t RemoveChainRecord(FileSession* session, const RecordAddress& address);
    int16_t RewriteChainRecord(FileSession* session, MemoryBlock& row, const RecordAddress& address);
    int16_t RemoveSharedPieces(FileSession* session, RecordAddress at, bool first);
    int16_t RewriteSharedRecord(FileSession* session, MemoryBlock& row, const RecordAddress& address);
    void DropEmptySharedBlock(FileSession* session, const RecordAddress& address);

    bool TakeLockByte(const RecordAddress& address);
    int16_t StartChange(FileSession* session, bool wait);
    bool StoredKeysMatch(FileSession* session, ListObject& buffer);
    bool LoadCursorDefinition(FileSession* session, IndexCursor* cursor, const RecordAddress& address);
    // The same from the cursor's index directory record, already read.
    bool TakeCursorDefinition(FileSession* session, IndexCursor* cursor, const DirectoryRow& row);
    bool ReadFromDirectory(FileSession* session);

    DataFile* m_file;
    int32_t m_slotNumber;
    std::vector<std::unique_ptr<IndexCursor>> m_cursors;
    ListObject* m_firstBuffer = nullptr;
    bool m_withdrawn = false;
    bool m_connectionsResolved = false;
    // Set when the slot's directory record was last read by a resolution and
    // named no connection, in cache generation m_unconnectedGeneration:
    // until another generation begins or a connection is set in memory
    // there is nothing to resolve, and the record is not read again.
    bool m_unconnectedChecked = false;
    int32_t m_unconnectedGeneration = 0;
    int16_t m_connectionCount = 0;
    DataFileSlot* m_connected[SlotConnectionCount] = {};
    bool ResolveInUpdate(FileSession* session);
    uint8_t m_damaged = 0;
    bool m_changed = false;
    // A chain read gathers here what does not fit the block it reads into,
    // and sizes that block once when the chain ends; kept between reads
    // while it is small.
    MemoryBlock m_chainSpill;
    bool m_chainSpillBusy = false;
};
