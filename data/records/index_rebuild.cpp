// Rebuilding the indexes of a slot from its records, and checking indexes
// and records against each other in both directions.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/scoped_value.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"

namespace {

// A check stops reporting an index's problems after this many.
constexpr int ReportLimit = 20;
// Column of an index directory record that holds the index's name.

// Key bytes of a record as the slot's work buffer reads it. A work buffer
// has no column definitions, so it is told which fields the slot's
// definition gives the record-number type: a record buffer keys those from
// the record's number (they store no value of their own). A column the row
// defines is read as the row reads it.
class WorkBufferKeySource : public KeySource {
public:
    WorkBufferKeySource(ListObject& row, const std::vector<int16_t>& numberFields)
        : m_row(row), m_numberFields(numberFields) {}
    int32_t ColumnKeyBytes(int16_t fieldNumber, int32_t fieldType, bool noLeadByte, uint8_t* out,
                           int32_t length) override {
        // Only a number past the row's own columns is redirected. With three row columns and a
        // list of {2, 5}, field 2 is still read from the row, while field 5 is turned into
        // KeyFieldRecordNumber and keyed from the record's number.
        if (fieldNumber > m_row.RowColumnCount() &&
            std::find(m_numberFields.begin(), m_numberFields.end(), fieldNumber) != m_numberFields.end())
            fieldNumber = KeyFieldRecordNumber;
        // The row's call takes the opposite flag and has length before the buffer, so both the
        // negation and the swapped order are needed here.
        return m_row.GetColumnFieldBytes(fieldNumber, fieldType, !noLeadByte, length, out);
    }
    bool GetFieldType(int16_t fieldNumber, FieldType& out) override {
        // The type is asked for under the field's own number; the redirection in ColumnKeyBytes
        // does not apply here.
        return RowKeySource(m_row).GetFieldType(fieldNumber, out);
    }

private:
    ListObject& m_row;
    // Borrowed, like the row: both must outlive the source, which BuildKeyOf ensures by making it
    // a local.
    const std::vector<int16_t>& m_numberFields;
};

// The key of the record in the buffer, as the record's own writes made it.
void BuildKeyOf(IndexCursor* cursor, ListObject& buffer, const std::vector<int16_t>& numberFields,
                std::vector<uint8_t>& key) {
    // The vector is reused from key to key, so it is cut to this index's length and zeroed. Bytes
    // of the previous key then cannot linger where BuildKey writes nothing, and whole-vector
    // comparisons stay meaningful.
    key.assign(static_cast<size_t>(cursor->KeyLength()), 0);
    WorkBufferKeySource source(buffer, numberFields);
    cursor->Key().BuildKey(&source, key.data(), false, false);
}

// The key of a slot's index of record numbers as the slot makes it: the
// number alone, in its integer form.
void MakeNumberKey(const uint8_t* orderingTable, bool noLeadBytes, KeyDescriptor& key) {
    // Fills a key the caller owns and must release with Free, as RebuildIndexes does after
    // comparing it with the stored one.
    key.Init(orderingTable, false);
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    key.AddField(nullptr, KeyFieldRecordNumber, FieldType{TypeInteger2, 0, 0}, 0, 0, false, false, true);
    key.NormalizeForIndex(noLeadBytes);
}

// Keeps the session's pending error across a step whose failure is passed
// over.
class PendingErrorKeeper {
public:
    // Takes the error at construction, so the keeper has to be made before the step it guards.
    // Nothing is put back on its own: a path that skips Restore leaves the step's error pending.
    explicit PendingErrorKeeper(FileSession* session) : m_session(session), m_code(session->PendingError()) {}
    void Restore() { m_session->SetError(m_code, true); }

private:
    FileSession* m_session;
    int16_t m_code;
};

// Writes the name into the index's directory record.
void StoreIndexName(FileSession* session, DataFile* file, IndexCursor* cursor, const std::string& name) {
    DataFileSlot* directory = file->IndexDirectory();
    ListObject* buffer = file->IndexDirectoryBuffer();
    // An index without a directory record (segment 0) has nowhere to store a name, and an empty
    // name leaves the record as it is.
    if (name.empty() || directory == nullptr || buffer == nullptr || cursor->DirectoryRecord().segment == 0)
        return;
    DirectoryRow row;
    if (directory->ReadRecord(session, *buffer, cursor->DirectoryRecord()) != 0 || !row.Read(*buffer))
        return;
    // The row was read in full first, so writing it back changes the name and keeps the other
    // columns.
    row.SetText(IndexColumnIndexName, name);
    row.Write(*buffer);
    directory->UpdateRecord(session, *buffer, false);
}

} // namespace

// The caller owns the buffer; the callers here put it straight into a unique_ptr. The buffer is
// bound to this slot but has no keys yet, so SyncBufferKeys must run before keys are taken from
// it.
ListObject* DataFileSlot::NewWorkBuffer() {
    auto* buffer = new ListObject();
    // The directories' rows have their built-in definitions; other rows are
    // read by their stored entry types alone.
    int16_t error = 0;
    if (m_slotNumber == 257 || m_slotNumber == 258)
        InitDirectoryRow(*buffer, m_file, m_slotNumber == 257, error);
    else
        buffer->InitRow(error);
    BindBuffer(*buffer, this, nullptr);
    return buffer;
}

// Lists the 1-based numbers of fields whose stored type is TypeInteger2. System slots give an
// empty list, and so does a definition that cannot be read: that failure is dropped and the
// session's earlier error put back.
std::vector<int16_t> DataFileSlot::RecordNumberFields(FileSession* session) {
    std::vector<int16_t> fields;
    if (m_system)
        return fields;
    PendingErrorKeeper keeper(session);
    std::unique_ptr<RecordDefinition> definition(ReadStoredDefinition(session));
    keeper.Restore();
    for (int16_t f = 1; definition != nullptr && f <= definition->FieldCount(); ++f) {
        FieldType type;
        definition->FieldType(f, type);
        if (type.valueType == TypeInteger2)
            fields.push_back(f);
    }
    return fields;
}

// Calls visit with the address of each record's first piece, following the slot's block chains
// below LongValueClassBase. When visit returns false the whole walk ends, whereas a block that is
// unreadable or not this slot's ends only its own chain.
void DataFileSlot::WalkRecords(FileSession* session, const std::function<bool(const RecordAddress&)>& visit) {
    BlockCache& cache = TheStorageManager()->Cache();
    uint8_t block[BlockSize];
    for (int chain = 0; chain < LongValueClassBase; ++chain) {
        // Guards against a chain that links back on itself: for blocks 5, 9, 5 the second insert
        // of 5 fails and the chain ends there.
        std::set<std::pair<int, int32_t>> seen;
        RecordAddress at = m_freeChains[chain];
        while (at.segment != 0 && seen.insert({at.segment, at.block}).second) {
            PendingErrorKeeper keeper(session);
            uint8_t* data = nullptr;
            if (at.segment > m_file->SegmentCount() ||
                !cache.GetBlock(session, m_file, at.segment, at.block, data, false)) {
                keeper.Restore();
                break;
            }
            // The walk works on a copy because visit reads, and may rewrite, records through the
            // same cache. The remaining entries and the next link must not shift under the loop.
            std::memcpy(block, data, BlockSize);
            if (block[MarkerOffset] != MarkerRecordBlock ||
                static_cast<int32_t>(ReadBigEndian32(block + RecordBlockSlot)) != m_slotNumber)
                break;
            int count = EntryCount(block);
            if (count > MaxBlockEntries)
                break;
            // Entries are packed from the end of the block downwards, so each one ends where the
            // one before it starts. If RecordBlockEnd were 2000 and the starts 1900, 1900 and
            // 1750, the sizes would be 100, 0 and 150, and the second entry would be empty.
            int previous = RecordBlockEnd;
            for (int entry = 1; entry <= count; ++entry) {
                int start = EntryStart(block, entry);
                // A start inside the table of two-byte offsets, or above the previous start, makes
                // later sizes meaningless. The rest of this block is given up, but the chain goes
                // on with the next block.
                if (start < RecordBlockTable + 2 * count || start > previous)
                    break;
                int size = previous - start;
                previous = start;
                uint8_t flags = block[start];
                // Continuation pieces and pieces of other kinds are skipped, so a record split
                // over several blocks is visited once, at the address its index entries use.
                if (size > 0 && (flags & PieceFirst) != 0 && (flags & PieceKindMask) == PieceKindRecord) {
                    RecordAddress record{static_cast<int16_t>(at.segment), static_cast<int16_t>(entry),
                                         at.block};
                    if (!visit(record))
                        return;
                }
            }
            Unpack(block + RecordBlockNext, at);
        }
    }
}

// Adds the buffer's record to the given indexes, first giving it a new number if renumber is set
// and its number is taken. The keys depend on m_workNumberFields, which the caller must have set
// for this slot.
int16_t DataFileSlot::InsertRecordKeys(FileSession* session, ListObject& buffer,
                                       const std::vector<IndexCursor*>& indexes, bool renumber) {
    std::vector<uint8_t> key;
    if (renumber) {
        IndexCursor* numbers = nullptr;
        // The number index is looked for among all of the slot's cursors, not just those being
        // filled. Without one, numbers stays null and no renumbering happens.
        for (const auto& cursor : m_cursors)
            if (cursor->FirstFieldNumber() == KeyFieldRecordNumber)
                numbers = cursor.get();
        int32_t old = BufferRecordNumber(buffer);
        // A number's key that stays the same as the number changes frees no
        // key: the record keeps the number it got.
        std::vector<uint8_t> taken;
        // During a rebuild the number index fills as records arrive, so the first record met keeps
        // its number. If A and B both have 7 and the highest number is 12, B finds A's entry and
        // takes 13, then the loop checks 13 as well.
        while (numbers != nullptr) {
            BuildKeyOf(numbers, buffer, m_workNumberFields, key);
            if (!taken.empty() && key == taken)
                break;
            taken = key;
            RecordAddress found;
            bool equal = false;
            if (!numbers->FindExact(session, key.data(), found, equal, false, false) || !equal ||
                SameAddress(found, buffer.Record().address))
                break;
            // Another record has the number: this one takes the next free one.
            buffer.SetRowHeaderWord(-1, ++m_highestRecordNumber);
            MarkChanged();
            // The new number must also reach the stored row; otherwise the indexes would hold a
            // number that the record on disk does not have.
            RecordAddress address = buffer.Record().address;
            MemoryBlock* row = nullptr;
            buffer.CopyRowData(row, false);
            int16_t code = row == nullptr ? DataDamaged
                                          : TransferChain(ChainRewrite, session, *row, address,
                                                          PieceKindRecord, 0, true);
            if (code != 0) {
                session->SetError(code);
                return code;
            }
        }
        // Reported once, with the first and the final number, however many numbers were tried in
        // between.
        if (BufferRecordNumber(buffer) != old) {
            ReportDataFileProblem(m_file, ProblemRenumbered, m_slotNumber, 0, buffer.Record().address, old,
                                  BufferRecordNumber(buffer));
        }
    }
    // Keys are built only after the number is settled, so each index gets the number the record
    // ends up with.
    for (IndexCursor* cursor : indexes) {
        BuildKeyOf(cursor, buffer, m_workNumberFields, key);
        int16_t code = cursor->Insert(session, key.data(), buffer.Record().address);
        // DataPendingError only says that the cause is in the session, so the real code is fetched
        // from there for the caller.
        if (code != 0)
            return code == DataPendingError ? session->PendingError() : code;
    }
    return 0;
}

// Empties or recreates the listed indexes, then fills them in one walk over the records. The list
// is also output: a recreated index puts its new number in place of the old one. Each stage runs
// only while no error is pending, so a failure part way leaves the indexes flagged as they were.
int16_t DataFileSlot::RebuildIndexes(FileSession* session, std::vector<int32_t>& indexNumbers, bool renumber,
                                     bool recreate) {
    if (m_file->IsReadOnly())
        return DataFileReadOnly;
    std::unique_ptr<ListObject> buffer(NewWorkBuffer());
    if (!m_file->AcquireUpdateLock(session, true) || !m_file->ReadHeader(session, false, true) ||
        !Refresh(session, false, true))
        return session->PendingError();
    // Every key built below reads this list, so it has to be in place before the first record is
    // inserted.
    ScopedValue<std::vector<int16_t>> numberFields(m_workNumberFields, RecordNumberFields(session));
    std::vector<IndexCursor*> noted;
    for (int32_t& number : indexNumbers) {
        IndexCursor* cursor = FindCursor(number);
        // A number without a cursor is passed over without an error.
        if (cursor == nullptr)
            continue;
        // Indexes of system slots are never deleted and made again, even when recreate is set;
        // they take the Clear branch.
        if (recreate && !m_system) {
            KeyDescriptor key;
            key.CopyFrom(cursor->Key());
            // An index of numbers whose stored key reads the number in
            // another form (a damaged definition) keys many numbers alike:
            // it is made again as the slot makes it.
            if (cursor->FirstFieldNumber() == KeyFieldRecordNumber) {
                KeyDescriptor made;
                MakeNumberKey(m_file->OrderingTable(), key.NoLeadBytes(), made);
                if (!made.Matches(key, false))
                    key.CopyFrom(made);
                made.Free();
            }
            // Uniqueness, name and key are all taken before DeleteIndex, since the old cursor
            // cannot be asked afterwards.
            bool unique = cursor->IsUnique();
            std::string name = cursor->GetName(session);
            if (!cursor->DeleteIndex(session))
                break;
            IndexCursor* made = CreateIndex(session, unique, key, number);
            key.Free();
            if (made == nullptr)
                break;
            // CreateIndex is not given a name, so the old one is written into the new directory
            // record separately.
            StoreIndexName(session, m_file, made, name);
            // Open buffers keep a key copy for each cursor; after a cursor is replaced those lists
            // must be brought in line before anything uses them.
            if (SyncAllBufferKeys() != 0) {
                session->SetError(ErrorOutOfMemory);
                break;
            }
            cursor = made;
            number = made->IndexNumber();
        } else if (!cursor->Clear(session)) {
            break;
        }
        // Only indexes that were really emptied or recreated get here; these are the ones filled
        // below and cleared of their flags.
        noted.push_back(cursor);
    }
    // The work buffer is synced after the loop, when the set of cursors is final.
    if (session->PendingError() == 0 && SyncBufferKeys(buffer.get()) != 0)
        session->SetError(ErrorOutOfMemory);
    if (session->PendingError() == 0) {
        WalkRecords(session, [&](const RecordAddress& address) {
            PendingErrorKeeper keeper(session);
            if (ReadRecord(session, *buffer, address) != 0) {
                // A record that cannot be read is passed over.
                keeper.Restore();
                return true;
            }
            int16_t code = InsertRecordKeys(session, *buffer, noted, renumber);
            if (code != 0)
                session->SetError(code);
            return session->PendingError() == 0;
        });
    }
    // Then the records still in older storage, read through the slot's
    // definition so that their fields reach the keys.
    if (session->PendingError() == 0 && m_shared)
        InsertOlderRecordKeys(session, noted, renumber);
    // Flags are cleared and problems marked repaired only after every record went in. An index
    // filled half way must not pass for a good one.
    if (session->PendingError() == 0) {
        for (IndexCursor* cursor : noted) {
            cursor->SetFlags(false, false, false);
            m_indexDefinitionsChanged = true;
            for (int16_t kind : {ProblemIndexNotMaintained, ProblemIndexDamaged, ProblemEntryNamesNoRecord,
                                 ProblemKeyMissing}) {
                MarkDataFileProblemsRepaired(m_file, kind, m_slotNumber, cursor->IndexNumber());
            }
        }
        MarkChanged();
    }
    return session->PendingError();
}

int16_t DataFileSlot::RebuildAllIndexes(FileSession* session, bool renumber, bool recreate) {
    // The numbers are gathered first because RebuildIndexes may delete and create cursors, which
    // would upset a loop running over m_cursors itself.
    std::vector<int32_t> numbers;
    for (const auto& cursor : m_cursors)
        numbers.push_back(cursor->IndexNumber());
    return RebuildIndexes(session, numbers, renumber, recreate);
}

// Stores the buffer's record at a new address. Changed keys leave their indexes first, the new
// chain is written, the old one is removed, and then every entry is pointed at the new address.
// Even an unchanged key needs its entry updated, because the record has moved.
int16_t DataFileSlot::RewriteRecord(FileSession* session, ListObject& buffer, bool skipMarked) {
    // A copy, because the buffer is given the new address at the end while the old one is still
    // needed to find entries and pieces.
    const RecordAddress old = buffer.Record().address;
    // The buffer's key copies are the keys of the record as it was read.
    struct Entry {
        BufferKey* key;
        bool changed;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> current;
    for (BufferKey* key = FirstKey(buffer); key != nullptr; key = key->next) {
        if (skipMarked && !key->cursor->IsMaintained())
            continue;
        BuildKeyOf(key->cursor, buffer, m_workNumberFields, current);
        bool changed = key->cursor->Key().CompareKeys(current.data(), key->key.data(), false, false) != 0;
        // Removed under the copied key, since the index still holds the record as it was read, not
        // as the buffer has it now.
        if (changed)
            key->cursor->Remove(session, key->key.data(), old);
        entries.push_back({key, changed});
    }
    MemoryBlock* row = PackedRowBlock(buffer);
    if (row == nullptr)
        return ErrorOutOfMemory;
    // The new pieces are written before the old ones are freed, so that the
    // record is never without a stored form.
    RecordAddress fresh;
    int16_t code = TransferChain(ChainWrite, session, *row, fresh, PieceKindRecord, 0, true);
    if (code != 0) {
        session->SetError(code);
        return code;
    }
    MemoryBlock scratch;
    // The removal calls get their own copy of the address, so old stays intact for the index
    // updates further down.
    RecordAddress at = old;
    // A record in older storage is removed through its older layout.
    if (InOlderStorage(session, at, code))
        code = code != 0 ? code : OlderRecordTransfer(ChainRemove, session, nullptr, at);
    else
        code = TransferChain(ChainRemove, session, scratch, at, PieceKindRecord, 0, true);
    // Damage met while freeing the old pieces is tolerated: the new form is already stored, and
    // stopping here would leave the indexes naming the old address.
    if (code != 0 && code != DataDamaged) {
        session->SetError(code);
        return code;
    }
    // The largest size normally only grows, but a sole record sets it exactly. Shrinking from 900
    // to 300 bytes gives 300 if it is the only record and leaves 900 if there are others.
    if (row->Length() > m_largestRecord || m_recordCount == 1)
        m_largestRecord = row->Length();
    for (const Entry& entry : entries) {
        IndexCursor* cursor = entry.key->cursor;
        if (entry.changed) {
            // The new key is built into the buffer's own copy, so that the copy again matches the
            // stored record for the next rewrite.
            BuildKeyOf(cursor, buffer, m_workNumberFields, entry.key->key);
            code = cursor->Insert(session, entry.key->key.data(), fresh);
        } else {
            code = cursor->ReplaceEntryAddress(session, entry.key->key.data(), old, fresh);
            // Equal keys of other records may stand first: the entry is
            // then moved by removing and inserting it.
            if (code == DataDamaged) {
                cursor->Remove(session, entry.key->key.data(), old);
                code = cursor->Insert(session, entry.key->key.data(), fresh);
            }
        }
        if (code != 0 && code != DataPendingError)
            session->SetError(code);
    }
    SetBufferAddress(buffer, fresh);
    SetNamesRecord(buffer, true);
    buffer.m_status.changed = 0;
    MarkChanged();
    return session->PendingError();
}

// Tells whether an index entry's address leads to the start of a record of this slot. A block that
// cannot be read counts as no, and its error is not left pending.
bool DataFileSlot::NamesFirstRecordPiece(FileSession* session, const RecordAddress& address) {
    if (address.segment < 1 || address.segment > m_file->SegmentCount() || address.block < 0)
        return false;
    PendingErrorKeeper keeper(session);
    uint8_t* data = nullptr;
    if (!TheStorageManager()->Cache().GetBlock(session, m_file, address.segment, address.block, data,
                                               false)) {
        keeper.Restore();
        return false;
    }
    if (data[MarkerOffset] != MarkerRecordBlock ||
        static_cast<int32_t>(ReadBigEndian32(data + RecordBlockSlot)) != m_slotNumber)
        return false;
    int count = EntryCount(data);
    // In a record address the offset is a 1-based entry number in the block's table, not a byte
    // position.
    int entry = address.offset;
    if (count > MaxBlockEntries || entry < 1 || entry > count)
        return false;
    int start = EntryStart(data, entry);
    // Same layout as in WalkRecords: entry 1 runs to the end of the block, any other to the start
    // of the entry before it. An empty entry has start equal to end and is refused below.
    int end = entry == 1 ? RecordBlockEnd : EntryStart(data, entry - 1);
    if (start < RecordBlockTable + 2 * count || start >= end || end > RecordBlockEnd)
        return false;
    uint8_t flags = data[start];
    return (flags & PieceFirst) != 0 && (flags & PieceKindMask) == PieceKindRecord;
}

// Looks the record up in each index and returns how many do not lead to it. The report flag
// decides only whether problems are recorded; the count is the same either way.
int DataFileSlot::CheckRecordKeys(FileSession* session, ListObject& buffer,
                                  const std::vector<IndexCursor*>& indexes, bool report) {
    int missing = 0;
    std::vector<uint8_t> key;
    std::vector<uint8_t> found;
    std::vector<uint8_t> current;
    for (IndexCursor* cursor : indexes) {
        BuildKeyOf(cursor, buffer, m_workNumberFields, key);
        found.assign(key.size(), 0);
        RecordAddress address;
        // Equal keys of other records may come first in an index that is
        // not unique: step over them.
        bool held = false;
        int16_t code =
            cursor->Find(FindByKey, session, key.data(), cursor->KeyLength(), address, found.data());
        // With one key held by records A, B and C and the buffer holding C, two steps forward find
        // it. A different key ends the search, and the step limit ends it in a tree that links in
        // a circle.
        for (int steps = 0; steps < 100000 && (code == 0 || code == DataFoundEqual); ++steps) {
            if (cursor->Key().CompareKeys(found.data(), key.data(), false, false) != 0)
                break;
            if (SameAddress(address, buffer.Record().address)) {
                held = true;
                break;
            }
            // The search key is copied out because found is overwritten by the same call.
            current.assign(found.begin(), found.end());
            code =
                cursor->Find(FindNext, session, current.data(), cursor->KeyLength(), address, found.data());
        }
        // A failed search is cleared from the session so that the remaining indexes are still
        // checked; the key then counts as missing unless it was found.
        if (code != 0 && code != DataFoundEqual && code != DataNotFound)
            session->SetError(0, true);
        if (held)
            continue;
        ++missing;
        if (report) {
            ReportDataFileProblem(m_file, ProblemKeyMissing, m_slotNumber, cursor->IndexNumber(),
                                  buffer.Record().address, BufferRecordNumber(buffer));
        }
    }
    return missing;
}

// Checks from records to indexes. Missing keys do not show in the return value, which is only the
// session's pending error.
int16_t DataFileSlot::CheckAllRecordKeys(FileSession* session, const std::vector<IndexCursor*>& indexes,
                                         bool report) {
    std::unique_ptr<ListObject> buffer(NewWorkBuffer());
    if (SyncBufferKeys(buffer.get()) != 0)
        return ErrorOutOfMemory;
    ScopedValue<std::vector<int16_t>> numberFields(m_workNumberFields, RecordNumberFields(session));
    int reports = 0;
    WalkRecords(session, [&](const RecordAddress& address) {
        PendingErrorKeeper keeper(session);
        if (ReadRecord(session, *buffer, address) != 0) {
            keeper.Restore();
            return true;
        }
        reports += CheckRecordKeys(session, *buffer, indexes, report);
        // The count covers all the indexes together and is tested after each record, so it can
        // pass the limit: 19 so far and a record missing from three indexes gives 22, and the walk
        // stops.
        return reports <= ReportLimit && session->PendingError() == 0;
    });
    // Then the records still in older storage.
    if (m_shared && reports <= ReportLimit && session->PendingError() == 0)
        CheckOlderRecordKeys(session, indexes, report, ReportLimit, reports);
    return session->PendingError();
}

// Checks the other direction, from entries to records, by stepping through the index from its
// first key. Entries that name no record are counted and reported but do not affect the return
// value.
int16_t DataFileSlot::CheckIndexEntries(FileSession* session, IndexCursor* cursor, bool report) {
    int length = cursor->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    int reports = 0;
    // A tree whose pages link in a circle would step for ever: no index can
    // hold more entries than the file's blocks have room for.
    int64_t limit = 1;
    // For a single segment of 10 blocks with room for 50 entries each, this gives 1 + 10 * 51 =
    // 511. The 512th entry then marks the index damaged and ends the loop.
    for (int segment = 1; segment <= m_file->SegmentCount(); ++segment)
        limit += static_cast<int64_t>(m_file->SegmentInfo(segment).size) *
                 (IndexFilledArea / cursor->EntrySize() + 1);
    int16_t code = cursor->Find(FindFirst, session, key.data(), length, address, found.data());
    while ((code == 0 || code == DataFoundEqual) && reports < ReportLimit) {
        if (--limit < 0) {
            cursor->MarkDamaged(session, true, false);
            if (report)
                ReportDataFileProblem(m_file, ProblemIndexDamaged, m_slotNumber, cursor->IndexNumber());
            break;
        }
        if (!NamesFirstRecordPiece(session, address)) {
            ++reports;
            if (report) {
                // In a number index the key begins with the record number in big-endian form, so
                // the report can name the missing record; otherwise it carries 0.
                int32_t number = cursor->FirstFieldNumber() == KeyFieldRecordNumber && length >= 4
                                     ? static_cast<int32_t>(ReadBigEndian32(found.data()))
                                     : 0;
                ReportDataFileProblem(m_file, ProblemEntryNamesNoRecord, m_slotNumber, cursor->IndexNumber(),
                                      address, number);
            }
        }
        key = found;
        code = cursor->Find(FindNext, session, key.data(), length, address, found.data());
    }
    // DataNotFound is the normal end of the index, and the success codes mean that a limit stopped
    // the loop. Any other code becomes the session's error unless one is already pending.
    if (code == DataNotFound || code == 0 || code == DataFoundEqual)
        return session->PendingError();
    if (session->PendingError() == 0)
        session->SetError(code);
    return session->PendingError();
}

// Either rebuilds the slot's indexes or checks them. The result says whether the session is free
// of errors, not whether problems were found. The damaged flag is only ever raised here, from the
// indexes' own flags, so the caller has to start it at false.
bool DataFile::CheckSlotIndexes(FileSession* session, int32_t slotNumber, bool report, bool rebuild,
                                bool renumber, bool& damaged) {
    // Noted before the slot is opened, so that only a slot opened by this call is closed at the
    // end.
    bool wasOpen = FindSlot(session, slotNumber, false) != nullptr;
    DataFileSlot* slot = FindSlot(session, slotNumber, true);
    if (slot == nullptr) {
        if (session->PendingError() == 0)
            session->SetError(UnknownSlot);
        return false;
    }
    if (slot->Refresh(session, false, true)) {
        if (rebuild) {
            slot->RebuildAllIndexes(session, renumber, true);
        } else {
            std::vector<IndexCursor*> listed;
            for (const auto& cursor : slot->Cursors()) {
                // Only maintained indexes are compared with the records; one that is not
                // maintained is reported once as such instead of once for each key it lacks.
                if (cursor->IsMaintained()) {
                    listed.push_back(cursor.get());
                    // An index that met damage says so in its flags.
                    if (cursor->DamagedA() || cursor->DamagedB()) {
                        damaged = true;
                        if (report)
                            ReportDataFileProblem(this, ProblemIndexDamaged, slotNumber,
                                                  cursor->IndexNumber());
                    }
                    continue;
                }
                damaged = true;
                if (report)
                    ReportDataFileProblem(this, ProblemIndexNotMaintained, slotNumber, cursor->IndexNumber());
            }
            if (slot->CheckAllRecordKeys(session, listed, report) == 0)
                for (IndexCursor* cursor : listed)
                    if (slot->CheckIndexEntries(session, cursor, report) != 0)
                        break;
        }
    }
    if (!wasOpen && slot != m_slotDirectorySlot && slot != m_indexDirectorySlot) {
        // A changed definition is written before the slot can be closed, or the new state of its
        // indexes would be lost. A slot that still has buffers stays open.
        if (slot->IsChanged())
            slot->WriteDefinition(session);
        if (slot->FirstBuffer() == nullptr)
            CloseSlot(slot);
    }
    return session->PendingError() == 0;
}

namespace {

// Runs an index operation of one slot as a file operation of its own.
template <typename Work>
int16_t SlotIndexOperation(DataFile* file, FileSession* session, int32_t slotNumber, Work work) {
    // The work must use the session handed to it, not the outer one, because errors set on that
    // session belong to this operation.
    return RunFileOperation(file, session, true, [&](FileSession* operation) -> int16_t {
        DataFileSlot* slot = file->FindSlot(operation, slotNumber, true);
        if (slot == nullptr)
            return UnknownSlot;
        if (!slot->Refresh(operation, false, true))
            return operation->PendingError();
        int16_t code = work(operation, slot);
        // A code that the work merely returned is put on the session too, so both ways of
        // reporting failure agree.
        if (code != 0)
            operation->SetError(code);
        return code;
    });
}

} // namespace

int16_t DataFile::RebuildSlotIndexes(FileSession* session, int32_t slotNumber, bool renumber, bool recreate) {
    return SlotIndexOperation(this, session, slotNumber, [&](FileSession* operation, DataFileSlot* slot) {
        return slot->RebuildAllIndexes(operation, renumber, recreate);
    });
}

// Empties the slot's indexes except those led by the record number and flags them, leaving
// RebuildMarkedIndexes to fill them later.
int16_t DataFile::MarkSlotIndexesForRebuild(FileSession* session, int32_t slotNumber) {
    return SlotIndexOperation(this, session, slotNumber, [&](FileSession* operation, DataFileSlot* slot) {
        for (const auto& cursor : slot->Cursors()) {
            if (cursor->FirstFieldNumber() == KeyFieldRecordNumber)
                continue;
            if (!cursor->Clear(operation))
                return operation->PendingError();
            // The middle flag is passed back as it was, so earlier damage is not forgotten by the
            // marking.
            cursor->SetFlags(true, cursor->DamagedA(), true);
        }
        slot->m_indexDefinitionsChanged = true;
        slot->MarkChanged();
        return int16_t(0);
    });
}

// Fills the indexes that are not maintained. They are cleared and refilled in place, so they keep
// their numbers, and records are not renumbered.
int16_t DataFile::RebuildMarkedIndexes(FileSession* session, int32_t slotNumber) {
    return SlotIndexOperation(this, session, slotNumber, [&](FileSession* operation, DataFileSlot* slot) {
        std::vector<int32_t> marked;
        for (const auto& cursor : slot->Cursors())
            if (!cursor->IsMaintained())
                marked.push_back(cursor->IndexNumber());
        return marked.empty() ? int16_t(0) : slot->RebuildIndexes(operation, marked, false, false);
    });
}
