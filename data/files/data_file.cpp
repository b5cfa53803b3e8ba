#include "data/files/data_file.h"

#include "data/files/data_errors.h"
#include "data/files/storage_manager.h"

int16_t DataFile::Open(DataContext* context, StorageManager* manager, const DiskFile& segment1, bool multiUser,
                       bool readOnly, bool forLibrary) {
    (void)context;
    (void)forLibrary;
    m_manager = manager;
    m_segments[1].CopyFrom(segment1);
    m_multiUser = multiUser;
    m_readOnly = readOnly;
    m_cacheGeneration = 1;
    manager->LinkDataFile(this);
    if (multiUser && m_segments[1].SupportsLocking() != 0)
        return LockingNotSupported;
    uint8_t counter[4];
    if (m_segments[1].Read(counter, HeaderChangeCounter, 4) == 0)
        m_changeCounter = static_cast<int32_t>(ReadBigEndian32(counter));
    return 0;
}

void DataFile::Close(bool keepHandle) {
    for (int segment = 1; segment <= MaxSegments; ++segment) {
        DiskFile& file = m_segments[segment];
        if (!file.IsOpen())
            continue;
        if (m_manager != nullptr)
            m_manager->Cache().EvictFile(file);
        if (segment == 1 && keepHandle)
            file.Detach();
        else
            file.Close();
    }
}

bool DataFile::CheckChangeCounter() {
    if (!m_multiUser)
        return false;
    uint8_t bytes[4];
    if (m_segments[1].Read(bytes, HeaderChangeCounter, 4) != 0)
        return false;
    int32_t counter = static_cast<int32_t>(ReadBigEndian32(bytes));
    if (counter == m_changeCounter)
        return false;
    m_changeCounter = counter;
    ++m_cacheGeneration;
    return true;
}

int16_t DataFile::BumpChangeCounter() {
    ++m_changeCounter;
    uint8_t bytes[4];
    WriteBigEndian32(m_changeCounter, bytes);
    return m_segments[1].Write(bytes, HeaderChangeCounter, 4);
}

bool DataFile::StoreHeader(DataSession* session, uint8_t* block) {
    (void)session;
    (void)block;
    return true;
}

int16_t DataFile::EndExclusiveUse(OpenDataFile* link, bool all) {
    (void)link;
    (void)all;
    return 0;
}

int16_t DataFile::BeginExclusiveUse(DataContext* context, OpenDataFile* link) {
    (void)context;
    (void)link;
    return 0;
}

void DataFile::SwitchMode(bool multiUser) { m_multiUser = multiUser; }
