#include "data/files/freed_entry_set.h"

namespace {

constexpr size_t FirstCapacity = 64;

} // namespace

uint64_t FreedEntrySet::KeyOf(const RecordAddress& address) {
    return static_cast<uint64_t>(static_cast<uint16_t>(address.segment)) << 48 |
           static_cast<uint64_t>(static_cast<uint32_t>(address.block)) << 16 |
           static_cast<uint16_t>(address.offset);
}

// The first slot to look at: the key's bits mixed, then cut to the table.
size_t FreedEntrySet::SlotOf(uint64_t key) const {
    uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed ^ (mixed >> 29)) & (m_items.size() - 1);
}

void FreedEntrySet::Insert(uint64_t key, DataSession* session) {
    for (size_t slot = SlotOf(key);; slot = (slot + 1) & (m_items.size() - 1)) {
        Item& item = m_items[slot];
        if (!item.used) {
            item = Item{key, session, true};
            ++m_count;
            return;
        }
        if (item.key == key)
            return;
    }
}

void FreedEntrySet::Rebuild(size_t capacity, DataSession* dropped) {
    std::vector<Item> old;
    old.swap(m_items);
    m_items.assign(capacity, Item{});
    m_count = 0;
    for (const Item& item : old)
        if (item.used && (dropped == nullptr || item.session != dropped))
            Insert(item.key, item.session);
}

void FreedEntrySet::Add(const RecordAddress& address, DataSession* session) {
    if ((m_count + 1) * 2 > m_items.size())
        Rebuild(m_items.empty() ? FirstCapacity : m_items.size() * 2, nullptr);
    Insert(KeyOf(address), session);
}

bool FreedEntrySet::Contains(const RecordAddress& address) const {
    if (m_count == 0)
        return false;
    uint64_t key = KeyOf(address);
    for (size_t slot = SlotOf(key);; slot = (slot + 1) & (m_items.size() - 1)) {
        const Item& item = m_items[slot];
        if (!item.used)
            return false;
        if (item.key == key)
            return true;
    }
}

void FreedEntrySet::ForgetSession(DataSession* session) {
    if (m_count == 0)
        return;
    Rebuild(m_items.size(), session);
    if (m_count == 0)
        Clear();
}

void FreedEntrySet::Clear() {
    std::vector<Item>().swap(m_items);
    m_count = 0;
}
