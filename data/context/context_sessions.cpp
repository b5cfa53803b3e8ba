// What the data context does with its sessions: their chain (made, destroyed
// and reset here), and the record buffers it hands to the current session or
// takes from the sessions (a file class's new default data file, the reused
// locals of a method, dropped field definitions, a detached data file). The
// declarations are with the context (data_context.h).
#include "data/context/data_context.h"

#include <vector>

#include "core/rows/list_object.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/storage_manager.h"
#include "data/records/record_buffer.h"

void FileClassEntry::SetDefaultDataFile(OpenDataFile* link, uint8_t flag) {
    // Only the first default file of a class moves its buffers. As the old default is null here
    // and the new one differs from it, link cannot be null inside; replacing or clearing an
    // existing default just changes the fields below.
    if (link != m_defaultFile && m_defaultFile == nullptr && m_firstBuffer != nullptr) {
        int32_t mode = DefaultStorageMode();
        if (mode == StorageModeLocked || mode == StorageModeUnlocked) {
            DataSession* session = CurrentDataSession();
            for (ListObject* buffer = m_firstBuffer; buffer != nullptr;) {
                // The successor is read before the reload, so the walk does not depend on the
                // state the buffer is left in.
                ListObject* next = buffer->Record().nextInClass;
                ReloadRecordBuffer(session, buffer, link, mode);
                buffer = next;
            }
        }
    }
    m_defaultFile = link;
    m_defaultFileFlag = flag;
}

// The new session goes to the head of the chain, before all older ones. The context's own storage
// manager is preferred to the global one.
int16_t DataContext::CreateSession(DataSession*& out, DataSession* parent) {
    out = new DataSession(m_manager != nullptr ? m_manager : TheStorageManager(), this, parent);
    if (out == nullptr)
        return ErrorOutOfMemory;
    out->m_previous = nullptr;
    out->m_next = m_firstSession;
    if (m_firstSession != nullptr)
        m_firstSession->m_previous = out;
    m_firstSession = out;
    return 0;
}

void DataContext::DestroySession(DataSession* session) {
    if (session->m_previous != nullptr)
        session->m_previous->m_next = session->m_next;
    else if (m_firstSession == session)
        m_firstSession = session->m_next;
    if (session->m_next != nullptr)
        session->m_next->m_previous = session->m_previous;
    session->m_next = session->m_previous = nullptr;
    // A child of the session goes on with its grandparent, so that no chain
    // leads through a session that is gone; it is re-parented only after
    // the buffers were handed over along the old chains.
    std::vector<DataSession*> children;
    for (DataSession* each = m_firstSession; each != nullptr; each = each->m_next)
        if (each->Parent() == session)
            children.push_back(each);
    // Read before the delete, since the session cannot be asked for it afterwards. It may be null,
    // and the children then have no parent.
    DataSession* parent = session->Parent();
    delete session;
    for (DataSession* child : children)
        child->SetParent(parent);
}

void DataContext::ResetSessions() {
    for (DataSession* session = m_firstSession; session != nullptr; session = session->m_next) {
        session->EndUpdate(false, false, true);
        session->PopAllListLines();
    }
}

// Gives a method the locals entry that was parked under the same key, instead of having a new one
// made. It refuses a zero key, a zero method number and a method that already has an entry; false
// leaves the parked entries untouched.
bool DataContext::ReuseMethodLocals(const ItemAddress& address, uint64_t key) {
    if (key == 0 || address.m_word1 == 0 || FindEntry(MethodLocalsOwner(), address.m_word1) != nullptr)
        return false;
    DataSession* session = CurrentDataSession();
    for (int n = m_parkedLocalsCount; n-- > 0;) {
        if (m_parkedLocals[n].key != key)
            continue;
        FileClassEntry* entry = m_parkedLocals[n].entry;
        // An entry with a buffer needs a session to take it over. This is tested before anything
        // changes, so the entry stays parked for a later call.
        if (entry->m_firstBuffer != nullptr && session == nullptr)
            return false;
        // Closes the gap and keeps the order: with three parked and a match at 1, slot 2 moves to
        // 1, the count becomes 2 and the old slot 2 is cleared.
        std::copy(m_parkedLocals + n + 1, m_parkedLocals + m_parkedLocalsCount, m_parkedLocals + n);
        m_parkedLocals[--m_parkedLocalsCount] = {};
        // Set before linking, so that the entry never stands in the registry under its former
        // number.
        entry->m_number = address.m_word1;
        LinkEntry(entry);
        if (ListObject* buffer = entry->m_firstBuffer) {
            RecordBuffer(*buffer).SetSession(session);
            session->MakeCurrentForRows();
        }
        return true;
    }
    return false;
}

void DataContext::DropFieldDefinitions(DataSession* session, const ItemAddress& address, int32_t group) {
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr)
        return;
    entry->ReleaseDefinitions();
    for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;) {
        ListObject* next = buffer->Record().nextInClass;
        // Memory buffers stay, whichever session has them, and are marked for a rebuild. Other
        // buffers are freed only when they belong to the given session; those of other sessions
        // are left alone.
        if (buffer->Record().bufferKind == StorageModeMemory)
            RecordBuffer(*buffer).MarkForRebuild();
        else if (buffer->Record().session == session)
            entry->FreeRecordBuffer(session, buffer);
        buffer = next;
    }
}

// Takes an open data file away from every class of the context. A class whose buffers use no other
// file keeps one buffer of this file and loses the rest; with buffers on another file it loses all
// that were on this one.
void DataContext::DetachDataFile(OpenDataFile* link) {
    if (!IsLink(link))
        return;
    DataSession* session = CurrentDataSession();
    for (int n = 0; n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr; entry = entry->m_next) {
            // Decided in a pass of its own, because the answer must cover the whole chain before
            // the first buffer is kept or freed. With two buffers on link and one without a file,
            // the first is kept and the second freed; if the third were on another file, both
            // would go.
            bool otherFiles = false;
            for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;
                 buffer = buffer->Record().nextInClass)
                if (buffer->Record().openDataFile != nullptr && buffer->Record().openDataFile != link)
                    otherFiles = true;
            ListObject* kept = nullptr;
            for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;) {
                ListObject* next = buffer->Record().nextInClass;
                if (buffer->Record().openDataFile == link) {
                    if (!otherFiles && kept == nullptr) {
                        kept = buffer;
                    } else {
                        // Freed whichever session owns it.
                        entry->FreeRecordBuffer(nullptr, buffer);
                    }
                }
                buffer = next;
            }
            // Cleared before the kept buffer is reloaded, so that the reload below cannot attach
            // it to the file being detached.
            if (entry->m_defaultFile == link) {
                entry->m_defaultFile = nullptr;
                entry->m_defaultFileFlag = 0;
            }
            if (kept == nullptr)
                continue;
            int32_t mode = entry->DefaultStorageMode();
            // The kept buffer moves to the class's default file if that is a different one and the
            // mode is locked or unlocked; otherwise it goes on as a memory buffer without a file.
            if (entry->m_defaultFile != nullptr && (mode == StorageModeLocked || mode == StorageModeUnlocked))
                entry->ReloadRecordBuffer(session, kept, entry->m_defaultFile, mode);
            else
                entry->ReloadRecordBuffer(session, kept, nullptr, StorageModeMemory);
        }
    }
}
