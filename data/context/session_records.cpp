// Record operations of a session: finding records through an index or by
// record number, writing, deleting and clearing them, and loading the
// records connected to a record.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/memory/counted_string.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// A find by key compares this much of the first segment's key.
constexpr int32_t FindKeyLength = 75;
// Leaves 13 bytes beyond the 75 that a keyed find compares.
constexpr int32_t KeyBufferSize = 88;
// WriteRecords keeps a fixed list of buffers and a last pass for more.
constexpr int MaxListedBuffers = 60;

bool IsDataFileMode(int32_t mode) {
    return mode == StorageModeLocked || mode == StorageModeUnlocked;
}

// The code a record operation gives back: a 27 of the engine stands for the
// session's pending error.
int16_t Resolved(DataSession* session, int16_t code) {
    // PendingError is asked for just this one code. Every other code passes unchanged,
    // DataFoundEqual included, so callers can still tell an equal match from a plain 0.
    return code == DataPendingError ? session->PendingError() : code;
}

// The buffer of a writing operation: loaded, a private copy, mode 0, with a
// slot of a file that can be written.
int16_t WritableBuffer(DataSession* session, VariableReference& reference, ListObject*& buffer) {
    if (!session->GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, true, false))
        return NoRecordBuffer;
    // Stricter than IsDataFileMode: a buffer in StorageModeUnlocked may be searched and read, but
    // it is refused here for writing.
    if (buffer->Record().bufferKind != StorageModeLocked)
        return NotDataFileMode;
    if (buffer->Slot() == nullptr)
        return NoRecordBuffer;
    if (buffer->Slot()->IsReadOnly())
        return DataFileReadOnly;
    // A 0 promises the caller a buffer with a slot, which is why the writing methods use
    // buffer->Slot() without testing it again.
    return 0;
}

// The registered class of the library that a slot serves: the class named
// like the slot.
FileClassEntry* ClassOfSlot(DataContext* context, Library* library, DataFileSlot* slot) {
    // A null slot is an accepted input: NextConnectedFileClass passes what ConnectedSlot gives
    // without a test and takes the null answer as a connection to skip.
    if (context == nullptr || slot == nullptr)
        return nullptr;
    String255 name;
    name.SetBytes(slot->m_name.data(), static_cast<int32_t>(slot->m_name.size()));
    // The search goes by owner and name through all the buckets, and the first match wins. Whether
    // case counts in the name is the library's own setting.
    for (int n = 0; n < RegistryBuckets; ++n)
        for (FileClassEntry* entry = context->Bucket(n); entry != nullptr; entry = entry->m_next)
            if (entry->m_owner == library && NamesEqual(entry->m_name, name, LibraryFileNamesIgnoreCase(library)))
                return entry;
    return nullptr;
}

} // namespace

// Finds a record through the index of the reference's field. With a value, the value is put into
// the buffer's own column and the key is built from there; without one, no key is built here and
// FindWithBufferKey gets null and length 0. DataFoundEqual reports an equal match, 0 a find that
// ended on another entry.
int16_t DataSession::FindByIndex(VariableReference& reference, bool wait, ValueCell* value, bool keyOnly) {
    int16_t field = reference.GetFieldNumber();
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, true, false))
        return NoRecordBuffer;
    if (!IsDataFileMode(buffer->Record().bufferKind))
        return NotDataFileMode;
    // The slot is tested before the index is looked up, so a buffer without a slot gives
    // NoSuchIndex here, the same answer as a field without an index.
    IndexNode* node = buffer->Slot() != nullptr ? RecordBuffer(*buffer).FindIndexForColumn(field, false, false, false, false)
                                                : nullptr;
    if (node == nullptr)
        return NoSuchIndex;
    int16_t code = 0;
    if (value != nullptr) {
        // Marked loaded first, so that storing the field reads no record.
        buffer->SetCurrent(true);
        // This overwrites the buffer's column, so the value sought stands there in place of the
        // former one when the find starts.
        buffer->SetColumnValue(field, *value, false, false);
        // The key is built from the packed row.
        buffer->PackRow(false, false);
        // The zero fill matters: the find is told 75 bytes however long the first segment's key
        // is, and the bytes after a shorter key must not be leftovers of the stack.
        uint8_t key[KeyBufferSize] = {};
        BuildReadFirstSegment(node->cursor->Key(), *buffer, key);
        code = buffer->Slot()->FindWithBufferKey(FindByKey, this, *buffer, *node, wait, key, FindKeyLength,
                                                 keyOnly);
    } else {
        code = buffer->Slot()->FindWithBufferKey(FindByKey, this, *buffer, *node, wait, nullptr, 0, keyOnly);
    }
    return Resolved(this, code);
}

// Moves from the index entry the buffer stands on to the next one in the given direction that the
// filter accepts. The start is the address in the buffer's record together with the key kept in
// the index node. With keyOnly the buffer is just placed on the entry found; otherwise its record
// is read.
int16_t DataSession::StepIndex(VariableReference& reference, bool wait, int direction, bool keyOnly,
                               const std::function<bool(const KeyDescriptor&, const uint8_t*)>* filter) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, true, false))
        return NoRecordBuffer;
    if (!IsDataFileMode(buffer->Record().bufferKind))
        return NotDataFileMode;
    IndexNode* node = buffer->Slot() != nullptr
                          ? RecordBuffer(*buffer).FindIndexForColumn(reference.GetFieldNumber(), false, false, false, false)
                          : nullptr;
    if (node == nullptr)
        return NoSuchIndex;
    IndexCursor* cursor = node->cursor;
    // From the entry the buffer stands on: its address and its key, in a
    // buffer on the stack unless the key is longer.
    constexpr size_t StepKeyBufferSize = 256;
    // A negative length counts as 0. A key of 256 bytes still fits the stack buffer; one of 257
    // goes into the vector, which must live as long as key points into it.
    const size_t keyLength = static_cast<size_t>(std::max(0, cursor->KeyLength()));
    uint8_t nearKey[StepKeyBufferSize];
    std::vector<uint8_t> farKey;
    uint8_t* key = nearKey;
    if (keyLength > sizeof(nearKey)) {
        farKey.resize(keyLength);
        key = farKey.data();
    }
    // The node's key may be shorter than the cursor's, or empty. With a key length of 20 and 12
    // bytes held, 12 are copied and the last 8 become zero; a longer held key is cut at the key
    // length.
    const size_t held = std::min(keyLength, node->key.size());
    std::memcpy(key, node->key.data(), held);
    std::memset(key + held, 0, keyLength - held);
    RecordAddress address = buffer->Record().address;
    // Stands in for a filter that is null or holds no function, since calling an empty
    // std::function throws. Being static, it is built once and not on each step.
    static const std::function<bool(const KeyDescriptor&, const uint8_t*)> acceptAll =
        [](const KeyDescriptor&, const uint8_t*) { return true; };
    // The address and the key go in as the starting point and are used afterwards as the entry
    // found, so neither may be taken from the buffer again below this call.
    int16_t code = filter != nullptr && *filter
                       ? cursor->FindWithFilter(direction, this, address, key, *filter)
                       : cursor->FindWithFilter(direction, this, address, key, acceptAll);
    if (code != 0 && code != DataFoundEqual)
        return Resolved(this, code);
    // No record is read on this path. The buffer gets the entry's address and a copy of its key,
    // cut to the key length, from which the next step can start.
    if (keyOnly) {
        DataFileSlot::StandOnEntry(*buffer, *node, address, std::vector<uint8_t>(key, key + keyLength));
        return code;
    }
    // A failed read hides the step's own code. When the read gives 0, the step's code is returned,
    // so the caller still sees whether the match was equal.
    int16_t read = Resolved(this, buffer->Slot()->ReadRecordAt(this, *buffer, &address, wait));
    return read != 0 ? read : code;
}

// Finds a record by its number through the record number index. The number is both input and
// output: on success it becomes the number of the record the buffer now stands on, and on failure
// it keeps what the caller passed.
int16_t DataSession::FindByRecordNumber(VariableReference& reference, bool nearest, bool wait,
                                        int32_t& recordNumber) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, true, false))
        return NoRecordBuffer;
    if (!IsDataFileMode(buffer->Record().bufferKind))
        return NotDataFileMode;
    if (buffer->Slot() == nullptr)
        return NoRecordBuffer;
    IndexNode* node = RecordNumberKey(*buffer);
    if (node == nullptr)
        return NoSuchIndex;
    // Header word -1 is the row's own record number, from which the key of this index is made. The
    // words from -2 downwards belong to the connections.
    buffer->SetRowHeaderWord(-1, recordNumber);
    int16_t code = buffer->Slot()->FindWithBufferKey(FindByKey, this, *buffer, *node, wait, nullptr, 0);
    // With records 3 and 7 and a request for 5, the first find gives no equal match; stepping back
    // from key 5 then reaches 3, and the caller's number becomes 3. The header word is set a
    // second time because the first find may have moved the buffer to another record.
    if (nearest && code != DataFoundEqual) {
        // The record before the number asked for.
        buffer->SetRowHeaderWord(-1, recordNumber);
        std::vector<uint8_t> key;
        BuildRowKey(node->cursor, *buffer, key, false);
        code = buffer->Slot()->FindWithBufferKey(FindPrevious, this, *buffer, *node, wait, key.data(),
                                                 static_cast<int32_t>(key.size()));
    }
    code = Resolved(this, code);
    if (code == 0 || code == DataFoundEqual)
        recordNumber = BufferRecordNumber(*buffer);
    return code;
}

// Reads the record at a known address without going through an index, so the place the buffer
// holds in its indexes is not consulted.
int16_t DataSession::LoadRecordAt(VariableReference& reference, const RecordAddress& address, bool wait) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, false, false))
        return NoRecordBuffer;
    if (!IsDataFileMode(buffer->Record().bufferKind))
        return NotDataFileMode;
    if (buffer->Slot() == nullptr)
        return NoRecordBuffer;
    return Resolved(this, buffer->Slot()->ReadRecordAt(this, *buffer, &address, wait));
}

// The output is reset first, so a reference without a buffer gives an empty address and not the
// caller's former one. The names-record mark is not tested here.
void DataSession::GetCurrentRecordAddress(VariableReference& reference, RecordAddress& out) {
    out = RecordAddress();
    ListObject* buffer = nullptr;
    if (GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, false, false))
        out = buffer->Record().address;
}

// Gives 0 for no record. With loadedOnly, a buffer that names a record but has not loaded its
// values counts as none too.
int32_t DataSession::GetCurrentRecordNumber(VariableReference& reference, bool loadedOnly) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, false, false))
        return 0;
    if (!NamesRecord(*buffer) || (loadedOnly && !IsLoaded(*buffer)) ||
        !IsDataFileMode(buffer->Record().bufferKind))
        return 0;
    return BufferRecordNumber(*buffer);
}

// Unlike GetCurrentRecordNumber, this does not ask whether the buffer names a record or what kind
// it is: it gives the number as it stands, and -1 when there is no buffer.
int32_t DataSession::GetBufferRecordNumber(VariableReference& reference) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, false, false))
        return -1;
    return BufferRecordNumber(*buffer);
}

// The result tells whether there is a buffer at all; the outputs are reset before that is known. A
// memory buffer counts as naming a record and is never reported as changed, and an unavailable one
// names none.
bool DataSession::GetRecordStatus(VariableReference& reference, bool& namesRecord, bool& changed,
                                  int32_t& recordCount) {
    namesRecord = changed = false;
    recordCount = 0;
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, false, false))
        return false;
    if (buffer->Record().bufferKind == StorageModeUnavailable) {
        namesRecord = false;
    } else if (buffer->Record().bufferKind == StorageModeMemory) {
        namesRecord = true;
    } else {
        namesRecord = NamesRecord(*buffer);
        changed = buffer->IsChanged();
    }
    if (buffer->Slot() != nullptr)
        recordCount = buffer->Slot()->m_recordCount;
    return true;
}

// Writes the given record, if there is one, and the session's other changed records. Unique keys
// are checked for all of them first, and then the writing starts: the insert, the listed updates,
// and the pass for buffers beyond the list. A code other than 0 ends the method at once, at
// whatever stage it comes.
int16_t DataSession::WriteRecords(bool insert, VariableReference* reference, bool wait) {
    MakeCurrentForRows();
    ListObject* listed[MaxListedBuffers];
    int count = 0;
    bool overflow = false;
    ListObject* first = nullptr;
    if (reference != nullptr && !reference->IsUnset()) {
        int16_t code = WritableBuffer(this, *reference, first);
        if (code != 0)
            return code;
        DataFileSlot* slot = first->Slot();
        // A buffer can name a record without holding its values. They are read first, because the
        // key check below works on the buffer's row.
        if (!IsLoaded(*first) && NamesRecord(*first)) {
            code = slot->EnsureRecordLoaded(this, *first, false);
            if (code != 0)
                return Resolved(this, code);
        }
        if (insert || NamesRecord(*first)) {
            // The record numbers of the connected records go into the
            // header words of the connections.
            if (!slot->ResolveConnections(this))
                return Resolved(this, DataPendingError);
            for (int k = 1; k <= slot->ConnectionCount(); ++k) {
                DataFileSlot* connected = slot->ConnectedSlot(k);
                if (connected == nullptr || Context() == nullptr)
                    continue;
                FileClassEntry* entry = ClassOfSlot(Context(), reference->m_library, connected);
                if (entry == nullptr)
                    continue;
                ListObject* other = nullptr;
                // Connection k is kept in word -(k + 1), since -1 is taken by the row's own
                // number: connection 1 goes to -2, connection 2 to -3. LoadConnectedRecords reads
                // the same words back. Where no buffer is had for the connected class, the word
                // stays as it is.
                if (entry->FindOrMakeRecordBuffer(this, first->Record().openDataFile, other, true, false,
                                                  false, false))
                    first->SetRowHeaderWord(static_cast<int16_t>(-(k + 1)), BufferRecordNumber(*other));
            }
        }
        // Comes after the header words are filled, so that the check sees the row with its
        // connections as it is about to be written.
        code = slot->CheckUniqueKeys(this, *first, insert, wait);
        if (code != 0)
            return Resolved(this, code);
        // The given record takes place 0 of the list. The writing loop relies on this when it
        // skips the record just inserted.
        listed[count++] = first;
    }
    // Every other changed record of the session is checked before anything
    // is written.
    DataContext* context = Context();
    for (int n = 0; context != nullptr && n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = context->Bucket(n); entry != nullptr; entry = entry->m_next) {
            for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;
                 buffer = buffer->Record().nextInClass) {
                // The given record is left out because it has been checked and listed already. A
                // changed buffer that names no record is passed over as well: a new record is
                // added through the insert of the given reference, not as a side effect here.
                if (buffer == first || buffer->Record().session != this || buffer->Slot() == nullptr ||
                    buffer->Record().bufferKind != StorageModeLocked || !NamesRecord(*buffer) ||
                    !IsLoaded(*buffer) || !(buffer->IsChanged() || buffer->AnyColumnChanged()))
                    continue;
                int16_t code = buffer->Slot()->CheckUniqueKeys(this, *buffer, false, wait);
                if (code != 0)
                    return Resolved(this, code);
                // The key check above has been made for a buffer even when the list is full. With
                // 61 buffers to write, the last one is not listed but sets the flag for the extra
                // pass.
                if (count < MaxListedBuffers)
                    listed[count++] = buffer;
                else
                    overflow = true;
            }
        }
    }
    int from = 0;
    // After an insert the loop starts at 1, or the new record would be handed on for an update as
    // well. On an update it starts at 0 and includes the given record.
    if (insert && first != nullptr) {
        int16_t code = first->Slot()->AddRecord(this, *first, wait, 0);
        if (code != 0)
            return Resolved(this, code);
        from = 1;
    }
    for (int i = from; i < count; ++i) {
        int16_t code = listed[i]->Slot()->UpdateRecordIfChanged(this, *listed[i], wait);
        if (code != 0)
            return Resolved(this, code);
    }
    // This pass walks the registry again instead of a list, so it also meets the buffers written
    // above; those whose changed mark is gone are passed over.
    if (overflow) {
        for (int n = 0; context != nullptr && n < RegistryBuckets; ++n) {
            for (FileClassEntry* entry = context->Bucket(n); entry != nullptr; entry = entry->m_next) {
                for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;
                     buffer = buffer->Record().nextInClass) {
                    if (buffer->Record().session != this || buffer->Slot() == nullptr ||
                        buffer->Record().bufferKind != StorageModeLocked || !NamesRecord(*buffer) ||
                        !buffer->IsChanged())
                        continue;
                    int16_t code = buffer->Slot()->UpdateRecordIfChanged(this, *buffer, wait);
                    if (code != 0)
                        return Resolved(this, code);
                }
            }
        }
    }
    return 0;
}

// Writes this one record and leaves the session's other changed buffers alone. Unlike
// WriteRecords, it neither fills the connection words nor calls CheckUniqueKeys itself. An update
// ignores the record number.
int16_t DataSession::InsertOrUpdateRecord(bool insert, VariableReference& reference, bool wait,
                                          int32_t recordNumber, bool useNumber) {
    ListObject* buffer = nullptr;
    int16_t code = WritableBuffer(this, reference, buffer);
    if (code != 0)
        return code;
    DataFileSlot* slot = buffer->Slot();
    if (!insert)
        return Resolved(this, slot->UpdateRecordIfChanged(this, *buffer, wait));
    // The order counts: the update is begun, the file header and the slot are brought up to date,
    // and then the highest number is set. Set any earlier, it could be replaced by the refresh. A
    // number of 0 skips all this.
    if (useNumber && recordNumber != 0) {
        code = BeginUpdate(wait);
        if (code != 0)
            return code;
        if (!slot->File()->ReadHeader(this, true, wait) || !slot->Refresh(this, true, wait))
            return Resolved(this, DataPendingError);
        slot->m_highestRecordNumber = recordNumber;
    }
    return Resolved(this, slot->AddRecord(this, *buffer, wait, recordNumber));
}

int16_t DataSession::DeleteRecord(VariableReference& reference, bool wait) {
    ListObject* buffer = nullptr;
    int16_t code = WritableBuffer(this, reference, buffer);
    if (code != 0)
        return code;
    return Resolved(this, buffer->Slot()->DeleteRecord(this, *buffer, wait));
}

bool DataSession::ClearRecord(VariableReference& reference) {
    ListObject* buffer = nullptr;
    if (!FindRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, true, false))
        return false;
    if (buffer->Slot() == nullptr) {
        buffer->SetRowPresent(false);
    } else {
        // The null address stands for no record, so this call empties the buffer's values instead
        // of fetching a record.
        buffer->Slot()->ReadRecordAt(this, *buffer, nullptr, true);
        // A cleared buffer stands on no record: were it left naming the
        // record it was on, an insert would read that record back over the
        // new values.
        SetNamesRecord(*buffer, false);
        // Dropping the mark alone is not enough: GetCurrentRecordAddress copies the address
        // without looking at the mark and would still give out the old record.
        ForgetAddress(*buffer);
    }
    return true;
}

// Turns the buffer's contents into a record not yet written: the values stay, while the link to
// the record they came from is cut.
void DataSession::MakeRecordNew(VariableReference& reference) {
    ListObject* buffer = nullptr;
    if (!FindRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, true, false))
        return;
    // Must come before the two calls below. Once the buffer no longer names its record, there is
    // nothing left to load the missing values from.
    if (buffer->Slot() != nullptr && !IsLoaded(*buffer))
        buffer->Slot()->EnsureRecordLoaded(this, *buffer, false);
    SetNamesRecord(*buffer, false);
    ForgetAddress(*buffer);
    // Marks the row as changed even if no field was touched since it was read, since the values
    // now belong to a record that has not been written.
    buffer->m_status.changed = 1;
    // The values are kept to be written as a new record: long values are
    // taken into their cells so that the new record gets its own copies
    // instead of sharing those of the record it was read from.
    buffer->DetachLongValues(false);
}

// Tells whether the index already has an entry with the key of the buffer's present values. With
// changedOnly, a key still equal to the one kept in the index node answers false without a search,
// as the entry found could be the record's own.
bool DataSession::KeyExistsInIndex(VariableReference& reference, bool changedOnly) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, true, false))
        return false;
    if (!IsDataFileMode(buffer->Record().bufferKind) || buffer->Slot() == nullptr)
        return false;
    IndexNode* node = RecordBuffer(*buffer).FindIndexForColumn(reference.GetFieldNumber(), false, false, false, false);
    if (node == nullptr)
        return false;
    IndexCursor* cursor = node->cursor;
    // For an index that begins with the record number, changedOnly answers true at once, with no
    // key built or searched.
    if (changedOnly && cursor->Key().SegmentCount() > 0 &&
        cursor->Key().Segment(0).fieldNumber == KeyFieldRecordNumber)
        return true;
    std::vector<uint8_t> key;
    BuildRowKey(cursor, *buffer, key, true);
    // The size is tested first so that the comparison does not run past a shorter kept key. Such a
    // key, for example an empty one, counts as different and the index is searched.
    if (changedOnly && node->key.size() >= key.size() &&
        cursor->Key().CompareKeys(key.data(), node->key.data(), false, true) == 0)
        return false;
    RecordAddress address;
    bool equal = false;
    cursor->FindExact(this, key.data(), address, equal, false, true);
    return equal;
}

// Steps through the classes connected to the reference's class. The group goes in as the class
// number given last, 0 to begin, and comes out as the next one. With connected classes 4, 7 and 9,
// 0 gives 4, 4 gives 7, and 9 gives false with the group back at 0.
bool DataSession::NextConnectedFileClass(VariableReference& reference, int32_t& group) {
    int32_t after = group;
    group = 0;
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, false, true, false))
        return false;
    DataFileSlot* slot = buffer->Slot();
    if (slot == nullptr || (!slot->ConnectionsResolved() && !slot->ResolveConnections(this)))
        return false;
    bool take = after == 0;
    for (int k = 1; k <= slot->ConnectionCount(); ++k) {
        FileClassEntry* entry = ClassOfSlot(Context(), reference.m_library, slot->ConnectedSlot(k));
        if (entry == nullptr)
            continue;
        int32_t number = static_cast<int32_t>(entry->m_number);
        if (take) {
            group = number;
            return true;
        }
        // Set on the class given last, so that the next connection with a registered class is the
        // one returned.
        take = number == after;
    }
    return false;
}

// Points the buffers of the connected classes at the records this record refers to, using the
// numbers in its header words.
int16_t DataSession::LoadConnectedRecords(VariableReference& reference, bool wait) {
    ListObject* buffer = nullptr;
    if (!GetRecordBuffer(reference, reference.m_dataFile, reference.GetGroup(), buffer, true, true, false))
        return NoRecordBuffer;
    if (!IsDataFileMode(buffer->Record().bufferKind))
        return NotDataFileMode;
    DataFileSlot* slot = buffer->Slot();
    if (slot == nullptr)
        return NoRecordBuffer;
    if (!slot->ConnectionsResolved() && !slot->ResolveConnections(this))
        return Resolved(this, DataPendingError);
    for (int k = 1; k <= slot->ConnectionCount(); ++k) {
        DataFileSlot* connected = slot->ConnectedSlot(k);
        FileClassEntry* entry =
            connected != nullptr && Context() != nullptr ? ClassOfSlot(Context(), reference.m_library, connected)
                                                         : nullptr;
        if (entry == nullptr)
            continue;
        ListObject* other = nullptr;
        if (!entry->FindOrMakeRecordBuffer(this, buffer->Record().openDataFile, other, false, true, false,
                                           false))
            continue;
        // This names the connected record by its number; the loop itself asks for no read of its
        // values.
        NameRecordByNumber(*other, buffer->GetRowHeaderWord(static_cast<int16_t>(-(k + 1))));
        // For a locking buffer, a record held elsewhere ends the loop: the connections after it
        // are not visited, and the result is still 0.
        if (IsLockingBuffer(other) && !RecordBuffer(*other).CheckRecordNotHeldElsewhere(this, wait))
            break;
    }
    (void)wait;
    return 0;
}

// ---------------------------------------------------------------------------
// Indexed fields of references

namespace {

// The session's record buffer of the reference's file class, neither made
// nor loaded; null when there is none.
ListObject* ExistingBuffer(DataSession* session, VariableReference& reference, int16_t& field) {
    ItemAddress address;
    int32_t group = 0;
    OpenDataFile* link = nullptr;
    field = 0;
    // The resolved parts are used instead of the reference's own members, so a reference through
    // an owner object that names a field works too.
    if (session == nullptr || !reference.GetResolvedParts(address, group, field, link))
        return nullptr;
    ListObject* buffer = nullptr;
    if (!session->FindRecordBuffer(address, link, group, buffer, false, false, false))
        return nullptr;
    return buffer;
}

} // namespace

bool IsIndexedField(DataSession* session, VariableReference& field) {
    int16_t column = 0;
    ListObject* buffer = ExistingBuffer(session, field, column);
    if (buffer == nullptr || (buffer->Record().bufferKind != 0 && buffer->Record().bufferKind != 1))
        return false;
    // Built-in key fields and other numbers outside the row's columns are not looked up, so they
    // count as not indexed.
    if (column < 1 || column > buffer->RowColumnCount())
        return false;
    return RecordBuffer(*buffer).FindIndexForColumn(column, false, false, false, false) != nullptr;
}

// True when the field is indexed and the other reference either belongs to the same file class or
// to one with a connection to the field's class.
bool IsIndexedFieldMatching(DataSession* session, VariableReference& field, VariableReference& other) {
    if (!IsIndexedField(session, field))
        return false;
    ItemAddress address;
    int32_t group = 0;
    int16_t column = 0;
    OpenDataFile* link = nullptr;
    ItemAddress otherAddress;
    int32_t otherGroup = 0;
    int16_t otherColumn = 0;
    OpenDataFile* otherLink = nullptr;
    if (!field.GetResolvedParts(address, group, column, link) ||
        !other.GetResolvedParts(otherAddress, otherGroup, otherColumn, otherLink))
        return false;
    VariableReference otherClass;
    otherClass.Init();
    otherClass.SetAddress(otherAddress);
    // Within one class no connection is needed, so the buffers are not looked at.
    if (GroupCodesMatch(otherClass, otherGroup, address, group))
        return true;
    ListObject* fieldBuffer = ExistingBuffer(session, field, column);
    ListObject* otherBuffer = ExistingBuffer(session, other, otherColumn);
    // The direction matters: the connection is looked for from the other buffer to the field's.
    // Connections are numbered from 1, so a result above 0 means one was found.
    return fieldBuffer != nullptr && otherBuffer != nullptr &&
           RecordBuffer(*otherBuffer).FindConnectionTo(*fieldBuffer) > 0;
}
