#include "data/context/data_session.h"

#include "data/files/data_errors.h"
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
    (void)flush;
    if (m_updating && m_manager != nullptr) {
        if (commit && m_pendingError == 0)
            m_manager->WriteBack(this);
        m_manager->ReleaseSessionBlocks(this);
    }
    m_updating = false;
    if (!keepLocks)
        m_locking = false;
    int16_t code = m_pendingError;
    m_pendingError = 0;
    return code;
}
