#include "data/files/held_block_spill.h"

#include <algorithm>

#include "data/data_errors.h"
#include "data/files/data_file_format.h"

HeldBlockSpill::FileSlots* HeldBlockSpill::SlotsOf(const Key& key, bool make) {
    for (FileSlots& file : m_files)
        if (file.handle == key.handle && file.port == key.port)
            return &file;
    if (!make)
        return nullptr;
    m_files.push_back(FileSlots{key.handle, key.port, {}});
    return &m_files.back();
}

int32_t* HeldBlockSpill::SlotEntry(const Key& key, bool make) {
    if (key.block < 0)
        return nullptr;
    FileSlots* file = SlotsOf(key, make);
    if (file == nullptr)
        return nullptr;
    size_t index = static_cast<size_t>(key.block);
    if (index >= file->slots.size()) {
        if (!make)
            return nullptr;
        file->slots.resize(std::max(index + 1, file->slots.size() * 2), 0);
    }
    return &file->slots[index];
}

HeldBlockSpill::Record* HeldBlockSpill::Find(const Key& key) {
    if (m_count == 0)
        return nullptr;
    int32_t* entry = SlotEntry(key, false);
    return entry == nullptr || *entry == 0 ? nullptr : &m_records[static_cast<size_t>(*entry - 1)];
}

int16_t HeldBlockSpill::Store(const Key& key, const uint8_t* data, const Record& description) {
    if (!m_file.IsOpen() && m_file.CreateTemporary() != 0)
        return FileWriteFailed;
    if (key.block < 0)
        return FileWriteFailed;
    // A block spilled again keeps its slot.
    Record* record = Find(key);
    int32_t slot;
    if (record != nullptr) {
        slot = record->slot;
    } else if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = static_cast<int32_t>(m_records.size());
        m_records.emplace_back();
    }
    int16_t code = m_file.WriteAt(data, slot * BlockSize, BlockSize);
    if (code != 0) {
        if (record == nullptr)
            m_freeSlots.push_back(slot);
        return code;
    }
    if (record == nullptr) {
        *SlotEntry(key, true) = slot + 1;
        ++m_count;
    }
    Record& stored = m_records[static_cast<size_t>(slot)];
    stored.key = key;
    stored.used = true;
    stored.slot = slot;
    stored.dataFile = description.dataFile;
    stored.holder = description.holder;
    stored.file = description.file;
    stored.partial = description.partial;
    stored.rangeStart = description.rangeStart;
    stored.rangeLength = description.rangeLength;
    return 0;
}

int16_t HeldBlockSpill::Load(const Key& key, uint8_t* data) {
    Record* record = Find(key);
    if (record == nullptr)
        return FileReadFailed;
    return m_file.ReadAt(data, record->slot * BlockSize, BlockSize);
}

void HeldBlockSpill::Remove(const Key& key) {
    Record* record = Find(key);
    if (record == nullptr)
        return;
    *SlotEntry(key, false) = 0;
    record->used = false;
    record->file = nullptr;
    record->dataFile = nullptr;
    record->holder = nullptr;
    m_freeSlots.push_back(record->slot);
    if (--m_count == 0)
        Close();
}

void HeldBlockSpill::Close() {
    m_records.clear();
    m_files.clear();
    m_freeSlots.clear();
    m_count = 0;
    if (m_file.IsOpen())
        m_file.Close();
}
