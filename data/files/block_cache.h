// The block cache: every block of every data file is read and written
// through it.
//
// A block is identified by its number, the handle of its segment file and
// the port flag. Blocks changed inside a session's update are held by that
// session until the update commits or is abandoned (commit rules 2 and 4 in
// data/files/data_file.h); entries read under an older cache generation of
// their data file are stale and read again (commit rule 7).
//
// The cache has a budget of entries (5, 23 or 59 by the machine's memory
// figure). When every entry is dirty, pinned or a header block, blocks not
// held by any update are written back first; blocks held by an update grow
// the cache and then spill (commit rule 2). Imports and conversions run as
// one update and may touch any number of blocks. Once updates hold more
// changed blocks than the budget, the recency list keeps twice the budget
// of entries for the blocks being read, so that the changed blocks do not
// push out the pages every search passes through.
//
// An update may hold thousands of changed blocks, none of which can be taken
// for another block, so they are kept off the recency list that the search
// for a reusable entry walks: once that search passes a changed block of an
// update, the block moves to a second list, the held list, and comes back
// when it is used again, written, marked clean or dropped. Index pages go to
// a held list of their own and are spilled last: every record an update
// reaches is reached through index pages, so it passes through a page far
// more often than through any one record block, and a page kept in memory
// saves more reads back than any other block would. Every entry carries a
// recency stamp, and all three lists keep stamp order, so the entry the
// search finds is the one a single recency list would give, and the held
// block chosen to spill is the least recently used of the held blocks that
// are not index pages, or of the index pages when only they are held. The
// links of the lists, the stamps and the parked and index-page flags are
// kept in a table of 16 bytes per entry, indexed by entry,
// so that moving an entry on a list touches that table only. The entries in
// use are found through an open hash table of their entry, index and the
// hash of their block and file (only an entry whose hash matches is looked
// at, and its list place is reached through the index without waiting for
// the entry), kept at most three quarters full as the entries grow.
#pragma once

#include <cstdint>
#include <vector>

#include "data/files/disk_file.h"
#include "data/files/held_block_spill.h"

class BlockCache;
class CachedFile;
class CachedFileList;
class FileSession;

// One cached block: the 512 bytes first, so that the data pointer handed to
// callers is the entry's own address, then the entry's state. What a hit
// reads (the flags, block, segment handle, generation and error) comes
// first, in one cache line. The recency links live in the cache's table of
// links, at the entry's index, not here.
struct CacheEntry {
    uint8_t data[512];

    bool inUse = false;
    bool dirty = false;    // changed and not yet written
    bool partial = false;  // only rangeStart .. rangeStart + rangeLength is loaded
    bool overflow = false; // made beyond the budget for blocks of updates
    bool port = false;     // file.IsPort(), kept here for lookups
    int16_t error = 0;     // file error of the last read or write
    int32_t block = 0;
    platform::HANDLE handle = platform::INVALID_HANDLE_VALUE; // file.Handle(), kept here for lookups
    int32_t generation = 0;                                   // the file's cache generation when read
    uint32_t index = 0;    // the entry's place in the cache's entries and links
    int16_t holdCount = 0; // pinned while above 0
    int16_t rangeStart = 0;
    int16_t rangeLength = 0;
    FileSession* holder = nullptr;     // the session whose update holds the block
    CachedFile* dataFile = nullptr;    // the file that read the block
    DiskFile* file = nullptr;          // the segment's record, owned by its data file
    CacheEntry* sessionNext = nullptr; // the chain of entries held by one session
    CacheEntry* sessionPrevious = nullptr;
    CachedFile* headerOwner = nullptr; // stores its header fields before a write
    BlockCache* cache = nullptr;       // the cache the entry belongs to
};

class BlockCache {
public:
    // The budget in bytes behind the three entry counts; an entry counts
    // 847 bytes.
    static constexpr int32_t EntryCost = 847;
    // Extra entries for blocks of running updates, before they spill to the
    // temporary file: 8 MiB.
    static constexpr int64_t DefaultHeldBlockMemory = 8 << 20;
    // Places of the hash table at the start; doubled whenever the entries
    // would fill more than three quarters of them.
    static constexpr int BucketCount = 64;
    // Neighbouring blocks a write-back writes at most in one transfer, and
    // the changed blocks it must have to gather any.
    static constexpr size_t WriteRunBlocks = 64;
    static constexpr size_t WriteRunMinimum = 256;
    // Entries, per entry of the budget, that the recency list keeps while
    // updates hold more changed blocks than the budget: below that, a new
    // block takes an extra entry or the entry of a held block sent to the
    // spill file, rather than the entry of a clean block.
    static constexpr size_t ReadingEntriesPerBudget = 2;
    // Spilled blocks a write-back lists at a time.
    static constexpr size_t SpilledWriteBatch = 4096;

    explicit BlockCache(CachedFileList& manager);
    ~BlockCache();
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Allocates count entries at once, in recency order; false when memory
    // runs out (the cache then has no entries).
    bool Allocate(int count);
    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    int Budget() const { return m_budget; }
    void SetHeldBlockMemory(int64_t bytes) { m_heldBlockMemory = bytes; }
    int SpilledBlockCount() const { return m_spill.Count(); }
    const HeldBlockSpill& Spill() const { return m_spill; }
    int BucketsInUse() const { return static_cast<int>(m_buckets.size()); }
    // Entries looked at by lookups and by the searches for an entry to take,
    // since the cache was allocated: what the cost of a block access grows
    // with.
    int64_t EntriesVisited() const { return m_entriesVisited; }
    // Counts the times changed blocks were or may have been dropped (an
    // update's end, a closed file, a changed block read again): what a path
    // through pages remembered by a caller must not outlive.
    int64_t DiscardCount() const { return m_discards; }
    // A self-check for tests: every entry is on exactly one list, both lists
    // are in stamp order, the held list has only changed blocks of updates,
    // and every entry in use is in its bucket.
    bool ListsAreConsistent() const;

    // The 512 bytes of a block; failures are recorded in the session and
    // answer false (a read error leaves the bytes zeroed).
    bool GetBlock(FileSession* session, CachedFile* dataFile, int segment, int32_t block, uint8_t*& data,
                  bool force);
    // The same, loading only offset .. offset + length where the block is not
    // cached whole.
    bool GetBlockPart(FileSession* session, CachedFile* dataFile, int segment, int32_t block, int offset,
                      int length, uint8_t*& data, bool force);

    // A block the caller knows to be zeros on the disk (never handed out
    // since it was written so), as GetBlock would give it but without reading
    // it; a cached or spilled copy is taken as GetBlock takes it.
    bool GetZeroedBlock(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                        uint8_t*& data);

    // Changes a block in place for a session inside its update: `change`
    // is given the block's 512 bytes and answers whether it changed them
    // (the block is then marked changed). A changed block the update keeps
    // in the spill file is changed there, through a copy, rather than
    // brought back into an entry of its own, which would send another
    // changed block to the spill file for the one being changed; any other
    // block is had as GetBlock has it. `change` must not use the cache.
    // False, with the error recorded, when the block could not be had.
    template <typename Change>
    bool ChangeBlock(FileSession* session, CachedFile* dataFile, int segment, int32_t block, Change change) {
        uint8_t copy[sizeof(CacheEntry::data)];
        if (SpilledCopy(session, dataFile, segment, block, copy))
            return !change(copy) || StoreSpilledCopy(session, dataFile, segment, block, copy);
        uint8_t* data = nullptr;
        if (!GetBlock(session, dataFile, segment, block, data, false))
            return false;
        if (change(data))
            MarkDirty(data);
        return true;
    }

    // A mark for the bytes of a block going to the spill file, kept with it
    // there (0: nothing to keep): given by the layer that knows what the
    // blocks hold, for ChangeSpilledBytes.
    using SpillMark = uint32_t (*)(const uint8_t* data);
    void SetSpillMark(SpillMark mark) { m_spillMark = mark; }
    // Puts HeldBlockSpill::PatchBytes bytes at offset into a changed whole
    // block the session's update keeps in the spill file, without reading
    // it, when the mark the spill mark gave for its bytes as they went there
    // is mark (not 0): for a change the caller would make only after a
    // check of the block that the mark answers. The mark must not depend on
    // the bytes changed so. False, nothing done, for any other block or when
    // the spill does not keep the change (the caller then changes the block
    // through ChangeBlock).
    bool ChangeSpilledBytes(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                            uint32_t mark, int offset, const uint8_t* bytes);

    // The in-use entry of a block, made the most recently used; null when
    // none.
    CacheEntry* Lookup(const DiskFile& file, int32_t block);
    // An entry for a new block; false (1003 recorded, or nothing while a
    // write-back it started runs) when none can be had.
    bool TakeEntry(CacheEntry*& entry, FileSession* session, DiskFile& file, int32_t block);
    void HoldForSession(CacheEntry* entry, FileSession* session);
    void Evict(CacheEntry* entry);
    // Drops every block of the file, dirty or not. Changed blocks of a
    // running update are lost with it, so that update gets an error and can
    // no longer commit.
    void EvictFile(const DiskFile& file);
    // Whether a session's update holds a block of the file (cached or
    // spilled).
    bool HoldsBlocksOf(const DiskFile& file) const;
    bool WriteEntry(CacheEntry* entry);

    // Writes the dirty blocks of a session's update (or of every session
    // with none), then bumps the change counter of every multi-user file
    // written. False when a write failed.
    bool WriteBack(FileSession* session);
    // Ends a session's hold on its blocks: changed blocks not written and
    // blocks with errors are dropped, the others stay cached.
    void ReleaseSessionBlocks(FileSession* session);

    // Operations on a data pointer.
    static void Pin(uint8_t* data);
    static void Unpin(uint8_t* data);
    static void MarkDirty(uint8_t* data);
    static void MarkClean(uint8_t* data);
    static void SetHeaderOwner(uint8_t* data, CachedFile* owner);
    static void ClearHeaderOwner(uint8_t* data);
    static CacheEntry* EntryOf(uint8_t* data) { return reinterpret_cast<CacheEntry*>(data); }

    // Releases every entry's DiskFile copy and frees the entries.
    void Free();

private:
    // No entry: the end of a list.
    static constexpr uint32_t NoEntry = UINT32_MAX;
    // An entry's place on its list, at its index in m_links: the neighbours
    // toward the least and the most recently used end, its recency stamp
    // (higher is more recently used), whether it is on a held list rather
    // than the recency list, and whether that is the list of index pages.
    struct RecencyLink {
        uint32_t older = NoEntry;
        uint32_t newer = NoEntry;
        int64_t recency : 62 = 0;
        bool parked : 1 = false;
        bool indexPage : 1 = false;
    };
    static_assert(sizeof(RecencyLink) == 16);
    // One of the lists, oldest to newest by recency stamp, and the entries
    // on it.
    struct EntryList {
        uint32_t oldest = NoEntry;
        uint32_t newest = NoEntry;
        size_t count = 0;
    };

    CacheEntry* FindReusable();
    bool AnyUnheldDirty();
    CacheEntry* MakeRoomForHeldBlock(bool mayDrop = true);
    CacheEntry* OldestSpillable();
    void SpillOrDrop(CacheEntry* entry);
    void TakeSpilledEntry(CacheEntry* entry, DiskFile& file, int32_t block);
    void PlaceEntry(CacheEntry* entry, DiskFile& file, int32_t block);
    // Whether the extra entries for held blocks have used their memory.
    bool HeldMemorySpent() const {
        return m_overflowBytes + static_cast<int64_t>(sizeof(CacheEntry)) > m_heldBlockMemory;
    }
    CacheEntry* FindHit(FileSession* session, CachedFile* dataFile, const DiskFile& file, int32_t block,
                        bool& ok);
    bool HoldOnHit(CacheEntry* entry, FileSession* session, CachedFile* dataFile);
    bool Reread(CacheEntry* entry, FileSession* session, CachedFile* dataFile);
    bool ReadRange(CacheEntry* entry, FileSession* session, int offset, int length);
    void BumpWrittenFiles();
    bool SaveJournals(FileSession* session);
    void MakeNewest(uint32_t index);
    void MakeOldest(CacheEntry* entry);
    void LinkAtEnd(uint32_t index, bool newestEnd);
    void Unlink(uint32_t index);
    void InsertByRecency(EntryList& list, CacheEntry* entry);
    void Park(CacheEntry* entry);
    void Unpark(CacheEntry* entry);
    void UnparkWritten();
    bool WriteInPlace(CacheEntry* entry);
    bool SpilledCopy(FileSession* session, CachedFile* dataFile, int segment, int32_t block, uint8_t* copy);
    bool StoreSpilledCopy(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                          const uint8_t* copy);
    uint32_t SpillMarkOf(const uint8_t* data) const { return m_spillMark != nullptr ? m_spillMark(data) : 0; }
    // A place of the hash table: its entry and the entry's index, and the
    // hash of the entry's block and file, whose low bits give the place's
    // home.
    struct HashPlace {
        CacheEntry* entry = nullptr; // none: the place is empty
        uint32_t index = 0;
        uint32_t hash = 0;
    };
    static_assert(sizeof(HashPlace) == 16);
    // Blocks of one file never share a hash; blocks of two files may.
    static uint32_t HashOf(platform::HANDLE handle, bool port, int32_t block) {
        uint32_t file = (static_cast<uint32_t>(handle) << 1) | (port ? 1u : 0u);
        uint64_t mixed =
            (static_cast<uint64_t>(static_cast<uint32_t>(block)) << 32 | file) * 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(mixed >> 32);
    }
    static uint32_t HashOf(const CacheEntry* entry) {
        return HashOf(entry->handle, entry->port, entry->block);
    }
    size_t HomeOf(uint32_t hash) const { return hash & (m_buckets.size() - 1); }
    size_t PlaceOf(const CacheEntry* entry) const;
    bool Parked(const CacheEntry* entry) const { return m_links[entry->index].parked; }
    EntryList& ListOf(const RecencyLink& link) {
        return !link.parked ? m_recent : link.indexPage ? m_heldPages : m_held;
    }
    size_t HeldCount() const { return m_held.count + m_heldPages.count; }
    void UnparkWrittenOf(EntryList& held);
    void MoveEntry(CacheEntry* entry, uint32_t index);
    void InsertInBucket(CacheEntry* entry);
    void RemoveFromBucket(CacheEntry* entry);
    void GrowBuckets();
    void Unhold(CacheEntry* entry);
    void FreeOverflowEntries();
    bool SpillEntry(CacheEntry* entry);
    CacheEntry* RestoreSpilled(FileSession* session, DiskFile& file, int32_t block, bool& ok);
    bool FindEntry(FileSession* session, DiskFile& file, int32_t block, CacheEntry*& entry, uint8_t*& data);
    bool WriteSpilled(HeldBlockSpill::Key key);
    // A block of a write-back's run: an entry in memory, or a spilled block
    // (entry null) as its record names it.
    struct RunBlock {
        CacheEntry* entry = nullptr;
        HeldBlockSpill::Key key{};
        DiskFile* file = nullptr;
        CachedFile* dataFile = nullptr;
        FileSession* holder = nullptr;
        bool whole = false; // a whole block of a file that is not a port: it may join a run
    };
    bool WriteChangedInRuns(std::vector<CacheEntry*>& changed, FileSession* session);
    bool WriteRun(const std::vector<RunBlock>& run, std::vector<uint8_t>& buffer);
    bool WriteStretch(const RunBlock* blocks, size_t count, const uint8_t* bytes);

    CachedFileList& m_manager;
    std::vector<CacheEntry*> m_entries; // the budget's entries in array order, then extra ones
    std::vector<RecencyLink> m_links;   // the list places of m_entries, by index
    CacheEntry* m_array = nullptr;
    int m_budget = 0;
    EntryList m_recent;    // entries that may be taken, and those the search has not passed yet
    EntryList m_held;      // changed blocks of running updates, passed by the search
    EntryList m_heldPages; // the index pages among them, spilled last
    int64_t m_newestStamp = 0;
    int64_t m_oldestStamp = 0;
    bool m_heldWritten = false;       // a block on a held list was written and waits to leave it
    std::vector<HashPlace> m_buckets; // a power of two of them, at most three quarters in use
    int64_t m_entriesVisited = 0;
    int64_t m_discards = 0;
    int64_t m_heldBlockMemory = DefaultHeldBlockMemory;
    int64_t m_overflowBytes = 0;
    bool m_takingEntry = false; // a write-back started by TakeEntry is running
    HeldBlockSpill m_spill;
    SpillMark m_spillMark = nullptr;
    bool m_restoring = false; // RestoreSpilled is taking an entry
};
