/*
 * Runs a data session's life: it begins, flushes and ends updates, takes and drops record locks,
 * and keeps the stack of list lines in use. BeginUpdate or a lock call sets a flag, and EndUpdate
 * clears it after writing or dropping the changes, hands back the pending error and resets it.
 * Work on files goes through the storage manager's chain of data files, while work on record
 * buffers goes through the context's registry of file classes. Static pointers name the current,
 * row code, main and secondary sessions, and the destructor takes a dying session out of all four.
 */
#include "data/context/data_session.h"

#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/cursor_shape.h"
#include "data/context/data_context.h"
#include "data/context/record_buffer_binding.h"
#include "data/context/session_selection.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/disk_file.h"
#include "data/files/lock_list.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/record_buffer.h"

namespace {

// Neither pointer owns its session: the setters only store the address, so replacing a session
// does not delete the old one.
DataSession* g_main = nullptr;
DataSession* g_secondary = nullptr;

} // namespace

// Leaves the row code's session as it is; that one moves separately, through SetRowCodeSession or
// MakeCurrentForRows.
void SetCurrentDataSession(DataSession* session) {
    DataSession::s_current = session;
}
DataSession* MainDataSession() {
    return g_main;
}
void SetMainDataSession(DataSession* session) {
    g_main = session;
}
DataSession* SecondaryDataSession() {
    return g_secondary;
}
void SetSecondaryDataSession(DataSession* session) {
    g_secondary = session;
}
DataSession* RowCodeSession() {
    return DataSession::s_rowCode;
}
void SetRowCodeSession(DataSession* session) {
    DataSession::s_rowCode = session;
}

void InstallFileSessions() {
    // Sessions made here have no parent, so they see no other session's buffers. Like every new
    // session, each one also becomes the row code's session.
    FileSessions().make = [](StorageManager* manager, DataContext* context) -> FileSession* {
        return new DataSession(manager, context, nullptr);
    };
}

// Even a short-lived session takes over the row code pointer here. That is why the update and lock
// entry points below call MakeCurrentForRows before they do anything else.
DataSession::DataSession(StorageManager* manager, DataContext* context, DataSession* parent)
    : FileSession(manager, context), m_parent(parent) {
    s_rowCode = this;
}

// The order matters: the update ends first, while buffers, selections and list lines still exist
// for it to work with. EndUpdate also makes this session the row code's, so the pointer moves on
// to the main session below and not back to whichever session held it before.
DataSession::~DataSession() {
    if (m_updating || m_locking)
        EndUpdate(false, false, true);
    // Ends only because DetachFromSession takes the selection off the head of this list.
    while (m_firstSelection != nullptr)
        m_firstSelection->DetachFromSession();
    PopAllListLines();
    if (m_context != nullptr) {
        for (int n = 0; n < RegistryBuckets; ++n) {
            for (FileClassEntry* entry = m_context->Bucket(n); entry != nullptr; entry = entry->m_next) {
                for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;) {
                    // The successor is read first, since FreeRecordBuffer may free the buffer or
                    // move it to another session.
                    ListObject* next = buffer->Record().nextInClass;
                    if (buffer->Record().session == this)
                        entry->FreeRecordBuffer(this, buffer);
                    buffer = next;
                }
            }
        }
    }
    ForgetSlotBuffers();
    // Falls back to the main session, or to null when the main session is the one going.
    if (s_rowCode == this)
        s_rowCode = g_main != this ? g_main : nullptr;
    if (s_current == this)
        s_current = g_main != this ? g_main : nullptr;
    if (g_main == this)
        g_main = nullptr;
    if (g_secondary == this)
        g_secondary = nullptr;
}

void DataSession::ForgetSlotBuffers() {
    // Rows bound to a slot outside any file class (directory rows, work
    // rows of checks and rebuilds) keep the session that bound them; once
    // it goes they fall back to the current session instead of naming it.
    if (m_manager == nullptr)
        return;
    auto forget = [this](const DataFileSlot* slot) {
        if (slot == nullptr)
            return;
        for (ListObject* row = slot->FirstBuffer(); row != nullptr; row = row->Record().nextInSlot)
            if (row->Record().session == this)
                RecordBuffer(*row).SetSession(nullptr);
    };
    // The two directories are visited by name, apart from the open slots; either may be null,
    // which the lambda skips.
    for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next) {
        forget(file->SlotDirectory());
        forget(file->IndexDirectory());
        for (const DataFileSlot* slot : file->OpenSlots())
            forget(slot);
    }
}

// ---- Updates ----

int16_t DataSession::BeginUpdate(bool wait) {
    (void)wait;
    // The row code is switched even when a pending error then refuses the update.
    MakeCurrentForRows();
    if (m_pendingError != 0)
        return m_pendingError;
    m_updating = true;
    return 0;
}

bool DataSession::WriteSlotDefinitions() {
    // A call made while definitions are already being written answers true at once, so the writing
    // cannot re-enter itself. ScopedValue restores the mark on every way out.
    if (m_manager == nullptr || m_manager->WritingDefinitions())
        return true;
    ScopedValue<bool> writing(m_manager->WritingDefinitions(), true);
    bool ok = true;
    for (DataFile* file = m_manager->FirstDataFile(); ok && file != nullptr; file = file->m_next) {
        // A single-user file that no session holds was changed without the
        // update lock: its definitions go with this update too.
        if (file->UpdateHolder() != this && (file->IsMultiUser() || file->UpdateHolder() != nullptr))
            continue;
        for (DataFileSlot* directory : {file->SlotDirectory(), file->IndexDirectory()})
            if (ok && directory != nullptr)
                ok = directory->Refresh(this, false, true);
        if (ok)
            ok = file->WriteSlotDefinitions(this);
    }
    return ok;
}

int16_t DataSession::EndUpdate(bool commit, bool keepLocks, bool flush) {
    MakeCurrentForRows();
    if (m_updating && m_manager != nullptr) {
        if (commit && m_pendingError == 0) {
            // Commit rule 4: definitions first, since writing them changes
            // blocks that the write-back then takes along.
            WriteSlotDefinitions();
            if (m_pendingError == 0)
                m_manager->WriteBack(this);
        }
        // Runs for a commit and for an abandoned update alike, before anything is read again from
        // the disk.
        m_manager->ReleaseSessionBlocks(this);
        // Commit rule 2: in files whose update lock this session holds, what
        // is still marked changed was not written, so the header and slot
        // definitions in memory are read again from the disk; then the lock
        // goes (commit rules 1 and 5).
        bool reread = false;
        for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next) {
            if (file->UpdateHolder() != this)
                continue;
            if (file->HeaderChanged()) {
                file->ClearHeaderChanged();
                file->ReadHeader(this, true, true);
                reread = true;
            }
            for (DataFileSlot* slot : file->OpenSlots()) {
                if (!slot->IsChanged())
                    continue;
                slot->ClearChanged();
                slot->Refresh(this, true, true);
                reread = true;
            }
            for (DataFileSlot* slot : {file->SlotDirectory(), file->IndexDirectory()}) {
                if (slot == nullptr || !slot->IsChanged())
                    continue;
                slot->ClearChanged();
                slot->Refresh(this, true, true);
                reread = true;
            }
            file->ReleaseUpdateLock(this, flush);
        }
        // The first release came before the header and slots were read again, so it is repeated to
        // cover those reads.
        if (reread)
            m_manager->ReleaseSessionBlocks(this);
    }
    m_updating = false;
    // With keepLocks the locking flag stays set too, so a later EndUpdate can still release the
    // record locks.
    if (m_locking && !keepLocks) {
        LockAllRecords(false);
        m_locking = false;
    }
    // Saved before the reset, so the caller gets the error once and the next BeginUpdate is not
    // refused because of it.
    int16_t code = m_pendingError;
    m_pendingError = 0;
    return code;
}

int16_t DataSession::FlushUpdate(bool flushFiles) {
    // Outside an update nothing is written or synced, even with flushFiles.
    if (!m_updating || m_manager == nullptr)
        return m_pendingError;
    if (m_pendingError == 0) {
        WriteSlotDefinitions();
        if (m_pendingError == 0)
            m_manager->WriteBack(this);
    }
    if (flushFiles)
        FlushDataFiles();
    return m_pendingError;
}

void DataSession::FlushDataFiles(bool all) {
    if (m_manager == nullptr)
        return;
    for (DataFile* file = m_manager->FirstDataFile(); file != nullptr; file = file->m_next)
        if (all || file->UpdateHolder() == this)
            for (int segment = 1; segment <= file->SegmentCount(); ++segment)
                file->Segment(segment).Flush();
}

// ---- Locks ----

bool DataSession::IsLockingBuffer(const ListObject* buffer) const {
    return m_locking && buffer != nullptr && buffer->Record().bufferKind == StorageModeLocked;
}

// Locks all or nothing: a pass that fails is undone as a whole before the pause, so no partial set
// is held while waiting. Only ErrorLocked is retried, and only with wait; any other code ends the
// loop. Without a context there is nothing to lock and the session simply counts as locking.
int16_t DataSession::LockDataFiles(bool wait) {
    MakeCurrentForRows();
    if (m_pendingError != 0)
        return m_pendingError;
    m_locking = true;
    int16_t code = 0;
    if (m_context != nullptr) {
        SetCursorShape(CursorCode::Save);
        bool first = true;
        for (;;) {
            code = LockAllRecords(true);
            if (code == 0)
                break;
            LockAllRecords(false);
            if (code != ErrorLocked || !wait)
                break;
            // The sticky error must go before the next pass, or it would still stand when that
            // pass asks for buffers.
            SetError(0, true);
            if (first)
                SetCursorShape(CursorCode::Busy);
            first = false;
            if (!PauseForRetry())
                break;
        }
        SetCursorShape(CursorCode::Restore);
    }
    // The result travels in the return value alone; no pending error is left behind.
    SetError(0, true);
    if (code != 0)
        m_locking = false;
    return code;
}

// Goes through the open files one by one and, for each, through every file class of the registry.
// The first failure stops the walk but leaves locks taken in earlier files in place; LockDataFiles
// drops them with a second call that unlocks.
int16_t DataSession::LockAllRecords(bool lock) {
    if (m_context == nullptr)
        return 0;
    for (OpenDataFile* link = m_context->m_firstLink; link != nullptr; link = link->m_nextLink) {
        DataFile* file = link->File();
        int16_t code = 0;
        FileSession* operation = nullptr;
        bool began = false;
        for (int n = 0; code == 0 && n < RegistryBuckets; ++n) {
            for (FileClassEntry* entry = m_context->Bucket(n); code == 0 && entry != nullptr;
                 entry = entry->m_next) {
                ListObject* buffer = nullptr;
                if (!entry->FindOrMakeRecordBuffer(this, link, buffer, false, false, true, true))
                    continue;
                // A buffer tied to another open file is passed over here and handled when the
                // outer loop reaches that file.
                if (buffer->Record().bufferKind != StorageModeLocked || buffer->Record().openDataFile != link)
                    continue;
                if (!lock) {
                    ReleaseBufferRecordLock(this, *buffer, true);
                    continue;
                }
                // The buffer found may belong to another session, such as a parent. A lock needs
                // one of this session's own, so the search is repeated with its second flag set.
                if (buffer->Record().session != this &&
                    !entry->FindOrMakeRecordBuffer(this, link, buffer, false, true, true, true)) {
                    code = m_pendingError != 0 ? m_pendingError : ErrorOutOfMemory;
                    break;
                }
                if (!began && file != nullptr && file->IsMultiUser()) {
                    // One temporary operation holds the update lock while
                    // the locks go into the lock list; without it this
                    // session does the work itself.
                    began = true;
                    // If the update lock is refused, the operation is ended at once and the
                    // pointer cleared, so the code below falls back to this session. As began
                    // stays true, this is tried once per file.
                    if (file->BeginOperation(this, operation) == 0 && operation != this &&
                        !file->AcquireUpdateLock(operation, false)) {
                        file->EndOperation(this, operation, 0);
                        operation = nullptr;
                    }
                }
                // Any failure becomes ErrorLocked, the one code that LockDataFiles retries.
                if (LockBufferRecord(operation != nullptr ? operation : this, *buffer, false) != 0) {
                    code = ErrorLocked;
                    SetError(0, true);
                }
            }
        }
        if (file != nullptr && file->IsMultiUser() && file->LockList() != nullptr) {
            int16_t released = file->LockList()->Release(operation != nullptr ? operation : this);
            if (code == 0)
                code = released;
        }
        // The operation's own result replaces the code, which was handed to it, so an error on
        // ending also stops the walk.
        if (operation != nullptr && operation != this)
            code = file->EndOperation(this, operation, code);
        if (code != 0)
            return code;
    }
    return 0;
}

int16_t DataSession::LockCurrentRecord(VariableReference& reference, bool wait) {
    MakeCurrentForRows();
    if (m_pendingError != 0)
        return m_pendingError;
    // Set before the buffer is asked for; on success it stays set, so EndUpdate releases the lock
    // later.
    m_locking = true;
    ListObject* buffer = nullptr;
    int32_t group = reference.GetGroup();
    if (GetRecordBuffer(reference, reference.m_dataFile, group, buffer, false, true, false) &&
        LockBufferRecord(this, *buffer, wait) == 0 && m_pendingError == 0)
        return 0;
    m_locking = false;
    int16_t code = m_pendingError;
    m_pendingError = 0;
    return code;
}

// ---- List lines in use ----

int16_t DataSession::PushListLine(ListObject* list, int32_t line, uint8_t flag, ListLineEntry*& out) {
    // The session owns the entry; the caller keeps the pointer only to hand it to PopListLine,
    // which deletes it.
    out = new ListLineEntry();
    if (out == nullptr)
        return ErrorOutOfMemory;
    out->list = list;
    out->line = line;
    out->flag = flag;
    for (ListLineEntry* older = m_lastLine; older != nullptr; older = older->previous) {
        if (older->list == list && older->line == line) {
            older->shadowed = 1;
            break;
        }
    }
    out->previous = m_lastLine;
    if (m_lastLine != nullptr)
        m_lastLine->next = out;
    else
        m_firstLine = out;
    m_lastLine = out;
    return 0;
}

void DataSession::PopListLine(ListLineEntry* entry) {
    if (entry == nullptr)
        return;
    for (ListLineEntry* older = entry->previous; older != nullptr; older = older->previous) {
        if (older->list == entry->list && older->line == entry->line) {
            older->shadowed = 0;
            break;
        }
    }
    // An entry may leave from the middle of the chain, so both neighbours are relinked, and the
    // head or tail moves when one is missing.
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        m_firstLine = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        m_lastLine = entry->previous;
    delete entry;
}

void DataSession::PopAllListLines() {
    // Newest first: each pop moves m_lastLine back by one until the chain is empty.
    while (m_lastLine != nullptr)
        PopListLine(m_lastLine);
}
