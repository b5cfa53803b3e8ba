// The entries of record blocks that running updates emptied, each with the
// session whose update emptied it (commit rule 3 in data/files/data_file.h).
//
// An open-addressing table of groups: a group is 64 neighbouring entry
// numbers of one block of one segment, noted by one session, with a bit for
// each entry. An update that empties a block's records notes them in one
// group, so the table holds a few bytes per entry; noting an entry and
// asking whether one is noted take one probe sequence and no allocation.
// The table doubles at half load; groups leave it only all at once or by
// session, which rebuilds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/files/data_file_format.h"

class DataSession;

class FreedEntrySet {
public:
    bool Empty() const { return m_count == 0; }
    // Entries noted.
    size_t Count() const { return m_count; }
    // Notes the entry of address.offset; an entry noted already keeps the
    // session it has.
    void Add(const RecordAddress& address, DataSession* session);
    bool Contains(const RecordAddress& address) const;
    // Forgets the entries of one session.
    void ForgetSession(DataSession* session);
    void Clear();

private:
    struct Group {
        uint64_t key = 0;
        DataSession* session = nullptr; // null for an unused place
        uint64_t entries = 0;           // bit n: entry number key's base + n
    };
    static uint64_t GroupOf(const RecordAddress& address);
    static uint64_t BitOf(const RecordAddress& address);
    size_t PlaceOf(uint64_t key) const;
    void Insert(const Group& group);
    void Rebuild(size_t capacity, DataSession* dropped);

    std::vector<Group> m_groups; // a power of two of them, or none
    size_t m_used = 0;           // places used
    size_t m_count = 0;          // entries noted
};
