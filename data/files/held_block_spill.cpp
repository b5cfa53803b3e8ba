#include "data/files/held_block_spill.h"

#include <algorithm>
#include <cstring>

#include "data/data_errors.h"
#include "data/files/data_file_format.h"

namespace {

constexpr int32_t ChunkBytes = HeldBlockSpill::ChunkBlocks * BlockSize;

bool AllZeros(const uint8_t* data) {
    for (int32_t at = 0; at < BlockSize; ++at)
        if (data[at] != 0)
            return false;
    return true;
}

} // namespace

HeldBlockSpill::FileRecords* HeldBlockSpill::RecordsOf(const Key& key, bool make) {
    for (FileRecords& file : m_files)
        if (file.handle == key.handle && file.port == key.port)
            return &file;
    if (!make)
        return nullptr;
    m_files.push_back(FileRecords{key.handle, key.port, {}});
    return &m_files.back();
}

int32_t* HeldBlockSpill::RecordEntry(const Key& key, bool make) {
    if (key.block < 0)
        return nullptr;
    FileRecords* file = RecordsOf(key, make);
    if (file == nullptr)
        return nullptr;
    size_t index = static_cast<size_t>(key.block);
    if (index >= file->records.size()) {
        if (!make)
            return nullptr;
        file->records.resize(std::max(index + 1, file->records.size() * 2), 0);
    }
    return &file->records[index];
}

HeldBlockSpill::Record* HeldBlockSpill::Find(const Key& key) {
    if (m_count == 0)
        return nullptr;
    int32_t* entry = RecordEntry(key, false);
    return entry == nullptr || *entry == 0 ? nullptr : &m_records[static_cast<size_t>(*entry - 1)];
}

void HeldBlockSpill::Release(Record& record) {
    if (record.slot == InChunk) {
        m_placeRecord[record.place] = -1;
        m_freePlaces.push_back(record.place);
        --m_chunkLive;
    } else if (record.slot >= 0) {
        m_slotRecord[static_cast<size_t>(record.slot)] = -1;
        --m_slotsInUse;
        size_t chunk = static_cast<size_t>(record.slot / ChunkBlocks);
        SetChunkUse(chunk, static_cast<int16_t>(m_chunkUse[chunk] - 1));
        if (m_chunkUse[chunk] == 0)
            m_freeChunks.push_back(static_cast<int32_t>(chunk));
    }
    record.slot = Zeros;
}

int16_t HeldBlockSpill::Store(const Key& key, const uint8_t* data, const Record& description) {
    if (key.block < 0)
        return FileWriteFailed;
    // The bytes (most often of a block not used for long) are fetched while
    // the record is looked up.
    for (int32_t at = 0; at < BlockSize; at += 64)
        __builtin_prefetch(data + at);
    Record* record = Find(key);
    const bool zeros = AllZeros(data);
    // Room in the chunk first, so that a chunk that cannot be written
    // changes nothing recorded (the record found stays where it is).
    if (!zeros && m_freePlaces.empty() && m_placesUsed == ChunkBlocks) {
        int16_t code = WriteChunk();
        if (code != 0)
            return code;
    }
    int32_t index;
    if (record != nullptr) {
        index = *RecordEntry(key, false) - 1;
        Release(*record);
    } else {
        if (!m_freeRecords.empty()) {
            index = m_freeRecords.back();
            m_freeRecords.pop_back();
        } else {
            index = static_cast<int32_t>(m_records.size());
            m_records.emplace_back();
        }
        *RecordEntry(key, true) = index + 1;
        ++m_count;
        record = &m_records[static_cast<size_t>(index)];
    }
    record->key = key;
    record->used = true;
    record->dataFile = description.dataFile;
    record->holder = description.holder;
    record->file = description.file;
    record->partial = description.partial;
    record->rangeStart = description.rangeStart;
    record->rangeLength = description.rangeLength;
    if (zeros) {
        record->slot = Zeros;
        return 0;
    }
    if (m_chunk.empty())
        m_chunk.resize(ChunkBytes);
    int place;
    if (!m_freePlaces.empty()) {
        place = m_freePlaces.back();
        m_freePlaces.pop_back();
    } else {
        place = m_placesUsed++;
    }
    std::memcpy(m_chunk.data() + place * BlockSize, data, BlockSize);
    m_placeRecord[place] = index;
    ++m_chunkLive;
    record->slot = InChunk;
    record->place = static_cast<int16_t>(place);
    return 0;
}

// The full chunk goes to the file in one transfer; its blocks then have
// slots there.
int16_t HeldBlockSpill::WriteChunk() {
    if (!m_file.IsOpen() && m_file.CreateTemporary() != 0)
        return FileWriteFailed;
    const bool reuse = !m_freeChunks.empty();
    const int32_t chunk = reuse ? m_freeChunks.back() : static_cast<int32_t>(m_chunkUse.size());
    ++m_fileWrites;
    int16_t code = m_file.WriteAt(m_chunk.data(), chunk * ChunkBytes, ChunkBytes);
    if (code != 0)
        return code;
    if (reuse) {
        m_freeChunks.pop_back();
    } else {
        m_chunkUse.push_back(0);
        m_chunkPlace.push_back(static_cast<int32_t>(m_chunksByUse[0].size()));
        m_chunksByUse[0].push_back(chunk);
        m_slotRecord.resize(m_slotRecord.size() + ChunkBlocks, -1);
    }
    for (int place = 0; place < ChunkBlocks; ++place) {
        int32_t index = m_placeRecord[place];
        int32_t slot = chunk * ChunkBlocks + place;
        m_slotRecord[static_cast<size_t>(slot)] = index;
        m_records[static_cast<size_t>(index)].slot = slot;
    }
    SetChunkUse(static_cast<size_t>(chunk), ChunkBlocks);
    m_slotsInUse += ChunkBlocks;
    m_placesUsed = 0;
    m_chunkLive = 0;
    if (m_freeChunks.empty() && static_cast<int64_t>(m_chunkUse.size()) * ChunkBlocks > 2 * m_slotsInUse)
        ReadBackEmptiestChunk();
    return 0;
}

void HeldBlockSpill::SetChunkUse(size_t chunk, int16_t use) {
    std::vector<int32_t>& from = m_chunksByUse[m_chunkUse[chunk]];
    int32_t place = m_chunkPlace[chunk];
    from[static_cast<size_t>(place)] = from.back();
    m_chunkPlace[static_cast<size_t>(from.back())] = place;
    from.pop_back();
    std::vector<int32_t>& to = m_chunksByUse[use];
    m_chunkPlace[chunk] = static_cast<int32_t>(to.size());
    to.push_back(static_cast<int32_t>(chunk));
    m_chunkUse[chunk] = use;
}

// Called with the chunk in memory empty and no chunk of the file free: the
// chunk of the file with the fewest blocks comes back into it and is free
// for the next chunk written. A failed read leaves the blocks in the file.
void HeldBlockSpill::ReadBackEmptiestChunk() {
    int use = 1;
    while (use < ChunkBlocks && m_chunksByUse[use].empty())
        ++use;
    if (m_chunksByUse[use].empty())
        return;
    size_t emptiest = static_cast<size_t>(m_chunksByUse[use].back());
    ++m_fileReads;
    if (m_file.ReadAt(m_chunk.data(), static_cast<int32_t>(emptiest) * ChunkBytes, ChunkBytes) != 0)
        return;
    int place = 0;
    for (int at = 0; at < ChunkBlocks; ++at) {
        size_t slot = emptiest * ChunkBlocks + static_cast<size_t>(at);
        int32_t index = m_slotRecord[slot];
        if (index < 0)
            continue;
        if (at != place)
            std::memcpy(m_chunk.data() + place * BlockSize, m_chunk.data() + at * BlockSize, BlockSize);
        m_slotRecord[slot] = -1;
        m_placeRecord[place] = index;
        Record& record = m_records[static_cast<size_t>(index)];
        record.slot = InChunk;
        record.place = static_cast<int16_t>(place);
        ++place;
    }
    m_placesUsed = place;
    m_chunkLive = place;
    m_slotsInUse -= place;
    SetChunkUse(emptiest, 0);
    m_freeChunks.push_back(static_cast<int32_t>(emptiest));
}

int16_t HeldBlockSpill::Load(const Key& key, uint8_t* data) {
    Record* record = Find(key);
    if (record == nullptr)
        return FileReadFailed;
    if (record->slot == Zeros) {
        std::memset(data, 0, BlockSize);
        return 0;
    }
    if (record->slot == InChunk) {
        std::memcpy(data, m_chunk.data() + record->place * BlockSize, BlockSize);
        return 0;
    }
    ++m_fileReads;
    // Its place in the table of slots, which Remove will clear, is fetched
    // during the read.
    __builtin_prefetch(&m_slotRecord[static_cast<size_t>(record->slot)]);
    return m_file.ReadAt(data, record->slot * BlockSize, BlockSize);
}

// A transfer covers the blocks of the file whose slots rise in the order of
// the keys and lie within a span of at most twice their number (so that at
// most half of what is read is not wanted), up to SpanSlots slots; blocks
// among them that have no slot (zeros, or the chunk being filled) come from
// memory without ending the transfer.
int16_t HeldBlockSpill::LoadRun(const Key* keys, size_t count, uint8_t* data) {
    constexpr int32_t SpanSlots = 2 * ChunkBlocks;
    for (size_t first = 0; first < count;) {
        const Record* head = Find(keys[first]);
        if (head == nullptr)
            return FileReadFailed;
        if (head->slot < 0) {
            Load(keys[first], data + first * BlockSize);
            ++first;
            continue;
        }
        size_t end = first + 1;
        int32_t inFile = 1;
        int32_t last = head->slot;
        for (; end < count; ++end) {
            const Record* next = Find(keys[end]);
            if (next == nullptr)
                break;
            if (next->slot < 0)
                continue;
            if (next->slot <= last || next->slot - head->slot >= SpanSlots ||
                next->slot - head->slot + 1 > 2 * (inFile + 1))
                break;
            last = next->slot;
            ++inFile;
        }
        const int32_t span = last - head->slot + 1;
        const bool dense = span == inFile && inFile == static_cast<int32_t>(end - first);
        uint8_t* target = dense ? data + first * BlockSize : nullptr;
        if (!dense) {
            m_span.resize(static_cast<size_t>(span) * BlockSize);
            target = m_span.data();
        }
        ++m_fileReads;
        int16_t code = m_file.ReadAt(target, head->slot * BlockSize, span * BlockSize);
        if (code != 0)
            return code;
        if (!dense)
            for (size_t n = first; n < end; ++n) {
                const Record* record = Find(keys[n]);
                if (record->slot < 0)
                    Load(keys[n], data + n * BlockSize);
                else
                    std::memcpy(data + n * BlockSize,
                                target + static_cast<size_t>(record->slot - head->slot) * BlockSize,
                                BlockSize);
            }
        first = end;
    }
    return 0;
}

void HeldBlockSpill::Remove(const Key& key) {
    int32_t* entry = RecordEntry(key, false);
    if (m_count == 0 || entry == nullptr || *entry == 0)
        return;
    int32_t index = *entry - 1;
    *entry = 0;
    Record& record = m_records[static_cast<size_t>(index)];
    Release(record);
    record.used = false;
    record.file = nullptr;
    record.dataFile = nullptr;
    record.holder = nullptr;
    m_freeRecords.push_back(index);
    if (--m_count == 0)
        Close();
}

void HeldBlockSpill::Close() {
    m_records.clear();
    m_freeRecords.clear();
    m_files.clear();
    m_count = 0;
    std::vector<uint8_t>().swap(m_chunk);
    m_placesUsed = 0;
    m_freePlaces.clear();
    m_chunkLive = 0;
    std::vector<int32_t>().swap(m_slotRecord);
    m_chunkUse.clear();
    m_freeChunks.clear();
    for (std::vector<int32_t>& row : m_chunksByUse)
        row.clear();
    m_chunkPlace.clear();
    std::vector<uint8_t>().swap(m_span);
    m_slotsInUse = 0;
    m_fileWrites = 0;
    m_fileReads = 0;
    if (m_file.IsOpen())
        m_file.Close();
}
