// The entries of record blocks that running updates emptied, each with the
// session whose update emptied it (commit rule 3 in data/files/data_file.h).
//
// One table for each session that noted entries (there is nearly always
// one). Entries are taken in groups of 16 neighbouring entry numbers of one
// block of one segment, with a bit for each entry of the group. A record
// block holds few entries, so nearly every entry noted is in its block's
// first group (entries 0 to 15): those bits are kept in a table by segment
// and block number, two bytes a block, in pages of PageBlocks blocks that are
// made when their first entry is noted. The other groups are kept in 64
// open-addressing parts chosen by the group's mixed bits. A place of a part
// is one 64-bit word: the group in its high bits, the group's bits in its
// low 16 (a word of 0 is an unused place). An update that empties a block's
// records notes them in one group, so a table holds a few bytes per block;
// noting an entry and asking whether one is noted take one step (or one
// probe sequence) per table and no allocation but a page's or a part's. A
// part doubles at half load; since the parts grow one at a time, a large
// table never holds its old places and twice as many new ones at once. A
// session's entries leave all at once, with its table.
//
// The addresses are those of blocks the cache can read: segments 1 to
// MaxSegments, blocks below MaxSegmentBlocks, entries below 2048.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/files/data_file_format.h"

class FileSession;

class FreedEntrySet {
public:
    bool Empty() const { return m_count == 0; }
    // Entries noted.
    size_t Count() const { return m_count; }
    // Notes the entry of address.offset; an entry noted already keeps the
    // session it has.
    void Add(const RecordAddress& address, FileSession* session);
    bool Contains(const RecordAddress& address) const;
    // Forgets the entries of one session.
    void ForgetSession(FileSession* session);
    void Clear();

private:
    static constexpr int PartBits = 6;
    // Blocks of one page of the first groups.
    static constexpr int PageBlocks = 1024;
    struct Part {
        std::vector<uint64_t> places; // none, or a power of two of them
        size_t used = 0;              // places in use
    };
    // The bits of the first group of each of PageBlocks neighbouring blocks.
    struct Page {
        uint16_t bits[PageBlocks] = {};
    };
    struct Table {
        FileSession* session = nullptr;
        // The first groups, by segment, then by block / PageBlocks.
        std::vector<std::unique_ptr<Page>> pages[MaxSegments + 1];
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
    // Whether the table holds the entry.
    static bool Has(const Table& table, const RecordAddress& address);
    // Notes the entry in the table; false when it held it already.
    static bool Note(Table& table, const RecordAddress& address);

    std::vector<Table> m_tables;
    size_t m_count = 0; // entries noted, over all tables
};
