// Reading, inserting, rewriting and deleting the records of a slot, each
// time keeping the slot's maintained indexes in step.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "data/context/data_session.h"
#include "data/files/data_errors.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// A find re-reads the record an entry names; when it no longer carries
// that key, the entries that follow are tried, this many of them.
constexpr int FindRetries = 5;

void BuildKeyOf(IndexCursor* cursor, RecordBuffer& buffer, std::vector<uint8_t>& key, bool allButLast) {
    key.assign(static_cast<size_t>(cursor->KeyLength()), 0);
    cursor->Key().BuildKey(&buffer, key.data(), false, allButLast);
}

void ForgetValues(RecordBuffer& buffer) {
    buffer.loaded = false;
    buffer.changed = false;
    buffer.ClearRow();
}

} // namespace

bool DataFileSlot::Refresh(DataSession* session, bool force, bool wait) {
    if (session->IsUpdating() && m_file->IsMultiUser() && !m_file->AcquireUpdateLock(session, wait))
        return false;
    if (!force && m_generation == m_file->CacheGeneration())
        return true;
    m_generation = m_file->CacheGeneration();
    // Counters changed here are newer than the stored ones.
    if (IsChanged())
        return true;
    int32_t stamp = m_indexStamp;
    if (!ReadFromDirectory(session))
        return false;
    if (m_file->HasIndexDirectory() && (m_cursors.empty() || stamp != m_indexStamp) &&
        !ReloadIndexCursors(session, wait))
        return false;
    m_indexDefinitionsChanged = false;
    ClearChanged();
    return true;
}

int16_t DataFileSlot::StartChange(DataSession* session, bool wait) {
    if (!session->IsUpdating()) {
        int16_t code = session->BeginUpdate(wait);
        if (code != 0)
            return code;
    }
    if (!m_file->ReadHeader(session, false, wait) || !Refresh(session, false, wait))
        return DataPendingError;
    return 0;
}

int16_t DataFileSlot::ReadRecord(DataSession* session, RecordBuffer& buffer, const RecordAddress& address) {
    RecordAddress at = address;
    buffer.Row().SetLength(0);
    int16_t code = TransferChain(ChainRead, session, buffer.Row(), at, PieceKindRecord, 0, true);
    if (code == ErrorOutOfMemory)
        FatalOutOfMemory();
    if (code != 0) {
        ForgetValues(buffer);
        return code;
    }
    buffer.address = address;
    buffer.addressKnown = true;
    buffer.namesRecord = true;
    buffer.loaded = true;
    buffer.changed = false;
    buffer.generation = m_file->CacheGeneration();
    for (BufferKey& key : buffer.Keys()) {
        BuildKeyOf(key.cursor, buffer, key.key, false);
        key.changed = false;
    }
    return 0;
}

int16_t DataFileSlot::ReadRecordAt(DataSession* session, RecordBuffer& buffer, const RecordAddress* address,
                                   bool wait) {
    if (address == nullptr) {
        ForgetValues(buffer);
        return DataDamaged;
    }
    buffer.address = *address;
    buffer.addressKnown = true;
    if (buffer.lockRecords && !(buffer.locked && SameAddress(buffer.lockedAddress, *address))) {
        if (LockBuffer(session, buffer, wait) != 0) {
            ForgetValues(buffer);
            return DataPendingError;
        }
    }
    return ReadRecord(session, buffer, *address);
}

int16_t DataFileSlot::EnsureRecordLoaded(DataSession* session, RecordBuffer& buffer, bool addressOnly) {
    if (buffer.loaded)
        return 0;
    bool byNumber = false;
    if (!buffer.addressKnown && buffer.namesRecord) {
        BufferKey* numberKey = buffer.RecordNumberKey();
        if (numberKey != nullptr) {
            BuildKeyOf(numberKey->cursor, buffer, numberKey->key, false);
            RecordAddress found;
            bool equal = false;
            if (numberKey->cursor->FindExact(session, numberKey->key.data(), found, equal, false, false) &&
                equal) {
                buffer.address = found;
                buffer.addressKnown = true;
                byNumber = true;
            }
        }
    }
    if (buffer.addressKnown) {
        if (addressOnly)
            return 0;
        int32_t wanted = buffer.RecordNumber();
        RecordAddress address = buffer.address;
        int16_t code = ReadRecordAt(session, buffer, &address, true);
        if (code == 0 && (!byNumber || buffer.RecordNumber() == wanted))
            return 0;
        if (code == 0)
            code = DataDamaged;
        ForgetValues(buffer);
        buffer.addressKnown = false;
        buffer.namesRecord = false;
        return code;
    }
    ForgetValues(buffer);
    return DataNotFound;
}

int16_t DataFileSlot::InsertNewRecord(DataSession* session, RecordBuffer& buffer, int32_t recordNumber) {
    if (recordNumber == 0)
        recordNumber = m_highestRecordNumber + 1;
    // Automatic numbers must stay above every number given, explicit or
    // not, since nothing else keeps two records from sharing one.
    if (recordNumber > m_highestRecordNumber)
        m_highestRecordNumber = recordNumber;
    buffer.SetRecordNumber(recordNumber);
    int32_t length = buffer.Row().Length();
    buffer.namesRecord = false;
    buffer.addressKnown = false;
    RecordAddress address;
    int16_t code = TransferChain(ChainWrite, session, buffer.Row(), address, PieceKindRecord, 0, true);
    if (code != 0)
        return code;
    if (m_recordCount == 0 || length > m_largestRecord)
        m_largestRecord = length;
    ++m_recordCount;
    MarkChanged();
    buffer.address = address;
    buffer.namesRecord = true;
    buffer.addressKnown = true;
    return 0;
}

int16_t DataFileSlot::AddRecord(DataSession* session, RecordBuffer& buffer, bool wait, int32_t recordNumber) {
    if (!buffer.loaded && buffer.namesRecord)
        EnsureRecordLoaded(session, buffer, false);
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    code = InsertNewRecord(session, buffer, recordNumber);
    if (code != 0)
        return code;
    for (BufferKey& key : buffer.Keys()) {
        if (!key.cursor->IsMaintained())
            continue;
        BuildKeyOf(key.cursor, buffer, key.key, false);
        key.changed = false;
        // A failing index marks itself damaged; the record stays.
        key.cursor->Insert(session, key.key.data(), buffer.address);
    }
    MarkChanged();
    buffer.changed = false;
    if (buffer.lockRecords && !(buffer.locked && SameAddress(buffer.lockedAddress, buffer.address))) {
        int16_t pending = session->PendingError();
        if (LockBuffer(session, buffer, false) != 0) {
            session->SetError(pending, true);
            buffer.loaded = false;
            return 0;
        }
    }
    buffer.loaded = true;
    buffer.generation = m_file->CacheGeneration();
    return 0;
}

int16_t DataFileSlot::UpdateRecord(DataSession* session, RecordBuffer& buffer, bool maintainKeys) {
    buffer.SetRecordNumber(buffer.RecordNumber());
    std::vector<uint8_t> current;
    if (maintainKeys) {
        for (BufferKey& key : buffer.Keys()) {
            key.changed = false;
            if (!key.cursor->IsMaintained())
                continue;
            BuildKeyOf(key.cursor, buffer, current, false);
            if (key.cursor->Key().CompareKeys(current.data(), key.key.data(), false, false) != 0) {
                key.cursor->Remove(session, key.key.data(), buffer.address);
                key.changed = true;
            }
        }
    }
    RecordAddress address = buffer.address;
    int16_t code = TransferChain(ChainRewrite, session, buffer.Row(), address, PieceKindRecord, 0, true);
    if (code != 0) {
        session->SetError(code == DataDamaged ? RecordRewriteDamaged : code);
        return code;
    }
    if (buffer.Row().Length() > m_largestRecord) {
        m_largestRecord = buffer.Row().Length();
        MarkChanged();
    }
    for (BufferKey& key : buffer.Keys()) {
        if (!key.changed)
            continue;
        BuildKeyOf(key.cursor, buffer, key.key, false);
        key.cursor->Insert(session, key.key.data(), buffer.address);
        key.changed = false;
    }
    buffer.changed = false;
    return 0;
}

int16_t DataFileSlot::UpdateRecordIfChanged(DataSession* session, RecordBuffer& buffer, bool wait) {
    if (!buffer.namesRecord || !buffer.loaded || !buffer.changed)
        return 0;
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    return UpdateRecord(session, buffer, true);
}

// The buffer may be stale (the record changed since it was loaded) or
// empty after a failed load: the keys and long values to remove are those
// of the stored record, so it is read again and its entries checked before
// anything is changed.
bool DataFileSlot::StoredKeysMatch(DataSession* session, RecordBuffer& buffer) {
    int16_t pending = session->PendingError();
    bool knownNumber = buffer.loaded || buffer.namesRecord;
    int32_t wanted = buffer.RecordNumber();
    if (ReadRecord(session, buffer, buffer.address) != 0) {
        session->SetError(pending, true);
        return false;
    }
    // An entry reused by another record since the buffer was loaded.
    if (knownNumber && wanted != 0 && buffer.RecordNumber() != wanted)
        return false;
    std::vector<const uint8_t*> longValues;
    return buffer.LongValueAddresses(longValues);
}

int16_t DataFileSlot::DeleteRecord(DataSession* session, RecordBuffer& buffer, bool wait) {
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    if (!buffer.loaded)
        EnsureRecordLoaded(session, buffer, true);
    if (!buffer.addressKnown)
        return DataDamaged;
    if (!StoredKeysMatch(session, buffer))
        return DataDamaged;

    for (BufferKey& key : buffer.Keys())
        if (key.cursor->IsMaintained())
            key.cursor->Remove(session, key.key.data(), buffer.address);
    std::vector<const uint8_t*> longValues;
    buffer.LongValueAddresses(longValues);
    for (const uint8_t* packed : longValues) {
        RecordAddress value;
        Unpack(packed, value);
        if (value.segment != 0)
            TransferChain(ChainRemove, session, buffer.Row(), value, PieceKindLongValue, 0, true);
    }
    RecordAddress address = buffer.address;
    code = TransferChain(ChainRemove, session, buffer.Row(), address, PieceKindRecord, 0, true);
    if (code == 0) {
        if (m_recordCount >= 1)
            --m_recordCount;
    } else if (code != DataDamaged) {
        session->SetError(code);
    }
    MarkChanged();
    buffer.address = RecordAddress();
    buffer.namesRecord = false;
    buffer.addressKnown = false;
    buffer.changed = false;
    buffer.loaded = false;
    return code;
}

int16_t DataFileSlot::CheckUniqueKeys(DataSession* session, RecordBuffer& buffer, bool everyKey, bool wait) {
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    buffer.SetRecordNumber(buffer.RecordNumber());
    std::vector<uint8_t> current;
    for (BufferKey& key : buffer.Keys()) {
        IndexCursor* cursor = key.cursor;
        if (!cursor->IsUnique() || !cursor->IsMaintained() ||
            cursor->FirstFieldNumber() == KeyFieldRecordNumber)
            continue;
        BuildKeyOf(cursor, buffer, current, true);
        if (!everyKey && cursor->Key().CompareKeys(current.data(), key.key.data(), false, true) == 0)
            continue;
        RecordAddress found;
        bool equal = false;
        if (cursor->FindExact(session, current.data(), found, equal, false, true) && equal)
            return DuplicateKey;
    }
    return 0;
}

int16_t DataFileSlot::FindByIndexNumber(int mode, DataSession* session, RecordBuffer& buffer,
                                        int32_t indexNumber, bool wait, const uint8_t* key,
                                        int32_t keyLength) {
    BufferKey* bufferKey = buffer.FindKeyByIndexNumber(indexNumber);
    if (bufferKey == nullptr)
        return NoSuchIndex;
    return FindWithBufferKey(mode, session, buffer, *bufferKey, wait, key, keyLength);
}

int16_t DataFileSlot::FindWithBufferKey(int mode, DataSession* session, RecordBuffer& buffer,
                                        BufferKey& bufferKey, bool wait, const uint8_t* key,
                                        int32_t keyLength) {
    IndexCursor* cursor = bufferKey.cursor;
    std::vector<uint8_t> search(static_cast<size_t>(cursor->KeyLength()), 0);
    bool byKey = mode == FindByKey || mode == FindLastWithKey;
    if (key != nullptr) {
        std::memcpy(search.data(), key,
                    static_cast<size_t>(std::min<int32_t>(keyLength, cursor->KeyLength())));
    } else {
        // By key the buffer's current values are looked for; next and
        // previous go on from the key of the record it holds.
        if (byKey)
            BuildKeyOf(cursor, buffer, search, false);
        else
            std::memcpy(search.data(), bufferKey.key.data(), std::min(search.size(), bufferKey.key.size()));
        keyLength = cursor->KeyLength();
    }
    RecordAddress address = buffer.address;
    std::vector<uint8_t> found(search.size(), 0);
    std::vector<uint8_t> stored;
    for (int attempt = 0; attempt <= FindRetries; ++attempt) {
        int16_t code = cursor->Find(mode, session, search.data(), keyLength, address, found.data());
        if (code != 0 && code != DataFoundEqual)
            return code;
        int16_t read = ReadRecordAt(session, buffer, &address, wait);
        if (read == DataDamaged) {
            // The entry names a record that is gone: try the next entry.
        } else if (read != 0) {
            return read;
        } else {
            BuildKeyOf(cursor, buffer, stored, false);
            if (cursor->Key().CompareKeys(stored.data(), found.data(), false, false) == 0)
                return code;
        }
        search = found;
        keyLength = cursor->KeyLength();
        mode =
            (mode == FindLast || mode == FindPrevious || mode == FindLastWithKey) ? FindPrevious : FindNext;
    }
    ForgetValues(buffer);
    return DataNotFound;
}
