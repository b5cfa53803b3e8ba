#include "data/records/index_cursor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/text/tick_count.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"

namespace {

class PinnedPage {
public:
    explicit PinnedPage(uint8_t* data) : m_data(data) { BlockCache::Pin(m_data); }
    ~PinnedPage() { BlockCache::Unpin(m_data); }
    PinnedPage(const PinnedPage&) = delete;
    PinnedPage& operator=(const PinnedPage&) = delete;

private:
    uint8_t* m_data;
};

// The page above the one a descent reads (or the page a step leaves), kept
// in the cache meanwhile.
struct PinnedParent {
    uint8_t* page = nullptr;
    int count = 0;
    int position = 0;
    PinnedParent() = default;
    PinnedParent(const PinnedParent&) = delete;
    PinnedParent& operator=(const PinnedParent&) = delete;
    ~PinnedParent() { Release(); }
    void Hold(uint8_t* held, int entries, int at) {
        Release();
        page = held;
        count = entries;
        position = at;
        BlockCache::Pin(page);
    }
    void Release() {
        if (page != nullptr)
            BlockCache::Unpin(page);
        page = nullptr;
    }
};

// The most bytes an entry can have: a 79-byte key and its address.
constexpr int MaxEntryBytes = 512;

} // namespace

IndexCursor::IndexCursor(DataFileSlot* slot, int32_t indexNumber, const RecordAddress& directoryRecord)
    : m_slot(slot), m_indexNumber(indexNumber), m_directoryRecord(directoryRecord) {
    m_key.Init(slot->File()->OrderingTable(), false);
}

void IndexCursor::Pack(const RecordAddress& address, uint8_t* out) const {
    PackBlockAddress(m_slot->File()->LayoutFlag(), address.segment, address.offset, address.block, out);
}

RecordAddress IndexCursor::EntryAddress(const uint8_t* entry) const {
    RecordAddress address;
    UnpackBlockAddress(m_slot->File()->LayoutFlag(), entry + m_keyLength, address);
    return address;
}

bool IndexCursor::NamesPage(const uint8_t* entry) const {
    RecordAddress address = EntryAddress(entry);
    return address.segment != 0 && address.offset == IndexPageEntry;
}

void IndexCursor::ComputeCapacity(int form, bool withSplitCount, int entrySize, int& capacity,
                                  int& splitCount) {
    capacity = (form == IndexFormFilled ? IndexFilledArea : IndexPlainArea) / std::max(entrySize, 1);
    splitCount = withSplitCount ? capacity : 0;
}

bool IndexCursor::TakeDefinition(FileSession* session, const uint8_t* definition, const uint8_t* segments,
                                 int32_t segmentLength) {
    ++m_changes;
    m_fieldNumber = static_cast<int16_t>(ReadBigEndian16(definition + IndexDefinitionField));
    m_unique = definition[IndexDefinitionUnique] != 0;
    m_notMaintained = definition[IndexDefinitionNotMaintained] != 0;
    m_damagedB = definition[IndexDefinitionDamagedB] != 0;
    m_damagedA = definition[IndexDefinitionDamagedA] != 0;
    UnpackBlockAddress(m_slot->File()->LayoutFlag(), definition + IndexDefinitionRoot, m_root);
    m_pageCount = static_cast<int32_t>(ReadBigEndian32(definition + IndexDefinitionPageCount));
    m_pendingPageChange = 0;
    m_keyLength = definition[IndexDefinitionKeyLength];
    m_entrySize = definition[IndexDefinitionEntrySize];
    m_capacity = ReadBigEndian16(definition + IndexDefinitionCapacity);
    m_splitCount = ReadBigEndian16(definition + IndexDefinitionSplit);
    m_form = definition[IndexDefinitionForm] != 0 ? IndexFormFilled : IndexFormPlain;
    m_key.Init(m_slot->File()->OrderingTable(), m_form == IndexFormFilled);
    m_key.ReadStored(m_form == IndexFormFilled, segments, segmentLength);
    m_definitionChanged = m_cleared = false;
    m_path.depth = 0;
    // A definition that does not describe its own pages would let page
    // walks run past the entries of a page.
    int most = (m_form == IndexFormFilled ? IndexFilledArea : IndexPlainArea) / std::max(m_entrySize, 1);
    bool sound = m_entrySize == m_keyLength + 4 && m_keyLength > 0 && m_capacity >= 2 && m_capacity <= most &&
                 m_key.KeyLength() == m_keyLength;
    // Keys are built segment by segment into buffers of the key's length;
    // a segment with a lead byte writes and compares that byte even when
    // its length leaves no room for it.
    for (int n = 0; sound && n < m_key.SegmentCount(); ++n) {
        const KeySegment& segment = m_key.Segment(n);
        const int lead = segment.noLeadByte ? 0 : 1;
        sound = segment.offset >= 0 && segment.length >= 0 &&
                segment.offset + std::max<int>(segment.length, lead) <= m_keyLength;
    }
    if (!sound) {
        MarkDamaged(session, true, false);
        return false;
    }
    return true;
}

void IndexCursor::MakeDefinition(const KeyDescriptor& key, bool unique, int16_t splitCount) {
    ++m_changes;
    m_key.CopyFrom(key);
    m_fieldNumber = key.SegmentCount() > 0 ? key.Segment(0).fieldNumber : 0;
    m_unique = unique;
    m_form = IndexFormPlain;
    m_keyLength = key.KeyLength();
    m_entrySize = m_keyLength + 4;
    int split = 0;
    ComputeCapacity(IndexFormPlain, false, m_entrySize, m_capacity, split);
    m_splitCount = splitCount;
    m_root = RecordAddress();
    m_pageCount = 0;
    m_pendingPageChange = 0;
    m_path.depth = 0;
    MarkDefinitionChanged(true);
}

void IndexCursor::StoreDefinition(uint8_t* definition) {
    definition[IndexDefinitionUnique] = m_unique ? 1 : 0;
    definition[IndexDefinitionNotMaintained] = m_notMaintained ? 1 : 0;
    definition[IndexDefinitionDamagedB] = m_damagedB ? 1 : 0;
    definition[IndexDefinitionDamagedA] = m_damagedA ? 1 : 0;
    Pack(m_root, definition + IndexDefinitionRoot);
    if (m_cleared) {
        WriteBigEndian16(m_fieldNumber, definition + IndexDefinitionField);
        definition[IndexDefinitionKeyLength] = static_cast<uint8_t>(m_keyLength);
        definition[IndexDefinitionEntrySize] = static_cast<uint8_t>(m_entrySize);
        WriteBigEndian16(m_capacity, definition + IndexDefinitionCapacity);
        WriteBigEndian16(m_splitCount, definition + IndexDefinitionSplit);
        definition[IndexDefinitionForm] = static_cast<uint8_t>(m_form);
    }
    int32_t stored = static_cast<int32_t>(ReadBigEndian32(definition + IndexDefinitionPageCount));
    if (m_pageCount == IndexPageCountCleared)
        stored = 0;
    if (m_pendingPageChange != 0 && stored >= 0) {
        stored = std::max(0, stored + m_pendingPageChange);
        m_pendingPageChange = 0;
    }
    WriteBigEndian32(stored, definition + IndexDefinitionPageCount);
    m_pageCount = stored;
    m_definitionChanged = m_cleared = false;
}

void IndexCursor::MarkDefinitionChanged(bool cleared) {
    m_definitionChanged = true;
    if (cleared)
        m_cleared = true;
    m_slot->m_indexDefinitionsChanged = true;
    m_slot->MarkChanged();
}

void IndexCursor::MarkDamaged(FileSession* session, bool flagA, bool flagB) {
    bool changed = (flagA && !m_damagedA) || (flagB && !m_damagedB);
    if (!changed)
        return;
    m_damagedA = m_damagedA || flagA;
    m_damagedB = m_damagedB || flagB;
    MarkDefinitionChanged(false);
    if (session == nullptr || session->IsUpdating())
        return;
    // Outside an update the flags are written at once.
    m_slot->WriteIndexDamage(session, this, flagA, flagB);
}

// A page could not be allocated: damaged flag B, and the allocation's error.
int16_t IndexCursor::PageAllocationFailed(FileSession* session) {
    int16_t code = session->PendingError();
    session->SetError(0, true);
    MarkDamaged(session, false, true);
    return code != 0 ? code : NoBlockAllocated;
}

// A page could not be read in a change: the index is damaged (flag B too
// for an insert).
int16_t IndexCursor::PageUnreadable(FileSession* session, bool insert) {
    session->SetError(0, true);
    MarkDamaged(session, true, insert);
    return ErrorIndexDamaged;
}

bool IndexCursor::IsFiller(const uint8_t* entry) const {
    for (int i = 0; i < m_keyLength; ++i)
        if (entry[i] != 0xFF)
            return false;
    return true;
}

bool IndexCursor::IsSentinel(const uint8_t* entry) const {
    if (m_form != IndexFormFilled || m_keyLength == 0 || entry[m_keyLength - 1] != 0xFE)
        return false;
    for (int i = 0; i + 1 < m_keyLength; ++i)
        if (entry[i] != 0xFF)
            return false;
    return true;
}

int IndexCursor::PageCount(const uint8_t* page) const {
    if (m_form != IndexFormFilled)
        return ReadBigEndian16(page + IndexPlainCount);
    int low = 0, high = m_capacity;
    while (low < high) {
        int mid = (low + high) / 2;
        if (IsFiller(page + mid * m_entrySize))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void IndexCursor::SetCount(uint8_t* page, int count) {
    if (m_form != IndexFormFilled)
        WriteBigEndian16(count, page + IndexPlainCount);
}

// The places from the given one on become free: zero in the plain form,
// filler in the filled one.
void IndexCursor::FillFree(uint8_t* page, int from) {
    int base = EntriesStart();
    int end = base + m_capacity * m_entrySize;
    int start = base + from * m_entrySize;
    if (start < end)
        std::memset(page + start, m_form == IndexFormFilled ? 0xFF : 0, static_cast<size_t>(end - start));
}

int IndexCursor::LastEntryOffset(const uint8_t* page) const {
    int count = PageCount(page);
    return count == 0 ? -1 : EntriesStart() + (count - 1) * m_entrySize;
}

bool IndexCursor::ReadPage(FileSession* session, const RecordAddress& address, uint8_t*& page, int& count) {
    if (session->PendingError() != 0)
        return false;
    if (address.segment == 0 || !session->Manager()->Cache().GetBlock(
                                    session, m_slot->File(), address.segment, address.block, page, false)) {
        // A page past the end of its file is no page another program is
        // writing: a growth is in the file before any page names it.
        if (session->PendingError() == FileShortRead)
            m_readPastEnd = true;
        session->SetError(0, true);
        return false;
    }
    if (m_form == IndexFormFilled) {
        if (page[MarkerOffset] != ((m_indexNumber >> 8) & 0xFF))
            return false;
    } else if (page[MarkerOffset] != MarkerIndexPage ||
               static_cast<int32_t>(ReadBigEndian32(page + IndexPlainNumber)) != m_indexNumber) {
        return false;
    }
    count = PageCount(page);
    // A count beyond the capacity would take entries from past the page.
    return count <= m_capacity;
}

// Check rule 3: a count below the entries the page holds would lose them;
// the address of the place after the last entry is zero in a plain page.
bool IndexCursor::TailEmpty(const uint8_t* page, int count) const {
    return m_form == IndexFormFilled || count >= m_capacity ||
           ReadBigEndian32(page + IndexPlainEntries + count * m_entrySize + m_keyLength) == 0;
}

// The order of two entries' keys (check rule 3).
int IndexCursor::Order(const uint8_t* a, const uint8_t* b, const KeyByteOrder& order) const {
    return order.Serves() ? order.Compare(a, b) : m_key.CompareKeys(a, b, false, false);
}

// Check rule 3 for a page a descent reached through the parent's entry at
// the position: its keys lie above the entry before that one and not above
// that entry itself (the last entry of a page bounds nothing).
bool IndexCursor::ChildInBounds(const uint8_t* parent, int parentCount, int position, const uint8_t* page,
                                int count, const KeyByteOrder& order) const {
    if (m_form == IndexFormFilled || count == 0)
        return true;
    const uint8_t* first = page + IndexPlainEntries;
    const uint8_t* last = first + (count - 1) * m_entrySize;
    return (position == IndexPlainEntries || Order(first, parent + position - m_entrySize, order) >= 0) &&
           (position == IndexPlainEntries + (parentCount - 1) * m_entrySize ||
            Order(last, parent + position, order) <= 0);
}

bool IndexCursor::NewPage(FileSession* session, RecordAddress& address, uint8_t*& page) {
    ++m_changes;
    if (!m_slot->File()->AllocateBlock(session, address, page))
        return false;
    if (m_form == IndexFormFilled) {
        std::memset(page, 0xFF, IndexFilledArea);
        WriteBigEndian16(m_indexNumber & 0xFFFF, page + MarkerOffset);
    } else {
        WriteBigEndian32(m_indexNumber, page + IndexPlainNumber);
        page[MarkerOffset] = MarkerIndexPage;
        page[MarkerOffset + 1] = MarkerIndexPage;
    }
    address.offset = IndexPageEntry;
    BlockCache::MarkDirty(page);
    ++m_pendingPageChange;
    MarkDefinitionChanged(false);
    return true;
}

void IndexCursor::FreePage(FileSession* session, const RecordAddress& address) {
    ++m_changes;
    m_slot->File()->FreeBlock(session, address.segment, address.block);
    --m_pendingPageChange;
    MarkDefinitionChanged(false);
}

void IndexCursor::InsertEntryAt(uint8_t* page, int offset, const uint8_t* key, const RecordAddress& address) {
    int moved = MarkerOffset - m_entrySize - offset;
    if (moved > 0)
        std::memmove(page + offset + m_entrySize, page + offset, static_cast<size_t>(moved));
    std::memcpy(page + offset, key, static_cast<size_t>(m_keyLength));
    Pack(address, page + offset + m_keyLength);
}

void IndexCursor::RemoveEntry(uint8_t* page, int offset, int count) {
    int end = EntriesStart() + count * m_entrySize;
    std::memmove(page + offset, page + offset + m_entrySize, static_cast<size_t>(end - offset - m_entrySize));
    FillFree(page, count - 1);
    SetCount(page, count - 1);
    BlockCache::MarkDirty(page);
}

KeyByteOrder::KeyByteOrder(const KeyDescriptor& key) {
    int end = 0;
    for (int n = 0; n < key.SegmentCount(); ++n) {
        const KeySegment& segment = key.Segment(n);
        if (segment.descending || segment.offset != end || segment.length < 0)
            return;
        end += segment.length;
        // Index keys are at most 255 bytes.
        if (end > 256)
            return;
        if (segment.binary)
            continue;
        int lead = segment.noLeadByte ? 0 : 1;
        // Type 2 compares through the ordering table, type 3 as doubles.
        if (segment.fieldType == 2 || segment.fieldType == 3)
            return;
        if ((segment.fieldType == 4 || segment.fieldType == 5) && segment.length - lead >= 4) {
            int at = segment.offset + lead;
            m_signBytes[at / 64] |= uint64_t(1) << (at % 64);
        }
    }
    m_length = end;
    m_serves = true;
}

// Check rule 3 at the leaf a descent ends on without finding its key: the
// place after its last entry empty, the entry found before the next one
// (the search put the key between it and the one before), and the leaf and
// the page above within the bounds of the entries there.
bool IndexCursor::LeafSound(FileSession* session, const uint8_t* page) {
    if (m_form == IndexFormFilled || m_path.depth == 0)
        return true;
    const KeyByteOrder order(m_key);
    const int count = PageCount(page);
    const int position = m_path.levels[m_path.depth - 1].offset;
    if (!TailEmpty(page, count))
        return false;
    if (position >= EntriesStart() && position < EntriesStart() + (count - 1) * m_entrySize &&
        Order(page + position, page + position + m_entrySize, order) > 0)
        return false;
    if (m_path.depth < 2)
        return true;
    // The page above is read again, the leaf pinned meanwhile (the cache
    // may have given the parent's entry up for another block).
    const RecordAddress& above = m_path.levels[m_path.depth - 2];
    uint8_t* parent = nullptr;
    int parentCount = 0;
    PinnedParent leaf;
    leaf.Hold(const_cast<uint8_t*>(page), count, position);
    return above.offset >= EntriesStart() && ReadPage(session, above, parent, parentCount) &&
           TailEmpty(parent, parentCount) && above.offset < EntriesStart() + parentCount * m_entrySize &&
           ChildInBounds(parent, parentCount, above.offset, page, count, order);
}

int IndexCursor::Search(const uint8_t* page, int count, const uint8_t* key, const KeyByteOrder& order) const {
    const uint8_t* entries = page + EntriesStart();
    int low = 0, high = count;
    if (m_form == IndexFormPlain && order.Serves()) {
        // A plain page has no sentinel: the byte order alone decides.
        while (low < high) {
            int mid = (low + high) / 2;
            if (order.Compare(entries + mid * m_entrySize, key) < 0)
                low = mid + 1;
            else
                high = mid;
        }
    } else {
        while (low < high) {
            int mid = (low + high) / 2;
            const uint8_t* entry = entries + mid * m_entrySize;
            if (!IsSentinel(entry) && (order.Serves() ? order.Compare(entry, key)
                                                      : m_key.CompareKeys(entry, key, false, false)) < 0)
                low = mid + 1;
            else
                high = mid;
        }
    }
    return low == count ? -1 : EntriesStart() + low * m_entrySize;
}

bool IndexCursor::Descend(FileSession* session, const uint8_t* key, uint8_t** leafPage) {
    m_path.depth = 0;
    RecordAddress current = m_root;
    if (current.segment == 0)
        return true;
    // Whether the key has been above every entry of each page so far: the
    // path of the highest keys, which keys in ascending order take again.
    bool highest = m_form != IndexFormFilled;
    if (highest && FollowsHighestPath(session, key)) {
        m_path = m_highest.path;
        current = m_highest.leaf;
        highest = false;
    }
    // The key's byte order holds for every page of the descent: the cache
    // reads that ReadPage makes do not change the index's key.
    const KeyByteOrder order(m_key);
    for (;;) {
        // A path deeper than any tree can be is a cycle of pages.
        if (m_path.depth >= IndexPathLevels)
            return false;
        uint8_t* page = nullptr;
        int count = 0;
        if (!ReadPage(session, current, page, count))
            return false;
        int position = Search(page, count, key, order);
        RecordAddress& level = m_path.levels[m_path.depth++];
        level = current;
        level.offset = static_cast<int16_t>(position);
        if (leafPage != nullptr)
            *leafPage = page;
        if (position < 0) {
            if (count == 0)
                return true;
            // Above every entry: the last one's child, or the place after
            // the last record entry.
            position = EntriesStart() + (count - 1) * m_entrySize;
        }
        RecordAddress child = EntryAddress(page + position);
        if (child.segment == 0 || child.offset != IndexPageEntry) {
            if (highest)
                RememberHighestPath(session, key);
            return true;
        }
        if (level.offset >= 0)
            highest = false;
        level.offset = static_cast<int16_t>(position);
        current = child;
    }
}

// The pages above the leaf, where the key was above every entry: a key not
// below it is above every entry there too (each was below the first key in
// every comparison the search made), so it takes the same pages.
void IndexCursor::RememberHighestPath(FileSession* session, const uint8_t* key) {
    if (m_path.depth < 2)
        return;
    m_highest.session = session;
    m_highest.updating = session->IsUpdating();
    m_highest.generation = m_slot->File()->CacheGeneration();
    m_highest.discards = session->Manager()->Cache().DiscardCount();
    m_highest.changes = m_changes;
    m_highest.path = m_path;
    m_highest.path.depth = static_cast<int16_t>(m_path.depth - 1);
    m_highest.leaf = m_path.levels[m_path.depth - 1];
    std::memcpy(m_highest.key, key, static_cast<size_t>(m_keyLength));
}

bool IndexCursor::FollowsHighestPath(FileSession* session, const uint8_t* key) const {
    return m_highest.session == session && m_highest.updating == session->IsUpdating() &&
           m_highest.changes == m_changes && m_highest.generation == m_slot->File()->CacheGeneration() &&
           m_highest.discards == session->Manager()->Cache().DiscardCount() &&
           m_key.CompareKeys(key, m_highest.key, false, false) >= 0;
}

bool IndexCursor::DescendToEdge(FileSession* session, bool last) {
    m_path.depth = 0;
    RecordAddress current = m_root;
    while (current.segment != 0) {
        if (m_path.depth >= IndexPathLevels)
            return false;
        uint8_t* page = nullptr;
        int count = 0;
        if (!ReadPage(session, current, page, count) || !TailEmpty(page, count))
            return false;
        if (count == 0) {
            m_path.depth = 0;
            return true;
        }
        int position = last ? LastEntryOffset(page) : EntriesStart();
        if (last && IsSentinel(page + position) && !NamesPage(page + position)) {
            if (count == 1) {
                m_path.depth = 0;
                return true;
            }
            position -= m_entrySize;
        }
        RecordAddress& level = m_path.levels[m_path.depth++];
        level = current;
        level.offset = static_cast<int16_t>(position);
        if (!NamesPage(page + position))
            return true;
        current = EntryAddress(page + position);
    }
    return true;
}

// Moves to the next or previous record entry; false with depth 0 at the
// end, false with depth kept when a page could not be read. A page given is
// the current leaf's, read since the path last changed with no block asked
// for after it; it then takes the page of the new current entry.
bool IndexCursor::Step(FileSession* session, bool forward, uint8_t** leafPage) {
    uint8_t* known = leafPage != nullptr ? *leafPage : nullptr;
    // Check rule 3: the key reached follows the key left, in this page or
    // the next one.
    // The page of the key left stays pinned until the step ends.
    const uint8_t* left = nullptr;
    PinnedParent leftPage;
    if (m_form != IndexFormFilled && m_path.depth > 0 && m_path.levels[m_path.depth - 1].offset >= 0) {
        const RecordAddress& at = m_path.levels[m_path.depth - 1];
        uint8_t* page = known;
        int count = 0;
        if (page == nullptr && !ReadPage(session, at, page, count))
            return false;
        if (at.offset + m_entrySize <= IndexPlainEntries + m_capacity * m_entrySize) {
            leftPage.Hold(page, 0, at.offset);
            left = page + at.offset;
        }
        known = page;
    }
    while (m_path.depth > 0) {
        RecordAddress& level = m_path.levels[m_path.depth - 1];
        uint8_t* page = known;
        int count = 0;
        known = nullptr;
        if (page != nullptr)
            count = PageCount(page);
        else if (!ReadPage(session, level, page, count))
            return false;
        int last = count == 0 ? -1 : EntriesStart() + (count - 1) * m_entrySize;
        int position = level.offset;
        int next;
        if (forward)
            next = position < 0 ? -1 : position + m_entrySize;
        else
            next = position < 0 ? last : position - m_entrySize;
        if (next < EntriesStart() || next > last || (IsSentinel(page + next) && !NamesPage(page + next))) {
            --m_path.depth;
            continue;
        }
        level.offset = static_cast<int16_t>(next);
        const uint8_t* entry = page + next;
        while (NamesPage(entry)) {
            if (m_path.depth >= IndexPathLevels)
                return false;
            RecordAddress child = EntryAddress(entry);
            if (!ReadPage(session, child, page, count) || !TailEmpty(page, count))
                return false;
            if (count == 0) {
                m_path.depth = 0;
                return false;
            }
            int place = forward ? EntriesStart() : LastEntryOffset(page);
            if (!forward && IsSentinel(page + place) && !NamesPage(page + place))
                place -= m_entrySize;
            RecordAddress& down = m_path.levels[m_path.depth++];
            down = child;
            down.offset = static_cast<int16_t>(place);
            entry = page + place;
        }
        if (left != nullptr) {
            const KeyByteOrder order(m_key);
            int sign = Order(left, entry, order);
            if (forward ? sign > 0 : sign < 0)
                return false;
        }
        if (leafPage != nullptr)
            *leafPage = page;
        return true;
    }
    return false;
}

void IndexCursor::StartRetries() {
    m_tries = 0;
    m_lockChecks = 0;
    m_readPastEnd = false;
    m_damageFound = false;
}

// A page found damaged where the find would answer from it: the index is
// marked damaged and the find answers 22 with DamageFound set.
int16_t IndexCursor::GiveUpOnPage(FileSession* session) {
    m_path.depth = 0;
    MarkDamaged(session, true, false);
    m_damageFound = true;
    return DataNotFound;
}

bool IndexCursor::RetryAfterConflict(FileSession* session) {
    ++m_changes;
    session->SetError(0, true);
    DataFile* file = m_slot->File();
    if (file->IsMultiUser())
        file->CheckChangeCounter();
    m_path.depth = 0;
    ReloadDefinition(session);
    // Check rule 2: where nobody else changes the file, what failed once
    // fails again; trying again could only step over it.
    if (file->OnlyReader(session))
        m_tries = IndexRetryLimit;
    if (m_readPastEnd || ++m_tries >= IndexRetryLimit) {
        // A reader of a multi-user file may have met pages another program
        // was changing: only what fails with the update lock held is damage.
        // The index is looked at under the lock a few times in one find, no
        // more: a page that fails on every try is damaged however sound the
        // rest looks.
        if (!m_readPastEnd && m_lockChecks < IndexLockCheckLimit && file->IsMultiUser() &&
            file->UpdateHolder() != session) {
            ++m_lockChecks;
            if (StandsUnderUpdateLock(session)) {
                // Sound: one more try (and, should it fail, one more check).
                m_tries = IndexRetryLimit - 1;
                return true;
            }
        }
        MarkDamaged(session, true, false);
        m_damageFound = true;
        return false;
    }
    return true;
}

bool IndexCursor::StandsUnderUpdateLock(FileSession* session) {
    DataFile* file = m_slot->File();
    if (file->UpdateHolder() != nullptr)
        return false;
    std::unique_ptr<FileSession> checking = MakeFileSession(session->Manager(), session->Context());
    FileSession& check = *checking;
    bool sound = false;
    if (check.BeginUpdate(true) == 0 && file->AcquireUpdateLock(&check, true)) {
        m_path.depth = 0;
        uint8_t* page = nullptr;
        int count = 0;
        sound = m_root.segment == 0 || (ReadPage(&check, m_root, page, count) &&
                                        DescendToEdge(&check, false) && check.PendingError() == 0);
        m_path.depth = 0;
    }
    check.EndUpdate(false, false, false);
    return sound;
}

int16_t IndexCursor::Insert(FileSession* session, const uint8_t* key, const RecordAddress& address) {
    if (session->PendingError() != 0)
        return DataPendingError;
    if (m_root.segment == 0) {
        uint8_t* page = nullptr;
        RecordAddress root;
        if (!NewPage(session, root, page))
            return PageAllocationFailed(session);

        InsertEntryAt(page, EntriesStart(), key, address);
        if (m_form == IndexFormFilled) {
            uint8_t sentinel[MaxEntryBytes];
            std::memset(sentinel, 0xFF, static_cast<size_t>(m_keyLength));
            sentinel[m_keyLength - 1] = 0xFE;
            InsertEntryAt(page, EntriesStart() + m_entrySize, sentinel, RecordAddress());
        }
        SetCount(page, 1);
        BlockCache::MarkDirty(page);
        m_root = root;
        MarkDefinitionChanged(false);
        return 0;
    }
    if (!ReuseDescent(session, key) && (!Descend(session, key) || m_path.depth == 0))
        return PageUnreadable(session, true);

    int level = m_path.depth - 1;
    return SplitAndInsert(session, level, m_path.levels[level].offset, key, address);
}

int16_t IndexCursor::SplitAndInsert(FileSession* session, int level, int offset, const uint8_t* key,
                                    const RecordAddress& address) {
    uint8_t entryKey[MaxEntryBytes];
    std::memcpy(entryKey, key, static_cast<size_t>(m_keyLength));
    RecordAddress entryAddress = address;
    for (;;) {
        uint8_t* page = nullptr;
        int count = 0;
        if (!ReadPage(session, m_path.levels[level], page, count))
            return PageUnreadable(session, true);

        if (offset < 0)
            offset = EntriesStart() + count * m_entrySize;
        if (count < m_capacity) {
            InsertEntryAt(page, offset, entryKey, entryAddress);
            SetCount(page, count + 1);
            BlockCache::MarkDirty(page);
            return 0;
        }
        // Split: the first n entries go to a new page.
        PinnedPage pin(page);
        RecordAddress added;
        uint8_t* fresh = nullptr;
        if (!NewPage(session, added, fresh))
            return PageAllocationFailed(session);

        int n = m_splitCount >= 1 ? m_splitCount - 1 : (m_capacity + 1) / 2;
        n = std::clamp(n, 1, m_capacity - 1);
        int at = (offset - EntriesStart()) / m_entrySize;
        std::vector<uint8_t> all(static_cast<size_t>((m_capacity + 1) * m_entrySize));
        const uint8_t* entries = page + EntriesStart();
        std::memcpy(all.data(), entries, static_cast<size_t>(at * m_entrySize));
        std::memcpy(all.data() + at * m_entrySize, entryKey, static_cast<size_t>(m_keyLength));
        Pack(entryAddress, all.data() + at * m_entrySize + m_keyLength);
        std::memcpy(all.data() + (at + 1) * m_entrySize, entries + at * m_entrySize,
                    static_cast<size_t>((count - at) * m_entrySize));
        int newCount = n + (at < n ? 1 : 0);
        int oldCount = count + 1 - newCount;
        std::memcpy(fresh + EntriesStart(), all.data(), static_cast<size_t>(newCount * m_entrySize));
        FillFree(fresh, newCount);
        SetCount(fresh, newCount);
        BlockCache::MarkDirty(fresh);
        std::memcpy(page + EntriesStart(), all.data() + newCount * m_entrySize,
                    static_cast<size_t>(oldCount * m_entrySize));
        FillFree(page, oldCount);
        SetCount(page, oldCount);
        BlockCache::MarkDirty(page);
        // The separator names the new page by its highest key.
        std::memcpy(entryKey, fresh + EntriesStart() + (newCount - 1) * m_entrySize,
                    static_cast<size_t>(m_keyLength));
        entryAddress = added;
        if (level == 0) {
            // The root stays where it is: its entries move to a copy.
            PinnedPage pinFresh(fresh);
            RecordAddress copy;
            uint8_t* copied = nullptr;
            if (!NewPage(session, copy, copied))
                return PageAllocationFailed(session);

            int from = m_form == IndexFormFilled ? 0 : IndexPlainCount;
            std::memcpy(copied + from, page + from, static_cast<size_t>(MarkerOffset - from));
            BlockCache::MarkDirty(copied);
            uint8_t lastKey[MaxEntryBytes];
            std::memcpy(lastKey, page + EntriesStart() + (oldCount - 1) * m_entrySize,
                        static_cast<size_t>(m_keyLength));
            if (m_form == IndexFormFilled) {
                std::memset(lastKey, 0xFF, static_cast<size_t>(m_keyLength));
                lastKey[m_keyLength - 1] = 0xFE;
            }
            FillFree(page, 0);
            std::memset(page + EntriesStart(), m_form == IndexFormFilled ? 0xFF : 0,
                        static_cast<size_t>(MarkerOffset - EntriesStart()));
            InsertEntryAt(page, EntriesStart(), entryKey, entryAddress);
            InsertEntryAt(page, EntriesStart() + m_entrySize, lastKey, copy);
            SetCount(page, 2);
            BlockCache::MarkDirty(page);
            return 0;
        }
        // One level up: the old page's entry takes its new last key and the
        // separator goes in before it.
        uint8_t oldLast[MaxEntryBytes];
        std::memcpy(oldLast, page + EntriesStart() + (oldCount - 1) * m_entrySize,
                    static_cast<size_t>(m_keyLength));
        --level;
        offset = m_path.levels[level].offset;
        uint8_t* parent = nullptr;
        int parentCount = 0;
        if (offset < 0 || !ReadPage(session, m_path.levels[level], parent, parentCount))
            return PageUnreadable(session, true);

        if (!IsSentinel(parent + offset)) {
            std::memcpy(parent + offset, oldLast, static_cast<size_t>(m_keyLength));
            BlockCache::MarkDirty(parent);
        }
    }
}

int16_t IndexCursor::Remove(FileSession* session, const uint8_t* key, const RecordAddress& address) {
    if (session->PendingError() != 0)
        return DataPendingError;
    const bool found = ReuseFound(session, key, address);
    ++m_changes;
    if (!found && !Descend(session, key))
        return PageUnreadable(session, false);

    if (m_path.depth == 0 || m_path.levels[m_path.depth - 1].offset < 0)
        return DataDamaged;
    uint8_t* page = nullptr;
    int count = 0;
    const RecordAddress& leaf = m_path.levels[m_path.depth - 1];
    if (!ReadPage(session, leaf, page, count))
        return PageUnreadable(session, false);

    const uint8_t* entry = page + leaf.offset;
    if (IsSentinel(entry) || m_key.CompareKeys(entry, key, false, false) != 0 ||
        !SameAddress(EntryAddress(entry), address))
        return DataDamaged;
    return RemoveAt(session, m_path.depth - 1);
}

int16_t IndexCursor::RemoveAt(FileSession* session, int level) {
    for (;;) {
        uint8_t* page = nullptr;
        int count = 0;
        const RecordAddress here = m_path.levels[level];
        if (!ReadPage(session, here, page, count) || here.offset < 0 || count == 0)
            return PageUnreadable(session, false);

        bool wasLast = here.offset == LastEntryOffset(page);
        RemoveEntry(page, here.offset, count);
        int left = count - 1;
        if (level == 0)
            return 0; // an empty root stays
        if (left == 0) {
            FreePage(session, here);
            --level;
            continue;
        }
        if (left == 1 && m_form == IndexFormPlain) {
            // The one entry left takes the place of the entry naming its page.
            uint8_t only[MaxEntryBytes];
            std::memcpy(only, page + EntriesStart(), static_cast<size_t>(m_entrySize));
            FreePage(session, here);
            const RecordAddress& up = m_path.levels[level - 1];
            uint8_t* parent = nullptr;
            int parentCount = 0;
            if (!ReadPage(session, up, parent, parentCount) || up.offset < 0)
                return PageUnreadable(session, false);

            std::memcpy(parent + up.offset, only, static_cast<size_t>(m_entrySize));
            BlockCache::MarkDirty(parent);
            if (up.offset == LastEntryOffset(parent))
                return FixParentKeys(session, level - 1);
            return 0;
        }
        if (wasLast)
            return FixParentKeys(session, level);
        return 0;
    }
}

// The page at the level has a new last key: its parent's entry takes it,
// and so on upwards while the changed entry is the last of its page.
int16_t IndexCursor::FixParentKeys(FileSession* session, int level) {
    while (level > 0) {
        uint8_t* page = nullptr;
        int count = 0;
        if (!ReadPage(session, m_path.levels[level], page, count))
            return PageUnreadable(session, false);

        int last = LastEntryOffset(page);
        if (last < 0)
            return 0;
        uint8_t lastKey[MaxEntryBytes];
        std::memcpy(lastKey, page + last, static_cast<size_t>(m_keyLength));
        const RecordAddress& up = m_path.levels[level - 1];
        uint8_t* parent = nullptr;
        int parentCount = 0;
        if (!ReadPage(session, up, parent, parentCount) || up.offset < 0)
            return PageUnreadable(session, false);

        if (IsSentinel(parent + up.offset))
            return 0;
        std::memcpy(parent + up.offset, lastKey, static_cast<size_t>(m_keyLength));
        BlockCache::MarkDirty(parent);
        if (up.offset != LastEntryOffset(parent))
            return 0;
        --level;
    }
    return 0;
}

int16_t IndexCursor::ReplaceEntryAddress(FileSession* session, const uint8_t* key,
                                         const RecordAddress& oldAddress, const RecordAddress& newAddress) {
    if (session->PendingError() != 0)
        return DataPendingError;
    ++m_changes;
    if (!Descend(session, key) || m_path.depth == 0)
        return DataDamaged;
    const RecordAddress& leaf = m_path.levels[m_path.depth - 1];
    uint8_t* page = nullptr;
    int count = 0;
    if (leaf.offset < 0 || !ReadPage(session, leaf, page, count))
        return DataDamaged;
    uint8_t* entry = page + leaf.offset;
    if (m_key.CompareKeys(entry, key, false, false) != 0 || !SameAddress(EntryAddress(entry), oldAddress))
        return DataDamaged;
    Pack(newAddress, entry + m_keyLength);
    BlockCache::MarkDirty(page);
    return 0;
}

void IndexCursor::FreeSubtree(FileSession* session, const RecordAddress& address, int depth,
                              int32_t& budget) {
    uint8_t* page = nullptr;
    int count = 0;
    // Unreadable pages keep their blocks; a cycle is cut by the depth and by
    // the number of blocks the file has.
    if (depth >= IndexPathLevels || budget <= 0 || !ReadPage(session, address, page, count)) {
        session->SetError(0, true);
        return;
    }
    --budget;
    // Long clears keep the program's windows alive and the working message
    // counting.
    if (++m_freedPages % 10 == 0) {
        UserDialogs().setWorkingMessageProgress(0, 10, true);
        IdleWait(true, 20);
    }
    std::vector<RecordAddress> children;
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = page + EntriesStart() + i * m_entrySize;
        if (NamesPage(entry))
            children.push_back(EntryAddress(entry));
    }
    for (const RecordAddress& child : children)
        FreeSubtree(session, child, depth + 1, budget);
    FreePage(session, address);
}

bool IndexCursor::Clear(FileSession* session) {
    ++m_changes;
    int32_t budget = 0;
    for (int s = 1; s <= m_slot->File()->SegmentCount(); ++s)
        budget += m_slot->File()->SegmentInfo(s).size;
    m_freedPages = 0;
    if (m_root.segment != 0)
        FreeSubtree(session, m_root, 0, budget);
    m_root = RecordAddress();
    m_path.depth = 0;
    m_form = IndexFormPlain;
    ComputeCapacity(IndexFormPlain, m_splitCount != 0, m_entrySize, m_capacity, m_splitCount);
    m_notMaintained = m_damagedA = m_damagedB = false;
    m_pendingPageChange = 0;
    m_pageCount = IndexPageCountCleared;
    // The key stays as it is stored: the entries made after the clear must
    // have the layout the stored segment list gives back when the index is
    // read again.
    MarkDefinitionChanged(true);
    return true;
}

bool IndexCursor::FindExact(FileSession* session, const uint8_t* key, RecordAddress& address, bool& equal,
                            bool firstSegmentOnly, bool allButLast) {
    address = RecordAddress();
    equal = false;
    StartRetries();
    // The leaf's page as the descent or the step read it: nothing is read
    // between them and its use.
    uint8_t* page = nullptr;
    while (!Descend(session, key, &page))
        if (!RetryAfterConflict(session))
            return session->PendingError() == 0;
    RememberDescent(session, key);
    if (m_path.depth == 0)
        return true;
    // Check rule 3: a key not found is an answer of a sound leaf only. A
    // look for a key's user part alone (whether a unique key is free) is no
    // answer a reader is given, and is left to the index's own checks.
    const bool answer = !firstSegmentOnly && !allButLast;
    if (m_path.levels[m_path.depth - 1].offset < 0) {
        if (answer && !LeafSound(session, page)) {
            GiveUpOnPage(session);
            return session->PendingError() == 0;
        }
        if (!Step(session, true, &page))
            return session->PendingError() == 0;
    }
    const RecordAddress& leaf = m_path.levels[m_path.depth - 1];
    address = EntryAddress(page + leaf.offset);
    equal = m_key.CompareKeys(page + leaf.offset, key, firstSegmentOnly, allButLast) == 0;
    if (!equal && answer && !LeafSound(session, page)) {
        address = RecordAddress();
        GiveUpOnPage(session);
    }
    return true;
}

// Whether the current entry's key equals the key without its last segment;
// readable tells whether its page could be read.
void IndexCursor::RememberDescent(FileSession* session, const uint8_t* key) {
    m_descent.session = session;
    m_descent.generation = m_slot->File()->CacheGeneration();
    m_descent.discards = session->Manager()->Cache().DiscardCount();
    m_descent.changes = m_changes;
    m_descent.path = m_path;
    std::memcpy(m_descent.key, key, static_cast<size_t>(m_keyLength));
}

// Takes the remembered path when it was found for this key by this session
// and nothing has changed the tree since (nor another program, which would
// have moved the cache generation); its leaf entry is checked to still be
// the first not below the key.
bool IndexCursor::ReuseDescent(FileSession* session, const uint8_t* key) {
    FileSession* remembered = m_descent.session;
    m_descent.session = nullptr;
    if (remembered != session || m_descent.changes != m_changes ||
        m_descent.generation != m_slot->File()->CacheGeneration() ||
        m_descent.discards != session->Manager()->Cache().DiscardCount() || m_descent.path.depth == 0 ||
        std::memcmp(m_descent.key, key, static_cast<size_t>(m_keyLength)) != 0)
        return false;
    const RecordAddress& leaf = m_descent.path.levels[m_descent.path.depth - 1];
    uint8_t* page = nullptr;
    int count = 0;
    if (leaf.offset < EntriesStart() || !ReadPage(session, leaf, page, count) ||
        leaf.offset > LastEntryOffset(page) || NamesPage(page + leaf.offset) ||
        m_key.CompareKeys(page + leaf.offset, key, false, false) < 0 ||
        (leaf.offset > EntriesStart() &&
         m_key.CompareKeys(page + leaf.offset - m_entrySize, key, false, false) >= 0))
        return false;
    m_path = m_descent.path;
    return true;
}

void IndexCursor::RememberFound(FileSession* session) {
    m_found.session = session;
    m_found.updating = session->IsUpdating();
    m_found.generation = m_slot->File()->CacheGeneration();
    m_found.discards = session->Manager()->Cache().DiscardCount();
    m_found.changes = m_changes;
    m_found.path = m_path;
}

// Takes the path of the entry last found when that entry is the one to go
// (its key and address) and nothing has changed the pages above the leaves
// since: an entry lies in one page, which one entry of its parent names, so
// the path to it is the one a descent for its key finds. Entries put into
// the leaf meanwhile may have moved it, so the entry is checked where the
// path names it, and the one before it to be lower, as the descent's search
// would have it.
bool IndexCursor::ReuseFound(FileSession* session, const uint8_t* key, const RecordAddress& address) {
    FileSession* remembered = m_found.session;
    m_found.session = nullptr;
    if (remembered != session || m_found.updating != session->IsUpdating() || m_found.changes != m_changes ||
        m_found.generation != m_slot->File()->CacheGeneration() ||
        m_found.discards != session->Manager()->Cache().DiscardCount() || m_found.path.depth == 0)
        return false;
    const RecordAddress& leaf = m_found.path.levels[m_found.path.depth - 1];
    uint8_t* page = nullptr;
    int count = 0;
    if (leaf.offset < EntriesStart() || !ReadPage(session, leaf, page, count) ||
        leaf.offset > LastEntryOffset(page))
        return false;
    const uint8_t* entry = page + leaf.offset;
    if (IsSentinel(entry) || NamesPage(entry) || m_key.CompareKeys(entry, key, false, false) != 0 ||
        !SameAddress(EntryAddress(entry), address) ||
        (leaf.offset > EntriesStart() && m_key.CompareKeys(entry - m_entrySize, key, false, false) >= 0))
        return false;
    m_path = m_found.path;
    return true;
}

bool IndexCursor::CurrentMatches(FileSession* session, const uint8_t* key, bool& readable) {
    const RecordAddress& at = m_path.levels[m_path.depth - 1];
    uint8_t* page = nullptr;
    int count = 0;
    readable = at.offset >= 0 && ReadPage(session, at, page, count);
    return readable && m_key.CompareKeys(page + at.offset, key, false, true) == 0;
}

int16_t IndexCursor::Find(int mode, FileSession* session, const uint8_t* key, int32_t keyLength,
                          RecordAddress& address, uint8_t* foundKey) {
    if (session->PendingError() != 0)
        return DataPendingError;
    // The caller's key buffers have the length the definition had when it
    // called; a definition read again on the way may have another.
    const int32_t lengthAtCall = m_keyLength;
    // The search key: the given one, zeros after it. A step from the current
    // entry needs none, so it is made at its first use (before the found key
    // is written, which may be the given key's buffer).
    uint8_t search[MaxEntryBytes];
    bool searchMade = false;
    auto searchKey = [&]() -> const uint8_t* {
        if (!searchMade) {
            std::memset(search, 0, sizeof search);
            if (key != nullptr)
                std::memcpy(search, key, static_cast<size_t>(std::clamp(keyLength, 0, lengthAtCall)));
            searchMade = true;
        }
        return search;
    };
    if (mode != FindNext && mode != FindPrevious)
        searchKey();
    DataFile* file = m_slot->File();
    // Another program committed: its pages and definition are read again.
    if (mode != FindNext && mode != FindPrevious && file->IsMultiUser() && file->CheckChangeCounter()) {
        m_path.depth = 0;
        ReloadDefinition(session);
    }
    StartRetries();
    const RecordAddress current = address;
    // The page of the current entry as the descent or the step that found it
    // read it, when no block was asked for after that.
    uint8_t* steppedPage = nullptr;
    for (;;) {
        bool ok = true;
        steppedPage = nullptr;
        if (mode == FindFirst || mode == FindLast) {
            ok = DescendToEdge(session, mode == FindLast);
        } else if (mode == FindNext || mode == FindPrevious) {
            bool onCurrent = false;
            uint8_t* leaf = nullptr;
            if (m_path.depth > 0) {
                const RecordAddress& at = m_path.levels[m_path.depth - 1];
                int count = 0;
                onCurrent = at.offset >= 0 && ReadPage(session, at, leaf, count) &&
                            SameAddress(EntryAddress(leaf + at.offset), current);
                session->SetError(0, true);
            }
            if (onCurrent) {
                ok = Step(session, mode == FindNext, &leaf) || m_path.depth == 0;
                if (ok && m_path.depth > 0)
                    steppedPage = leaf;
            } else if ((ok = Descend(session, searchKey()))) {
                bool stepOnce = true;
                if (mode == FindNext && m_path.depth > 0 && m_path.levels[m_path.depth - 1].offset >= 0) {
                    const RecordAddress& at = m_path.levels[m_path.depth - 1];
                    uint8_t* page = nullptr;
                    int count = 0;
                    ok = ReadPage(session, at, page, count);
                    stepOnce = ok && m_key.CompareKeys(page + at.offset, searchKey(), false, false) == 0;
                }
                if (ok && m_path.depth > 0 && stepOnce)
                    ok = Step(session, mode == FindNext) || m_path.depth == 0;
            }
        } else {
            uint8_t* leaf = nullptr;
            ok = Descend(session, search, &leaf);
            // Check rule 3: a key above every key of its leaf is no answer
            // before the leaf is known sound.
            if (ok && m_path.depth > 0 && m_path.levels[m_path.depth - 1].offset < 0 &&
                !LeafSound(session, leaf))
                return GiveUpOnPage(session);
            if (ok && m_path.depth > 0 && m_path.levels[m_path.depth - 1].offset < 0)
                ok = Step(session, true, &leaf) || m_path.depth == 0;
            if (ok && m_path.depth > 0)
                steppedPage = leaf;
            if (ok && mode == FindLastWithKey && m_path.depth > 0 && CurrentMatches(session, search, ok)) {
                // Forward while the user part stays equal, then back to the
                // last such entry.
                steppedPage = nullptr;
                for (;;) {
                    IndexPath before = m_path;
                    if (!Step(session, true)) {
                        if (m_path.depth != 0)
                            ok = false;
                        else
                            m_path = before;
                        break;
                    }
                    if (!CurrentMatches(session, search, ok)) {
                        if (ok)
                            m_path = before;
                        break;
                    }
                }
            }
        }
        if (ok)
            break;
        if (!RetryAfterConflict(session))
            return DataNotFound;
    }
    // A key of another length than the caller's is no answer to its search.
    if (m_path.depth == 0 || m_keyLength != lengthAtCall)
        return DataNotFound;
    const RecordAddress& at = m_path.levels[m_path.depth - 1];
    uint8_t* page = steppedPage;
    int count = 0;
    if (at.offset < 0 || (page == nullptr && !ReadPage(session, at, page, count)))
        return DataNotFound;
    address = EntryAddress(page + at.offset);
    if (foundKey != nullptr)
        std::memcpy(foundKey, page + at.offset, static_cast<size_t>(m_keyLength));
    // A record found by key is often deleted next. Steps through the index
    // (a scan) need not remember.
    if (mode != FindNext && mode != FindPrevious)
        RememberFound(session);
    if (mode == FindByKey || mode == FindLastWithKey) {
        if (m_key.CompareKeys(page + at.offset, search, false, true) == 0)
            return DataFoundEqual;
        // Check rule 3: a key not found is an answer of a sound leaf only.
        return LeafSound(session, page) ? 0 : GiveUpOnPage(session);
    }
    return 0;
}

int16_t IndexCursor::FindWithFilter(int direction, FileSession* session, RecordAddress& address, uint8_t* key,
                                    const std::function<bool(const KeyDescriptor&, const uint8_t*)>& filter) {
    int mode = direction == 0 ? FindNext : FindPrevious;
    for (;;) {
        int16_t code = Find(mode, session, key, m_keyLength, address, key);
        if (code != 0 || filter(m_key, key))
            return code;
    }
}

bool IndexCursor::IsFirstSegmentPartial(KeySource* row) {
    if (!m_partialKnown && row != nullptr && m_key.SegmentCount() > 0) {
        m_firstSegmentPartial = m_key.IsSegmentPartial(0, row);
        m_partialKnown = true;
    }
    return m_firstSegmentPartial;
}

bool IndexCursor::ServesColumnLookup(KeySource* row, bool checkLength, bool singleSegmentOnly,
                                     bool withoutCalculation, bool withCalculation) {
    if (m_key.SegmentCount() == 0 || (singleSegmentOnly && m_key.SegmentCount() != 1))
        return false;
    if (!m_key.SegmentServes(0, row, false, withoutCalculation, withCalculation))
        return false;
    return !checkLength || !IsFirstSegmentPartial(row);
}

bool IndexCursor::IsSameIndex(const IndexCursor& other) const {
    return m_slot == other.m_slot && m_fieldNumber == other.m_fieldNumber &&
           m_key.FirstSegmentFolds() == other.m_key.FirstSegmentFolds();
}

void IndexCursor::ReloadDefinition(FileSession* session) {
    // The directory's own indexes describe where the definitions are.
    // Changes of this program not yet written are newer than what is stored.
    if (m_slot == m_slot->File()->IndexDirectory() || m_directoryRecord.segment == 0 || m_definitionChanged)
        return;
    int16_t pending = session->PendingError();
    if (!m_slot->ReloadCursorDefinition(session, this))
        session->SetError(pending, true);
}

bool IndexCursor::GetKeySegmentValue(FileSession* session, const RecordAddress& address, int16_t fieldNumber,
                                     ValueCell& out) {
    if (m_path.depth == 0)
        return false;
    const RecordAddress& at = m_path.levels[m_path.depth - 1];
    uint8_t* page = nullptr;
    int count = 0;
    if (at.offset < 0 || !ReadPage(session, at, page, count)) {
        session->SetError(0, true);
        return false;
    }
    const uint8_t* entry = page + at.offset;
    if (!SameAddress(EntryAddress(entry), address))
        return false;
    return m_key.DecodeSegmentValue(entry, fieldNumber, out);
}
