// The entries of record blocks that running updates emptied, each with the
// session whose update emptied it (commit rule 3 in data/files/data_file.h).
//
// One table for each session that noted entries (there is nearly always
// one), made of 64 open-addressing parts chosen by the group's mixed bits. A
// place of a part is one 64-bit word: a group of 16
// neighbouring entry numbers of one block of one segment in its high bits,
// and a bit for each entry of the group in its low 16 (a word of 0 is an
// unused place). An update that empties a block's records notes them in one
// group, so a table holds a few bytes per block; noting an entry and asking
// whether one is noted take one probe sequence per table and no allocation.
// A part doubles at half load; since the parts grow one at a time, a large
// table never holds its old places and twice as many new ones at once. A
// session's entries leave all at once, with its table.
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
    static constexpr int PartBits = 6;
    struct Part {
        std::vector<uint64_t> places; // none, or a power of two of them
        size_t used = 0;              // places in use
    };
    struct Table {
        DataSession* session = nullptr;
        Part parts[size_t{1} << PartBits];
        size_t count = 0; // entries noted
    };
    static uint64_t GroupOf(const RecordAddress& address);
    static uint64_t BitOf(const RecordAddress& address);
    static uint64_t Mix(uint64_t group);
    static Part& PartOf(Table& table, uint64_t mixed);
    static const Part& PartOf(const Table& table, uint64_t mixed);
    // The place holding the group, or else the free place that ends its
    // probe sequence; the part has places.
    static size_t Probe(const Part& part, uint64_t group, uint64_t mixed);
    // The group's bits in the part, or 0.
    static uint64_t Find(const Table& table, uint64_t group, uint64_t mixed);
    static void Grow(Part& part);

    std::vector<Table> m_tables;
    size_t m_count = 0; // entries noted, over all tables
};
