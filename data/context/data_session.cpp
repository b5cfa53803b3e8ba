#include "data/context/data_session.h"

#include "data/files/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"

DataSession::DataSession(StorageManager* manager, DataContext* context, DataSession* parent)
    : m_manager(manager), m_context(context), m_parent(parent) {}

DataSession::~DataSession() {
    if (m_updating || m_locking)
        EndUpdate(false, false, true);
}

void DataSession::SetError(int16_t code, bool force) {
    if (code == DataPendingError)
        return;
    if (force || (m_pendingError == 0 && code != 0))
        m_pendingError = code;
}

int16_t DataSession::BeginUpdate(bool wait) {
    (void)wait;
    if (m_pendingError != 0)
        return m_pendingError;
    m_updating = true;
    return 0;
}

int16_t DataSession::EndUpdate(bool commit, bool keepLocks, bool flush) {
    if (m_updating && m_manager != nullptr) {
        if (commit && m_pendingError == 0) {
            // Changed slot definitions first: writing them changes blocks.
            for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next)
                if (file->UpdateHolder() == this || (!file->IsMultiUser() && file->UpdateHolder() == nullptr))
                    file->WriteSlotDefinitions(this);
            if (m_pendingError == 0)
                m_manager->WriteBack(this);
        }
        m_manager->ReleaseSessionBlocks(this);
        // Files whose update lock this session holds: after an abandoned
        // update the header in memory is read again from the disk, then the
        // lock goes.
        bool reread = false;
        for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next) {
            if (file->UpdateHolder() != this)
                continue;
            if (file->HeaderChanged()) {
                file->ClearHeaderChanged();
                file->ReadHeader(this, true, true);
                reread = true;
            }
            file->ReleaseUpdateLock(this, flush);
        }
        if (reread)
            m_manager->ReleaseSessionBlocks(this);
    }
    m_updating = false;
    if (!keepLocks)
        m_locking = false;
    int16_t code = m_pendingError;
    m_pendingError = 0;
    return code;
}

int16_t DataSession::FlushUpdate(bool flushFiles) {
    if (!m_updating || m_manager == nullptr)
        return m_pendingError;
    if (m_pendingError == 0)
        m_manager->WriteBack(this);
    if (flushFiles)
        FlushDataFiles();
    return m_pendingError;
}

void DataSession::FlushDataFiles() {
    if (m_manager == nullptr)
        return;
    for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next)
        if (file->UpdateHolder() == this)
            for (int segment = 1; segment <= file->SegmentCount(); ++segment)
                file->Segment(segment).Flush();
}
