#include "data/files/held_block_spill.h"

#include "data/data_errors.h"
#include "data/files/data_file_format.h"

HeldBlockSpill::Record* HeldBlockSpill::Find(const Key& key) {
    auto found = m_records.find(key);
    return found == m_records.end() ? nullptr : &found->second;
}

int16_t HeldBlockSpill::Store(const Key& key, const uint8_t* data, const Record& description) {
    if (!m_file.IsOpen() && m_file.CreateTemporary() != 0)
        return FileWriteFailed;
    int32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = m_slotCount++;
    }
    int16_t code = m_file.WriteAt(data, slot * BlockSize, BlockSize);
    if (code != 0) {
        m_freeSlots.push_back(slot);
        return code;
    }
    Record& record = m_records[key];
    record.slot = slot;
    record.dataFile = description.dataFile;
    record.holder = description.holder;
    record.file.CopyFrom(description.file);
    record.partial = description.partial;
    record.rangeStart = description.rangeStart;
    record.rangeLength = description.rangeLength;
    return 0;
}

int16_t HeldBlockSpill::Load(const Key& key, uint8_t* data) {
    Record* record = Find(key);
    if (record == nullptr)
        return FileReadFailed;
    return m_file.ReadAt(data, record->slot * BlockSize, BlockSize);
}

void HeldBlockSpill::Remove(const Key& key) {
    auto found = m_records.find(key);
    if (found == m_records.end())
        return;
    m_freeSlots.push_back(found->second.slot);
    found->second.file.Detach();
    m_records.erase(found);
    if (m_records.empty())
        Close();
}

void HeldBlockSpill::Close() {
    for (auto& [key, record] : m_records)
        record.file.Detach();
    m_records.clear();
    m_freeSlots.clear();
    m_slotCount = 0;
    if (m_file.IsOpen())
        m_file.Close();
}
