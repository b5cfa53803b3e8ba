#include "data/search/kept_records.h"

#include <cstring>

#include "core/rows/list_object.h"
#include "data/records/record_buffer.h"

void KeptRecords::Restamp(uint64_t stamp) {
    if (stamp == m_stamp)
        return;
    Clear();
    m_stamp = stamp;
}

void KeptRecords::Clear() {
    m_entries.clear();
    m_bytes.clear();
}

bool KeptRecords::Find(uint64_t stamp, uint32_t key, Record& out) {
    Restamp(stamp);
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return false;
    out.address = found->second.address;
    out.bytes = m_bytes.data() + found->second.offset;
    out.length = found->second.length;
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
    Entry entry;
    entry.address = buffer.Record().address;
    entry.offset = m_bytes.size();
    entry.length = length;
    if (!m_entries.emplace(key, entry).second)
        return;
    m_bytes.insert(m_bytes.end(), data, data + length);
}

uint32_t KeptRecords::KeyOfPacked(const uint8_t packed[4]) {
    uint32_t key = 0;
    std::memcpy(&key, packed, 4);
    return key;
}
