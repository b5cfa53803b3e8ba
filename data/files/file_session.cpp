/*
 * Keeps a session's first pending error until a forced code replaces it, and makes new sessions
 * through one shared service table, built on first use.
 */
#include "data/files/file_session.h"

#include "data/data_errors.h"

void FileSession::SetError(int16_t code, bool force) {
    if (code == DataPendingError)
        return;
    if (force || (m_pendingError == 0 && code != 0))
        m_pendingError = code;
}

FileSessionServices& FileSessions() {
    static FileSessionServices services;
    return services;
}

std::unique_ptr<FileSession> MakeFileSession(StorageManager* manager, DataContext* context) {
    return std::unique_ptr<FileSession>(FileSessions().make(manager, context));
}
