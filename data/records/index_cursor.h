// B-tree indexes: one index of an open slot, its definition, its pages and
// the path from the root to the current entry.
//
// Index definition (column 4 of the index's directory record, 23 bytes,
// numbers big-endian):
//
//   OFFSET SIZE DESCRIPTION
//   0      2    field number of the first key segment (signed)
//   2      1    unique flag
//   3      1    not-maintained flag
//   4      1    damaged flag B: a page could not be allocated or read in an insert
//   5      1    damaged flag A: a page could not be read, or positioning gave up
//   6      2    0
//   8      4    packed address of the root page (0 when none)
//   12     4    number of pages
//   16     1    key length
//   17     1    entry size = key length + 4
//   18     2    page capacity in entries
//   20     2    split count: a split moves this - 1 entries; 0 means half
//   22     1    page form: 0 plain, 1 filled
//
// An entry is the key bytes followed by a packed address; an address whose
// entry part is 511 names a child page, any other the first piece of a
// record. Each internal entry's key is the highest key of its subtree (the
// last entry of a page may carry a lower one: keys above every key of a
// page go to its last entry).
//
// Plain page (markers 130, 130):
//
//   OFFSET SIZE            DESCRIPTION
//   0      4               index number
//   4      2               entry count
//   6      capacity * size entries in ascending key order; capacity is
//                          504 / entry size
//   ...-509                zero
//
// Filled page (older indexes): the entries start at 0 and fill all 510 /
// entry size places; unused places are all 0xFF and sort after every key;
// bytes 510-511 hold the low 16 bits of the index number, big-endian. The
// count is not stored: it is the place of the first filler, found by binary
// search. The root of a filled index ends with an entry whose key is all
// 0xFF but a last 0xFE.
//
// The root page's address never changes once it is made: a split of the
// root copies it into a new page and leaves two entries in the root.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/memory/allocation.h"
#include "core/rows/key_descriptor.h"
#include "data/data_errors.h"
#include "data/files/data_file_format.h"

class DataFileSlot;
class FileSession;
class ValueCell;

constexpr int IndexDefinitionSize = 23;
constexpr int IndexDefinitionField = 0;
constexpr int IndexDefinitionUnique = 2;
constexpr int IndexDefinitionNotMaintained = 3;
constexpr int IndexDefinitionDamagedB = 4;
constexpr int IndexDefinitionDamagedA = 5;
constexpr int IndexDefinitionRoot = 8;
constexpr int IndexDefinitionPageCount = 12;
constexpr int IndexDefinitionKeyLength = 16;
constexpr int IndexDefinitionEntrySize = 17;
constexpr int IndexDefinitionCapacity = 18;
constexpr int IndexDefinitionSplit = 20;
constexpr int IndexDefinitionForm = 22;

constexpr int IndexFormPlain = 0;
constexpr int IndexFormFilled = 1;
constexpr int IndexPlainNumber = 0;
constexpr int IndexPlainCount = 4;
constexpr int IndexPlainEntries = 6;
constexpr int IndexPlainArea = 504;
constexpr int IndexFilledArea = 510;
// The entry part of an address that names an index page.
constexpr int16_t IndexPageEntry = 511;
constexpr int IndexPathLevels = 25;
// After a clear, the stored page count is reset at the next write.
constexpr int32_t IndexPageCountCleared = -999999999;
constexpr int IndexRetryLimit = 6;
// How often one find of a multi-user file looks at the index under the
// update lock before a page that keeps failing is damage.
constexpr int IndexLockCheckLimit = 3;

// Modes of IndexCursor::Find.
constexpr int FindFirst = 0;
constexpr int FindLast = 1;
constexpr int FindNext = 2;
constexpr int FindPrevious = 3;
constexpr int FindByKey = 4;
constexpr int FindLastWithKey = 5;

// The path from the root to the current entry: per level the page, with
// the byte offset of the current entry in its entry part, or -1 for a
// position after the last entry.
struct IndexPath {
    int16_t depth = 0;
    RecordAddress levels[IndexPathLevels];
};

// The order of two keys of a descriptor read straight from their bytes:
// the first byte where they differ decides, the sign bit of a signed 32-bit
// value turned first. It serves a descriptor whose segments follow each
// other from the key's start, each ascending and ordered as its bytes
// (binary, or of a type compared as unsigned bytes), a type 4 or 5 value as
// its bytes with the sign turned; Compare then gives what
// KeyDescriptor::CompareKeys over every segment gives.
class KeyByteOrder {
public:
    explicit KeyByteOrder(const KeyDescriptor& key);
    bool Serves() const { return m_serves; }
    int Compare(const uint8_t* a, const uint8_t* b) const {
        // Eight bytes at a time to the first that differs: the lowest set
        // bit of the difference of two little-endian words is in it.
        static_assert(std::endian::native == std::endian::little);
        int i = 0;
        for (; i + 8 <= m_length; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return Differ(a, b, i + __builtin_ctzll(x ^ y) / 8);
        }
        // The rest four, two and one bytes at a time, never past the key.
        if (i + 4 <= m_length) {
            uint32_t x, y;
            std::memcpy(&x, a + i, 4);
            std::memcpy(&y, b + i, 4);
            if (x != y)
                return Differ(a, b, i + __builtin_ctz(x ^ y) / 8);
            i += 4;
        }
        if (i + 2 <= m_length) {
            uint16_t x, y;
            std::memcpy(&x, a + i, 2);
            std::memcpy(&y, b + i, 2);
            if (x != y)
                return Differ(a, b, i + (static_cast<uint8_t>(x) == static_cast<uint8_t>(y) ? 1 : 0));
            i += 2;
        }
        if (i < m_length && a[i] != b[i])
            return Differ(a, b, i);
        return 0;
    }

private:
    // The order at the first byte where the keys differ.
    int Differ(const uint8_t* a, const uint8_t* b, int at) const {
        uint8_t turn = (m_signBytes[at / 64] >> (at % 64)) & 1 ? 0x80 : 0;
        return (a[at] ^ turn) < (b[at] ^ turn) ? -1 : 1;
    }

    bool m_serves = false;
    int m_length = 0;             // the bytes the segments cover
    uint64_t m_signBytes[4] = {}; // bit n: byte n holds the sign of a signed value
};

class IndexCursor {
public:
    ZERVA_ALLOCATED_CLASS

    IndexCursor(DataFileSlot* slot, int32_t indexNumber, const RecordAddress& directoryRecord);
    ~IndexCursor() { m_key.Free(); }
    IndexCursor(const IndexCursor&) = delete;
    IndexCursor& operator=(const IndexCursor&) = delete;

    // Takes the 23 definition bytes and the stored key segments. A
    // definition whose entry size is not key length + 4, whose capacity does
    // not fit a page of its form, or whose key segments do not make its key
    // length is refused (false) and the index marked damaged.
    bool TakeDefinition(FileSession* session, const uint8_t* definition, const uint8_t* segments,
                        int32_t segmentLength);
    // A new empty index of the key descriptor in the plain form.
    void MakeDefinition(const KeyDescriptor& key, bool unique, int16_t splitCount);
    // The definition bytes as they are written back: flags, root, page
    // count with the pending change, and with all the layout after a clear.
    void StoreDefinition(uint8_t* definition);
    void MarkDefinitionChanged(bool cleared);
    void MarkDamaged(FileSession* session, bool flagA, bool flagB);
    static void ComputeCapacity(int form, bool withSplitCount, int entrySize, int& capacity, int& splitCount);

    // Pages.
    bool ReadPage(FileSession* session, const RecordAddress& address, uint8_t*& page, int& count);
    bool NewPage(FileSession* session, RecordAddress& address, uint8_t*& page);
    void FreePage(FileSession* session, const RecordAddress& address);
    int LastEntryOffset(const uint8_t* page) const;
    void InsertEntryAt(uint8_t* page, int offset, const uint8_t* key, const RecordAddress& address);
    int EntriesStart() const { return m_form == IndexFormFilled ? 0 : IndexPlainEntries; }
    int PageCount(const uint8_t* page) const;
    bool NamesPage(const uint8_t* entry) const;
    RecordAddress EntryAddress(const uint8_t* entry) const;

    // Changes.
    int16_t Insert(FileSession* session, const uint8_t* key, const RecordAddress& address);
    int16_t Remove(FileSession* session, const uint8_t* key, const RecordAddress& address);
    int16_t ReplaceEntryAddress(FileSession* session, const uint8_t* key, const RecordAddress& oldAddress,
                                const RecordAddress& newAddress);
    bool Clear(FileSession* session);
    // Clears the index, deletes its index directory record and removes the
    // cursor from its slot; the cursor is gone afterwards.
    bool DeleteIndex(FileSession* session);
    // When the current entry still names the record, the value of the key
    // segment of that field from the entry's key.
    bool GetKeySegmentValue(FileSession* session, const RecordAddress& address, int16_t fieldNumber,
                            ValueCell& out);
    // The name kept in the index directory record; empty when that record
    // cannot be read.
    std::string GetName(FileSession* session) const;

    // Lookup. FindExact descends to the first entry not below the key.
    bool FindExact(FileSession* session, const uint8_t* key, RecordAddress& address, bool& equal,
                   bool firstSegmentOnly, bool allButLast);
    // Positions by mode and gives the entry's record address and key (the
    // key-only form of a find: the record itself is not read). For next and
    // previous the given key and address are the current ones; for the by-key
    // modes the key is the search key. 0, 21 (by key: the user part equal),
    // 22 or an error.
    int16_t Find(int mode, FileSession* session, const uint8_t* key, int32_t keyLength,
                 RecordAddress& address, uint8_t* foundKey);

    // From the current entry (address and key) to the next (direction 0)
    // or previous one whose key the filter accepts; the key-only form.
    int16_t FindWithFilter(int direction, FileSession* session, RecordAddress& address, uint8_t* key,
                           const std::function<bool(const KeyDescriptor&, const uint8_t*)>& filter);
    // Whether the last find answered 22 because a page failed on every try
    // (the index is then marked damaged): no end of the index, damage.
    bool DamageFound() const { return m_damageFound; }
    // Whether the index can answer a lookup on the column of its first
    // segment.
    bool ServesColumnLookup(KeySource* row, bool checkLength, bool singleSegmentOnly, bool withoutCalculation,
                            bool withCalculation);
    // Whether the first segment is shorter than its field; worked out once
    // from a row of the slot.
    bool IsFirstSegmentPartial(KeySource* row);
    // The same slot, field and folding of the first segment.
    bool IsSameIndex(const IndexCursor& other) const;

    // Sets the not-maintained and damaged flags (a rebuild clears them,
    // marking an index for a rebuild sets them) and marks the definition
    // changed.
    void SetFlags(bool notMaintained, bool damagedA, bool damagedB) {
        m_notMaintained = notMaintained;
        m_damagedA = damagedA;
        m_damagedB = damagedB;
        MarkDefinitionChanged(false);
    }
    // Sets the unique flag (a definition change toggles it) and marks the
    // definition changed.
    void SetUnique(bool unique) {
        m_unique = unique;
        MarkDefinitionChanged(false);
    }
    // Takes a page made by NewPage as the (empty) root of a new index.
    void SetRoot(const RecordAddress& root) {
        ++m_changes;
        m_root = root;
        m_path.depth = 0;
        MarkDefinitionChanged(false);
    }
    int32_t IndexNumber() const { return m_indexNumber; }
    const RecordAddress& DirectoryRecord() const { return m_directoryRecord; }
    bool IsUnique() const { return m_unique; }
    bool IsMaintained() const { return !m_notMaintained; }
    int16_t FirstFieldNumber() const { return m_fieldNumber; }
    const RecordAddress& Root() const { return m_root; }
    int32_t PageTotal() const {
        return (m_pageCount == IndexPageCountCleared ? 0 : m_pageCount) + m_pendingPageChange;
    }
    int KeyLength() const { return m_keyLength; }
    int EntrySize() const { return m_entrySize; }
    int Capacity() const { return m_capacity; }
    int Form() const { return m_form; }
    bool DamagedA() const { return m_damagedA; }
    bool DamagedB() const { return m_damagedB; }
    bool DefinitionChanged() const { return m_definitionChanged; }
    KeyDescriptor& Key() { return m_key; }
    const IndexPath& Path() const { return m_path; }

private:
    // Reads the definition again from the index directory (after another
    // program's commit); not for the directory's own indexes.
    void ReloadDefinition(FileSession* session);
    // Finds the path to the first entry not below the key; leafPage, when
    // given, takes the page of the path's last level.
    bool Descend(FileSession* session, const uint8_t* key, uint8_t** leafPage = nullptr);
    bool DescendToEdge(FileSession* session, bool last);
    bool Step(FileSession* session, bool forward, uint8_t** leafPage = nullptr);
    // The first entry of the page not below the key, or -1 after the last;
    // order is the key's byte order (worked out once for a whole descent).
    int Search(const uint8_t* page, int count, const uint8_t* key, const KeyByteOrder& order) const;
    int Order(const uint8_t* a, const uint8_t* b, const KeyByteOrder& order) const;
    bool ChildInBounds(const uint8_t* parent, int parentCount, int position, const uint8_t* page, int count,
                       const KeyByteOrder& order) const;
    bool TailEmpty(const uint8_t* page, int count) const;
    bool LeafSound(FileSession* session, const uint8_t* page);
    int16_t GiveUpOnPage(FileSession* session);
    void StartRetries();
    bool RetryAfterConflict(FileSession* session);
    // Whether the tree can be walked with the update lock held (no other
    // program changing it meanwhile).
    bool StandsUnderUpdateLock(FileSession* session);
    int16_t PageAllocationFailed(FileSession* session);
    int16_t PageUnreadable(FileSession* session, bool insert);
    bool CurrentMatches(FileSession* session, const uint8_t* key, bool& readable);
    int16_t SplitAndInsert(FileSession* session, int level, int offset, const uint8_t* key,
                           const RecordAddress& address);
    int16_t RemoveAt(FileSession* session, int level);
    int16_t FixParentKeys(FileSession* session, int level);
    void RemoveEntry(uint8_t* page, int offset, int count);
    void SetCount(uint8_t* page, int count);
    void FillFree(uint8_t* page, int from);
    bool IsFiller(const uint8_t* entry) const;
    bool IsSentinel(const uint8_t* entry) const;
    void FreeSubtree(FileSession* session, const RecordAddress& address, int depth, int32_t& budget);
    void Pack(const RecordAddress& address, uint8_t* out) const;
    void RememberDescent(FileSession* session, const uint8_t* key);
    bool ReuseDescent(FileSession* session, const uint8_t* key);
    void RememberFound(FileSession* session);
    bool ReuseFound(FileSession* session, const uint8_t* key, const RecordAddress& address);
    void RememberHighestPath(FileSession* session, const uint8_t* key);
    bool FollowsHighestPath(FileSession* session, const uint8_t* key) const;

    DataFileSlot* m_slot;
    int32_t m_indexNumber;
    RecordAddress m_directoryRecord;
    RecordAddress m_root;
    int m_form = IndexFormPlain;
    bool m_definitionChanged = false;
    bool m_cleared = false;
    int16_t m_fieldNumber = 0;
    bool m_unique = false;
    bool m_notMaintained = false;
    bool m_damagedB = false;
    bool m_damagedA = false;
    int m_keyLength = 0;
    int m_entrySize = 4;
    int m_capacity = 0;
    int m_splitCount = 0;
    int32_t m_pageCount = 0;
    int32_t m_pendingPageChange = 0;
    int m_tries = 0;
    int m_lockChecks = 0;       // looks under the update lock in this find
    bool m_readPastEnd = false; // a page read in this find lay past its file's end
    bool m_damageFound = false; // this find gave up on a page
    int32_t m_freedPages = 0;   // by the running clear
    bool m_partialKnown = false;
    bool m_firstSegmentPartial = false;
    KeyDescriptor m_key;
    IndexPath m_path;
    // Counts the changes made through the cursor to its definition and to
    // the pages above its leaves (an entry put into a leaf that has room
    // leaves them as they are): a remembered path is good only while it
    // stands still.
    uint32_t m_changes = 0;
    // The path of the last lookup by key, kept for an insert of the same key
    // that follows it (the unique check before a record is added): the
    // insert then need not descend again. Taken at most once.
    struct RememberedDescent {
        FileSession* session = nullptr; // none: nothing remembered
        int32_t generation = 0;         // the file's cache generation then
        int64_t discards = 0;           // the cache's discard count then
        uint32_t changes = 0;
        IndexPath path;
        uint8_t key[256];
    } m_descent;
    // The path of the entry the last find by key stood on, kept for the
    // removal of that same entry that follows it (a record found and then
    // deleted): the removal then need not descend again. Taken at most once.
    struct FoundEntry {
        FileSession* session = nullptr; // none: nothing remembered
        bool updating = false;
        int32_t generation = 0; // the file's cache generation then
        int64_t discards = 0;   // the cache's discard count then
        uint32_t changes = 0;
        IndexPath path;
    } m_found;
    // The pages above the leaf on the path of the last key that was above
    // every entry of each of them (a new highest key): keys added in
    // ascending order (record numbers) go that way again.
    struct HighestPath {
        FileSession* session = nullptr; // none: nothing remembered
        bool updating = false;
        int32_t generation = 0;
        int64_t discards = 0;
        uint32_t changes = 0;
        IndexPath path; // the pages above the leaf
        RecordAddress leaf;
        uint8_t key[256];
    } m_highest;
};
