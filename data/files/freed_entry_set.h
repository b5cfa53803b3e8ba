// The entries of record blocks that running updates emptied, each with the
// session whose update emptied it (commit rule 3 in data/files/data_file.h).
//
// An open-addressing table keyed by segment, block and entry: noting an
// entry and asking whether one is noted take one probe sequence and no
// allocation, however many entries an update frees. The table doubles at half
// load; entries leave it only all at once or by session, which rebuilds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/files/data_file_format.h"

class DataSession;

class FreedEntrySet {
public:
    bool Empty() const { return m_count == 0; }
    size_t Count() const { return m_count; }
    // Notes the entry of address.offset; an entry noted already keeps the
    // session it has.
    void Add(const RecordAddress& address, DataSession* session);
    bool Contains(const RecordAddress& address) const;
    // Forgets the entries of one session.
    void ForgetSession(DataSession* session);
    void Clear();

private:
    struct Item {
        uint64_t key = 0;
        DataSession* session = nullptr;
        bool used = false;
    };
    static uint64_t KeyOf(const RecordAddress& address);
    size_t SlotOf(uint64_t key) const;
    void Insert(uint64_t key, DataSession* session);
    void Rebuild(size_t capacity, DataSession* dropped);

    std::vector<Item> m_items; // a power of two of them, or none
    size_t m_count = 0;
};
