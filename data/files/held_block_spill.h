// The private temporary file that keeps changed blocks of running updates
// when the block cache may not grow any further (commit rule 2 in
// data/files/data_file.h).
//
// Each spilled block takes a 512-byte slot of the file; freed slots are used
// again. The file is made on first use and deleted when the last spilled
// block leaves it. The records lie in an array by slot, and each segment
// file with spilled blocks has a table by block number of the slot holding
// it, so that finding a block is one step however many an update has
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
    struct Key {
        platform::HANDLE handle;
        bool port;
        int32_t block;
        auto operator<=>(const Key&) const = default;
    };
    struct Record {
        Key key{};
        bool used = false; // the slot holds a spilled block
        int32_t slot = 0;
        DataFile* dataFile = nullptr;
        DataSession* holder = nullptr;
        DiskFile* file = nullptr; // the segment's record, owned by its data file
        bool partial = false;
        int16_t rangeStart = 0;
        int16_t rangeLength = 0;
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
    // Writes the block's 512 bytes into a slot and records them; answers the
    // file error (the block is then not recorded).
    int16_t Store(const Key& key, const uint8_t* data, const Record& description);
    // Reads a recorded block's bytes back.
    int16_t Load(const Key& key, uint8_t* data);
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

private:
    // The slots of one segment file's spilled blocks, by block number: the
    // slot plus 1, 0 for none.
    struct FileSlots {
        platform::HANDLE handle;
        bool port;
        std::vector<int32_t> slots;
    };
    FileSlots* SlotsOf(const Key& key, bool make);
    int32_t* SlotEntry(const Key& key, bool make);

    DiskFile m_file;
    std::deque<Record> m_records; // by slot; a record does not move
    std::vector<FileSlots> m_files;
    std::vector<int32_t> m_freeSlots;
    int m_count = 0;
};
