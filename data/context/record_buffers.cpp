// Record buffers of the registered classes: one per class, session and data
// file, chained in the class's entry, found along the session chain and
// copied on write for a child session.

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/record_buffer_binding.h"
#include "data/data_errors.h"
#include "data/files/open_data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/record_buffer.h"

namespace {

bool IsDataFileMode(int32_t mode) {
    return mode == StorageModeLocked || mode == StorageModeUnlocked;
}

bool BoundTo(const ListObject* buffer, const OpenDataFile* link) {
    return buffer->Record().openDataFile == link || buffer->Record().openDataFile == nullptr;
}

// The sessions in the pairs the searches look at: this session and its
// parent, then the grandparent and its parent, and so on. The buffer found
// of the first session of a pair wins at once; of the second, the last in
// chain order is taken when the first has none.
ListObject* SearchPairs(ListObject* head, DataSession* session, const OpenDataFile* link, bool anyLink) {
    for (DataSession* first = session; first != nullptr;) {
        DataSession* second = first->Parent();
        ListObject* remembered = nullptr;
        for (ListObject* buffer = head; buffer != nullptr; buffer = buffer->Record().nextInClass) {
            if (!anyLink && !BoundTo(buffer, link))
                continue;
            if (buffer->Record().session == first)
                return buffer;
            if (second != nullptr && buffer->Record().session == second)
                remembered = buffer;
        }
        if (remembered != nullptr)
            return remembered;
        first = second != nullptr ? second->Parent() : nullptr;
    }
    return nullptr;
}

void Unchain(ListObject*& head, ListObject* buffer) {
    if (buffer->Record().previousInClass == nullptr && head == buffer)
        head = buffer->Record().nextInClass;
    RecordBuffer(*buffer).LeaveClassChain();
}

void DestroyBuffer(ListObject* buffer) {
    buffer->DestroyRow();
    delete buffer;
}

// A private copy of an ancestor's buffer for the session: the same record,
// values and binding, at the head of the class's chain. The row code marks
// every copy changed; here that would make the ancestor's record the
// session's to write (WriteRecords writes every changed buffer of its
// session), so that a copy taken only to read or lock it was written again,
// and a change the ancestor has not written yet went to the file twice, once
// from each session. What the ancestor changed stays the ancestor's to write:
// the copy counts as changed only once this session changes it. For the
// same reason a copy of a stored record the ancestor has changed and not
// written holds the record as the file holds it, read again, with the keys
// the index holds for it: copied values would carry the ancestor's change
// into this session's write of the record, and keys built from them would
// not be those of the stored record. Null, with the error, when the copy
// cannot be made or the record cannot be read.
ListObject* PrivateCopy(FileClassEntry* entry, DataSession* session, ListObject& source, int16_t& error) {
    error = 0;
    ListObject* own = ListObject::CopyRow(source, error);
    if (own == nullptr)
        return nullptr;
    own->m_status.changed = 0;
    RecordBuffer(*own).BindCopyToFileClass(entry, session, source);
    if (own->Slot() != nullptr && NamesRecord(source) && AddressKnown(source) && IsLoaded(source) &&
        (source.IsChanged() || source.AnyColumnChanged())) {
        int16_t pending = session->PendingError();
        error = own->Slot()->ReadRecord(session, *own, own->Record().address);
        if (error == 0)
            error = session->PendingError() != pending ? session->PendingError() : 0;
        if (error != 0) {
            session->SetError(pending, true);
            DestroyBuffer(own);
            return nullptr;
        }
        own->m_status.changed = 0;
    }
    entry->AddRecordBuffer(own);
    return own;
}

} // namespace

ListObject* FileClassEntry::FirstBufferOf(const DataSession* session) const {
    ListObject* buffer = m_firstBuffer;
    while (buffer != nullptr && buffer->Record().session != session)
        buffer = buffer->Record().nextInClass;
    return buffer;
}

void FileClassEntry::AddRecordBuffer(ListObject* buffer) {
    ListObject::AdvanceBufferGeneration();
    RecordBuffer(*buffer).JoinClassChain(m_firstBuffer);
    m_firstBuffer = buffer;
}

bool FileClassEntry::CreateRecordBuffer(DataSession* session, ListObject*& out, OpenDataFile* link, int32_t mode,
                                        ListObject* replace) {
    out = nullptr;
    session->MakeCurrentForRows();
    if (mode == StorageModeUnknown)
        mode = GetStorageMode(session);
    if (link == nullptr)
        link = m_defaultFile;
    if (!IsDataFileMode(mode))
        link = nullptr;
    else if (link == nullptr)
        mode = StorageModeMemory;

    RecordDefinition* definitions = nullptr;
    GetFieldDefinitions(definitions);
    auto* row = new ListObject();
    if (row == nullptr) {
        session->SetError(ErrorOutOfMemory, true);
        return false;
    }
    int16_t error = 0;
    if (link != nullptr) {
        DataFile* file = link->File();
        DataFileSlot* slot = FindClassSlot(session, file, m_name, LibraryFileNamesIgnoreCase(m_owner));
        if (slot == nullptr && definitions != nullptr)
            slot = CreateClassSlot(session, file, m_name, definitions);
        if (slot == nullptr) {
            delete row;
            return false;
        }
        error = BindBufferToSlot(session, *row, slot, definitions);
    } else {
        if (definitions == nullptr) {
            delete row;
            return false;
        }
        row->InitRowWithDefinition(definitions, false, true, error);
        RecordBuffer(*row).MarkMemoryOnly();
    }
    if (error != 0) {
        session->SetError(error, true);
        DestroyBuffer(row);
        return false;
    }
    RecordBuffer(*row).BindToFileClass(this, link, session, mode);
    if (replace != nullptr) {
        ListObject::AdvanceBufferGeneration();
        RecordBuffer(*row).TakeClassPlaceOf(*replace);
        if (row->Record().previousInClass == nullptr && m_firstBuffer == replace)
            m_firstBuffer = row;
    } else {
        AddRecordBuffer(row);
    }
    out = row;
    return true;
}

bool FileClassEntry::FindOrMakeRecordBuffer(DataSession* session, OpenDataFile* link, ListObject*& out, bool load,
                                            bool copy, bool skipReload, bool findOnly) {
    out = SearchPairs(m_firstBuffer, session, link, false);
    if (out == nullptr) {
        if (findOnly || !CreateRecordBuffer(session, out, link, StorageModeUnknown, nullptr))
            return false;
    }
    if (copy && out->Record().session != session && IsDataFileMode(out->Record().bufferKind)) {
        // Copy on write: the ancestor keeps its buffer, this session works
        // on a private copy from now on.
        int16_t error = 0;
        ListObject* own = PrivateCopy(this, session, *out, error);
        if (own == nullptr) {
            session->SetError(error != 0 ? error : ErrorOutOfMemory, true);
            return false;
        }
        out = own;
    }
    if (out->Record().rebuildNeeded && !skipReload &&
        !RecordBuffer(*out).RebuildRecordBuffer(session, out->Record().openDataFile, out->Record().bufferKind))
        return false;
    if (load && out->Slot() != nullptr && !out->IsCurrent()) {
        int16_t code = EnsureBufferRecordLoaded(session, *out);
        if (code != 0)
            session->SetError(code);
    }
    return true;
}

void FileClassEntry::FreeRecordBuffer(DataSession* session, ListObject* buffer) {
    if (session != nullptr) {
        if (buffer->Record().session != session)
            return;
        DataContext* context = session->Context();
        for (DataSession* other = context != nullptr ? context->FirstSession() : nullptr; other != nullptr;
             other = other->m_next) {
            if (other == session)
                continue;
            ListObject* found = nullptr;
            if (FindOrMakeRecordBuffer(other, buffer->Record().openDataFile, found, false, false, true,
                                       true) &&
                found == buffer) {
                RecordBuffer(*buffer).SetSession(other);
                return;
            }
        }
    }
    Unchain(m_firstBuffer, buffer);
    DestroyBuffer(buffer);
}

void FileClassEntry::FreeAllRecordBuffers() {
    while (m_firstBuffer != nullptr) {
        ListObject* buffer = m_firstBuffer;
        Unchain(m_firstBuffer, buffer);
        DestroyBuffer(buffer);
    }
}

int32_t FileClassEntry::GetStorageMode(DataSession* session) {
    if (ListObject* buffer = SearchPairs(m_firstBuffer, session, nullptr, true))
        return buffer->Record().bufferKind;
    return DefaultStorageMode();
}

bool FileClassEntry::ReloadRecordBuffer(DataSession* session, ListObject*& buffer, OpenDataFile* link,
                                        int32_t mode) {
    DataSession* owner =
        buffer->Record().session != nullptr ? AsDataSession(buffer->Record().session) : session;
    if (owner == nullptr)
        return false;
    ListObject* fresh = nullptr;
    if (!CreateRecordBuffer(owner, fresh, link, mode, buffer))
        return false;
    // The values the buffer held go over to the new one.
    if (buffer->IsPresent() || buffer->IsChanged()) {
        int16_t columns = buffer->RowColumnCount() < fresh->RowColumnCount() ? buffer->RowColumnCount()
                                                                               : fresh->RowColumnCount();
        for (int16_t column = 1; column <= columns; ++column) {
            ValueCell value;
            buffer->GetColumnValue(column, TypeAsStored, 255, value, false);
            fresh->SetColumnValue(column, value, true, true);
        }
        fresh->m_status.present = 1;
    }
    DestroyBuffer(buffer);
    buffer = fresh;
    return true;
}

int16_t FileClassEntry::SetStorageMode(DataSession* session, int32_t mode, bool wait) {
    (void)wait;
    if (m_defaultFile == nullptr && mode != StorageModeUnavailable)
        mode = StorageModeMemory;
    if (mode == StorageModeUnavailable) {
        ReleaseDefinitions();
        for (ListObject* buffer = m_firstBuffer; buffer != nullptr;) {
            ListObject* next = buffer->Record().nextInClass;
            FreeRecordBuffer(session, buffer);
            buffer = next;
        }
        return 0;
    }
    if (mode == StorageModeMemory) {
        ListObject* kept = SearchPairs(m_firstBuffer, session, nullptr, true);
        if (kept == nullptr)
            kept = m_firstBuffer;
        if (kept != nullptr) {
            if (IsDataFileMode(kept->Record().bufferKind) &&
                !ReloadRecordBuffer(session, kept, nullptr, StorageModeMemory))
                return session->PendingError();
            RecordBuffer(*kept).SetStorage(nullptr, StorageModeMemory);
        }
        for (ListObject* buffer = m_firstBuffer; buffer != nullptr;) {
            ListObject* next = buffer->Record().nextInClass;
            if (buffer != kept)
                FreeRecordBuffer(nullptr, buffer);
            buffer = next;
        }
        return 0;
    }
    // Modes 0 and 1: the buffers of the nearest level (this session, then
    // each ancestor in turn) that owns buffers of the class.
    DataSession* level = session;
    for (; level != nullptr; level = level->Parent()) {
        bool owns = false;
        for (ListObject* buffer = m_firstBuffer; buffer != nullptr && !owns;
             buffer = buffer->Record().nextInClass)
            owns = buffer->Record().session == level;
        if (owns)
            break;
    }
    if (level == nullptr)
        return 0;
    for (ListObject* buffer = m_firstBuffer; buffer != nullptr;) {
        ListObject* next = buffer->Record().nextInClass;
        if (buffer->Record().session != level || buffer->Record().bufferKind == mode) {
            buffer = next;
            continue;
        }
        ListObject* changed = buffer;
        if (!IsDataFileMode(changed->Record().bufferKind)) {
            if (!ReloadRecordBuffer(session, changed, m_defaultFile, mode))
                return session->PendingError();
        }
        if (level != session) {
            int16_t error = 0;
            ListObject* own = PrivateCopy(this, session, *changed, error);
            if (own == nullptr)
                return error != 0 ? error : ErrorOutOfMemory;
            changed = own;
        }
        RecordBuffer(*changed).SetBufferKind(mode);
        if (session->IsLocking() && mode == StorageModeLocked && !changed->IsLocked()) {
            if (LockBufferRecord(session, *changed, wait) != 0)
                return session->PendingError();
        } else if ((!session->IsLocking() || mode == StorageModeUnlocked) && changed->IsLocked()) {
            ReleaseBufferRecordLock(session, *changed, false);
        }
        buffer = next;
    }
    return 0;
}

// ---- Session side ----

namespace {

// The buffer of the class for the link (the class's default data file when
// none is given), searched along the session chain: the session's own
// first, which the pairwise search meets before any other.
bool SessionBuffer(DataSession* session, const ItemAddress& address, OpenDataFile* link, int32_t group,
                   ListObject*& out, bool load, bool copy, bool skipReload, bool findOnly) {
    out = nullptr;
    session->MakeCurrentForRows();
    DataContext* context = session->Context();
    FileClassEntry* entry = context != nullptr ? context->FindFileClassEntry(address, group) : nullptr;
    if (entry == nullptr)
        return false;
    if (link == nullptr)
        link = entry->m_defaultFile;
    return entry->FindOrMakeRecordBuffer(session, link, out, load, copy, skipReload, findOnly);
}

} // namespace

bool DataSession::GetRecordBuffer(const ItemAddress& address, OpenDataFile* link, int32_t group, ListObject*& out,
                                  bool load, bool copy, bool skipReload) {
    return SessionBuffer(this, address, link, group, out, load, copy, skipReload, false);
}

bool DataSession::FindRecordBuffer(const ItemAddress& address, OpenDataFile* link, int32_t group, ListObject*& out,
                                   bool load, bool copy, bool skipReload) {
    return SessionBuffer(this, address, link, group, out, load, copy, skipReload, true);
}

bool DataSession::GetStorageMode(const ItemAddress& address, int32_t group, int32_t& mode) {
    FileClassEntry* entry = Context() != nullptr ? Context()->FindFileClassEntry(address, group) : nullptr;
    if (entry != nullptr) {
        mode = entry->GetStorageMode(this);
        return true;
    }
    Library* owner = nullptr;
    uint32_t number = 0;
    bool create = false;
    DataContext::RegistryKey(address, group, owner, number, create);
    GetDefaultStorageMode(owner, number, mode);
    return true;
}

int16_t DataSession::SetStorageMode(const ItemAddress& address, int32_t group, int32_t mode, bool wait) {
    FileClassEntry* entry = Context() != nullptr ? Context()->FindFileClassEntry(address, group) : nullptr;
    return entry != nullptr ? entry->SetStorageMode(this, mode, wait) : 0;
}

bool RecordBuffer::RebuildRecordBuffer(FileSession* session, OpenDataFile* link, int32_t bufferKind) {
    if (Of(m_row).fileClass == nullptr || session == nullptr)
        return false;
    ReleaseRecordLock(session, false);
    // No cell may keep referring to the packed row that goes away.
    for (int16_t column = 1; column <= m_row.RowColumnCount(); ++column)
        m_row.RawCell(column).MakeIndependent();
    FileClassEntry* fileClass = Of(m_row).fileClass;
    FileSession* owner = Of(m_row).session != nullptr ? Of(m_row).session : session;
    ListObject* fresh = nullptr;
    if (!fileClass->CreateRecordBuffer(AsDataSession(owner), fresh, link, bufferKind, nullptr))
        return false;
    SwapRowHalves(*fresh);
    // This row is over the new definition now; the old half is in fresh.
    ListObject& old = *fresh;
    if (old.IsPresent() || old.IsChanged()) {
        int16_t columns = std::min(old.RowColumnCount(), m_row.RowColumnCount());
        for (int16_t column = 1; column <= columns; ++column) {
            ValueCell value;
            old.GetColumnValue(column, TypeAsStored, 255, value, false);
            m_row.SetColumnValue(column, value, true, true);
        }
        m_row.m_status.present = 1;
    }
    // The same record: its address, number and state go over too.
    Of(m_row).address = Of(old).address;
    Of(m_row).hasAddress = Of(old).hasAddress;
    Of(m_row).flags[0] = Of(old).flags[0];
    if (BufferRecordNumber(old) != 0)
        m_row.SetRowHeaderWord(-1, BufferRecordNumber(old));
    m_row.m_status.current = old.m_status.current;
    m_row.m_status.changed = old.m_status.changed;
    Of(m_row).fileStamp = Of(old).fileStamp;
    Of(m_row).session = owner;
    Of(m_row).rebuildNeeded = 0;
    Of(old).fileClass = nullptr;
    fileClass->FreeRecordBuffer(nullptr, &old);
    return true;
}
