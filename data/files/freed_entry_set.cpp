/*
 * Remembers record addresses per session, one bit per entry, sixteen neighbouring entries to a
 * group. Entries 0 to 15 of a block are found by direct index in pages made on first use; higher
 * ones go to open-addressing hash parts. Add leaves an address with the session that noted it
 * first. Addresses leave only with their whole table, in ForgetSession or Clear, so probing needs
 * no deletion marks.
 */
#include "data/files/freed_entry_set.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t FirstCapacity = 16; // places of a part
// A place: the group in bits 16 to 45 (segment, block, entry number / 16),
// the group's entries in bits 0 to 15.
constexpr int GroupShift = 16;
constexpr uint64_t EntryBits = 0xFFFF;
constexpr int EntryGroupBits = 7; // entry numbers below 2048
constexpr int BlockBits = 19;     // blocks below MaxSegmentBlocks

constexpr uint64_t GroupBits = (uint64_t{1} << EntryGroupBits) - 1;

static_assert(MaxSegmentBlocks <= (1 << BlockBits));
// The segment must fit the four bits GroupOf gives it above 19 block bits and 7 group bits.
static_assert(MaxSegments < 16);

// The segment and block of a group, as GroupOf takes them.
size_t SegmentOfGroup(uint64_t group) {
    return static_cast<size_t>(group >> (BlockBits + EntryGroupBits));
}
size_t BlockOfGroup(uint64_t group) {
    return static_cast<size_t>(group >> EntryGroupBits) & ((size_t{1} << BlockBits) - 1);
}

} // namespace

// Entry numbers must stay below 2048, or the mask would wrap them onto lower ones. Segment 2,
// block 5, entry 35 gives (2 << 26) | (5 << 7) | 2, and BitOf gives 1 << 3.
uint64_t FreedEntrySet::GroupOf(const RecordAddress& address) {
    const uint64_t segment = static_cast<uint16_t>(address.segment) & 0xF;
    const uint64_t block = static_cast<uint32_t>(address.block) & ((1u << BlockBits) - 1);
    const uint64_t group = (static_cast<uint16_t>(address.offset) >> 4) & ((1u << EntryGroupBits) - 1);
    return (segment << (BlockBits + EntryGroupBits)) | (block << EntryGroupBits) | group;
}

uint64_t FreedEntrySet::BitOf(const RecordAddress& address) {
    return uint64_t{1} << (static_cast<uint16_t>(address.offset) & 15);
}

// The group's bits mixed: the top ones choose the part, the low ones the
// first place to look at in it.
uint64_t FreedEntrySet::Mix(uint64_t group) {
    return group * 0x9E3779B97F4A7C15ull;
}

FreedEntrySet::Part& FreedEntrySet::PartOf(Table& table, uint64_t mixed) {
    return table.parts[mixed >> (64 - PartBits)];
}

const FreedEntrySet::Part& FreedEntrySet::PartOf(const Table& table, uint64_t mixed) {
    return table.parts[mixed >> (64 - PartBits)];
}

// Gives the place that holds the group, or else the first free one met. The part must have places,
// their number a power of two for the mask, and at least one free, or the search for an absent
// group would not end.
size_t FreedEntrySet::Probe(const Part& part, uint64_t group, uint64_t mixed) {
    const size_t mask = part.places.size() - 1;
    size_t place = static_cast<size_t>(mixed ^ (mixed >> 29)) & mask;
    while (part.places[place] != 0 && part.places[place] >> GroupShift != group)
        place = (place + 1) & mask;
    return place;
}

uint64_t FreedEntrySet::Find(const Table& table, uint64_t group, uint64_t mixed) {
    const Part& part = PartOf(table, mixed);
    return part.places.empty() ? 0 : part.places[Probe(part, group, mixed)];
}

// Words are placed anew because the mask changes; their part stays the same, as it depends only on
// the top bits of Mix.
void FreedEntrySet::Grow(Part& part) {
    std::vector<uint64_t> old;
    old.swap(part.places);
    part.places.assign(old.empty() ? FirstCapacity : old.size() * 2, 0);
    for (uint64_t word : old)
        if (word != 0) {
            const uint64_t group = word >> GroupShift;
            part.places[Probe(part, group, Mix(group))] = word;
        }
}

bool FreedEntrySet::Has(const Table& table, const RecordAddress& address) {
    const uint64_t group = GroupOf(address);
    const uint64_t bit = BitOf(address);
    if ((group & GroupBits) == 0) {
        const auto& pages = table.pages[SegmentOfGroup(group)];
        const size_t block = BlockOfGroup(group);
        const size_t page = block / PageBlocks;
        return page < pages.size() && pages[page] && (pages[page]->bits[block % PageBlocks] & bit) != 0;
    }
    return (Find(table, group, Mix(group)) & bit) != 0;
}

bool FreedEntrySet::Note(Table& table, const RecordAddress& address) {
    const uint64_t group = GroupOf(address);
    const uint64_t bit = BitOf(address);
    if ((group & GroupBits) == 0) {
        auto& pages = table.pages[SegmentOfGroup(group)];
        const size_t block = BlockOfGroup(group);
        const size_t page = block / PageBlocks;
        if (page >= pages.size())
            pages.resize(page + 1);
        if (!pages[page])
            pages[page] = std::make_unique<Page>();
        uint16_t& bits = pages[page]->bits[block % PageBlocks];
        if ((bits & bit) != 0)
            return false;
        bits = static_cast<uint16_t>(bits | bit);
        return true;
    }
    const uint64_t mixed = Mix(group);
    Part& part = PartOf(table, mixed);
    // Growing comes before the lookup because it moves the places, and it gives an empty part its
    // first 16. At 16 places the ninth group doubles them, so at least half stay free for Probe to
    // stop at.
    if ((part.used + 1) * 2 > part.places.size())
        Grow(part);
    uint64_t& word = part.places[Probe(part, group, mixed)];
    if ((word & bit) != 0)
        return false;
    if (word == 0) {
        word = group << GroupShift;
        ++part.used;
    }
    word |= bit;
    return true;
}

void FreedEntrySet::Add(const RecordAddress& address, FileSession* session) {
    Table* own = nullptr;
    // The scan goes on past the session's own table, because a later one may hold the address.
    for (Table& table : m_tables) {
        if (table.session == session) {
            own = &table;
            continue;
        }
        if (Has(table, address))
            return; // noted by another session, which keeps it
    }
    if (own == nullptr) {
        m_tables.emplace_back();
        own = &m_tables.back();
        own->session = session;
    }
    // Only a newly set bit counts, so ForgetSession can subtract exactly what the table added.
    if (Note(*own, address)) {
        ++own->count;
        ++m_count;
    }
}

bool FreedEntrySet::Contains(const RecordAddress& address) const {
    if (m_count == 0)
        return false;
    for (const Table& table : m_tables)
        if (Has(table, address))
            return true;
    return false;
}

// An address that Add skipped because this session held it is forgotten too, even though another
// session asked for it.
void FreedEntrySet::ForgetSession(FileSession* session) {
    auto table = std::find_if(m_tables.begin(), m_tables.end(),
                              [&](const Table& candidate) { return candidate.session == session; });
    if (table == m_tables.end())
        return;
    m_count -= table->count;
    m_tables.erase(table);
}

void FreedEntrySet::Clear() {
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<Table>().swap(m_tables);
    m_count = 0;
}
