// The part of a data session that the files and records below the data
// context work with: the sticky pending error, whether the session updates,
// locks its current records and is active, the chain of cache entries its
// update holds, its storage manager and its data context (which the files
// only carry, for the sessions they make).
//
// The state is read and changed inline: the block cache and the lock list
// ask it once per block. Beginning, ending and flushing an update reach the
// data context above (the slot definitions, the record locks, the row
// code's current session), so those are the session's virtual operations.
//
// The files make sessions of their own (to open a file, to mark it damaged,
// for an operation outside the caller's update) through MakeFileSession,
// which the data context installs.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/service.h"

class DataContext;
class StorageManager;
struct CacheEntry;

class FileSession {
public:
    virtual ~FileSession() = default;
    FileSession(const FileSession&) = delete;
    FileSession& operator=(const FileSession&) = delete;

    // A code other than 27 becomes the pending error when force is set (a
    // forced 0 clears it), or when none is pending and the code is not 0.
    void SetError(int16_t code, bool force = false);
    int16_t PendingError() const { return m_pendingError; }

    // Gives the pending error when there is one; else the update begins.
    virtual int16_t BeginUpdate(bool wait) = 0;
    // Commits (with commit and no pending error) or abandons the update;
    // answers the pending error and clears it.
    virtual int16_t EndUpdate(bool commit, bool keepLocks, bool flush) = 0;
    // Writes the update as a commit would without ending it, and syncs the
    // files with flushFiles; answers the pending error, which stays.
    virtual int16_t FlushUpdate(bool flushFiles) = 0;

    bool IsUpdating() const { return m_updating; }
    // The session locks the current records of its data-file classes.
    bool IsLocking() const { return m_locking; }
    void SetLocking(bool on) { m_locking = on; }
    // A session that is not active refuses long-value parts (8124).
    bool IsActive() const { return m_active; }
    void SetActive(bool on) { m_active = on; }

    StorageManager* Manager() const { return m_manager; }
    DataContext* Context() const { return m_context; }

    // The chain of cache entries held by this session's update; only the
    // block cache reads and changes it.
    CacheEntry*& HeldEntries() { return m_heldEntries; }

protected:
    FileSession(StorageManager* manager, DataContext* context) : m_manager(manager), m_context(context) {}

    StorageManager* m_manager;
    DataContext* m_context;
    bool m_locking = false;
    bool m_updating = false;
    bool m_active = true;
    int16_t m_pendingError = 0;
    CacheEntry* m_heldEntries = nullptr;
};

// How the files make a session of their own: a new session of the manager
// and the context, with no parent, which becomes the row code's current one
// as every new session does. Installed by the data context.
struct FileSessionServices {
    Service<FileSession*(StorageManager* manager, DataContext* context)> make{"FileSessions()", "make"};
};

FileSessionServices& FileSessions();

// A session made through FileSessions(), deleted when it goes.
std::unique_ptr<FileSession> MakeFileSession(StorageManager* manager, DataContext* context);
