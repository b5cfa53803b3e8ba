// The private temporary file that keeps changed blocks of running updates
// when the block cache may not grow any further (commit rule 2 in
// data/files/data_file.h).
//
// Each spilled block takes a 512-byte slot of the file; freed slots are used
// again. The file is made on first use and deleted when the last spilled
// block leaves it. The records are hashed by block, so that finding one
// costs the same however many blocks an update has spilled; their order is
// none (a caller that needs one sorts the keys).
#pragma once

#include <compare>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "data/files/disk_file.h"

class DataFile;
class DataSession;

class HeldBlockSpill {
public:
    struct Key {
        platform::HANDLE handle;
        bool port;
        int32_t block;
        auto operator<=>(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(key.handle)) << 33) ^
                            (static_cast<uint64_t>(key.port) << 32) ^ static_cast<uint32_t>(key.block);
            return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull >> 16);
        }
    };
    struct Record {
        int32_t slot = 0;
        DataFile* dataFile = nullptr;
        DataSession* holder = nullptr;
        DiskFile file; // copy of the segment's record; never closed
        bool partial = false;
        int16_t rangeStart = 0;
        int16_t rangeLength = 0;
    };
    using RecordTable = std::unordered_map<Key, Record, KeyHash>;

    HeldBlockSpill() = default;
    ~HeldBlockSpill() { Close(); }
    HeldBlockSpill(const HeldBlockSpill&) = delete;
    HeldBlockSpill& operator=(const HeldBlockSpill&) = delete;

    static Key KeyOf(const DiskFile& file, int32_t block) { return Key{file.Handle(), file.IsPort(), block}; }

    int Count() const { return static_cast<int>(m_records.size()); }
    Record* Find(const Key& key);
    // Writes the block's 512 bytes into a slot and records them; answers the
    // file error (the block is then not recorded).
    int16_t Store(const Key& key, const uint8_t* data, const Record& description);
    // Reads a recorded block's bytes back.
    int16_t Load(const Key& key, uint8_t* data);
    void Remove(const Key& key);
    // Element addresses stay valid while others are added or removed.
    RecordTable& Records() { return m_records; }
    const RecordTable& Records() const { return m_records; }
    // Forgets every record and deletes the file.
    void Close();

private:
    DiskFile m_file;
    RecordTable m_records;
    std::vector<int32_t> m_freeSlots;
    int32_t m_slotCount = 0;
};
