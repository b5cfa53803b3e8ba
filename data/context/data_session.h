// A line of work on the data of a data context: its pending error and the
// state of its update (the transaction in which blocks are changed).
//
// Only what the data files use exists so far: the sticky pending error,
// beginning, flushing and ending an update (writing back or dropping its
// blocks, restoring the header of files whose update lock it held and
// releasing that lock), and the head of the chain of cache entries the
// update holds.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"

class DataContext;
class StorageManager;
struct CacheEntry;

class DataSession {
public:
    ZERVA_ALLOCATED_CLASS

    DataSession(StorageManager* manager, DataContext* context, DataSession* parent);
    ~DataSession();
    DataSession(const DataSession&) = delete;
    DataSession& operator=(const DataSession&) = delete;

    // A code other than 27 becomes the pending error when force is set (a
    // forced 0 clears it), or when none is pending and the code is not 0.
    void SetError(int16_t code, bool force = false);
    int16_t PendingError() const { return m_pendingError; }

    // Gives the pending error when there is one; else the update begins.
    int16_t BeginUpdate(bool wait);
    // With commit and no pending error the update's blocks are written;
    // blocks not written are dropped either way. Answers the pending error
    // and clears it.
    int16_t EndUpdate(bool commit, bool keepLocks, bool flush);
    // Writes the update's changed blocks without ending it (the files too
    // with flushFiles); answers the pending error, which stays.
    int16_t FlushUpdate(bool flushFiles);
    // Flushes the segment files of every data file whose update lock this
    // session holds.
    void FlushDataFiles();
    bool IsUpdating() const { return m_updating; }
    // The session locks the current records of its data-file classes.
    bool IsLocking() const { return m_locking; }
    void SetLocking(bool on) { m_locking = on; }

    StorageManager* Manager() const { return m_manager; }
    DataContext* Context() const { return m_context; }
    DataSession* Parent() const { return m_parent; }

    // The chain of cache entries held by this session's update; only the
    // block cache reads and changes it.
    CacheEntry*& HeldEntries() { return m_heldEntries; }

private:
    StorageManager* m_manager;
    DataContext* m_context;
    DataSession* m_next = nullptr;
    DataSession* m_previous = nullptr;
    DataSession* m_parent;
    bool m_locking = false;
    bool m_updating = false;
    int16_t m_pendingError = 0;
    CacheEntry* m_heldEntries = nullptr;
};
