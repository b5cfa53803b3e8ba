// The entries of record blocks that running updates emptied, each with the
// session whose update emptied it (commit rule 3 in data/files/data_file.h).
//
// One open-addressing table for each session that noted entries (there is
// nearly always one). A place of a table is one 64-bit word: a group of 16
// neighbouring entry numbers of one block of one segment in its high bits,
// and a bit for each entry of the group in its low 16 (a word of 0 is an
// unused place). An update that empties a block's records notes them in one
// group, so a table holds a few bytes per block; noting an entry and asking
// whether one is noted take one probe sequence per table and no allocation.
// A table doubles at half load; a session's entries leave all at once, with
// its table.
//
// The addresses are those of blocks the cache can read: segments 1 to
// MaxSegments, blocks below MaxSegmentBlocks, entries below 2048.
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
    struct Table {
        DataSession* session = nullptr;
        std::vector<uint64_t> places; // a power of two of them
        size_t used = 0;              // places in use
        size_t count = 0;             // entries noted
    };
    static uint64_t GroupOf(const RecordAddress& address);
    static uint64_t BitOf(const RecordAddress& address);
    static size_t PlaceOf(const Table& table, uint64_t group);
    // The place holding the group, or else the free place that ends its
    // probe sequence.
    static size_t Probe(const Table& table, uint64_t group);
    static void Grow(Table& table);

    std::vector<Table> m_tables;
    size_t m_count = 0; // entries noted, over all tables
};
