// Reading, inserting, rewriting and deleting the records of a slot, each
// time keeping the slot's maintained indexes in step.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/packed_row_codec.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// A find re-reads the record an entry names; when it no longer carries
// that key, the entries that follow are tried, this many of them.
constexpr int FindRetries = 5;
// The room of a key a find keeps on the stack: the longest key a descriptor
// makes.
constexpr size_t KeyBufferRoom = KeySortMaximum;

// The buffer's values are cleared (its address with them).
void ForgetValues(ListObject& buffer) {
    buffer.SetRowPresent(false);
}

// Only the records of buffers kept in a data file with record locking are
// locked, and only while the session locks records.
bool LocksRecords(FileSession* session, const ListObject& buffer) {
    return session->IsLocking() && buffer.Record().bufferKind == 0;
}

void SetHeaderRecordNumber(ListObject& buffer, int32_t number) {
    bool changed = buffer.IsChanged();
    buffer.SetRowHeaderWord(-1, number);
    buffer.m_status.changed = changed ? 1 : 0;
}

} // namespace

bool DataFileSlot::Refresh(FileSession* session, bool force, bool wait) {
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

int16_t DataFileSlot::StartChange(FileSession* session, bool wait) {
    if (!session->IsUpdating()) {
        int16_t code = session->BeginUpdate(wait);
        if (code != 0)
            return code;
    }
    if (!m_file->ReadHeader(session, false, wait) || !Refresh(session, false, wait))
        return DataPendingError;
    return 0;
}

int16_t DataFileSlot::ReadRecord(FileSession* session, ListObject& buffer, const RecordAddress& address,
                                 bool* keysBuilt) {
    if (keysBuilt != nullptr)
        *keysBuilt = false;
    // A slot with records still in older storage goes by the block's kind.
    int16_t older = 0;
    if (InOlderStorage(session, address, older)) {
        if (older == 0)
            older = ReadOlderRecord(session, buffer, address);
        if (older != 0)
            ForgetValues(buffer);
        return older;
    }
    RecordAddress at = address;
    // The row's own block takes the record when it is the row's to reuse.
    MemoryBlock* block = buffer.OwnedDataBlock();
    std::unique_ptr<MemoryBlock> fresh;
    if (block == nullptr) {
        fresh = std::make_unique<MemoryBlock>();
        block = fresh.get();
    }
    block->SetLength(0);
    int16_t code = TransferChain(ChainRead, session, *block, at, PieceKindRecord, 0, true);
    if (code == ErrorOutOfMemory)
        FatalOutOfMemory();
    if (code != 0) {
        ForgetValues(buffer);
        return code;
    }
    fresh.release();
    AttachReadRecord(buffer, address, block, keysBuilt);
    return 0;
}

void DataFileSlot::AttachReadRecord(ListObject& buffer, const RecordAddress& address, MemoryBlock* block,
                                    bool* keysBuilt) {
    if (!buffer.AttachRowData(block, true, false))
        FatalOutOfMemory();
    SetBufferAddress(buffer, address);
    SetNamesRecord(buffer, true);
    // A row whose entries run past its end is left as read, for its reader
    // to find damaged: building its keys would cut it unseen.
    bool sound =
        WalkPackedEntries(block->Data(), block->Length(), [](int, uint8_t, const uint8_t*, int32_t) {});
    if (sound) {
        buffer.SetRowPresent(true);
        if (keysBuilt != nullptr)
            *keysBuilt = true;
    } else
        RecordBuffer(buffer).SetPresentKeepingKeys();
}

int16_t DataFileSlot::ReadRecordAt(FileSession* session, ListObject& buffer, const RecordAddress* address,
                                   bool wait, bool* keysBuilt) {
    if (keysBuilt != nullptr)
        *keysBuilt = false;
    if (address == nullptr) {
        ForgetValues(buffer);
        return DataDamaged;
    }
    SetBufferAddress(buffer, *address);
    if (LocksRecords(session, buffer) &&
        !(buffer.IsLocked() && SameAddress(buffer.Record().lockedAddress, *address))) {
        if (!RecordBuffer(buffer).CheckRecordNotHeldElsewhere(session, wait)) {
            ForgetValues(buffer);
            return DataPendingError;
        }
    }
    return ReadRecord(session, buffer, *address, keysBuilt);
}

int16_t DataFileSlot::ReadKeptRecordAt(FileSession* session, ListObject& buffer, const RecordAddress& address,
                                       bool wait, const uint8_t* bytes, int32_t length) {
    SetBufferAddress(buffer, address);
    if (LocksRecords(session, buffer) &&
        !(buffer.IsLocked() && SameAddress(buffer.Record().lockedAddress, address))) {
        if (!RecordBuffer(buffer).CheckRecordNotHeldElsewhere(session, wait)) {
            ForgetValues(buffer);
            return DataPendingError;
        }
    }
    // A session with an error pending reads nothing, kept or not.
    if (session->PendingError() != 0) {
        ForgetValues(buffer);
        return DataPendingError;
    }
    // The row's own block takes the bytes when it is the row's to reuse,
    // as it takes a record read.
    MemoryBlock* block = buffer.OwnedDataBlock();
    std::unique_ptr<MemoryBlock> fresh;
    if (block == nullptr) {
        fresh = std::make_unique<MemoryBlock>();
        block = fresh.get();
    }
    if (length > 0) {
        if (!block->Resize(length))
            FatalOutOfMemory();
        std::memcpy(block->Data(), bytes, static_cast<size_t>(length));
    }
    block->SetLength(std::max<int32_t>(length, 0));
    fresh.release();
    AttachReadRecord(buffer, address, block, nullptr);
    return 0;
}

uint64_t DataFileSlot::KeptRecordStamp() {
    // Another program's commit since is looked for as an index find looks
    // for it; the counter is left for the find that takes it in.
    if (m_file->IsMultiUser() && m_file->ChangeCounterMoved())
        return 0;
    return m_file->ContentStamp();
}

bool DataFileSlot::MayKeepRecords() const {
    return !m_shared;
}

namespace {

// Whether the node is one of the buffer's own index nodes (those a read
// builds again).
bool HoldsKey(const ListObject& buffer, const BufferKey& node) {
    for (const BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next)
        if (key == &node)
            return true;
    return false;
}

// The record-number key is built from the row's header words alone. One
// whose stored description names a field or a calculation (a damaged index)
// would need the record loaded to build it, which is what it is for.
bool BuiltFromHeaderWords(const KeyDescriptor& key) {
    for (int n = 0; n < key.SegmentCount(); ++n)
        if (key.Segment(n).fieldNumber >= 0 || key.Segment(n).calculation != nullptr)
            return false;
    return true;
}

// Whether a key is made of the row's packed entries and header words alone:
// no segment takes a calculation or a source of its own, whose values may
// stand otherwise once the row's cells are read again from its packed row.
bool BuiltFromPackedRow(const KeyDescriptor& key) {
    for (int n = 0; n < key.SegmentCount(); ++n)
        if (key.Segment(n).calculation != nullptr || key.Segment(n).source != nullptr)
            return false;
    return true;
}

// Whether every column of the row is packed: a key is then built from the
// packed row's bytes, not from a cell.
bool EveryColumnPacked(ListObject& buffer) {
    for (int16_t c = 1; c <= buffer.RowColumnCount(); ++c)
        if (buffer.ColumnDefinitionOf(c).state & ColumnNeedsPacking)
            return false;
    return true;
}

} // namespace

bool DataFileSlot::HoldsKeptRecord(FileSession* session, ListObject& buffer, const RecordAddress& address,
                                   const uint8_t* bytes, int32_t length) {
    if (LocksRecords(session, buffer) || session->PendingError() != 0 || buffer.Slot() != this)
        return false;
    if (!buffer.IsPresent() || !buffer.IsCurrent() || buffer.IsChanged() || buffer.InAlternateMode() ||
        buffer.HasCalculatedColumns() || buffer.Record().rebuildNeeded || !NamesRecord(buffer))
        return false;
    if (!SameAddress(buffer.Record().address, address) || buffer.FileStamp() != m_file->CacheGeneration())
        return false;
    if (length <= 0 || buffer.RowData() == nullptr || buffer.RowDataLength() != length ||
        std::memcmp(buffer.RowData(), bytes, static_cast<size_t>(length)) != 0 || !EveryColumnPacked(buffer))
        return false;
    for (const IndexNode* node = FirstKey(buffer); node != nullptr; node = node->next)
        if (node->cursor != nullptr &&
            (node->pending || node->key.size() != static_cast<size_t>(node->cursor->KeyLength())))
            return false;
    return true;
}

int16_t DataFileSlot::EnsureRecordLoaded(FileSession* session, ListObject& buffer, bool addressOnly) {
    if (IsLoaded(buffer))
        return 0;
    bool byNumber = false;
    if (!AddressKnown(buffer) && NamesRecord(buffer)) {
        BufferKey* numberKey = RecordNumberKey(buffer);
        if (numberKey != nullptr && !BuiltFromHeaderWords(numberKey->cursor->Key())) {
            ForgetValues(buffer);
            SetNamesRecord(buffer, false);
            return DataDamaged;
        }
        if (numberKey != nullptr) {
            // Header words alone: built as a read builds them.
            IndexCursor* cursor = numberKey->cursor;
            if (cursor->KeyLength() == cursor->Key().KeyLength())
                BuildReadKey(cursor->Key(), buffer, numberKey->key);
            else
                BuildRowKey(cursor, buffer, numberKey->key, false);
            RecordAddress found;
            bool equal = false;
            if (numberKey->cursor->FindExact(session, numberKey->key.data(), found, equal, false, false) &&
                equal) {
                SetBufferAddress(buffer, found);
                byNumber = true;
            } else if (numberKey->cursor->DamageFound() && !m_system) {
                // Check rule 2: an index that fails is no answer that the
                // record is not there.
                ForgetValues(buffer);
                SetNamesRecord(buffer, false);
                return ErrorIndexDamaged;
            }
        }
    }
    if (AddressKnown(buffer)) {
        if (addressOnly)
            return 0;
        int32_t wanted = BufferRecordNumber(buffer);
        RecordAddress address = buffer.Record().address;
        int16_t code = ReadRecordAt(session, buffer, &address, true);
        if (code == 0 && (!byNumber || BufferRecordNumber(buffer) == wanted))
            return 0;
        if (code == 0)
            code = DataDamaged;
        // Check rule 2: the record the number index names is damaged, not
        // gone, when nobody else changes the file.
        if (code == DataDamaged && byNumber && !m_system &&
            (m_file->OnlyReader(session) || m_file->BeyondFileEnd(address)))
            code = ErrorIndexDamaged;
        ForgetValues(buffer);
        SetNamesRecord(buffer, false);
        return code;
    }
    ForgetValues(buffer);
    return DataNotFound;
}

int16_t DataFileSlot::InsertNewRecord(FileSession* session, ListObject& buffer, int32_t recordNumber) {
    if (recordNumber == 0)
        recordNumber = m_highestRecordNumber + 1;
    // Automatic numbers must stay above every number given, explicit or
    // not, since nothing else keeps two records from sharing one.
    if (recordNumber > m_highestRecordNumber)
        m_highestRecordNumber = recordNumber;
    SetHeaderRecordNumber(buffer, recordNumber);
    MemoryBlock* row = PackedRowBlock(buffer);
    if (row == nullptr)
        return ErrorOutOfMemory;
    int32_t length = row->Length();
    SetNamesRecord(buffer, false);
    ForgetAddress(buffer);
    RecordAddress address;
    int16_t code = TransferChain(ChainWrite, session, *row, address, PieceKindRecord, 0, true);
    if (code != 0)
        return code;
    if (m_recordCount == 0 || length > m_largestRecord)
        m_largestRecord = length;
    ++m_recordCount;
    MarkChanged();
    SetBufferAddress(buffer, address);
    SetNamesRecord(buffer, true);
    return 0;
}

int16_t DataFileSlot::AddRecord(FileSession* session, ListObject& buffer, bool wait, int32_t recordNumber) {
    if (!IsLoaded(buffer) && NamesRecord(buffer))
        EnsureRecordLoaded(session, buffer, false);
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    code = InsertNewRecord(session, buffer, recordNumber);
    if (code != 0)
        return code;
    for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next) {
        if (!key->cursor->IsMaintained())
            continue;
        BuildRowKey(key->cursor, buffer, key->key, false);
        key->changed = false;
        // A failing index marks itself damaged; the record stays.
        key->cursor->Insert(session, key->key.data(), buffer.Record().address);
    }
    MarkChanged();
    RecordAddress address = buffer.Record().address;
    if (LocksRecords(session, buffer) &&
        !(buffer.IsLocked() && SameAddress(buffer.Record().lockedAddress, address))) {
        int16_t pending = session->PendingError();
        if (!RecordBuffer(buffer).CheckRecordNotHeldElsewhere(session, false)) {
            session->SetError(pending, true);
            // The record stays stored; the buffer names it by its address.
            buffer.m_status.current = 0;
            buffer.m_status.changed = 0;
            return 0;
        }
    }
    MarkPresentAsAdded(buffer);
    return 0;
}

void DataFileSlot::MarkPresentAsAdded(ListObject& buffer) {
    // SetRowPresent builds every key again from the packed row; the keys of
    // the maintained indexes were built from those same bytes just now. They
    // are kept while the row keeps its bytes, was current and packed, and
    // the key is made of packed entries only; every other key is built as
    // SetRowPresent builds it.
    const bool packed = !buffer.InAlternateMode() && buffer.m_status.current && EveryColumnPacked(buffer);
    const uint8_t* data = buffer.RowData();
    const int32_t length = buffer.RowDataLength();
    IndexNode* nodes = FirstKey(buffer);
    RecordBuffer(buffer).SetPresentKeepingKeys();
    const bool kept =
        packed && buffer.IsPresent() && buffer.RowData() == data && buffer.RowDataLength() == length;
    for (IndexNode* node = nodes; node != nullptr; node = node->next) {
        if (node->cursor == nullptr)
            continue;
        if (!kept || !node->cursor->IsMaintained() || !BuiltFromPackedRow(node->cursor->Key()) ||
            node->key.size() != static_cast<size_t>(node->cursor->KeyLength())) {
            if (buffer.IsPresent())
                BuildRowKey(node->cursor, buffer, node->key, false);
            else
                node->key.assign(static_cast<size_t>(node->cursor->KeyLength()), 0);
        }
        node->changed = false;
    }
}

int16_t DataFileSlot::UpdateRecord(FileSession* session, ListObject& buffer, bool maintainKeys) {
    SetHeaderRecordNumber(buffer, BufferRecordNumber(buffer));
    MemoryBlock* row = PackedRowBlock(buffer);
    if (row == nullptr)
        return ErrorOutOfMemory;
    std::vector<uint8_t> current;
    if (maintainKeys) {
        for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next) {
            key->changed = false;
            if (!key->cursor->IsMaintained())
                continue;
            BuildRowKey(key->cursor, buffer, current, false);
            if (key->cursor->Key().CompareKeys(current.data(), key->key.data(), false, false) != 0) {
                key->cursor->Remove(session, key->key.data(), buffer.Record().address);
                key->changed = true;
            }
        }
    }
    RecordAddress address = buffer.Record().address;
    int16_t code = 0;
    if (InOlderStorage(session, address, code))
        code = code != 0 ? code : OlderRecordTransfer(ChainRewrite, session, row, address);
    else
        code = TransferChain(ChainRewrite, session, *row, address, PieceKindRecord, 0, true);
    if (code != 0) {
        session->SetError(code == DataDamaged ? RecordRewriteDamaged : code);
        return code;
    }
    if (row->Length() > m_largestRecord) {
        m_largestRecord = row->Length();
        MarkChanged();
    }
    for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next) {
        if (!key->changed)
            continue;
        BuildRowKey(key->cursor, buffer, key->key, false);
        key->cursor->Insert(session, key->key.data(), buffer.Record().address);
        key->changed = false;
        KeepOtherBuffersKeys(buffer, *key);
    }
    buffer.m_status.changed = 0;
    return 0;
}

// Another buffer on the record (another session's) keeps the key it read,
// the one its own rewrite takes out of the index: once the index holds this
// rewrite's key in its place, that buffer holds this key.
void DataFileSlot::KeepOtherBuffersKeys(const ListObject& written, const BufferKey& key) {
    for (ListObject* other = m_firstBuffer; other != nullptr; other = other->Record().nextInSlot) {
        if (other == &written || !NamesRecord(*other) || !AddressKnown(*other) ||
            !SameAddress(other->Record().address, written.Record().address))
            continue;
        for (BufferKey* held = FirstKey(*other); held != nullptr; held = held->next)
            if (held->cursor == key.cursor && held->key.size() == key.key.size())
                held->key = key.key;
    }
}

int16_t DataFileSlot::UpdateRecordIfChanged(FileSession* session, ListObject& buffer, bool wait) {
    if (!NamesRecord(buffer) || !IsLoaded(buffer) || !buffer.IsChanged())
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
bool DataFileSlot::StoredKeysMatch(FileSession* session, ListObject& buffer) {
    int16_t pending = session->PendingError();
    bool knownNumber = IsLoaded(buffer) || NamesRecord(buffer);
    int32_t wanted = BufferRecordNumber(buffer);
    RecordAddress address = buffer.Record().address;
    if (ReadRecord(session, buffer, address) != 0) {
        session->SetError(pending, true);
        return false;
    }
    // An entry reused by another record since the buffer was loaded.
    if (knownNumber && wanted != 0 && BufferRecordNumber(buffer) != wanted)
        return false;
    std::vector<const uint8_t*> longValues;
    return LongValueAddresses(buffer, longValues);
}

int16_t DataFileSlot::DeleteRecord(FileSession* session, ListObject& buffer, bool wait) {
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    if (!IsLoaded(buffer))
        EnsureRecordLoaded(session, buffer, true);
    if (!AddressKnown(buffer))
        return DataDamaged;
    if (!StoredKeysMatch(session, buffer))
        return DataDamaged;

    RecordAddress address = buffer.Record().address;
    for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next)
        if (key->cursor->IsMaintained())
            key->cursor->Remove(session, key->key.data(), address);
    std::vector<const uint8_t*> longValues;
    LongValueAddresses(buffer, longValues);
    MemoryBlock scratch;
    for (const uint8_t* packed : longValues) {
        RecordAddress value;
        Unpack(packed, value);
        if (value.segment != 0)
            TransferChain(ChainRemove, session, scratch, value, PieceKindLongValue, 0, true);
    }
    if (InOlderStorage(session, address, code))
        code = code != 0 ? code : OlderRecordTransfer(ChainRemove, session, nullptr, address);
    else
        code = TransferChain(ChainRemove, session, scratch, address, PieceKindRecord, 0, true);
    if (code == 0) {
        if (m_recordCount >= 1)
            --m_recordCount;
    } else if (code != DataDamaged) {
        session->SetError(code);
    }
    MarkChanged();
    ForgetAddress(buffer);
    SetNamesRecord(buffer, false);
    buffer.m_status.changed = 0;
    buffer.m_status.present = 0;
    return code;
}

int16_t DataFileSlot::CheckUniqueKeys(FileSession* session, ListObject& buffer, bool everyKey, bool wait) {
    int16_t code = StartChange(session, wait);
    if (code != 0)
        return code;
    SetHeaderRecordNumber(buffer, BufferRecordNumber(buffer));
    std::vector<uint8_t> current;
    for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next) {
        IndexCursor* cursor = key->cursor;
        if (!cursor->IsUnique() || !cursor->IsMaintained() ||
            cursor->FirstFieldNumber() == KeyFieldRecordNumber)
            continue;
        BuildRowKey(cursor, buffer, current, true);
        if (!everyKey && cursor->Key().CompareKeys(current.data(), key->key.data(), false, true) == 0)
            continue;
        RecordAddress found;
        bool equal = false;
        if (cursor->FindExact(session, current.data(), found, equal, false, true) && equal)
            return DuplicateKey;
    }
    return buffer.HasNoForbiddenNulls() ? 0 : RequiredValueMissing;
}

int16_t DataFileSlot::FindByIndexNumber(int mode, FileSession* session, ListObject& buffer,
                                        int32_t indexNumber, bool wait, const uint8_t* key,
                                        int32_t keyLength) {
    BufferKey* bufferKey = RecordBuffer(buffer).FindIndexByNumber(indexNumber);
    if (bufferKey == nullptr)
        return NoSuchIndex;
    return FindWithBufferKey(mode, session, buffer, *bufferKey, wait, key, keyLength);
}

void DataFileSlot::StandOnEntry(ListObject& buffer, BufferKey& bufferKey, const RecordAddress& address,
                                const std::vector<uint8_t>& entryKey) {
    StandOnEntry(buffer, bufferKey, address, entryKey.data(), entryKey.size());
}

void DataFileSlot::StandOnEntry(ListObject& buffer, BufferKey& bufferKey, const RecordAddress& address,
                                const uint8_t* entryKey, size_t length) {
    // An index key ends with the record number, big-endian.
    int32_t number = 0;
    if (length >= 4) {
        const uint8_t* last = entryKey + length - 4;
        number = static_cast<int32_t>((uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) |
                                      (uint32_t(last[2]) << 8) | uint32_t(last[3]));
    }
    NameRecordByNumber(buffer, number);
    SetBufferAddress(buffer, address);
    bufferKey.key.assign(entryKey, entryKey + length);
    bufferKey.keyLength = static_cast<int32_t>(length);
}

int16_t DataFileSlot::FindWithBufferKey(int mode, FileSession* session, ListObject& buffer,
                                        BufferKey& bufferKey, bool wait, const uint8_t* key,
                                        int32_t keyLength, bool keyOnly, IndexWalkEnd* end) {
    IndexCursor* cursor = bufferKey.cursor;
    // The keys of a find live on the stack: a walk makes one find a record.
    // No descriptor makes a key longer than the room (an index's stored
    // length is one byte).
    const int32_t length = cursor->KeyLength();
    const size_t room =
        std::min(static_cast<size_t>(std::max<int32_t>(length, cursor->Key().KeyLength())), KeyBufferRoom);
    uint8_t search[KeyBufferRoom];
    uint8_t found[KeyBufferRoom];
    uint8_t stored[KeyBufferRoom];
    std::memset(search, 0, room);
    bool byKey = mode == FindByKey || mode == FindLastWithKey;
    if (key != nullptr) {
        std::memcpy(search, key, static_cast<size_t>(std::min<int32_t>(keyLength, length)));
    } else {
        // By key the buffer's current values are looked for; next and
        // previous go on from the key of the record it holds.
        if (byKey) {
            RowKeySource source(buffer);
            cursor->Key().BuildKey(&source, search, false, false);
        } else {
            std::memcpy(search, bufferKey.key.data(), std::min<size_t>(length, bufferKey.key.size()));
        }
        keyLength = length;
    }
    RecordAddress address = buffer.Record().address;
    for (int attempt = 0; attempt <= FindRetries; ++attempt) {
        std::memset(found, 0, room);
        int16_t code = cursor->Find(mode, session, search, keyLength, address, found);
        // Check rule 2: the end of a walk that gave up on a page is none.
        if (code == DataNotFound && cursor->DamageFound() && !m_system) {
            ForgetValues(buffer);
            return ErrorIndexDamaged;
        }
        if (code != 0 && code != DataFoundEqual)
            return code;
        bool past = end != nullptr && end->Reached(found);
        if (keyOnly || past) {
            // The buffer stands on the entry: its record is read only when
            // a value is asked for that the key does not hold.
            StandOnEntry(buffer, bufferKey, address, found, static_cast<size_t>(length));
            return past ? DataNotFound : code;
        }
        bool keysBuilt = false;
        int16_t read = ReadRecordAt(session, buffer, &address, wait, &keysBuilt);
        if (read == DataDamaged) {
            // The entry names a record that is gone: another program took
            // it, or (check rule 2) the file is damaged.
        } else if (read != 0) {
            return read;
        } else {
            // The read built the buffer's key of this index from the record
            // as the build below would (a key of the descriptor's length):
            // that key is compared.
            const uint8_t* built = stored;
            if (keysBuilt && !bufferKey.pending && length == cursor->Key().KeyLength() &&
                bufferKey.key.size() == static_cast<size_t>(length) && HoldsKey(buffer, bufferKey)) {
                built = bufferKey.key.data();
            } else {
                std::memset(stored, 0, room);
                RowKeySource source(buffer);
                cursor->Key().BuildKey(&source, stored, false, false);
            }
            if (cursor->Key().CompareKeys(built, found, false, false) == 0)
                return code;
        }
        // The directories' own lookups are left to the check, which mends
        // them (an open must get so far).
        if (!m_system &&
            (m_file->OnlyReader(session) || (read == DataDamaged && m_file->BeyondFileEnd(address)))) {
            ForgetValues(buffer);
            return ErrorIndexDamaged;
        }
        std::memcpy(search, found, room);
        keyLength = length;
        mode =
            (mode == FindLast || mode == FindPrevious || mode == FindLastWithKey) ? FindPrevious : FindNext;
    }
    ForgetValues(buffer);
    return DataNotFound;
}
