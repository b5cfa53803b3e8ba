#include "data/files/held_block_spill.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "data/data_errors.h"
#include "data/files/data_file_format.h"

namespace {

constexpr int32_t ChunkBytes = HeldBlockSpill::ChunkBlocks * BlockSize;
// A chunk in the file: its blocks, then the block of each slot as the
// tables of places name it (what a chunk read back needs to know which of
// its slots still hold a spilled block).
constexpr int32_t ChunkStride =
    ChunkBytes + HeldBlockSpill::ChunkBlocks * static_cast<int32_t>(sizeof(uint32_t));

// Where a slot's bytes lie in the file.
int32_t OffsetOfSlot(int64_t slot) {
    const int64_t chunk = slot / HeldBlockSpill::ChunkBlocks;
    return static_cast<int32_t>(chunk * ChunkStride +
                                (slot - chunk * HeldBlockSpill::ChunkBlocks) * BlockSize);
}

static_assert(MaxSegmentBlocks <= (1 << 19));
// Every slot of a file of 32-bit offsets has a place in an entry's 23 bits.
static_assert((int64_t{INT32_MAX} / ChunkStride + 1) * HeldBlockSpill::ChunkBlocks +
                  HeldBlockSpill::ChunkBlocks + 2 <
              (int64_t{1} << 23));

// Sixty-four bytes at a time: a block that is not zeros nearly always shows
// it in its first ones, and a block of zeros (a block given back) is passed
// in a few steps rather than byte by byte.
bool AllZeros(const uint8_t* data) {
    for (int32_t at = 0; at < BlockSize; at += 64) {
        uint64_t any = 0;
        for (int32_t word = 0; word < 64; word += 8) {
            uint64_t value;
            std::memcpy(&value, data + at + word, sizeof value);
            any |= value;
        }
        if (any != 0)
            return false;
    }
    return true;
}

} // namespace

int HeldBlockSpill::FileIndexOf(const Key& key) const {
    for (size_t index = 0; index < m_files.size(); ++index)
        if (m_files[index].handle == key.handle && m_files[index].port == key.port &&
            m_files[index].count > 0)
            return static_cast<int>(index);
    return -1;
}

const HeldBlockSpill::BlockEntry* HeldBlockSpill::Locate(const Key& key, int& index) const {
    if (m_count == 0 || key.block < 0 || key.block >= MaxSegmentBlocks)
        return nullptr;
    index = FileIndexOf(key);
    if (index < 0)
        return nullptr;
    const FileRecords& file = m_files[static_cast<size_t>(index)];
    size_t page = static_cast<size_t>(key.block) / PageBlocks;
    if (page >= file.pages.size() || !file.pages[page])
        return nullptr;
    const BlockEntry& entry = file.pages[page]->entries[key.block % PageBlocks];
    return entry.where == NotSpilled ? nullptr : &entry;
}

// The entry of a block about to be recorded, made where there is none (its
// where then NotSpilled); null when no more segment files can be told apart.
HeldBlockSpill::BlockEntry* HeldBlockSpill::MakeEntry(const Key& key, uint32_t& reference) {
    int index = FileIndexOf(key);
    if (index < 0) {
        for (size_t free = 0; free < m_files.size() && index < 0; ++free)
            if (m_files[free].count == 0)
                index = static_cast<int>(free);
        if (index < 0) {
            if (m_files.size() >= MostFiles)
                return nullptr;
            index = static_cast<int>(m_files.size());
            m_files.emplace_back();
        }
        m_files[static_cast<size_t>(index)].handle = key.handle;
        m_files[static_cast<size_t>(index)].port = key.port;
    }
    FileRecords& file = m_files[static_cast<size_t>(index)];
    size_t page = static_cast<size_t>(key.block) / PageBlocks;
    if (page >= file.pages.size())
        file.pages.resize(page + 1);
    if (!file.pages[page])
        file.pages[page] = std::make_unique<Page>();
    reference = ReferenceOf(index, key.block);
    return &file.pages[page]->entries[key.block % PageBlocks];
}

HeldBlockSpill::BlockEntry* HeldBlockSpill::EntryIfAny(uint32_t reference) {
    const size_t index = reference >> BlockBits;
    const uint32_t block = reference & ((1u << BlockBits) - 1);
    if (index >= m_files.size() || m_files[index].count == 0)
        return nullptr;
    FileRecords& file = m_files[index];
    const size_t page = block / PageBlocks;
    if (page >= file.pages.size() || !file.pages[page])
        return nullptr;
    BlockEntry& entry = file.pages[page]->entries[block % PageBlocks];
    return entry.where == NotSpilled ? nullptr : &entry;
}

HeldBlockSpill::BlockEntry& HeldBlockSpill::EntryOf(uint32_t reference) {
    FileRecords& file = m_files[reference >> BlockBits];
    uint32_t block = reference & ((1u << BlockBits) - 1);
    return file.pages[block / PageBlocks]->entries[block % PageBlocks];
}

HeldBlockSpill::Record HeldBlockSpill::Decode(const FileRecords& file, size_t fileIndex, int32_t block,
                                              const BlockEntry& entry) const {
    Record record;
    record.key = Key{file.handle, file.port, block};
    const Owner& owner = m_owners[entry.owner];
    record.dataFile = owner.dataFile;
    record.holder = owner.holder;
    record.file = owner.file;
    record.mark = owner.mark;
    record.partial = entry.partial != 0;
    if (record.partial) {
        const Range& range = m_ranges.at(ReferenceOf(static_cast<int>(fileIndex), block));
        record.rangeStart = range.start;
        record.rangeLength = range.length;
    }
    return record;
}

std::optional<HeldBlockSpill::Record> HeldBlockSpill::Find(const Key& key) const {
    int index = -1;
    const BlockEntry* entry = Locate(key, index);
    if (entry == nullptr)
        return std::nullopt;
    return Decode(m_files[static_cast<size_t>(index)], static_cast<size_t>(index), key.block, *entry);
}

// The owners are few (a data file's segments for each session that spills,
// a mark or two for each): the last one taken is tried first, then the
// table. Marks never take the room of an owner: with the table full, two
// owners that differ by their mark alone become one, unmarked.
uint32_t HeldBlockSpill::OwnerOf(const Record& description) {
    if (m_lastOwner < m_owners.size()) {
        Owner& last = m_owners[m_lastOwner];
        if (last.uses > 0 && last.dataFile == description.dataFile && last.holder == description.holder &&
            last.file == description.file && last.mark == description.mark) {
            ++last.uses;
            return m_lastOwner;
        }
    }
    uint32_t owner = OwnerOf(description, description.mark);
    if (owner >= MostOwners && MergeMarkedOwners())
        owner = OwnerOf(description, description.mark);
    if (owner >= MostOwners && description.mark != 0)
        owner = OwnerOf(description, 0);
    return owner;
}

uint32_t HeldBlockSpill::OwnerOf(const Record& description, uint32_t mark) {
    auto same = [&](const Owner& owner) {
        return owner.uses > 0 && owner.dataFile == description.dataFile &&
               owner.holder == description.holder && owner.file == description.file && owner.mark == mark;
    };
    size_t free = m_owners.size();
    for (size_t index = 0; index < m_owners.size(); ++index) {
        if (same(m_owners[index])) {
            ++m_owners[index].uses;
            m_lastOwner = static_cast<uint32_t>(index);
            return m_lastOwner;
        }
        if (m_owners[index].uses == 0 && free == m_owners.size())
            free = index;
    }
    if (free == m_owners.size()) {
        if (free >= MostOwners)
            return static_cast<uint32_t>(MostOwners);
        m_owners.emplace_back();
    }
    Owner& owner = m_owners[free];
    owner.dataFile = description.dataFile;
    owner.holder = description.holder;
    owner.file = description.file;
    owner.mark = mark;
    ++owner.uses;
    m_lastOwner = static_cast<uint32_t>(free);
    return m_lastOwner;
}

// Frees a place of the full table of owners: the blocks of an owner go to
// another that differs from it by its mark alone, which loses its mark. A
// walk over every spilled block, made only when the table is full; false
// when no two owners differ so.
bool HeldBlockSpill::MergeMarkedOwners() {
    for (size_t from = 0; from < m_owners.size(); ++from) {
        const Owner& leaving = m_owners[from];
        if (leaving.uses == 0 || leaving.mark == 0)
            continue;
        for (size_t to = 0; to < m_owners.size(); ++to) {
            Owner& kept = m_owners[to];
            if (to == from || kept.uses == 0 || kept.dataFile != leaving.dataFile ||
                kept.holder != leaving.holder || kept.file != leaving.file)
                continue;
            for (FileRecords& file : m_files)
                for (std::unique_ptr<Page>& page : file.pages)
                    if (page)
                        for (BlockEntry& entry : page->entries)
                            if (entry.where != NotSpilled && entry.owner == from)
                                entry.owner = to & 0xFF;
            kept.mark = 0;
            kept.uses += leaving.uses;
            m_owners[from].uses = 0;
            return true;
        }
    }
    return false;
}

void HeldBlockSpill::Release(BlockEntry& entry) {
    if (entry.where >= SlotWhere) {
        const uint32_t slot = entry.where - SlotWhere;
        --m_slotsInUse;
        size_t chunk = slot / ChunkBlocks;
        SetChunkUse(chunk, static_cast<int16_t>(m_chunkUse[chunk] - 1));
        if (m_chunkUse[chunk] == 0)
            m_freeChunks.push_back(static_cast<int32_t>(chunk));
    } else if (entry.where >= PlaceWhere) {
        const int16_t place = static_cast<int16_t>(entry.where - PlaceWhere);
        m_placeBlock[place] = NoBlock;
        m_freePlaces.push_back(place);
    }
    entry.where = ZerosWhere;
}

int16_t HeldBlockSpill::Store(const Key& key, const uint8_t* data, const Record& description) {
    if (key.block < 0 || key.block >= MaxSegmentBlocks)
        return FileWriteFailed;
    // The bytes (most often of a block not used for long) are fetched while
    // the record is looked up.
    for (int32_t at = 0; at < BlockSize; at += 64)
        __builtin_prefetch(data + at);
    const bool zeros = AllZeros(data);
    // Room in the chunk first, so that a chunk that cannot be written
    // changes nothing recorded (the record found stays where it is).
    if (!zeros && m_freePlaces.empty() && m_placesUsed == ChunkBlocks) {
        int16_t code = WriteChunk();
        if (code != 0)
            return code;
    }
    const uint32_t owner = OwnerOf(description);
    if (owner >= MostOwners)
        return FileWriteFailed;
    uint32_t reference = 0;
    BlockEntry* entry = MakeEntry(key, reference);
    if (entry == nullptr) {
        DropOwner(owner);
        return FileWriteFailed;
    }
    if (entry->where != NotSpilled) {
        // The bytes stored take the place of the block and of any change
        // kept beside it.
        if (m_patchCount != 0 && entry->where >= SlotWhere)
            ForgetPatches(entry->where - SlotWhere);
        Release(*entry);
        DropOwner(entry->owner);
    } else {
        ++m_files[reference >> BlockBits].count;
        ++m_files[reference >> BlockBits].pages[static_cast<size_t>(key.block) / PageBlocks]->used;
        ++m_count;
    }
    entry->owner = owner & 0xFF;
    entry->partial = description.partial ? 1 : 0;
    if (description.partial)
        m_ranges[reference] = Range{description.rangeStart, description.rangeLength};
    else if (!m_ranges.empty())
        m_ranges.erase(reference);
    if (zeros) {
        entry->where = ZerosWhere;
        return 0;
    }
    if (m_chunk.empty())
        m_chunk.resize(ChunkStride);
    int place;
    if (!m_freePlaces.empty()) {
        place = m_freePlaces.back();
        m_freePlaces.pop_back();
    } else {
        place = m_placesUsed++;
    }
    std::memcpy(m_chunk.data() + place * BlockSize, data, BlockSize);
    m_placeBlock[place] = reference;
    entry->where = PlaceWhere + static_cast<uint32_t>(place);
    return 0;
}

void HeldBlockSpill::DropOwner(uint32_t owner) {
    --m_owners[owner].uses;
}

// The full chunk goes to the file in one transfer; its blocks then have
// slots there.
int16_t HeldBlockSpill::WriteChunk() {
    if (!m_file.IsOpen() && m_file.CreateTemporary() != 0)
        return FileWriteFailed;
    const bool reuse = !m_freeChunks.empty();
    // The file's offsets are 32-bit.
    if (!reuse && (static_cast<int64_t>(m_chunkUse.size()) + 1) * ChunkStride > INT32_MAX)
        return FileWriteFailed;
    const int32_t chunk = reuse ? m_freeChunks.back() : static_cast<int32_t>(m_chunkUse.size());
    ++m_fileWrites;
    std::memcpy(m_chunk.data() + ChunkBytes, m_placeBlock, sizeof m_placeBlock);
    int16_t code = m_file.WriteAt(m_chunk.data(), chunk * ChunkStride, ChunkStride);
    if (code != 0)
        return code;
    if (reuse) {
        m_freeChunks.pop_back();
    } else {
        m_chunkUse.push_back(0);
        m_chunkNext.push_back(-1);
        m_chunkPrevious.push_back(-1);
        LinkChunk(static_cast<size_t>(chunk), 0);
    }
    for (int place = 0; place < ChunkBlocks; ++place) {
        const uint32_t reference = m_placeBlock[place];
        const uint32_t slot = static_cast<uint32_t>(chunk * ChunkBlocks + place);
        EntryOf(reference).where = SlotWhere + slot;
    }
    SetChunkUse(static_cast<size_t>(chunk), ChunkBlocks);
    m_slotsInUse += ChunkBlocks;
    m_placesUsed = 0;
    if (m_freeChunks.empty() && static_cast<int64_t>(m_chunkUse.size()) * ChunkBlocks > 2 * m_slotsInUse)
        ReadBackEmptiestChunk();
    return 0;
}

void HeldBlockSpill::SetChunkUse(size_t chunk, int16_t use) {
    const int32_t next = m_chunkNext[chunk];
    const int32_t previous = m_chunkPrevious[chunk];
    if (previous >= 0)
        m_chunkNext[static_cast<size_t>(previous)] = next;
    else
        m_firstByUse[m_chunkUse[chunk]] = next;
    if (next >= 0)
        m_chunkPrevious[static_cast<size_t>(next)] = previous;
    LinkChunk(chunk, use);
}

void HeldBlockSpill::LinkChunk(size_t chunk, int16_t use) {
    const int32_t first = m_firstByUse[use];
    m_chunkNext[chunk] = first;
    m_chunkPrevious[chunk] = -1;
    if (first >= 0)
        m_chunkPrevious[static_cast<size_t>(first)] = static_cast<int32_t>(chunk);
    m_firstByUse[use] = static_cast<int32_t>(chunk);
    m_chunkUse[chunk] = use;
}

// Called with the chunk in memory empty and no chunk of the file free: the
// chunk of the file with the fewest blocks comes back into it and is free
// for the next chunk written. A failed read leaves the blocks in the file.
void HeldBlockSpill::ReadBackEmptiestChunk() {
    int use = 1;
    while (use < ChunkBlocks && m_firstByUse[use] < 0)
        ++use;
    if (m_firstByUse[use] < 0)
        return;
    size_t emptiest = static_cast<size_t>(m_firstByUse[use]);
    ++m_fileReads;
    if (m_file.ReadAt(m_chunk.data(), static_cast<int32_t>(emptiest) * ChunkStride, ChunkStride) != 0)
        return;
    uint32_t blocks[ChunkBlocks];
    std::memcpy(blocks, m_chunk.data() + ChunkBytes, sizeof blocks);
    int place = 0;
    for (int at = 0; at < ChunkBlocks; ++at) {
        // A slot still holds the block named in its chunk unless that block
        // has left it since (its bytes are now elsewhere, or nowhere).
        const uint32_t slot = static_cast<uint32_t>(emptiest * ChunkBlocks + static_cast<size_t>(at));
        const uint32_t reference = blocks[at];
        BlockEntry* entry = EntryIfAny(reference);
        if (entry == nullptr || entry->where != SlotWhere + slot)
            continue;
        if (at != place)
            std::memcpy(m_chunk.data() + place * BlockSize, m_chunk.data() + at * BlockSize, BlockSize);
        if (m_patchCount != 0)
            LayPatches(slot, m_chunk.data() + place * BlockSize, true);
        m_placeBlock[place] = reference;
        entry->where = PlaceWhere + static_cast<uint32_t>(place);
        ++place;
    }
    m_placesUsed = place;
    m_slotsInUse -= place;
    SetChunkUse(emptiest, 0);
    m_freeChunks.push_back(static_cast<int32_t>(emptiest));
}

int16_t HeldBlockSpill::Load(const Key& key, uint8_t* data) {
    const BlockEntry* entry = Entry(key);
    if (entry == nullptr)
        return FileReadFailed;
    if (entry->where == ZerosWhere) {
        std::memset(data, 0, BlockSize);
        return 0;
    }
    if (entry->where < SlotWhere) {
        std::memcpy(data, m_chunk.data() + (entry->where - PlaceWhere) * BlockSize, BlockSize);
        return 0;
    }
    ++m_fileReads;
    const int16_t code = m_file.ReadAt(data, OffsetOfSlot(entry->where - SlotWhere), BlockSize);
    if (code == 0 && m_patchCount != 0)
        LayPatches(entry->where - SlotWhere, data, false);
    return code;
}

// A transfer covers the blocks of the file whose slots rise in the order of
// the keys and lie within a span of at most twice their number (so that at
// most half of what is read is not wanted), up to SpanSlots slots; blocks
// among them that have no slot (zeros, or the chunk being filled) come from
// memory without ending the transfer.
int16_t HeldBlockSpill::LoadRun(const Key* keys, size_t count, uint8_t* data) {
    constexpr int64_t SpanSlots = 2 * ChunkBlocks;
    // A block's slot in the file, or -1 where it has none.
    auto slotOf = [](const BlockEntry* entry) {
        return entry->where >= SlotWhere ? static_cast<int64_t>(entry->where - SlotWhere) : int64_t{-1};
    };
    for (size_t first = 0; first < count;) {
        const BlockEntry* head = Entry(keys[first]);
        if (head == nullptr)
            return FileReadFailed;
        const int64_t headSlot = slotOf(head);
        if (headSlot < 0) {
            Load(keys[first], data + first * BlockSize);
            ++first;
            continue;
        }
        // The keys that follow join the transfer while their slots, in any
        // order (blocks spilled one after another are not always asked in
        // that order), lie within a span of the file of at most one slot
        // more than twice theirs.
        size_t end = first + 1;
        int64_t inFile = 1;
        int64_t low = headSlot;
        int64_t high = headSlot;
        int64_t last = headSlot;
        bool inOrder = true; // each slot the one after the one before
        for (; end < count; ++end) {
            const BlockEntry* next = Entry(keys[end]);
            if (next == nullptr)
                break;
            const int64_t slot = slotOf(next);
            if (slot < 0)
                continue;
            const int64_t newLow = std::min(low, slot);
            const int64_t newHigh = std::max(high, slot);
            if (newHigh - newLow >= SpanSlots || newHigh - newLow + 1 > 2 * (inFile + 1) + 1)
                break;
            low = newLow;
            high = newHigh;
            inOrder = inOrder && slot == last + 1;
            last = slot;
            ++inFile;
        }
        const int32_t from = OffsetOfSlot(low);
        const int32_t bytes = OffsetOfSlot(high) + BlockSize - from;
        // Slots in a row of one chunk go straight to where they are wanted.
        const bool dense =
            inOrder && inFile == static_cast<int64_t>(end - first) && low / ChunkBlocks == high / ChunkBlocks;
        uint8_t* target = dense ? data + first * BlockSize : nullptr;
        if (!dense) {
            m_span.resize(static_cast<size_t>(bytes));
            target = m_span.data();
        }
        ++m_fileReads;
        int16_t code = m_file.ReadAt(target, from, bytes);
        if (code != 0)
            return code;
        if (!dense)
            for (size_t n = first; n < end; ++n) {
                const int64_t slot = slotOf(Entry(keys[n]));
                if (slot < 0)
                    Load(keys[n], data + n * BlockSize);
                else
                    std::memcpy(data + n * BlockSize, target + (OffsetOfSlot(slot) - from), BlockSize);
            }
        // The changes kept beside the blocks read from the file (Load has
        // laid those of the others).
        if (m_patchCount != 0)
            for (size_t n = first; n < end; ++n) {
                const int64_t slot = slotOf(Entry(keys[n]));
                if (slot >= 0)
                    LayPatches(static_cast<uint32_t>(slot), data + n * BlockSize, false);
            }
        first = end;
    }
    return 0;
}

bool HeldBlockSpill::Patch(const Key& key, int offset, const uint8_t* bytes) {
    const BlockEntry* entry = Entry(key);
    if (entry == nullptr || entry->where == ZerosWhere || offset < 0 || offset > BlockSize - PatchBytes ||
        offset % PatchBytes != 0)
        return false;
    if (entry->where < SlotWhere) {
        std::memcpy(m_chunk.data() + (entry->where - PlaceWhere) * BlockSize + offset, bytes, PatchBytes);
        return true;
    }
    // Slots have fewer than 23 bits: a slot and an offset's multiple fit in
    // a place, and NoPatch is none.
    static_assert(BlockSize / PatchBytes <= 1 << PatchOffsetBits && 23 + PatchOffsetBits < 32);
    const uint32_t slot = entry->where - SlotWhere;
    const uint32_t place = slot << PatchOffsetBits | static_cast<uint32_t>(offset / PatchBytes);
    PatchPart& part = PatchPartOf(slot);
    if (part.count != 0)
        for (size_t at = PatchHome(part, slot); part.places[at].place != NoPatch;
             at = NextPatchPlace(part, at))
            if (part.places[at].place == place) {
                std::memcpy(part.places[at].bytes, bytes, PatchBytes);
                return true;
            }
    // Beyond the table's most, the bytes go into the block's slot.
    if (m_patchCount >= std::max(PatchedLeast, m_count / PatchedShare)) {
        ++m_fileWrites;
        return m_file.WriteAt(bytes, OffsetOfSlot(slot) + offset, PatchBytes) == 0;
    }
    if (static_cast<double>(part.count + 1) > PatchLoad * static_cast<double>(part.places.size()))
        GrowPatchPart(part);
    size_t at = PatchHome(part, slot);
    while (part.places[at].place != NoPatch)
        at = NextPatchPlace(part, at);
    part.places[at].place = place;
    std::memcpy(part.places[at].bytes, bytes, PatchBytes);
    ++part.count;
    ++m_patchCount;
    return true;
}

void HeldBlockSpill::LayPatches(uint32_t slot, uint8_t* data, bool forget) {
    const PatchPart& part = PatchPartOf(slot);
    if (part.count == 0)
        return;
    bool any = false;
    for (size_t at = PatchHome(part, slot); part.places[at].place != NoPatch; at = NextPatchPlace(part, at))
        if (part.places[at].place >> PatchOffsetBits == slot) {
            const uint32_t offset = (part.places[at].place & ((1u << PatchOffsetBits) - 1)) * PatchBytes;
            std::memcpy(data + offset, part.places[at].bytes, PatchBytes);
            any = true;
        }
    if (any && forget)
        ForgetPatches(slot);
}

void HeldBlockSpill::ForgetPatches(uint32_t slot) {
    PatchPart& part = PatchPartOf(slot);
    for (size_t at = PatchHome(part, slot); part.count != 0 && part.places[at].place != NoPatch;) {
        if (part.places[at].place >> PatchOffsetBits == slot)
            RemovePatchAt(part, at); // a later place of the run may have moved into this one
        else
            at = NextPatchPlace(part, at);
    }
}

// Empties a place and moves later places of its run back into the gap where
// their probe would otherwise stop at it.
void HeldBlockSpill::RemovePatchAt(PatchPart& part, size_t at) {
    std::vector<Patched>& places = part.places;
    const size_t size = places.size();
    size_t gap = at;
    for (size_t next = NextPatchPlace(part, gap); places[next].place != NoPatch;
         next = NextPatchPlace(part, next)) {
        const size_t home = PatchHome(part, places[next].place >> PatchOffsetBits);
        // The place at next may fill the gap when its home does not lie in
        // the cyclic range after the gap up to next.
        if ((next + size - home) % size >= (next + size - gap) % size) {
            places[gap] = places[next];
            gap = next;
        }
    }
    places[gap] = Patched{};
    --m_patchCount;
    if (--part.count == 0)
        std::vector<Patched>().swap(places);
}

// Half as many places again: a part keeps close to the changes it holds.
void HeldBlockSpill::GrowPatchPart(PatchPart& part) {
    std::vector<Patched> old;
    old.swap(part.places);
    part.places.assign(old.empty() ? 16 : old.size() + old.size() / 2, Patched{});
    for (const Patched& patched : old) {
        if (patched.place == NoPatch)
            continue;
        size_t at = PatchHome(part, patched.place >> PatchOffsetBits);
        while (part.places[at].place != NoPatch)
            at = NextPatchPlace(part, at);
        part.places[at] = patched;
    }
}

void HeldBlockSpill::Remove(const Key& key) {
    int index = -1;
    BlockEntry* entry = const_cast<BlockEntry*>(Locate(key, index));
    if (entry == nullptr)
        return;
    FileRecords& file = m_files[static_cast<size_t>(index)];
    if (m_patchCount != 0 && entry->where >= SlotWhere)
        ForgetPatches(entry->where - SlotWhere);
    Release(*entry);
    DropOwner(entry->owner);
    if (entry->partial != 0)
        m_ranges.erase(ReferenceOf(index, key.block));
    *entry = BlockEntry{};
    std::unique_ptr<Page>& page = file.pages[static_cast<size_t>(key.block) / PageBlocks];
    if (--page->used == 0)
        page.reset();
    if (--file.count == 0) {
        std::vector<std::unique_ptr<Page>>().swap(file.pages);
        file.handle = platform::INVALID_HANDLE_VALUE;
    }
    if (--m_count == 0)
        Close();
}

size_t HeldBlockSpill::TableBytes() const {
    size_t bytes =
        m_files.capacity() * sizeof(FileRecords) + m_owners.capacity() * sizeof(Owner) +
        m_ranges.size() * (sizeof(Range) + 4 * sizeof(void*)) + m_freePlaces.capacity() * sizeof(int16_t) +
        m_chunkUse.capacity() * sizeof(int16_t) +
        (m_freeChunks.capacity() + m_chunkNext.capacity() + m_chunkPrevious.capacity()) * sizeof(int32_t);
    for (const PatchPart& part : m_patchParts)
        bytes += part.places.capacity() * sizeof(Patched);
    for (const FileRecords& file : m_files) {
        bytes += file.pages.capacity() * sizeof(std::unique_ptr<Page>);
        for (const std::unique_ptr<Page>& page : file.pages)
            bytes += page ? sizeof(Page) : 0;
    }
    return bytes;
}

void HeldBlockSpill::Close() {
    std::vector<FileRecords>().swap(m_files);
    std::vector<Owner>().swap(m_owners);
    m_lastOwner = 0;
    std::unordered_map<uint32_t, Range>().swap(m_ranges);
    m_count = 0;
    for (PatchPart& part : m_patchParts)
        part = PatchPart{};
    m_patchCount = 0;
    std::vector<uint8_t>().swap(m_chunk);
    m_placesUsed = 0;
    std::vector<int16_t>().swap(m_freePlaces);
    std::vector<int16_t>().swap(m_chunkUse);
    std::vector<int32_t>().swap(m_freeChunks);
    std::fill(std::begin(m_firstByUse), std::end(m_firstByUse), -1);
    std::vector<int32_t>().swap(m_chunkNext);
    std::vector<int32_t>().swap(m_chunkPrevious);
    std::vector<uint8_t>().swap(m_span);
    m_slotsInUse = 0;
    m_fileWrites = 0;
    m_fileReads = 0;
    if (m_file.IsOpen())
        m_file.Close();
}
