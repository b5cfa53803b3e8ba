#include "data/files/open_data_file.h"

#include "data/context/data_context.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"

OpenDataFile::OpenDataFile(DataContext* context, DataFile* dataFile, bool multiUser)
    : m_context(context), m_dataFile(dataFile), m_multiUser(multiUser) {}

bool OpenDataFile::HasPath(const CountedString& name, const CountedString* folder) const {
    return m_dataFile != nullptr && m_dataFile->Segment(1).IsSameFile(name, folder);
}

OpenDataFile* OpenDataFile::AnotherLinkToFile() const {
    StorageManager* manager = TheStorageManager();
    if (manager == nullptr)
        return nullptr;
    for (DataContext* context = manager->FirstContext(); context != nullptr; context = context->m_next) {
        for (OpenDataFile* link = context->m_firstLink; link != nullptr; link = link->m_nextLink) {
            if (link != this && link->m_dataFile == m_dataFile)
                return link;
        }
    }
    return nullptr;
}

void OpenDataFile::Close() {
    if (m_dataFile == nullptr)
        return;
    m_dataFile->EndExclusiveUse(this, true);
    StorageManager* manager = TheStorageManager();
    if (manager == nullptr)
        return;
    for (DataContext* context = manager->FirstContext(); context != nullptr; context = context->m_next)
        context->DetachDataFile(this);
    OpenDataFile* other = AnotherLinkToFile();
    if (other == nullptr) {
        manager->CloseDataFile(m_dataFile, false);
    } else if (m_dataFile->Context() == m_context) {
        // The file's own temporary sessions are made over its context, which
        // may be going; a context that still links the file takes over.
        m_dataFile->SetContext(other->m_context);
    }
    m_dataFile = nullptr;
}

int16_t OpenDataFile::SetMultiUser(DataContext* context, bool multiUser) {
    if (m_dataFile == nullptr || multiUser == m_multiUser || AnotherLinkToFile() != nullptr)
        return m_multiUser ? 1 : 0;
    if (m_multiUser) {
        int16_t code = m_dataFile->BeginExclusiveUse(context, this);
        if (code != 0)
            return code;
    }
    // A refused switch (the file is in the middle of an update) leaves the
    // mode as it was.
    if (m_dataFile->SwitchMode(multiUser) != 0 && m_multiUser)
        m_dataFile->EndExclusiveUse(this, true);
    m_multiUser = m_dataFile->IsMultiUser();
    return m_multiUser ? 1 : 0;
}
