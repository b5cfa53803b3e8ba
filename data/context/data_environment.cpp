// The data environment: the one storage manager of the process and the
// chain of data contexts on it, which the manager holds for the contexts
// and which only they walk; and what a context's link to an open data file
// does across every context (the file is shared while a link of any context
// leads to it, and a closed link leaves no context's buffers behind). The
// declarations are with the storage manager and the link.
#include "data/context/data_context.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"

int16_t StorageManager::CreateContext(DataContext*& out) {
    out = new DataContext();
    if (out == nullptr)
        return ErrorOutOfMemory;
    out->m_next = m_firstContext;
    if (m_firstContext != nullptr)
        m_firstContext->m_previous = out;
    m_firstContext = out;
    return 0;
}

void StorageManager::DestroyContext(DataContext* context) {
    // The context's links close while it is still in the chain: a link
    // closing looks through the chain for another link to its DataFile, and
    // two links of this context may share one.
    context->Clear();
    if (context->m_previous != nullptr)
        context->m_previous->m_next = context->m_next;
    else if (m_firstContext == context)
        m_firstContext = context->m_next;
    if (context->m_next != nullptr)
        context->m_next->m_previous = context->m_previous;
    delete context;
}

int16_t OpenDataEnvironment(DataContext*& out) {
    out = nullptr;
    int16_t code = StartStorageManager();
    if (code != 0)
        return code;
    return TheStorageManager()->CreateContext(out);
}

void CloseDataEnvironment(DataContext* context) {
    StorageManager* manager = TheStorageManager();
    if (manager == nullptr)
        return;
    if (context != nullptr)
        manager->DestroyContext(context);
    if (manager->FirstContext() == nullptr)
        EndStorageManager();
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
