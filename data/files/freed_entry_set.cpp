#include "data/files/freed_entry_set.h"

#include <bit>

namespace {

constexpr size_t FirstCapacity = 64;

} // namespace

uint64_t FreedEntrySet::GroupOf(const RecordAddress& address) {
    return static_cast<uint64_t>(static_cast<uint16_t>(address.segment)) << 48 |
           static_cast<uint64_t>(static_cast<uint32_t>(address.block)) << 16 |
           static_cast<uint16_t>(address.offset) >> 6;
}

uint64_t FreedEntrySet::BitOf(const RecordAddress& address) {
    return uint64_t{1} << (static_cast<uint16_t>(address.offset) & 63);
}

// The first place to look at: the key's bits mixed, then cut to the table.
size_t FreedEntrySet::PlaceOf(uint64_t key) const {
    uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed ^ (mixed >> 29)) & (m_groups.size() - 1);
}

// A group into a free place (its key and session are in no other place).
void FreedEntrySet::Insert(const Group& group) {
    size_t place = PlaceOf(group.key);
    while (m_groups[place].session != nullptr)
        place = (place + 1) & (m_groups.size() - 1);
    m_groups[place] = group;
    ++m_used;
}

void FreedEntrySet::Rebuild(size_t capacity, DataSession* dropped) {
    std::vector<Group> old;
    old.swap(m_groups);
    m_groups.assign(capacity, Group{});
    m_used = 0;
    m_count = 0;
    for (const Group& group : old)
        if (group.session != nullptr && group.session != dropped) {
            Insert(group);
            m_count += static_cast<size_t>(std::popcount(group.entries));
        }
}

void FreedEntrySet::Add(const RecordAddress& address, DataSession* session) {
    if ((m_used + 1) * 2 > m_groups.size())
        Rebuild(m_groups.empty() ? FirstCapacity : m_groups.size() * 2, nullptr);
    const uint64_t key = GroupOf(address);
    const uint64_t bit = BitOf(address);
    // The groups of one block are the session's and, rarely, another's.
    Group* own = nullptr;
    size_t place = PlaceOf(key);
    for (; m_groups[place].session != nullptr; place = (place + 1) & (m_groups.size() - 1)) {
        Group& group = m_groups[place];
        if (group.key != key)
            continue;
        if ((group.entries & bit) != 0)
            return;
        if (group.session == session)
            own = &group;
    }
    ++m_count;
    if (own != nullptr) {
        own->entries |= bit;
        return;
    }
    m_groups[place] = Group{key, session, bit};
    ++m_used;
}

bool FreedEntrySet::Contains(const RecordAddress& address) const {
    if (m_count == 0)
        return false;
    const uint64_t key = GroupOf(address);
    const uint64_t bit = BitOf(address);
    for (size_t place = PlaceOf(key); m_groups[place].session != nullptr;
         place = (place + 1) & (m_groups.size() - 1))
        if (m_groups[place].key == key && (m_groups[place].entries & bit) != 0)
            return true;
    return false;
}

void FreedEntrySet::ForgetSession(DataSession* session) {
    if (m_count == 0)
        return;
    Rebuild(m_groups.size(), session);
    if (m_count == 0)
        Clear();
}

void FreedEntrySet::Clear() {
    std::vector<Group>().swap(m_groups);
    m_used = 0;
    m_count = 0;
}
