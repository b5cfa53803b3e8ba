#include "data/files/block_cache.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "core/memory/allocation.h"
#include "core/memory/scoped_value.h"
#include "data/data_errors.h"
#include "data/files/cached_file.h"
#include "data/files/data_file_format.h"
#include "data/files/file_session.h"
#include "data/files/rollback_journal.h"

namespace {

bool SameFile(const CacheEntry* entry, const DiskFile& file) {
    return entry->handle == file.Handle() && entry->port == file.IsPort();
}

void RecordError(FileSession* session, int16_t code) {
    if (session != nullptr)
        session->SetError(code);
}

// A changed block of a running update: it cannot be taken for another block
// until it is written or dropped.
bool HeldAndChanged(const CacheEntry* entry) {
    return entry->inUse && entry->dirty && entry->holder != nullptr;
}

int BucketsFor(size_t entries) {
    int buckets = BlockCache::BucketCount;
    while (3 * static_cast<size_t>(buckets) < 4 * entries)
        buckets *= 2;
    return buckets;
}

} // namespace

BlockCache::BlockCache(CachedFileList& manager) : m_manager(manager) {
    m_buckets.assign(BucketCount, HashPlace{});
}

BlockCache::~BlockCache() {
    Free();
}

bool BlockCache::Allocate(int count) {
    Free();
    if (count < 1)
        return true;
    void* storage = ::Allocate(static_cast<int32_t>(sizeof(CacheEntry)) * count);
    if (storage == nullptr)
        return false;
    m_array = static_cast<CacheEntry*>(storage);
    m_entries.reserve(count);
    m_links.assign(count, RecencyLink{});
    m_buckets.assign(BucketsFor(count), HashPlace{});
    for (int index = 0; index < count; ++index) {
        CacheEntry* entry = new (&m_array[index]) CacheEntry();
        entry->cache = this;
        entry->index = static_cast<uint32_t>(index);
        m_entries.push_back(entry);
        // Appending at the newest end keeps array order: the first entry is
        // the least recently used.
        MakeNewest(entry->index);
    }
    m_budget = count;
    return true;
}

void BlockCache::Free() {
    ++m_discards;
    m_spill.Close();
    for (CacheEntry* entry : m_entries) {
        bool overflow = entry->overflow;
        entry->~CacheEntry();
        if (overflow)
            Release(entry);
    }
    m_entries.clear();
    m_links.clear();
    Release(m_array);
    m_array = nullptr;
    m_budget = 0;
    m_recent = m_held = m_heldPages = EntryList{};
    m_heldWritten = false;
    m_buckets.assign(BucketCount, HashPlace{});
    m_overflowBytes = 0;
    m_entriesVisited = 0;
}

// Each list runs from its oldest entry (least recently used) through the
// newer links to its newest. An entry is on one list at most: a held list
// when parked, else the recency list.
void BlockCache::Unlink(uint32_t index) {
    RecencyLink& link = m_links[index];
    EntryList& list = ListOf(link);
    if (link.older != NoEntry || link.newer != NoEntry || list.oldest == index)
        --list.count;
    if (link.older != NoEntry)
        m_links[link.older].newer = link.newer;
    else if (list.oldest == index)
        list.oldest = link.newer;
    if (link.newer != NoEntry)
        m_links[link.newer].older = link.older;
    else if (list.newest == index)
        list.newest = link.older;
    link.older = link.newer = NoEntry;
    link.parked = link.indexPage = false;
}

// Puts an unlinked entry into a list at the place its stamp gives, searching
// from the newest end: an entry moving between the lists is nearly always
// newer than most of the list it joins.
void BlockCache::InsertByRecency(EntryList& list, CacheEntry* entry) {
    uint32_t index = entry->index;
    int64_t recency = m_links[index].recency;
    uint32_t before = list.newest;
    while (before != NoEntry && m_links[before].recency > recency) {
        ++m_entriesVisited;
        before = m_links[before].older;
    }
    RecencyLink& link = m_links[index];
    link.older = before;
    link.newer = before != NoEntry ? m_links[before].newer : list.oldest;
    if (link.newer != NoEntry)
        m_links[link.newer].older = index;
    else
        list.newest = index;
    if (before != NoEntry)
        m_links[before].newer = index;
    else
        list.oldest = index;
    ++list.count;
}

void BlockCache::MakeNewest(uint32_t index) {
    // A block used again before any other (the page a search has just read)
    // only takes the new stamp: its neighbours need not be touched.
    if (index == m_recent.newest) {
        m_links[index].recency = ++m_newestStamp;
        return;
    }
    Unlink(index);
    m_links[index].recency = ++m_newestStamp;
    LinkAtEnd(index, true);
}

void BlockCache::MakeOldest(CacheEntry* entry) {
    uint32_t index = entry->index;
    Unlink(index);
    m_links[index].recency = --m_oldestStamp;
    LinkAtEnd(index, false);
}

// Links an unlinked entry at the newest or the oldest end of the recency
// list (its stamp already set for that end).
void BlockCache::LinkAtEnd(uint32_t index, bool newestEnd) {
    RecencyLink& link = m_links[index];
    uint32_t& end = newestEnd ? m_recent.newest : m_recent.oldest;
    uint32_t& otherEnd = newestEnd ? m_recent.oldest : m_recent.newest;
    (newestEnd ? link.older : link.newer) = end;
    if (end != NoEntry)
        (newestEnd ? m_links[end].newer : m_links[end].older) = index;
    end = index;
    if (otherEnd == NoEntry)
        otherEnd = index;
    ++m_recent.count;
}

// A changed block of an update moves to a held list once the search for a
// reusable entry has passed it, so that later searches need not pass it
// again: an index page to the list spilled last.
void BlockCache::Park(CacheEntry* entry) {
    bool indexPage = entry->data[MarkerOffset] == MarkerIndexPage;
    Unlink(entry->index);
    InsertByRecency(indexPage ? m_heldPages : m_held, entry);
    RecencyLink& link = m_links[entry->index];
    link.parked = true;
    link.indexPage = indexPage;
}

// A parked block that may be taken again (written, or no longer held) goes
// back to its place on the recency list.
void BlockCache::Unpark(CacheEntry* entry) {
    Unlink(entry->index);
    InsertByRecency(m_recent, entry);
}

// After a write-back: the written blocks leave the held lists together,
// merged into the recency list in one pass over it for each held list.
void BlockCache::UnparkWritten() {
    if (!m_heldWritten)
        return;
    m_heldWritten = false;
    UnparkWrittenOf(m_held);
    UnparkWrittenOf(m_heldPages);
}

void BlockCache::UnparkWrittenOf(EntryList& held) {
    EntryList leaving;
    for (uint32_t index = held.oldest; index != NoEntry;) {
        uint32_t next = m_links[index].newer;
        CacheEntry* entry = m_entries[index];
        if (!HeldAndChanged(entry)) {
            Unlink(entry->index);
            m_links[index].older = leaving.newest;
            if (leaving.newest != NoEntry)
                m_links[leaving.newest].newer = index;
            else
                leaving.oldest = index;
            leaving.newest = index;
        }
        index = next;
    }
    uint32_t at = m_recent.oldest;
    for (uint32_t index = leaving.oldest; index != NoEntry;) {
        RecencyLink& link = m_links[index];
        uint32_t next = link.newer;
        while (at != NoEntry && m_links[at].recency < link.recency)
            at = m_links[at].newer;
        // index goes just before at (at the newest end when at is none).
        link.newer = at;
        link.older = at != NoEntry ? m_links[at].older : m_recent.newest;
        if (link.older != NoEntry)
            m_links[link.older].newer = index;
        else
            m_recent.oldest = index;
        if (at != NoEntry)
            m_links[at].older = index;
        else
            m_recent.newest = index;
        ++m_recent.count;
        index = next;
    }
}

void BlockCache::InsertInBucket(CacheEntry* entry) {
    uint32_t hash = HashOf(entry);
    size_t mask = m_buckets.size() - 1;
    size_t place = HomeOf(hash);
    while (m_buckets[place].entry != nullptr)
        place = (place + 1) & mask;
    m_buckets[place] = HashPlace{entry, entry->index, hash};
}

// The place of an entry in use; past the table when it has none.
size_t BlockCache::PlaceOf(const CacheEntry* entry) const {
    size_t mask = m_buckets.size() - 1;
    for (size_t place = HomeOf(HashOf(entry)); m_buckets[place].entry != nullptr; place = (place + 1) & mask)
        if (m_buckets[place].entry == entry)
            return place;
    return m_buckets.size();
}

// Empties the entry's place and moves later places of its run back into the
// gap where their probe would otherwise stop at it.
void BlockCache::RemoveFromBucket(CacheEntry* entry) {
    size_t gap = PlaceOf(entry);
    if (gap == m_buckets.size())
        return;
    size_t mask = m_buckets.size() - 1;
    for (size_t next = (gap + 1) & mask; m_buckets[next].entry != nullptr; next = (next + 1) & mask) {
        size_t home = HomeOf(m_buckets[next].hash);
        // The place at next may fill the gap when its home does not lie in
        // the cyclic range after the gap up to next.
        if (((next - home) & mask) >= ((next - gap) & mask)) {
            m_buckets[gap] = m_buckets[next];
            gap = next;
        }
    }
    m_buckets[gap] = HashPlace{};
}

// Keeps the probes short as extra entries are made: the table doubles when
// the entries would fill more than three quarters of it, and every entry in
// use is placed again.
void BlockCache::GrowBuckets() {
    if (4 * m_entries.size() <= 3 * m_buckets.size())
        return;
    m_buckets.assign(BucketsFor(m_entries.size()), HashPlace{});
    for (CacheEntry* entry : m_entries)
        if (entry->inUse)
            InsertInBucket(entry);
}

// Gives an entry another index, its place on its list and in the hash table
// going with it. The entry that had the index must be gone from both.
void BlockCache::MoveEntry(CacheEntry* entry, uint32_t index) {
    uint32_t from = entry->index;
    if (from == index)
        return;
    if (entry->inUse) {
        size_t place = PlaceOf(entry);
        if (place != m_buckets.size())
            m_buckets[place].index = index;
    }
    RecencyLink& link = m_links[index];
    link = m_links[from];
    EntryList& list = ListOf(link);
    if (link.older != NoEntry)
        m_links[link.older].newer = index;
    else if (list.oldest == from)
        list.oldest = index;
    if (link.newer != NoEntry)
        m_links[link.newer].older = index;
    else if (list.newest == from)
        list.newest = index;
    entry->index = index;
    m_entries[index] = entry;
}

bool BlockCache::ListsAreConsistent() const {
    for (size_t index = 0; index < m_entries.size(); ++index)
        if (m_entries[index]->index != index)
            return false;
    if (m_links.size() != m_entries.size())
        return false;
    size_t linked = 0;
    for (const EntryList* list : {&m_recent, &m_held, &m_heldPages}) {
        bool held = list != &m_recent;
        bool indexPage = list == &m_heldPages;
        uint32_t previous = NoEntry;
        size_t counted = 0;
        for (uint32_t index = list->oldest; index != NoEntry; index = m_links[index].newer) {
            ++counted;
            if (++linked > m_entries.size() || index >= m_links.size())
                return false;
            const RecencyLink& link = m_links[index];
            if (link.older != previous || link.parked != held || link.indexPage != indexPage)
                return false;
            if (previous != NoEntry && m_links[previous].recency >= link.recency)
                return false;
            if (held && !HeldAndChanged(m_entries[index]))
                return false;
            previous = index;
        }
        if (list->newest != previous || list->count != counted)
            return false;
    }
    if (linked != m_entries.size())
        return false;
    size_t inUse = 0;
    for (const CacheEntry* entry : m_entries)
        inUse += entry->inUse ? 1 : 0;
    // Every place names an entry in use by the hash of its own block and
    // file, reached from its home without passing an empty place; each entry
    // once.
    size_t hashed = 0;
    size_t mask = m_buckets.size() - 1;
    for (size_t index = 0; index < m_buckets.size(); ++index) {
        const HashPlace& place = m_buckets[index];
        if (place.entry == nullptr)
            continue;
        const CacheEntry* entry = place.entry;
        if (++hashed > inUse || place.index >= m_entries.size() || m_entries[place.index] != entry ||
            !entry->inUse || place.hash != HashOf(entry))
            return false;
        for (size_t at = HomeOf(place.hash); at != index; at = (at + 1) & mask)
            if (m_buckets[at].entry == nullptr || m_buckets[at].entry == entry)
                return false;
    }
    return hashed == inUse && 4 * inUse <= 3 * m_buckets.size();
}

CacheEntry* BlockCache::Lookup(const DiskFile& file, int32_t block) {
    platform::HANDLE handle = file.Handle();
    bool port = file.IsPort();
    uint32_t hash = HashOf(handle, port, block);
    size_t mask = m_buckets.size() - 1;
    for (size_t place = HomeOf(hash); m_buckets[place].entry != nullptr; place = (place + 1) & mask) {
        ++m_entriesVisited;
        const HashPlace& at = m_buckets[place];
        if (at.hash != hash)
            continue;
        // The entry and its list place, from the index kept here, are
        // reached at once rather than one through the other.
        CacheEntry* entry = at.entry;
        if (entry->block == block && entry->handle == handle && entry->port == port) {
            MakeNewest(at.index);
            return entry;
        }
    }
    return nullptr;
}

void BlockCache::Unhold(CacheEntry* entry) {
    FileSession* holder = entry->holder;
    if (holder == nullptr)
        return;
    if (entry->sessionPrevious != nullptr)
        entry->sessionPrevious->sessionNext = entry->sessionNext;
    else
        holder->HeldEntries() = entry->sessionNext;
    if (entry->sessionNext != nullptr)
        entry->sessionNext->sessionPrevious = entry->sessionPrevious;
    entry->sessionNext = entry->sessionPrevious = nullptr;
    entry->holder = nullptr;
    if (Parked(entry))
        Unpark(entry);
}

void BlockCache::HoldForSession(CacheEntry* entry, FileSession* session) {
    if (entry->holder == session)
        return;
    Unhold(entry);
    if (session == nullptr)
        return;
    entry->sessionNext = session->HeldEntries();
    if (entry->sessionNext != nullptr)
        entry->sessionNext->sessionPrevious = entry;
    session->HeldEntries() = entry;
    entry->holder = session;
}

void BlockCache::Evict(CacheEntry* entry) {
    if (!entry->inUse)
        return;
    Unlink(entry->index);
    RemoveFromBucket(entry);
    Unhold(entry);
    entry->inUse = entry->dirty = entry->partial = false;
    entry->dataFile = nullptr;
    entry->file = nullptr;
    entry->handle = platform::INVALID_HANDLE_VALUE;
    entry->port = false;
    entry->block = 0;
    // A pin outlives the eviction: the entry is not taken for another block
    // or freed until its caller lets go of it.
    entry->error = 0;
    entry->rangeStart = entry->rangeLength = 0;
    entry->headerOwner = nullptr;
    entry->generation = 0;
    MakeOldest(entry);
}

void BlockCache::EvictFile(const DiskFile& file) {
    ++m_discards;
    for (CacheEntry* entry : m_entries) {
        if (!entry->inUse || !SameFile(entry, file))
            continue;
        if (entry->dirty && entry->dataFile != nullptr)
            entry->dataFile->NoteContentChange();
        if (entry->dirty && entry->holder != nullptr)
            entry->holder->SetError(UpdateBlocksDropped);
        Evict(entry);
    }
    std::vector<HeldBlockSpill::Key> dropped = m_spill.KeysWhere([&](const HeldBlockSpill::Record& record) {
        return record.key.handle == file.Handle() && record.key.port == file.IsPort();
    });
    for (const HeldBlockSpill::Key& key : dropped) {
        std::optional<HeldBlockSpill::Record> record = m_spill.Find(key);
        if (record->dataFile != nullptr)
            record->dataFile->NoteContentChange();
        RecordError(record->holder, UpdateBlocksDropped);
        m_spill.Remove(key);
    }
}

bool BlockCache::HoldsBlocksOf(const DiskFile& file) const {
    for (CacheEntry* entry : m_entries)
        if (entry->inUse && entry->holder != nullptr && SameFile(entry, file))
            return true;
    return !m_spill
                .KeysWhere([&](const HeldBlockSpill::Record& record) {
                    return record.key.handle == file.Handle() && record.key.port == file.IsPort();
                })
                .empty();
}

// The least recently used entry that is free or may be taken. The changed
// blocks of updates it passes are parked on the held list on the way; the
// order of the entries it does not park is not changed.
CacheEntry* BlockCache::FindReusable() {
    for (uint32_t index = m_recent.oldest; index != NoEntry;) {
        ++m_entriesVisited;
        uint32_t next = m_links[index].newer;
        CacheEntry* entry = m_entries[index];
        if (entry->holdCount == 0 && (!entry->inUse || (!entry->dirty && entry->headerOwner == nullptr)))
            return entry;
        if (HeldAndChanged(entry))
            Park(entry);
        index = next;
    }
    return nullptr;
}

// Whether a changed block that no update holds is cached. Such blocks are
// never parked.
bool BlockCache::AnyUnheldDirty() {
    for (uint32_t index = m_recent.oldest; index != NoEntry; index = m_links[index].newer) {
        ++m_entriesVisited;
        const CacheEntry* entry = m_entries[index];
        if (entry->inUse && entry->dirty && entry->holder == nullptr)
            return true;
    }
    return false;
}

// Room for one more block when every entry is taken and the blocker is a
// changed block of a running update: an extra entry while the memory figure
// allows, else that block goes to the spill file and its entry is reused.
// With mayDrop false (a clean entry could be taken instead), a block the
// spill file cannot keep stays where it is and nothing is made.
CacheEntry* BlockCache::MakeRoomForHeldBlock(bool mayDrop) {
    // Called after a search for an entry to take, which parked the changed
    // blocks of updates it passed: the held list has them in recency order.
    CacheEntry* candidate = OldestSpillable();
    if (candidate == nullptr)
        return nullptr;
    if (!HeldMemorySpent()) {
        void* storage = ::Allocate(static_cast<int32_t>(sizeof(CacheEntry)));
        if (storage != nullptr) {
            CacheEntry* entry = new (storage) CacheEntry();
            entry->overflow = true;
            entry->cache = this;
            entry->index = static_cast<uint32_t>(m_entries.size());
            m_entries.push_back(entry);
            m_links.push_back(RecencyLink{});
            m_overflowBytes += sizeof(CacheEntry);
            GrowBuckets();
            MakeOldest(entry);
            return entry;
        }
    }
    if (mayDrop)
        SpillOrDrop(candidate);
    else if (!SpillEntry(candidate))
        return nullptr;
    Evict(candidate);
    return candidate;
}

// The least recently used changed block of the held lists that may go to the
// spill file (not pinned, no header block, no failed write): an index page
// only when no other block may go.
CacheEntry* BlockCache::OldestSpillable() {
    for (const EntryList* list : {&m_held, &m_heldPages})
        for (uint32_t index = list->oldest; index != NoEntry; index = m_links[index].newer) {
            ++m_entriesVisited;
            CacheEntry* entry = m_entries[index];
            if (entry->holdCount == 0 && entry->headerOwner == nullptr && entry->error == 0)
                return entry;
        }
    return nullptr;
}

void BlockCache::SpillOrDrop(CacheEntry* entry) {
    if (!SpillEntry(entry)) {
        ++m_discards;
        // Commit rule 2: the block could be kept nowhere, so its update can
        // no longer commit, and its entry is free for other work.
        entry->holder->SetError(FileWriteFailed);
    }
}

// The entry, in use, now holds the block of the file: newest, and found
// through its bucket.
void BlockCache::PlaceEntry(CacheEntry* entry, DiskFile& file, int32_t block) {
    entry->file = &file;
    entry->handle = file.Handle();
    entry->port = file.IsPort();
    entry->block = block;
    MakeNewest(entry->index);
    InsertInBucket(entry);
}

// The entry of a changed block just spilled, taken for a block coming back
// from the spill file: left as Evict and TakeEntry leave it, but it goes
// straight to the newest end of the recency list, and it stays in the
// chain of its holder (HoldForSession moves it when another session holds
// the block coming back).
void BlockCache::TakeSpilledEntry(CacheEntry* entry, DiskFile& file, int32_t block) {
    Unlink(entry->index);
    RemoveFromBucket(entry);
    entry->inUse = true;
    entry->dirty = entry->partial = false;
    entry->dataFile = nullptr;
    entry->error = 0;
    entry->rangeStart = entry->rangeLength = 0;
    entry->headerOwner = nullptr;
    entry->generation = 0;
    PlaceEntry(entry, file, block);
}

bool BlockCache::SpillEntry(CacheEntry* entry) {
    HeldBlockSpill::Record description;
    description.dataFile = entry->dataFile;
    description.holder = entry->holder;
    description.file = entry->file;
    description.partial = entry->partial;
    description.rangeStart = entry->rangeStart;
    description.rangeLength = entry->rangeLength;
    description.mark = SpillMarkOf(entry->data);
    return m_spill.Store(HeldBlockSpill::Key{entry->handle, entry->port, entry->block}, entry->data,
                         description) == 0;
}

void BlockCache::FreeOverflowEntries() {
    // The entries kept close up in their order.
    size_t kept = m_budget;
    for (size_t index = m_budget; index < m_entries.size(); ++index) {
        CacheEntry* entry = m_entries[index];
        bool busy =
            entry->holdCount > 0 ||
            (entry->inUse && (entry->dirty || entry->headerOwner != nullptr || entry->holder != nullptr));
        if (busy) {
            MoveEntry(entry, static_cast<uint32_t>(kept++));
            continue;
        }
        Evict(entry);
        Unlink(entry->index);
        entry->~CacheEntry();
        Release(entry);
        m_overflowBytes -= sizeof(CacheEntry);
    }
    m_entries.resize(kept);
    m_links.resize(kept);
}

bool BlockCache::TakeEntry(CacheEntry*& entry, FileSession* session, DiskFile& file, int32_t block) {
    if (m_takingEntry)
        return false;
    // A segment that is not open has nothing to read: no entry is made for
    // it, so none outlives the data file whose segment record it names
    // (closing a file drops the entries of its open segments only).
    if (!file.IsOpen()) {
        RecordError(session, SegmentFileClosed);
        return false;
    }
    // A changed block coming back from the spill file, once held blocks
    // have used their memory, takes the place of another changed block
    // rather than of a clean one.
    entry = m_restoring && HeldMemorySpent() ? MakeRoomForHeldBlock() : nullptr;
    if (entry == nullptr) {
        entry = FindReusable();
        // So does any block while updates hold more changed blocks than the
        // budget has entries and the recency list is short of the entries
        // kept for reading: the changed blocks then leave the blocks every
        // search passes through (the inner pages of the indexes) cached.
        if (entry != nullptr && HeldCount() >= static_cast<size_t>(m_budget) &&
            m_recent.count < ReadingEntriesPerBudget * m_budget)
            if (CacheEntry* room = MakeRoomForHeldBlock(false))
                entry = room;
    }
    if (entry == nullptr) {
        // Commit rule 2: write what no update holds; blocks of running
        // updates stay as they are.
        {
            ScopedValue<bool> taking(m_takingEntry, true);
            if (AnyUnheldDirty()) {
                for (CacheEntry* candidate : m_entries) {
                    ++m_entriesVisited;
                    if (candidate->inUse && candidate->dirty && candidate->holder == nullptr)
                        WriteEntry(candidate);
                }
            }
            BumpWrittenFiles();
        }
        entry = FindReusable();
    }
    if (entry == nullptr)
        entry = MakeRoomForHeldBlock();
    if (entry == nullptr) {
        RecordError(session, CacheFull);
        return false;
    }
    Evict(entry);
    entry->inUse = true;
    entry->dirty = false;
    PlaceEntry(entry, file, block);
    return true;
}

bool BlockCache::Reread(CacheEntry* entry, FileSession* session, CachedFile* dataFile) {
    if (entry->dirty)
        ++m_discards;
    entry->dataFile = dataFile;
    entry->generation = dataFile->CacheGeneration();
    entry->partial = false;
    int16_t code = entry->file->ReadAt(entry->data, entry->block * BlockSize, BlockSize);
    if (code == 0) {
        entry->error = 0;
        return true;
    }
    if (code == FileNotOpen)
        code = SegmentFileClosed;
    entry->error = code;
    RecordError(session, code);
    std::memset(entry->data, 0, BlockSize);
    return false;
}

// Reads a range of an entry's block in place; errors as in Reread but the
// bytes are left as they are.
bool BlockCache::ReadRange(CacheEntry* entry, FileSession* session, int offset, int length) {
    if (length <= 0)
        return true;
    int16_t code = entry->file->ReadAt(entry->data + offset, entry->block * BlockSize + offset, length);
    if (code == 0)
        return true;
    if (code == FileNotOpen)
        code = SegmentFileClosed;
    entry->error = code;
    RecordError(session, code);
    return false;
}

// The holding rules of a hit: inside an update a block held by another
// session is refused, an unheld one becomes this session's, and a dirty one
// of its own keeps counting as current.
bool BlockCache::HoldOnHit(CacheEntry* entry, FileSession* session, CachedFile* dataFile) {
    if (session == nullptr || !session->IsUpdating())
        return true;
    if (entry->holder != nullptr && entry->holder != session) {
        session->SetError(BlockHeldByOtherSession);
        return false;
    }
    if (entry->holder == nullptr)
        HoldForSession(entry, session);
    else if (entry->dirty)
        entry->generation = dataFile->CacheGeneration();
    return true;
}

CacheEntry* BlockCache::RestoreSpilled(FileSession* session, DiskFile& file, int32_t block, bool& ok) {
    ok = true;
    HeldBlockSpill::Key key = HeldBlockSpill::KeyOf(file, block);
    if (!m_spill.Holds(key))
        return nullptr;
    CacheEntry* entry = nullptr;
    bool taken = false;
    // Once held blocks have used their memory, the block takes the entry of
    // the oldest changed block, which goes to the spill file in its place
    // (what TakeEntry does, in fewer steps).
    if (!m_takingEntry && file.IsOpen() && HeldMemorySpent()) {
        entry = OldestSpillable();
        if (entry != nullptr) {
            SpillOrDrop(entry);
            TakeSpilledEntry(entry, file, block);
            taken = true;
        }
    }
    if (!taken) {
        ScopedValue<bool> restoring(m_restoring, true);
        taken = TakeEntry(entry, session, file, block);
    }
    if (!taken) {
        ok = false;
        return nullptr;
    }
    // Read after TakeEntry, which may have spilled another block.
    std::optional<HeldBlockSpill::Record> record = m_spill.Find(key);
    FileSession* holder = record->holder;
    entry->dataFile = record->dataFile;
    entry->generation = record->dataFile->CacheGeneration();
    entry->partial = record->partial;
    entry->rangeStart = record->rangeStart;
    entry->rangeLength = record->rangeLength;
    entry->dirty = true;
    HoldForSession(entry, holder);
    int16_t code = m_spill.Load(key, entry->data);
    m_spill.Remove(key);
    if (code != 0) {
        std::memset(entry->data, 0, BlockSize);
        entry->error = FileReadFailed;
        RecordError(holder, FileReadFailed);
        RecordError(session, FileReadFailed);
        ok = false;
    }
    return entry;
}

// The entry of a block, in memory or brought back from the spill file; null
// when neither has it. False when the spilled copy could not be read back.
bool BlockCache::FindEntry(FileSession* session, DiskFile& file, int32_t block, CacheEntry*& entry,
                           uint8_t*& data) {
    entry = Lookup(file, block);
    if (entry != nullptr || m_spill.Count() == 0)
        return true;
    bool ok = true;
    entry = RestoreSpilled(session, file, block, ok);
    if (!ok && entry != nullptr)
        data = entry->data;
    return ok;
}

// The bytes of a whole block the session's update keeps in the spill file,
// for ChangeBlock; false (nothing done) for any other block, and when the
// copy cannot be read (GetBlock then reports the failure as it reads the
// block back).
bool BlockCache::SpilledCopy(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                             uint8_t* copy) {
    if (m_spill.Count() == 0 || session == nullptr || block < 0 || block >= MaxSegmentBlocks || segment < 1 ||
        segment > MaxSegments)
        return false;
    DiskFile& file = dataFile->Segment(segment);
    HeldBlockSpill::Key key = HeldBlockSpill::KeyOf(file, block);
    std::optional<HeldBlockSpill::Record> record = m_spill.Find(key);
    return record && record->holder == session && !record->partial && record->dataFile == dataFile &&
           m_spill.Load(key, copy) == 0;
}

bool BlockCache::ChangeSpilledBytes(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                                    uint32_t mark, int offset, const uint8_t* bytes) {
    if (m_spill.Count() == 0 || mark == 0 || session == nullptr || block < 0 || block >= MaxSegmentBlocks ||
        segment < 1 || segment > MaxSegments)
        return false;
    HeldBlockSpill::Key key = HeldBlockSpill::KeyOf(dataFile->Segment(segment), block);
    std::optional<HeldBlockSpill::Record> record = m_spill.Find(key);
    if (!record || record->holder != session || record->partial || record->dataFile != dataFile ||
        record->mark != mark)
        return false;
    dataFile->NoteContentChange();
    return m_spill.Patch(key, offset, bytes);
}

// Puts a changed copy of a spilled block in the place of the one spilled.
// When the spill cannot keep it (its file could not be written, which
// leaves the spilled block as it was), the block comes back into an entry,
// as GetBlock brings it, and takes the copy's bytes there.
bool BlockCache::StoreSpilledCopy(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                                  const uint8_t* copy) {
    dataFile->NoteContentChange();
    HeldBlockSpill::Key key = HeldBlockSpill::KeyOf(dataFile->Segment(segment), block);
    if (std::optional<HeldBlockSpill::Record> record = m_spill.Find(key)) {
        record->mark = SpillMarkOf(copy);
        if (m_spill.Store(key, copy, *record) == 0)
            return true;
    }
    uint8_t* data = nullptr;
    if (!GetBlock(session, dataFile, segment, block, data, false))
        return false;
    std::memcpy(data, copy, BlockSize);
    MarkDirty(data);
    return true;
}

bool BlockCache::GetBlock(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                          uint8_t*& data, bool force) {
    // An address read from a damaged block can name a block no segment can
    // have (or a segment that does not exist): it reads as past the end.
    if (block < 0 || block >= MaxSegmentBlocks || segment < 1 || segment > MaxSegments) {
        RecordError(session, FileShortRead);
        return false;
    }
    DiskFile& file = dataFile->Segment(segment);
    bool updating = session != nullptr && session->IsUpdating();
    CacheEntry* entry = nullptr;
    if (!FindEntry(session, file, block, entry, data))
        return false;
    if (entry != nullptr) {
        data = entry->data;
        if (!HoldOnHit(entry, session, dataFile))
            return false;
        if (!force && entry->generation == dataFile->CacheGeneration() && entry->error == 0) {
            if (!entry->partial)
                return true;
            if (entry->dirty)
                return GetBlockPart(session, dataFile, segment, block, 0, BlockSize, data, false);
        }
        return Reread(entry, session, dataFile);
    }
    if (!TakeEntry(entry, session, file, block))
        return false;
    data = entry->data;
    if (updating)
        HoldForSession(entry, session);
    return Reread(entry, session, dataFile);
}

bool BlockCache::GetZeroedBlock(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                                uint8_t*& data) {
    if (block < 0 || block >= MaxSegmentBlocks || segment < 1 || segment > MaxSegments)
        return GetBlock(session, dataFile, segment, block, data, false);
    DiskFile& file = dataFile->Segment(segment);
    if (Lookup(file, block) != nullptr ||
        (m_spill.Count() != 0 && m_spill.Holds(HeldBlockSpill::KeyOf(file, block))))
        return GetBlock(session, dataFile, segment, block, data, false);
    CacheEntry* entry = nullptr;
    if (!TakeEntry(entry, session, file, block))
        return false;
    data = entry->data;
    if (session != nullptr && session->IsUpdating())
        HoldForSession(entry, session);
    // What Reread leaves after reading the zeros.
    entry->dataFile = dataFile;
    entry->generation = dataFile->CacheGeneration();
    entry->partial = false;
    entry->error = 0;
    std::memset(entry->data, 0, BlockSize);
    return true;
}

bool BlockCache::GetBlockPart(FileSession* session, CachedFile* dataFile, int segment, int32_t block,
                              int offset, int length, uint8_t*& data, bool force) {
    // An address read from a damaged block can name a block no segment can
    // have (or a segment that does not exist): it reads as past the end.
    if (block < 0 || block >= MaxSegmentBlocks || segment < 1 || segment > MaxSegments) {
        RecordError(session, FileShortRead);
        return false;
    }
    DiskFile& file = dataFile->Segment(segment);
    bool updating = session != nullptr && session->IsUpdating();
    bool whole = offset == 0 && length == BlockSize;
    CacheEntry* entry = nullptr;
    if (!FindEntry(session, file, block, entry, data))
        return false;
    if (entry != nullptr) {
        data = entry->data;
        if (!HoldOnHit(entry, session, dataFile))
            return false;
        bool valid = !force && entry->generation == dataFile->CacheGeneration() && entry->error == 0;
        if (valid && !entry->partial)
            return true;
        if (valid) {
            int start = entry->rangeStart;
            int end = start + entry->rangeLength;
            int wantedStart = offset;
            int wantedEnd = offset + length;
            bool apart = wantedEnd < start || wantedStart > end;
            // A changed partial block whose loaded range lies apart from the
            // request is completed from the file around its changed bytes;
            // writing it first would break commit rule 2.
            if (apart && entry->dirty) {
                wantedStart = 0;
                wantedEnd = BlockSize;
                apart = false;
            }
            if (!apart) {
                if (wantedStart < start) {
                    if (!ReadRange(entry, session, wantedStart, start - wantedStart))
                        return false;
                    start = wantedStart;
                }
                if (end < wantedEnd) {
                    if (!ReadRange(entry, session, end, wantedEnd - end))
                        return false;
                    end = wantedEnd;
                }
                entry->rangeStart = static_cast<int16_t>(start);
                entry->rangeLength = static_cast<int16_t>(end - start);
                if (start == 0 && end == BlockSize)
                    entry->partial = false;
                return true;
            }
        }
    } else {
        if (!TakeEntry(entry, session, file, block))
            return false;
        data = entry->data;
        if (updating)
            HoldForSession(entry, session);
    }
    // Not cached, stale, or apart: load just the range asked for.
    if (entry->dirty)
        ++m_discards;
    entry->dataFile = dataFile;
    entry->generation = dataFile->CacheGeneration();
    entry->partial = !whole;
    entry->rangeStart = static_cast<int16_t>(offset);
    entry->rangeLength = static_cast<int16_t>(length);
    entry->error = 0;
    std::memset(entry->data, 0, BlockSize);
    return ReadRange(entry, session, offset, length);
}

bool BlockCache::WriteEntry(CacheEntry* entry) {
    bool ok = WriteInPlace(entry);
    if (Parked(entry) && !HeldAndChanged(entry))
        Unpark(entry);
    return ok;
}

// Writes an entry and leaves it where it is on the lists; a written parked
// block is marked to leave the held list (UnparkWritten).
bool BlockCache::WriteInPlace(CacheEntry* entry) {
    if (!entry->dirty || entry->error != 0)
        return true;
    if (entry->headerOwner != nullptr && !entry->headerOwner->StoreHeader(entry->holder, entry->data))
        return false;
    int offset = entry->partial ? entry->rangeStart : 0;
    int length = entry->partial ? entry->rangeLength : BlockSize;
    // Commit rule 5.
    if (entry->dataFile != nullptr)
        entry->dataFile->NoteWriting();
    int16_t code = entry->file->WriteAt(entry->data + offset, entry->block * BlockSize + offset, length);
    if (code != 0) {
        entry->error = code;
        RecordError(entry->holder, code);
        return false;
    }
    entry->dirty = false;
    if (Parked(entry))
        m_heldWritten = true;
    if (entry->dataFile != nullptr)
        entry->dataFile->SetWritten(true);
    return true;
}

bool BlockCache::WriteSpilled(HeldBlockSpill::Key key) {
    std::optional<HeldBlockSpill::Record> record = m_spill.Find(key);
    uint8_t bytes[BlockSize];
    int16_t code = m_spill.Load(key, bytes);
    if (code == 0) {
        // Commit rule 5.
        if (record->dataFile != nullptr)
            record->dataFile->NoteWriting();
        int offset = record->partial ? record->rangeStart : 0;
        int length = record->partial ? record->rangeLength : BlockSize;
        code = record->file->WriteAt(bytes + offset, key.block * BlockSize + offset, length);
    }
    if (code != 0) {
        RecordError(record->holder, code);
        return false;
    }
    // Written: the block is clean and need not be kept.
    record->dataFile->SetWritten(true);
    m_spill.Remove(key);
    return true;
}

// The blocks a write-back writes, the session's changed entries and its
// spilled blocks merged in the order of segment file and block. In a large
// write-back neighbouring whole blocks of one file go out in one transfer
// through a buffer, whichever of the two keeps each (an update's index pages
// stay in memory while the record blocks beside them spill); the others,
// and every block of a small write-back (where a few system calls are all
// there is to save), are written as WriteInPlace and WriteSpilled write
// them. The spilled keys come a batch at a time, so that a large update's
// are never all listed at once. False when a write failed: its entries keep
// the error and its spilled blocks stay spilled, as the single writes leave
// them.
bool BlockCache::WriteChangedInRuns(std::vector<CacheEntry*>& changed, FileSession* session) {
    auto keyOf = [](const CacheEntry* entry) {
        return HeldBlockSpill::Key{entry->handle, entry->port, entry->block};
    };
    std::sort(changed.begin(), changed.end(),
              [&](const CacheEntry* a, const CacheEntry* b) { return keyOf(a) < keyOf(b); });
    auto ours = [&](const HeldBlockSpill::Record& record) {
        return session == nullptr || record.holder == session;
    };
    size_t spilledCount = 0;
    m_spill.ForEach([&](const HeldBlockSpill::Record& record) { spilledCount += ours(record) ? 1 : 0; });
    const bool gather = changed.size() + spilledCount >= WriteRunMinimum;

    std::vector<HeldBlockSpill::Key> batch;
    size_t inBatch = 0;
    std::optional<HeldBlockSpill::Key> after;
    bool moreSpilled = spilledCount > 0;
    auto spilledHead = [&]() -> const HeldBlockSpill::Key* {
        if (inBatch == batch.size() && moreSpilled) {
            batch = m_spill.KeysInOrderWhere(ours, after ? &*after : nullptr, SpilledWriteBatch);
            inBatch = 0;
            moreSpilled = !batch.empty();
            if (moreSpilled)
                after = batch.back();
        }
        return inBatch < batch.size() ? &batch[inBatch] : nullptr;
    };
    size_t inChanged = 0;
    auto take = [&](RunBlock& block) {
        const HeldBlockSpill::Key* spilled = spilledHead();
        if (inChanged < changed.size() && (spilled == nullptr || !(*spilled < keyOf(changed[inChanged])))) {
            CacheEntry* entry = changed[inChanged++];
            block = RunBlock{entry,           keyOf(entry),  entry->file,
                             entry->dataFile, entry->holder, !entry->partial && !entry->port};
            return true;
        }
        if (spilled == nullptr)
            return false;
        block = RunBlock{};
        block.key = *spilled;
        ++inBatch;
        if (std::optional<HeldBlockSpill::Record> record = m_spill.Find(block.key)) {
            block.file = record->file;
            block.dataFile = record->dataFile;
            block.holder = record->holder;
            block.whole = !record->partial && !block.key.port;
        }
        return true;
    };

    bool ok = true;
    std::vector<uint8_t> buffer;
    std::vector<RunBlock> run;
    RunBlock next;
    bool more = take(next);
    while (more) {
        run.assign(1, next);
        more = take(next);
        if (gather && run.front().whole)
            while (more && run.size() < WriteRunBlocks && next.whole && next.file == run.back().file &&
                   next.key.handle == run.back().key.handle && next.key.block == run.back().key.block + 1) {
                run.push_back(next);
                more = take(next);
            }
        ok = WriteRun(run, buffer) && ok;
    }
    return ok;
}

// Writes neighbouring whole blocks of one file, in memory or spilled, at
// once. A header block takes the header fields just before it is copied; one
// that cannot is left out, as WriteInPlace leaves it, and the blocks either
// side go in two transfers. When spilled bytes cannot be read back, each
// block is written on its own.
bool BlockCache::WriteRun(const std::vector<RunBlock>& run, std::vector<uint8_t>& buffer) {
    auto writeAlone = [&](const RunBlock& block) {
        return block.entry != nullptr ? WriteInPlace(block.entry) : WriteSpilled(block.key);
    };
    if (run.size() == 1)
        return writeAlone(run.front());
    buffer.resize(run.size() * BlockSize);
    // The spilled blocks of the run are read back together, in as few
    // transfers as their places in the spill file allow, and then copied to
    // theirs between the blocks in memory.
    std::vector<HeldBlockSpill::Key> keys;
    for (const RunBlock& block : run)
        if (block.entry == nullptr)
            keys.push_back(block.key);
    if (!keys.empty()) {
        std::vector<uint8_t> spilled(keys.size() * BlockSize);
        if (m_spill.LoadRun(keys.data(), keys.size(), spilled.data()) != 0) {
            bool ok = true;
            for (const RunBlock& block : run)
                ok = writeAlone(block) && ok;
            return ok;
        }
        size_t next = 0;
        for (size_t n = 0; n < run.size(); ++n)
            if (run[n].entry == nullptr)
                std::memcpy(buffer.data() + n * BlockSize, spilled.data() + BlockSize * next++, BlockSize);
    }
    bool ok = true;
    size_t first = 0;
    for (size_t n = 0; n <= run.size(); ++n) {
        bool leftOut = false;
        if (n < run.size() && run[n].entry != nullptr) {
            CacheEntry* entry = run[n].entry;
            if (entry->headerOwner != nullptr &&
                !entry->headerOwner->StoreHeader(entry->holder, entry->data)) {
                ok = false;
                leftOut = true;
            } else {
                std::memcpy(buffer.data() + n * BlockSize, entry->data, BlockSize);
            }
        }
        if (n == run.size() || leftOut) {
            if (n > first)
                ok = WriteStretch(&run[first], n - first, buffer.data() + first * BlockSize) && ok;
            first = n + 1;
        }
    }
    return ok;
}

// Writes count neighbouring blocks of a run from their bytes in one transfer.
bool BlockCache::WriteStretch(const RunBlock* blocks, size_t count, const uint8_t* bytes) {
    // Commit rule 5.
    for (size_t n = 0; n < count; ++n)
        if (blocks[n].dataFile != nullptr)
            blocks[n].dataFile->NoteWriting();
    int16_t code = blocks[0].file->WriteAt(bytes, blocks[0].key.block * BlockSize,
                                           static_cast<int32_t>(count) * BlockSize);
    for (size_t n = 0; n < count; ++n) {
        const RunBlock& block = blocks[n];
        if (code != 0) {
            if (block.entry != nullptr)
                block.entry->error = code;
            RecordError(block.holder, code);
            continue;
        }
        if (block.dataFile != nullptr)
            block.dataFile->SetWritten(true);
        if (block.entry == nullptr) {
            // Written: the block is clean and need not be kept.
            m_spill.Remove(block.key);
            continue;
        }
        block.entry->dirty = false;
        if (Parked(block.entry))
            m_heldWritten = true;
    }
    return code == 0;
}

void BlockCache::BumpWrittenFiles() {
    for (CachedFile* dataFile = m_manager.FirstCachedFile(); dataFile != nullptr;
         dataFile = dataFile->NextCachedFile()) {
        if (!dataFile->IsWritten())
            continue;
        if (dataFile->IsMultiUser())
            dataFile->BumpChangeCounter();
        dataFile->SetWritten(false);
    }
}

// Commit rule 9: every block the write-back will overwrite, by data file,
// into the file's journal before any is written. False (the error recorded)
// when a journal could not be saved; the ones saved are then cleared.
bool BlockCache::SaveJournals(FileSession* session) {
    std::map<CachedFile*, JournalBlockList> blocks;
    auto add = [&](CachedFile* dataFile, const DiskFile& file, int32_t block) {
        int segment = dataFile != nullptr ? dataFile->SegmentOf(file) : 0;
        if (segment == 0)
            return;
        blocks[dataFile].Add(JournalBlock{segment, block});
    };
    auto written = [](const CacheEntry* entry) { return entry->inUse && entry->dirty && entry->error == 0; };
    if (session != nullptr) {
        for (CacheEntry* entry = session->HeldEntries(); entry != nullptr; entry = entry->sessionNext)
            if (written(entry))
                add(entry->dataFile, *entry->file, entry->block);
    } else {
        for (CacheEntry* entry : m_entries)
            if (written(entry))
                add(entry->dataFile, *entry->file, entry->block);
    }
    m_spill.ForEach([&](const HeldBlockSpill::Record& record) {
        if (session == nullptr || record.holder == session)
            add(record.dataFile, *record.file, record.key.block);
    });
    // The change counter lives in the header block.
    for (CachedFile* file = m_manager.FirstCachedFile(); file != nullptr; file = file->NextCachedFile())
        if (file->IsMultiUser() && (file->IsWritten() || blocks.count(file) != 0))
            blocks[file].Add(JournalBlock{1, 0});
    for (auto& [file, list] : blocks) {
        int16_t code = file->SaveJournal(list);
        if (code != 0) {
            RecordError(session, code);
            for (auto& [saved, unused] : blocks)
                saved->AbandonJournal();
            return false;
        }
    }
    return true;
}

// Commit rule 4: the freed blocks chained, the held blocks wherever kept,
// then the change counters; commit rule 9 around them.
bool BlockCache::WriteBack(FileSession* session) {
    // Commit rule 3: blocks the update gave back join their free chains now,
    // so that the header and their links go out with the rest.
    for (CachedFile* file = m_manager.FirstCachedFile(); file != nullptr; file = file->NextCachedFile())
        file->ChainFreedBlocks(session);
    if (!SaveJournals(session))
        return false;
    // Room for every entry at once: a large update's list never stands
    // beside a copy of twice its room.
    std::vector<CacheEntry*> changed;
    changed.reserve(m_entries.size());
    auto collect = [&](CacheEntry* entry) {
        if (entry->inUse && entry->dirty && entry->error == 0)
            changed.push_back(entry);
    };
    if (session != nullptr) {
        for (CacheEntry* entry = session->HeldEntries(); entry != nullptr; entry = entry->sessionNext)
            collect(entry);
    } else {
        for (CacheEntry* entry : m_entries)
            collect(entry);
    }
    bool ok = WriteChangedInRuns(changed, session);
    UnparkWritten();
    BumpWrittenFiles();
    // A failed write puts every file this write-back wrote back as it was.
    const bool written = ok;
    for (CachedFile* file = m_manager.FirstCachedFile(); file != nullptr; file = file->NextCachedFile())
        ok = file->FinishWriteBack(written) && ok;
    return ok;
}

// Commit rule 2: what a session holds and has not written is dropped.
void BlockCache::ReleaseSessionBlocks(FileSession* session) {
    ++m_discards;
    // Changed blocks dropped here take the files back to what they held.
    for (CachedFile* file = m_manager.FirstCachedFile(); file != nullptr; file = file->NextCachedFile()) {
        file->ForgetFreedBlocks(session);
        file->NoteContentChange();
    }
    while (CacheEntry* entry = session->HeldEntries()) {
        if (entry->error != 0 || entry->dirty) {
            Evict(entry);
        } else {
            Unhold(entry);
            entry->headerOwner = nullptr;
        }
    }
    std::vector<HeldBlockSpill::Key> dropped =
        m_spill.KeysWhere([&](const HeldBlockSpill::Record& record) { return record.holder == session; });
    for (const HeldBlockSpill::Key& key : dropped)
        m_spill.Remove(key);
    FreeOverflowEntries();
}

void BlockCache::Pin(uint8_t* data) {
    ++EntryOf(data)->holdCount;
}

void BlockCache::Unpin(uint8_t* data) {
    CacheEntry* entry = EntryOf(data);
    if (entry->holdCount > 0)
        --entry->holdCount;
}

void BlockCache::MarkDirty(uint8_t* data) {
    CacheEntry* entry = EntryOf(data);
    entry->dirty = true;
    if (entry->dataFile != nullptr)
        entry->dataFile->NoteContentChange();
}

void BlockCache::MarkClean(uint8_t* data) {
    CacheEntry* entry = EntryOf(data);
    entry->dirty = false;
    if (entry->cache->Parked(entry))
        entry->cache->Unpark(entry);
}

void BlockCache::SetHeaderOwner(uint8_t* data, CachedFile* owner) {
    EntryOf(data)->headerOwner = owner;
}

void BlockCache::ClearHeaderOwner(uint8_t* data) {
    CacheEntry* entry = EntryOf(data);
    entry->headerOwner = nullptr;
    entry->partial = false;
}
