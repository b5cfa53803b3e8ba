/*
 * Copies the row bytes of loaded records into one growing byte vector and finds them again by key
 * through a hash table of small slots. Lookup and storing both check the file stamp first, so
 * copies made under another stamp are dropped before the table is used. Copies are never removed
 * singly, only all together. The sequence class copies the same bytes once more in list order, so
 * that an entry is reached by its position without hashing.
 */
#include "data/search/kept_records.h"

#include <algorithm>
#include <cstring>

#include "core/rows/list_object.h"
#include "data/records/record_buffer.h"

namespace {

// What Expect makes room for at most: a walk of a large class may keep far
// fewer records than it has.
constexpr size_t ExpectedRecordsLimit = size_t{1} << 17;
constexpr size_t ExpectedBytesLimit = size_t{8} << 20;

} // namespace

void KeptRecords::Restamp(uint64_t stamp) {
    if (stamp == m_stamp)
        return;
    // Without copies there is nothing to forget (the room Expect made
    // stays).
    if (!m_entries.empty())
        Clear();
    m_stamp = stamp;
}

void KeptRecords::Clear() {
    m_slots.clear();
    m_entries.clear();
    m_bytes.clear();
    m_expected = 0;
}

void KeptRecords::Expect(size_t records) {
    if (!m_entries.empty())
        return;
    records = std::min(records, ExpectedRecordsLimit);
    // Doubling from 1024 keeps the count a power of two: 3000 records need 6000 slots and get
    // 8192.
    size_t slots = m_slots.empty() ? 1024 : m_slots.size();
    while (slots < 2 * records)
        slots *= 2;
    // Replacing the table loses nothing, since no entry exists at this point.
    if (slots != m_slots.size())
        m_slots.assign(slots, Slot());
    m_entries.reserve(records);
    m_expected = records;
}

size_t KeptRecords::SlotOf(uint32_t key) const {
    // The key's bits mixed, so that addresses and numbers that differ in a
    // few bits only spread over the whole table.
    uint32_t mixed = key;
    mixed ^= mixed >> 16;
    mixed *= 0x85EBCA6Bu;
    mixed ^= mixed >> 13;
    mixed *= 0xC2B2AE35u;
    mixed ^= mixed >> 16;
    const size_t mask = m_slots.size() - 1;
    size_t at = mixed & mask;
    // Ends because at least half the slots are free. The result is either the key's slot or the
    // free one where it belongs.
    while (m_slots[at].entry != 0 && m_slots[at].key != key)
        at = (at + 1) & mask;
    return at;
}

void KeptRecords::Grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    // Only slots move; entry numbers and byte offsets stay as they were.
    for (const Slot& slot : old)
        if (slot.entry != 0)
            m_slots[SlotOf(slot.key)] = slot;
}

bool KeptRecords::Find(uint64_t stamp, uint32_t key, Record& out) {
    Restamp(stamp);
    // Also guards SlotOf, which must not run on an empty table.
    if (m_entries.empty())
        return false;
    const Slot& slot = m_slots[SlotOf(key)];
    if (slot.entry == 0)
        return false;
    const Entry& entry = m_entries[slot.entry - 1];
    out.address = entry.address;
    // Points into the vector itself, so the bytes are good only until the next Keep that stores,
    // or a clearing.
    out.bytes = m_bytes.data() + entry.offset;
    out.length = entry.length;
    return true;
}

void KeptRecords::Keep(uint64_t stamp, uint32_t key, const ListObject& buffer) {
    Restamp(stamp);
    if (!IsLoaded(buffer) || buffer.IsChanged() || buffer.InAlternateMode() || !AddressKnown(buffer))
        return;
    const uint8_t* data = buffer.RowData();
    const int32_t length = buffer.RowDataLength();
    if (data == nullptr || length <= 0 || m_bytes.size() + static_cast<size_t>(length) > m_room)
        return;
    // Must come before the slot is taken by reference, as growing replaces the table. The 513th
    // record turns 1024 slots into 2048.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        Grow();
    Slot& slot = m_slots[SlotOf(key)];
    // A key already kept retains its first copy.
    if (slot.entry != 0)
        return;
    if (m_expected > 0) {
        m_bytes.reserve(
            std::min(m_room, std::min(m_expected * static_cast<size_t>(length), ExpectedBytesLimit)));
        m_expected = 0;
    }
    Entry entry;
    entry.offset = static_cast<uint32_t>(m_bytes.size());
    entry.length = length;
    entry.address = buffer.Record().address;
    m_entries.push_back(entry);
    slot.key = key;
    slot.entry = static_cast<uint32_t>(m_entries.size());
    m_bytes.insert(m_bytes.end(), data, data + length);
}

uint32_t KeptRecords::KeyOfPacked(const uint8_t packed[4]) {
    uint32_t key = 0;
    std::memcpy(&key, packed, 4);
    return key;
}

void KeptSequence::Append(size_t n, const KeptRecords::Record& record) {
    Span& span = m_spans[n];
    span.address = record.address;
    span.offset = static_cast<uint32_t>(m_bytes.size());
    span.length = record.length;
    m_bytes.insert(m_bytes.end(), record.bytes, record.bytes + record.length);
}

bool KeptSequence::At(uint64_t stamp, size_t n, KeptRecords::Record& out) const {
    // Stamp 0 marks a cleared sequence and never matches; length 0 marks an entry without a copy.
    if (stamp == 0 || stamp != m_stamp || n >= m_spans.size() || m_spans[n].length == 0)
        return false;
    const Span& span = m_spans[n];
    out.address = span.address;
    out.bytes = m_bytes.data() + span.offset;
    out.length = span.length;
    return true;
}

void KeptSequence::Clear() {
    m_stamp = 0;
    m_spans.clear();
    m_bytes.clear();
}
