// One open data file: its segment files, the header fields held in memory,
// free-space bookkeeping, the lock list, the national sort order, the cache
// generation, and the rules by which several programs share the file.
//
// The rules of a commit. An update is the work of one session between its
// BeginUpdate and EndUpdate; what it changes reaches the file at its commit
// (EndUpdate with commit, or FlushUpdate inside the update). The code names
// the rule it keeps where it keeps it ("Commit rule N").
//
// Commit rule 1 (one writer). Writers of all programs are serialised by the
//   update lock, a one-byte lock at offset 0 of segment 1 (a single-user
//   file takes no byte), taken by a session's first file operation inside
//   an update and given up when the update ends, after its write-back.
//
// Commit rule 2 (held blocks). A block changed inside an update stays in
//   this program's block cache, held by the session, and is never written to
//   make room: the cache grows beyond its budget for it, up to
//   HeldBlockMemory bytes of extra entries, and past that spills it to a
//   private temporary file (HeldBlockSpill), from which it comes back when
//   used again and from which it is written at commit. A block that can be
//   kept nowhere fails its update with 1002. A changed block that no update
//   holds (changed outside an update) is written whenever the cache needs
//   room, and the change counter of its multi-user file bumped after it
//   (rule 4). An update that ends without committing drops its held and
//   spilled blocks, and the header fields and slot definitions it changed
//   in memory are read again from the file.
//
// Commit rule 3 (freed space waits). A record block given back inside an
//   update is zeroed at once but joins a free chain only at the write-back
//   (FreeRecordBlockWhenWritten, ChainFreedBlocks), and the entries of record
//   blocks it emptied are passed over by new pieces until then: a crash
//   between the blocks of a commit leaves old records naming the pieces and
//   blocks they had, which still hold the old bytes or nothing. An update
//   that does not commit forgets both.
//
// Commit rule 4 (the write-back). A commit writes, in this order: the
//   definitions of the changed open slots into their directory records
//   (blocks the write-back then takes along); the blocks rule 3 kept back,
//   chained into their free chains with the header; every block the session
//   holds, in the cache or spilled, in the order of segment file and block,
//   neighbouring blocks in one write whichever keeps them (a header block
//   takes the header fields from memory just before it is written); last,
//   for every multi-user file written since
//   the counters were last bumped, the change counter at offset 502 of
//   segment 1, bumped and written directly.
//   Nothing orders the blocks among themselves; rule 9 makes them one
//   change: before the first of them the journal is saved, after the last
//   the touched segments are synced and the journal cleared.
//
// Commit rule 5 (the writer's marker). Before its first write under the
//   update lock (a cached or spilled block, the change counter, the zero
//   blocks that grow or add a segment) the holder makes the marker file
//   beside segment 1, segment 1's path followed by "~writer" (a name no
//   segment can have), and syncs its folder; failing to make it never
//   fails the write. Giving up the lock syncs the segments when asked
//   (rule 4) and something was written under it, then removes the marker,
//   then gives up the byte. A
//   single-user file, which no other program opens meanwhile, keeps its
//   marker from its first write until it is closed (or switched to
//   multi-user use). A marker found while nobody else holds the update
//   lock names a writer that died between its first write and the end of
//   its update (of a single-user file: while it had the file open).
//
// Commit rule 6 (a dead writer's marker). A program that takes the update
//   lock of a file it has not opened read-only and finds a marker it did
//   not make takes the marker over (so that CrashedWriterFound answers
//   true). As soon as both directories are open
//   it runs the full check of the file, without repair, under that lock, and
//   prints the check's result on stderr; findings go to the list of data file
//   problems, and nothing is repaired unless asked. The marker stays until
//   the check has run and is removed when the lock is next given up.
//
// Commit rule 7 (what a reader may assume). No other program sees a block
//   of an update whose write-back has not begun (rule 2). Inside the
//   program the cache is shared: a block held by one session's update is
//   refused to the updates of the others (1224), and a session that does
//   not update reads the cached block as it stands. While a write-back
//   runs, a reader that does not hold the update lock may meet some of its
//   blocks new and some old: the index cursor of a multi-user file tries
//   again, and takes as damage only what fails with the update lock held. A
//   program in which no session updates a multi-user file, and that does
//   not use it alone, reads the change counter directly (CheckChangeCounter)
//   when it takes the update lock, when it begins exclusive use, at an index
//   find that is not a step to the next or previous key, at an index retry
//   and when a record buffer is refreshed; when the counter moved (another
//   program committed), a new cache generation begins, so every block it
//   cached before is read again.
//
// Commit rule 8 (after a crash). A commit is atomic (rule 9): a writer that
//   dies during its write-back leaves its journal, which the next holder of
//   the update lock plays back, so the commit is found wholly done or not
//   at all. Where no journal could help (it was torn, so the data file was
//   not written yet), records the update did not touch stay whole (rule 3)
//   and the check of rule 6 finds the rest.
//
// Commit rule 9 (the rollback journal, data/files/rollback_journal.h).
//   A write-back (rule 4), after the freed blocks are chained and before it
//   writes anything, makes the writer's marker (rule 5), then saves into the
//   journal beside segment 1 (its path followed by "~journal") every block
//   it will overwrite as the disk holds it, with the length of every segment
//   it touches as it was when this holder of the update lock first wrote
//   (growth goes back too), and syncs the journal; then it writes the
//   blocks and the change counter, syncs the touched segments, and zeroes
//   and syncs the journal's header. A write that fails plays the journal
//   back at once. A program that takes the update lock (the open takes it
//   first) and finds a dead writer's marker plays a valid journal back
//   before anything reads: the blocks written, the segments cut to their
//   lengths and synced, for a multi-user file the change counter bumped,
//   the journal cleared; then the check of rule 6 runs. A journal torn
//   (a checksum wrong) or of another file (its identity) is cleared
//   unplayed and reported on stderr. A clear journal is removed when the
//   file is closed while nobody writes.
//   A segment file an update adds is named in the journal (saved and
//   synced) before the file is created, and every journal saved until the
//   commit that lists the segment is done names it too; playing the
//   journal back removes the file, and an update that ends without
//   committing it removes the file and then clears the journal, before the
//   marker goes. A commit done forgets its lengths and made files: the next
//   write-back under the same lock goes back only to what that commit left.
//
// Users of a multi-user file. Every program that has the file open in
// multi-user mode holds a shared lock on the registration byte of segment 1
// until it closes the file (the lock goes with the handle, also when the
// program dies). A program is alone with the file when it can turn its own
// shared lock into an exclusive one; it turns it back at once, and a failed
// attempt leaves the shared lock as it was. Registering and exclusive use
// both take the anchor byte first, so nobody registers while a program
// works alone. Both bytes lie far past any block a data file can have.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocation.h"
#include "data/files/cached_file.h"
#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"
#include "data/files/freed_entry_set.h"
#include "data/files/lock_list.h"
#include "data/files/rollback_journal.h"

class BlockCache;
class DataContext;
class DataFileSlot;
class FileSession;
class OpenDataFile;
class ListObject;
class RecordDefinition;
class StorageManager;

// The bytes of segment 1 by which programs tell each other that they use a
// multi-user file; beyond the 524288 blocks of 512 bytes of any segment.
constexpr uint32_t UsersAnchorByte = 0xFFFFFF00u;
constexpr uint32_t UsersRegistrationByte = 0xFFFFFF01u;
// How much segment 1 grows when no block is free.
constexpr int32_t GrowthBlocks = 40;

// Set while the program opens one of its own library files: a file in the
// data file state then opens as a library without a question.
void SetInternalOpen(bool on);
bool IsInternalOpen();

// Asks a Yes/No question about a file (message with the file's path in
// place of its first "$"); true for Yes.
bool AskAboutDataFile(const DiskFile& file, int32_t message);

// Slot figures: entries 0 (unused) to 60 of the array of space shares.
constexpr int32_t SlotShareEntries = 61;
constexpr int32_t HighestShareSlot = 60;

// The figures of one slot as the data file windows show them.
struct SlotFigures {
    int32_t fieldCount = 0;
    int32_t recordCount = 0;
    int32_t averageSize = 0;
    int32_t largestSize = 0;
    int32_t blockCount = 0; // -1 when an index's page count is unknown
    bool system = false;
    bool lockListMode = false;
};

// One segment's line of the segment table, in memory.
struct SegmentState {
    int32_t size = 0; // blocks
    int32_t used = 0; // blocks 0 .. used - 1 were handed out at least once
    RecordAddress freeChain;
};

class DataFile final : public CachedFile, private LockListFile {
public:
    ZERVA_ALLOCATED_CLASS

    DataFile();
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Opens the file over a copy of segment 1's record: status decision,
    // header, registration of a multi-user user, lock list and
    // file-information block, its blocks read through the manager's cache.
    // Answers the code; the caller closes and frees the object when it is
    // not 0.
    int16_t Open(DataContext* context, StorageManager* manager, BlockCache* cache, const DiskFile& segment1,
                 bool multiUser, bool readOnly, bool forLibrary);
    // Drops the lock list and the cached blocks of every open segment and
    // closes it; with keepHandle segment 1's handle stays open (it belongs
    // to the caller).
    void Close(bool keepHandle);
    // Opens segments 2 to the segment count that are not open yet, trying
    // the naming variants of segment 1's name in turn.
    bool OpenSegments();

    // Reads the header fields from the header block, when forced or when
    // an updating session is not yet the header session (it then takes the
    // update lock first). False with the error in the session.
    bool ReadHeader(FileSession* session, bool force, bool wait);
    // Stores the changed header fields into a header block image.
    bool StoreHeader(FileSession* session, uint8_t* block) override;
    // Marks the header block dirty with this file as its owner, so that the
    // fields are stored into it when the cache writes it.
    bool WriteHeaderBlock(FileSession* session);

    // Reads the change counter directly; when it moved, a new cache
    // generation begins and the answer is true. Only for a multi-user file
    // that no session of this program updates and nobody uses exclusively.
    bool CheckChangeCounter();
    // Whether CheckChangeCounter would find the counter moved, leaving the
    // counter and the generation for it to change.
    bool ChangeCounterMoved();
    // Adds 1 to the change counter and writes it directly; the write's code.
    int16_t BumpChangeCounter() override;

    bool AcquireUpdateLock(FileSession* session, bool wait);
    void ReleaseUpdateLock(FileSession* session, bool flush);
    FileSession* UpdateHolder() const { return m_updateHolder; }

    // The session for one file operation: the caller's when it updates,
    // else a temporary one inside its own update.
    int16_t BeginOperation(FileSession* session, FileSession*& operation);
    int16_t EndOperation(FileSession* session, FileSession* operation, int16_t code);

    bool LockRecordByte(const RecordAddress& address);
    bool UnlockRecordByte(const RecordAddress& address);
    bool LockUpdateByte();
    bool UnlockUpdateByte();

    // Takes a free block: general chain, segment chains, never-used blocks,
    // then growth of segment 1. The block comes back zeroed in the cache;
    // the caller marks it dirty after filling it.
    bool AllocateBlock(FileSession* session, RecordAddress& address, uint8_t*& data);
    bool AllocateBlockAddress(FileSession* session, RecordAddress& address);
    void FreeBlock(FileSession* session, int segment, int32_t block);

    // Commit rule 3: what an update takes from records is not handed out
    // again before its blocks are written (ChainFreedBlocks is called by the
    // cache's write-back).
    void FreeRecordBlockWhenWritten(FileSession* session, int segment, int32_t block);
    void ChainFreedBlocks(FileSession* session) override; // null: every session's
    void ForgetFreedBlocks(FileSession* session) override;
    void NoteFreedEntry(FileSession* session, const RecordAddress& address);
    bool EntryFreedInUpdate(const RecordAddress& address) const;
    void SetDamageFlag(FileSession* session);

    // 0 when exclusive use was had (nesting for the owning link), 1 not.
    int16_t BeginExclusiveUse(DataContext* context, OpenDataFile* link);
    int16_t EndExclusiveUse(OpenDataFile* link, bool all);
    int16_t ExclusiveLevel() const { return m_exclusiveLevel; }

    // Reopens the segment files for single- or multi-user use. Refused with
    // 1028 while a session of this program holds the update lock or blocks
    // of the file; the file's cached blocks are dropped first, and a
    // multi-user file registers its user again.
    int16_t SwitchMode(bool multiUser);

    // Whether this program is the only one that has the file open in
    // multi-user mode (see above); true for a single-user file.
    bool IsAlone();

    // Whether nobody but the session can be changing the file while it reads
    // (check rule 2 of data/files/block_checks.h): what it finds wrong is
    // then damage.
    bool OnlyReader(const FileSession* session) const;
    // Whether the address names no block its segment's file holds: a segment
    // not open, or a block at or past the file's end (check rule 2 of
    // data/files/block_checks.h).
    bool BeyondFileEnd(const RecordAddress& address) const;
    bool IsReadOnly() const { return m_readOnly; }
    int32_t ChangeCounter() const { return m_changeCounter; }
    bool HeaderChanged() const { return m_headerChanged || m_structureChanged; }
    void ClearHeaderChanged() { m_headerChanged = m_structureChanged = false; }

    bool LayoutFlag() const { return m_layoutB; }
    StorageManager* Manager() const { return m_manager; }
    // The context the file's own temporary sessions are made over: the one
    // that opened it, then, when that one's last link to it closes, a
    // context that still links it.
    DataContext* Context() const { return m_context; }
    void SetContext(DataContext* context) { m_context = context; }
    // Shared record blocks of an older layout: their count, and one that
    // lost its last piece given back (the count lowered).
    int32_t OlderSharedBlockCount() const { return m_sharedBlockCount; }
    void DropOlderSharedBlock(FileSession* session, int segment, int32_t block);
    int32_t FreeBlockCount() const { return m_freeCount; }
    bool IsDamaged() const { return m_damaged; }
    int SegmentCount() const { return m_segmentCount; }
    const SegmentState& SegmentInfo(int segment) const { return m_segmentTable[segment]; }
    // The blocks of the segment that its file holds: its size in the table,
    // never more than the file's length gives (a damaged table can name any
    // size).
    int32_t HeldBlocks(int segment) const;
    const RecordAddress& GeneralFreeChain() const { return m_freeChain; }
    const uint8_t* NationalOrder() const { return m_nationalOrder; }
    const uint8_t* OrderingTable() const { return m_orderingTable; }
    NumberList* LockList() const { return m_lockList.get(); }

    // ---- Slots (data/records/slot_registry.cpp) ----
    // The last step of an open: both directories, made in a new file, and
    // the slot definitions written.
    bool OpenDirectories(FileSession* session);
    bool OpenSlotDirectory(FileSession* session);
    bool OpenIndexDirectory(FileSession* session);
    DataFileSlot* OpenSlot(FileSession* session, int32_t number, const std::string& name,
                           const RecordAddress& address);
    void CloseSlot(DataFileSlot* slot);
    void CloseSlots();
    DataFileSlot* FindSlot(FileSession* session, int32_t number, bool open);
    // The open slot of that name, or with open the first one the slot
    // directory holds under it (names compared ignoring case when asked).
    DataFileSlot* FindSlotByName(FileSession* session, const std::string& name, bool open, bool ignoreCase);
    // Opens the slot whose directory record is at the address (read into
    // the directory buffer first when asked).
    DataFileSlot* OpenSlotAt(FileSession* session, const RecordAddress& address, bool read);
    // A new slot with its record-number index (the next free number when
    // requested is 0).
    DataFileSlot* CreateSlot(FileSession* session, const std::string& name, int32_t requested);
    // Without a requested number an existing slot of the name is the
    // answer; otherwise a new slot keeps the definition, gets its record
    // number and connection indexes and the definition's indexes.
    DataFileSlot* CreateSlot(FileSession* session, const std::string& name,
                             const RecordDefinition* definition, bool ignoreCase, int32_t requested);
    // The open slots, most recently opened first.
    const std::vector<DataFileSlot*>& OpenSlots() const { return m_openSlots; }
    // Writes the definition of every open slot marked changed.
    bool WriteSlotDefinitions(FileSession* session);
    DataFileSlot* SlotDirectory() const { return m_slotDirectorySlot; }
    DataFileSlot* IndexDirectory() const { return m_indexDirectorySlot; }
    ListObject* SlotDirectoryBuffer() const { return m_slotBuffer; }
    ListObject* IndexDirectoryBuffer() const { return m_indexBuffer; }
    // Whether index lookups in the index directory work (index 16386 is there).
    bool HasIndexDirectory() const;
    const RecordAddress& IndexDirectoryAddress() const { return m_indexDirectory; }
    void SetIndexDirectoryAddress(const RecordAddress& address) {
        m_indexDirectory = address;
        m_structureChanged = true;
    }

    // ---- Checks and repairs (data/records/data_file_check.cpp) ----
    // Each check runs as one file operation under the update lock; 1593 on
    // a read-only file. Findings go to the list of data file problems; the
    // steps are DataFileCheck's (data/records/data_file_check.h).

    // Checks a slot's indexes (data/records/index_rebuild.cpp).
    bool CheckSlotIndexes(FileSession* session, int32_t slotNumber, bool report, bool rebuild, bool renumber,
                          bool& damaged);
    // The full check of the listed slots (all when null); 1 when damage was
    // found and not repaired, else the first error.
    int16_t CheckDataFile(FileSession* session, const std::vector<int32_t>* slots, bool blocks, bool records,
                          bool indexes, bool repair);
    int16_t QuickCheckDataFile(FileSession* session);
    int16_t RepairDataFileProblems(FileSession* session);
    bool HasNoOpenDataFileProblems() const;
    // A silent repairing scan; the free block count afterwards.
    int16_t ScanDataFileBlocks(FileSession* session, int32_t& freeBlocks);
    // Index maintenance of one slot (1233 for an unknown slot).
    int16_t RebuildSlotIndexes(FileSession* session, int32_t slotNumber, bool renumber, bool recreate);
    int16_t MarkSlotIndexesForRebuild(FileSession* session, int32_t slotNumber);
    int16_t RebuildMarkedIndexes(FileSession* session, int32_t slotNumber);
    // Rewrites the slot's records still in the older layout in the current
    // one; 1 when it has none, 1271 without a record-number index. The older
    // storage is dropped only when nothing but removed records is left in
    // it; otherwise it stays, with the flag, and the answer is 1264.
    int16_t ConvertOldLayoutRecords(FileSession* session, int32_t slotNumber);
    // The third step of an older file's conversion, for the slot whose
    // directory record is at the address: its older definition becomes its
    // slot definition, older layout, record definition and index directory
    // records (nothing when the record names no older definition). Inside
    // the session's update, else one of its own. 0, 1265, 1109, 27, 23.
    int16_t ConvertOlderSlot(FileSession* session, int32_t slotNumber, const std::string& name,
                             const RecordAddress& record);
    // The same for a slot found by its number, or for every slot, as the
    // administration reads their records; a slot whose conversion fails is
    // passed over (false), the session's error left as it was.
    bool ConvertPendingOlderSlot(FileSession* session, int32_t slotNumber);
    void ConvertPendingOlderSlots(FileSession* session);
    // The slot numbers of the slot directory in number order.
    bool ListSlots(FileSession* session, std::vector<int32_t>& slots);

    // ---- Slot and segment administration (data/records/slot_admin.cpp) ----
    // Each runs as one file operation; 1593 on a read-only file.
    int16_t RenameSlot(FileSession* session, int32_t slotNumber, const std::string& name);
    // 1266 system slot, 1238 buffers attached, 1237 another slot connects
    // to a listed one (the two numbers given back).
    int16_t CheckSlotsDeletable(FileSession* session, const std::vector<int32_t>& slots, int32_t& slot,
                                int32_t& referencing);
    // Deletes the slots with their records and indexes. A failing step
    // does not stop the others; the first error is the result.
    int16_t DeleteSlots(FileSession* session, const std::vector<int32_t>& slots);
    // Frees every record block and clears every index of the slot.
    int16_t ClearSlotRecords(FileSession* session, DataFileSlot* slot);
    // Zero blocks written up to the new size (capped at 524288 blocks).
    int16_t ExtendSegment(FileSession* session, int segment, int32_t size, int32_t& reached);
    // A new last segment of that size in the folder (empty: segment 1's).
    int16_t AddSegment(FileSession* session, const std::string& folder, int32_t size, int& number);
    int16_t RemoveLastSegment(FileSession* session, int segment);
    void GetDataFileSpaceFigures(FileSession* session, int64_t& total, int32_t& freeBlocks,
                                 int32_t& administrative);
    // The name the file of segment n has (folder not included).
    std::string SegmentFileNameFor(int segment) const;

    // ---- Slot and segment figures (data/records/slot_figures.cpp) ----
    // Queries read the directories through the session; a slot is found by
    // its number in the slot directory, not by opening it.

    // The slot after slotNumber in name order (0 starts the walk); false and
    // 0 at the end, also when slotNumber names no slot.
    bool NextSlotNumber(FileSession* session, int32_t& slotNumber);
    // A new array of SlotShareEntries counts: entry n the blocks of the
    // file's shared older-layout blocks that slot n's records take. 1109,
    // or the session's pending error (the array then freed, not given).
    int16_t GetSlotSpaceShares(FileSession* session, int32_t*& shares);
    static void FreeSlotSpaceShares(int32_t* shares);
    // The figures of a slot; for a slot that does not exist the name is
    // empty and the counts 0, the two flags left as they were.
    void GetSlotInfo(FileSession* session, const int32_t* shares, int32_t slotNumber, std::string& name,
                     SlotFigures& figures);
    bool IsSystemSlot(FileSession* session, int32_t slotNumber);
    // 1265 no such slot, 1267 a system slot; the open slot takes the mode.
    int16_t SetSlotLockListMode(FileSession* session, int32_t slotNumber, bool lockList);
    // The slot of exactly that name in the name index; false and 0 when none.
    bool FindSlotByName(FileSession* session, const std::string& name, int32_t& slotNumber);
    // The tag of the slot's stored record definition; 0 without the slot.
    uint32_t GetSlotDefinitionTag(FileSession* session, int32_t slotNumber);
    // A new copy of the slot's record definition with the index list of its
    // open indexes (the caller frees it); null without the slot.
    RecordDefinition* GetSlotRecordDefinition(FileSession* session, int32_t slotNumber);
    // A new copy of the record definition kept in the slot's directory
    // record, without its stored index list; with withIndexes the list is
    // made from the slot's open indexes. Null when the record cannot be read.
    RecordDefinition* BuildSlotRecordDefinition(FileSession* session, DataFileSlot* slot, bool withIndexes);
    // The same without indexes, unless the stored form is byte for byte the
    // one the definition given writes: then null with same set, and that
    // definition answers as the stored one would.
    RecordDefinition* BuildSlotRecordDefinitionUnlessSame(FileSession* session, DataFileSlot* slot,
                                                          const RecordDefinition& definition, bool& same);
    std::string GetSlotName(FileSession* session, int32_t slotNumber);
    // The key of an index as text, "(field,connection,...)"; the lookup's
    // code and empty text when the index does not exist.
    int16_t DescribeIndexKey(FileSession* session, int32_t indexNumber, std::string& text);
    int GetSegmentCount() const { return m_segmentCount; }
    // The segment file's full path or its name, upper-cased; empty outside
    // 1 to the segment count or for a closed file.
    std::string GetSegmentPath(int segment, bool fullPath) const;
    // A copy of the segment's file record, sharing its handle: the copy
    // must never close it (Detach or let it go). Closed outside the range.
    void GetSegmentFile(int segment, DiskFile& out) const;
    // Size in blocks, and whether it is the last segment without used
    // blocks; 0 and false outside the range.
    int32_t GetSegmentSize(int segment, bool& lastAndEmpty) const;
    bool CanAddSegment() const { return m_segmentCount < MaxSegments; }
    bool IsDataFileReadOnly() const { return m_readOnly; }

    // ---- The writer's marker (commit rules 5 and 6) ----
    std::string WriterMarkerPath() const;
    // Called before every write made under the update lock (commit rule 5).
    void NoteWriting() override;
    // Whether this program found a dead writer's marker (and ran the check).
    bool CrashedWriterFound() const { return m_crashedWriterFound; }

    // ---- The rollback journal (commit rule 9) ----
    // The segment whose file the record names; 0 for none of this file's.
    int SegmentOf(const DiskFile& file) const override;
    // Saves the blocks a write-back will overwrite; a file code when the
    // journal could not be made (nothing may then be written).
    int16_t SaveJournal(const JournalBlockList& blocks) override;
    // After the write-back: when it went well the touched segments are
    // synced and the journal cleared; when not, the journal is played back
    // at once. Answers ok.
    bool FinishWriteBack(bool ok) override;
    // A saved journal given up before the write-back wrote anything.
    void AbandonJournal() override;
    // What the last look at a dead writer's journal found, and how many
    // blocks it put back.
    RollbackJournal::Outcome JournalOutcome() const { return m_journalOutcome; }
    int JournalBlocksPlayedBack() const { return m_journalBlocks; }

    // The manager's list of open files.
    DataFile* m_next = nullptr;
    DataFile* m_previous = nullptr;
    CachedFile* NextCachedFile() const override { return m_next; }

private:
    // The lock list's view of the file (data/files/lock_list.h).
    DiskFile& ListSegment(int segment) override { return m_segments[segment]; }
    bool ListLayout() const override { return m_layoutB; }
    int ListSegmentCount() const override { return m_segmentCount; }
    bool LockListByte(const RecordAddress& first) override { return LockRecordByte(first); }
    bool UnlockListByte(const RecordAddress& first) override { return UnlockRecordByte(first); }
    int16_t BeginListChange(FileSession* session, FileSession*& operation) override {
        return BeginOperation(session, operation);
    }
    int16_t EndListChange(FileSession* session, FileSession* operation, int16_t code) override {
        return EndOperation(session, operation, code);
    }
    int16_t NewListBlock(FileSession* operation, RecordAddress& block) override;

    // Drops the freed entries a session noted (commit rule 3).
    void ForgetFreedEntries(FileSession* session);
    // Leaves the directory buffer on the slot record whose name is the
    // name (case ignored when asked); false when there is none.
    bool FindSlotRecordByName(FileSession* session, const std::string& name, bool ignoreCase);
    int16_t DecideStatus(FileSession* session, uint8_t* header, bool readOnly, bool forLibrary);
    // Older data files (data/records/older_file_steps.cpp): the header
    // brought to this format, then the older slot table moved into the slot
    // directory once the directories are open.
    int16_t ConvertOlderHeader(FileSession* session, uint8_t* header);
    int16_t FinishOlderConversion(FileSession* session);
    bool OlderConversionPending(FileSession* session);
    int16_t ConvertOlderSlotIn(FileSession* session, int32_t slotNumber, const std::string& name,
                               const RecordAddress& record, const RecordDefinition* classDefinition);
    bool Register(FileSession* session);
    bool MakeLockList(FileSession* session);
    DataFileSlot* AddSlotRecord(FileSession* session, const std::string& name,
                                const RecordDefinition* definition, int32_t requested);
    bool ReadFileInformation(FileSession* session);
    bool TakeFromChain(FileSession* session, RecordAddress& head, RecordAddress& result);
    // Whether the address names a block a free chain can hold: one after the
    // header of a listed segment, within its size and its file.
    bool HoldsChainBlock(const RecordAddress& address) const;
    bool TakeNeverUsed(FileSession* session, RecordAddress& result);
    bool GrowSegment1(FileSession* session, RecordAddress& result);
    bool TakeBackBlock(FileSession* session, int segment, int32_t block, uint8_t*& data);
    void PutOnFreeChain(FileSession* session, int segment, int32_t block, uint8_t* data);
    void LinkFreeBlock(int segment, int32_t block, uint8_t* data);
    void CountFreeBlock(FileSession* session);
    void CloseSegmentsFrom(int first);
    // Closes the segments from first on that the segment table no longer
    // lists; the file of one this holder of the update lock made goes too.
    void DropUnlistedSegments(int first);
    void Unpack(const uint8_t* bytes, RecordAddress& out) const;
    void Pack(const RecordAddress& address, uint8_t* out) const;

    StorageManager* m_manager = nullptr;
    BlockCache* m_cache = nullptr; // the manager's
    DataContext* m_context = nullptr;
    FileSession* m_updateHolder = nullptr;
    FileSession* m_headerSession = nullptr;
    bool m_readOnly = false;
    bool m_registered = false;
    int16_t m_exclusiveLevel = 0;
    OpenDataFile* m_exclusiveOwner = nullptr;
    uint8_t m_nationalOrder[256] = {};
    uint8_t m_orderingTable[256] = {};
    int32_t m_changeCounter = 0;

    // Header fields.
    bool m_layoutB = true;
    int32_t m_freeCount = 0;
    int32_t m_sharedBlockCount = 0;
    bool m_damaged = false;
    RecordAddress m_freeChain;
    RecordAddress m_reserved;
    RecordAddress m_slotDirectory257;
    RecordAddress m_slotDirectory258;
    RecordAddress m_indexDirectory;
    RecordAddress m_lockListBlock;
    int m_segmentCount = 1;
    SegmentState m_segmentTable[MaxSegments + 1];
    bool m_headerChanged = false;    // counters and chain heads
    bool m_structureChanged = false; // segment table or system addresses
    // Segments whose files were made since the update lock was taken: an
    // update that ends without committing them takes their files along.
    bool m_segmentMade[MaxSegments + 1] = {};

    std::unique_ptr<NumberList> m_lockList;
    // Record blocks and entries given back by running updates, waiting for
    // their write-back (see FreeRecordBlockWhenWritten).
    // A large delete gives back hundreds of thousands of blocks, so an item
    // is four bytes that name its session by its place in m_freedSessions,
    // and the list grows by small pieces rather than by copies to twice its
    // room. The blocks are those a segment can have (below
    // MaxSegmentBlocks, as below its use), and the places of sessions are
    // few: only the update lock's holder gives back blocks.
    static constexpr int FreedBlockBits = 19;
    static constexpr int FreedSessionBits = 9;
    struct FreedBlock {
        uint32_t block : FreedBlockBits;
        uint32_t segment : 4;
        uint32_t session : FreedSessionBits; // index into m_freedSessions
    };
    static_assert(MaxSegmentBlocks <= (1 << FreedBlockBits) && MaxSegments < 16);
    std::deque<FreedBlock> m_freedBlocks;
    // The sessions of the waiting blocks; a place whose session has none
    // waiting any more is null and taken by the next session that frees one.
    std::vector<FileSession*> m_freedSessions;
    uint16_t FreedSessionIndex(FileSession* session);
    void DropFreedSession(FileSession* session);
    // Blocks m_zeroFrom .. m_zeroTo - 1 of segment 1: the growth this
    // holder of the update lock wrote as zeros and has not handed out yet,
    // in cache generation m_zeroGeneration. They are taken without being
    // read; the range is forgotten with the lock.
    int32_t m_zeroFrom = 0;
    int32_t m_zeroTo = 0;
    int32_t m_zeroGeneration = 0;
    FreedEntrySet m_freedEntries;
    // The writer's marker: made by this program and not yet removed; a
    // dead writer's marker waiting for its check; the check running.
    bool m_markerOwned = false;
    // Something was written under the update lock now held (rule 5).
    bool m_wroteUnderLock = false;
    bool m_crashCheckPending = false;
    bool m_crashCheckRunning = false;
    bool m_crashedWriterFound = false;
    void FindDeadWritersMarker(FileSession* session);
    void RemoveWriterMarker();
    // Commit rule 9: the journal of a dead writer played back.
    void RecoverFromJournal();
    RollbackJournal::Outcome PlayBackJournal(int& blocks);
    std::string SegmentPath() const;
    RollbackJournal m_journal;
    RollbackJournal::Outcome m_journalOutcome = RollbackJournal::Outcome::Clear;
    int m_journalBlocks = 0;
    // The header fields a repairing scan rebuilds, and the directories a
    // repair restores.
    friend class BlockScan;
    friend class DataFileCheck;

    // Open slots, most recently opened first; owned.
    std::vector<DataFileSlot*> m_openSlots;
    DataFileSlot* m_slotDirectorySlot = nullptr;
    DataFileSlot* m_indexDirectorySlot = nullptr;
    ListObject* m_slotBuffer = nullptr;
    ListObject* m_indexBuffer = nullptr;
};
