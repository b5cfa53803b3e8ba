// The private temporary file that keeps changed blocks of running updates
// when the block cache may not grow any further (commit rule 2 in
// data/files/data_file.h).
//
// The file is a row of chunks of ChunkBlocks 512-byte slots, and every chunk
// is written whole in one transfer: a spilled block first goes into the
// chunk being filled, in memory, and the chunk goes to the file when all its
// places are taken (into a chunk of the file that no longer holds a spilled
// block, else at the end). A block spilled while its chunk is still in
// memory comes back without a read. A chunk of the file is free again when
// its last block has left it; when the file holds less than half its slots
// in use and no chunk is free, the emptiest chunk is read back whole into
// the chunk being filled, so the file stays within about twice the spilled
// blocks. A block of zeros takes no slot at all.
//
// The file is made when the first chunk is written and deleted when the last
// spilled block leaves it. The records lie in a table of their own, and each
// segment file with spilled blocks has a table by block number of its
// record, so that finding a block is one step however many an update has
// spilled. The records keep no order: a caller that needs one sorts the
// keys.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <vector>

#include "data/files/disk_file.h"

class DataFile;
class DataSession;

class HeldBlockSpill {
public:
    // Slots of one chunk: the blocks one transfer to the file writes.
    static constexpr int ChunkBlocks = 64;

    struct Key {
        platform::HANDLE handle;
        bool port;
        int32_t block;
        auto operator<=>(const Key&) const = default;
    };
    struct Record {
        Key key{};
        bool used = false; // the record names a spilled block
        DataFile* dataFile = nullptr;
        DataSession* holder = nullptr;
        DiskFile* file = nullptr; // the segment's record, owned by its data file
        bool partial = false;
        int16_t rangeStart = 0;
        int16_t rangeLength = 0;
        // Where the bytes are: a slot of the file, or (slot InChunk) the
        // place in the chunk being filled, or (slot Zeros) nowhere.
        int32_t slot = 0;
        int16_t place = 0;
    };

    HeldBlockSpill() = default;
    ~HeldBlockSpill() { Close(); }
    HeldBlockSpill(const HeldBlockSpill&) = delete;
    HeldBlockSpill& operator=(const HeldBlockSpill&) = delete;

    static Key KeyOf(const DiskFile& file, int32_t block) { return Key{file.Handle(), file.IsPort(), block}; }

    int Count() const { return m_count; }
    // The record of a spilled block, or null; it stays where it is until
    // the block is removed.
    Record* Find(const Key& key);
    // Keeps the block's 512 bytes and records them; answers the file error
    // when the chunk they would join could not be written (the block is then
    // not recorded, and every block recorded before is kept).
    int16_t Store(const Key& key, const uint8_t* data, const Record& description);
    // Reads a recorded block's bytes back.
    int16_t Load(const Key& key, uint8_t* data);
    // Reads count recorded blocks back, 512 bytes each in the order of the
    // keys, as Load reads each; blocks lying close together in the file in
    // that order (most often blocks spilled one after another) come in one
    // transfer.
    int16_t LoadRun(const Key* keys, size_t count, uint8_t* data);
    void Remove(const Key& key);
    // The keys of the spilled blocks whose record passes the test.
    template <typename Test> std::vector<Key> KeysWhere(Test test) const {
        std::vector<Key> keys;
        if (m_count == 0)
            return keys;
        for (const Record& record : m_records)
            if (record.used && test(record))
                keys.push_back(record.key);
        return keys;
    }
    // Forgets every record and deletes the file.
    void Close();

    // Chunks the file holds, and the transfers to and from it since it was
    // made: what the cost of spilling grows with.
    int ChunkCount() const { return static_cast<int>(m_chunkUse.size()); }
    int64_t FileWrites() const { return m_fileWrites; }
    int64_t FileReads() const { return m_fileReads; }

private:
    static constexpr int32_t InChunk = -1;
    static constexpr int32_t Zeros = -2;

    // The records of one segment file's spilled blocks, by block number: the
    // record's index plus 1, 0 for none.
    struct FileRecords {
        platform::HANDLE handle;
        bool port;
        std::vector<int32_t> records;
    };
    FileRecords* RecordsOf(const Key& key, bool make);
    int32_t* RecordEntry(const Key& key, bool make);
    // Frees what holds a record's bytes (a place or a slot).
    void Release(Record& record);
    int16_t WriteChunk();
    void ReadBackEmptiestChunk();
    // Moves a chunk of the file to the row of its new use count.
    void SetChunkUse(size_t chunk, int16_t use);

    DiskFile m_file;
    std::deque<Record> m_records; // a record does not move
    std::vector<int32_t> m_freeRecords;
    std::vector<FileRecords> m_files;
    int m_count = 0;

    // The chunk being filled: its bytes, the record at each place (-1 for
    // none), the places never used and those emptied since.
    std::vector<uint8_t> m_chunk;
    int32_t m_placeRecord[ChunkBlocks] = {};
    int m_placesUsed = 0;
    std::vector<int16_t> m_freePlaces;
    int m_chunkLive = 0;

    // The file: the record in each slot (-1 for none), the slots in use in
    // each chunk, the chunks with none, and the chunks by the slots they
    // have in use (each chunk's place in its row), so that the emptiest is
    // found in a few steps however long the file grows.
    std::vector<int32_t> m_slotRecord;
    std::vector<int16_t> m_chunkUse;
    std::vector<int32_t> m_freeChunks;
    std::vector<int32_t> m_chunksByUse[ChunkBlocks + 1];
    std::vector<int32_t> m_chunkPlace;
    int64_t m_slotsInUse = 0;
    int64_t m_fileWrites = 0;
    int64_t m_fileReads = 0;
    std::vector<uint8_t> m_span; // the slots one transfer of LoadRun reads
};
