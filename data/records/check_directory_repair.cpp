// The repair of the two directories: their four built-in indexes
// (directory_indexes.h) given back when any is missing or holds another
// key, the records of the index directory that name none of them dropped,
// and a slot's unusable directory record dropped.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_check.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_indexes.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"

// A record of the index directory, found through its chains.
struct DataFileCheck::DirectoryRecord {
    RecordAddress address;
    int32_t number = 0;
    int32_t slot = 0;
    bool readable = false;
};

DataFileSlot* DataFileCheck::Owner(const DirectoryIndex& index) const {
    return index.directory == IndexDirectoryNumber ? m_file->m_indexDirectorySlot
                                                   : m_file->m_slotDirectorySlot;
}

bool DataFileCheck::MissingIndex(const DirectoryIndex& index) const {
    return Owner(index)->FindCursor(index.number) == nullptr;
}

std::vector<int32_t> DataFileCheck::MissingIndexNumbers() const {
    std::vector<int32_t> missing;
    for (const DirectoryIndex& index : DirectoryIndexes)
        if (MissingIndex(index))
            missing.push_back(index.number);
    return missing;
}

// Whether the index holds the key its table line builds, both as an
// emptied index holds them: every part of every segment, since a damaged
// record can change any of them (a value's leading bytes skipped make every
// number key zero).
bool DataFileCheck::KeyAsBuilt(IndexCursor* cursor) const {
    const DirectoryIndex& made = *FindDirectoryIndex(cursor->IndexNumber());
    KeyDescriptor key;
    key.Init(m_file->OrderingTable(), false);
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    key.AddField(nullptr, made.field, made.type, 0, 0, made.fold, false, made.field < 0);
    if (made.appendNumber) {
        key.SetMaximumKeyLength(KeyIndexMaximum);
        key.AddField(nullptr, KeyFieldRecordNumber, DirectoryRecordNumberType, 0, 0, false, false, true);
    }
    KeyDescriptor held(cursor->Key());
    held.NormalizeForIndex(false);
    key.NormalizeForIndex(false);
    bool same = cursor->IsUnique() == made.unique && held.SegmentCount() == key.SegmentCount() &&
                held.KeyLength() == key.KeyLength();
    for (int n = 0; same && n < key.SegmentCount(); ++n)
        same = held.Segment(n).fieldNumber == key.Segment(n).fieldNumber &&
               held.Segment(n).fieldType == key.Segment(n).fieldType &&
               held.Segment(n).length == key.Segment(n).length &&
               held.Segment(n).fold == key.Segment(n).fold && held.Segment(n).start == key.Segment(n).start &&
               held.Segment(n).descending == key.Segment(n).descending &&
               held.Segment(n).noLeadByte == key.Segment(n).noLeadByte &&
               held.Segment(n).binary == key.Segment(n).binary &&
               held.Segment(n).offset == key.Segment(n).offset;
    return same;
}

// The four keys are built in: an index whose stored key is another was
// loaded from a damaged record, and is let go to be made again. The
// numbers of those let go.
std::set<int32_t> DataFileCheck::DropIndexesNotAsBuilt() {
    std::set<int32_t> rejected;
    for (DataFileSlot* directory : {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot})
        for (size_t i = directory->Cursors().size(); i-- > 0;) {
            IndexCursor* cursor = directory->Cursors()[i].get();
            const DirectoryIndex* built = FindDirectoryIndex(cursor->IndexNumber());
            if (built != nullptr && Owner(*built) == directory && !KeyAsBuilt(cursor)) {
                rejected.insert(cursor->IndexNumber());
                directory->DeleteIndexCursor(cursor);
            }
        }
    return rejected;
}

// A directory has no indexes but its own two: any other it holds was loaded
// from a damaged record, and is let go (its pages are then blocks of no
// index, which the scan frees). True when one was let go.
bool DataFileCheck::DropStrayIndexes() {
    bool strays = false;
    for (DataFileSlot* directory : {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot})
        for (size_t i = directory->Cursors().size(); i-- > 0;) {
            IndexCursor* cursor = directory->Cursors()[i].get();
            const DirectoryIndex* built = FindDirectoryIndex(cursor->IndexNumber());
            if (built == nullptr || Owner(*built) != directory) {
                directory->DeleteIndexCursor(cursor);
                strays = true;
            }
        }
    return strays;
}

// The record of an index the directories hold carries that index's number:
// a record whose number was damaged takes it back (the index was found
// through the header or by its slot, not by that number).
void DataFileCheck::RenumberIndexRecords() {
    for (DataFileSlot* directory : {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot})
        for (const auto& cursor : directory->Cursors()) {
            const RecordAddress& at = cursor->DirectoryRecord();
            uint8_t* data = nullptr;
            int16_t pending = m_session->PendingError();
            if (at.segment == 0 || !m_cache.GetBlock(m_session, m_file, at.segment, at.block, data, false)) {
                m_session->SetError(pending, true);
                continue;
            }
            int count = DataFileSlot::EntryCount(data);
            if (count > MaxBlockEntries || at.offset < 1 || at.offset > count)
                continue;
            uint8_t* row = FirstPieceRow(data, at.offset);
            int start = EntryStartInBlock(data, at.offset, count);
            if (row == nullptr || (data[start] & PieceFirst) == 0 ||
                (data[start] & PieceKindMask) != PieceKindRecord)
                continue;
            int32_t stored = static_cast<int32_t>(ReadBigEndian32(row + 1));
            if (stored == cursor->IndexNumber())
                continue;
            WriteBigEndian32(static_cast<uint32_t>(cursor->IndexNumber()), row + 1);
            BlockCache::MarkDirty(data);
            ReportDataFileProblem(m_file, ProblemRenumbered, m_file->m_indexDirectorySlot->SlotNumber(), 0,
                                  at, stored, cursor->IndexNumber());
        }
}

// Whether the directories' indexes walk from their first keys to their ends
// and list what the directories are sure to hold: the slot directory both
// directories, the index directory the indexes the directories have. A page
// written over (with a record block, say) can end a walk early without an
// error; the scan would then list only part of the slots or indexes, and
// free the pages of every index it did not list, the slots' number indexes
// with them, which the settling of numbers that two records carry goes by.
bool DataFileCheck::DirectoryIndexesSound() {
    // No index holds more entries than the file's blocks have room for.
    int64_t limit = 1;
    for (int segment = 1; segment <= m_file->SegmentCount(); ++segment)
        limit += static_cast<int64_t>(m_file->SegmentInfo(segment).size) * MaxEntriesPerBlock;
    DataFileSlot* directories[] = {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot};
    for (DataFileSlot* directory : directories)
        for (const auto& cursor : directory->Cursors()) {
            const int length = cursor->KeyLength();
            std::vector<uint8_t> key(static_cast<size_t>(length), 0);
            std::vector<uint8_t> found(static_cast<size_t>(length), 0);
            RecordAddress address;
            int16_t pending = m_session->PendingError();
            int16_t code = cursor->Find(FindFirst, m_session, key.data(), length, address, found.data());
            for (int64_t steps = limit; (code == 0 || code == DataFoundEqual) && steps > 0; --steps) {
                key = found;
                code = cursor->Find(FindNext, m_session, key.data(), length, address, found.data());
            }
            m_session->SetError(pending, true);
            if (code != DataNotFound)
                return false;
        }
    std::vector<DirectoryEntry> slots, indexes;
    int16_t pending = m_session->PendingError();
    bool listed = ListDirectory(m_file->m_slotDirectorySlot, IndexOfSlotNumbers, slots) == 0 &&
                  ListDirectory(m_file->m_indexDirectorySlot, IndexOfIndexNumbers, indexes) == 0;
    m_session->SetError(pending, true);
    auto lists = [](const std::vector<DirectoryEntry>& entries, int32_t number) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const DirectoryEntry& entry) { return entry.number == number; });
    };
    for (DataFileSlot* directory : directories) {
        listed = listed && lists(slots, directory->SlotNumber());
        for (const auto& cursor : directory->Cursors())
            listed = listed && lists(indexes, cursor->IndexNumber());
    }
    return listed;
}

// Every record of the index directory, each taken once; the number stands
// in the first piece even when the row does not read.
std::vector<DataFileCheck::DirectoryRecord> DataFileCheck::ListIndexRecords() {
    DataFileSlot* indexes = m_file->m_indexDirectorySlot;
    std::vector<DirectoryRecord> records;
    std::set<PieceKey> met;
    std::unique_ptr<ListObject> buffer(indexes->NewWorkBuffer());
    indexes->WalkRecords(m_session, [&](const RecordAddress& at) {
        if (!met.insert(PieceKeyOf(at)).second)
            return true;
        int16_t pending = m_session->PendingError();
        DirectoryRecord record;
        record.address = at;
        DirectoryRow row;
        if (indexes->ReadRecord(m_session, *buffer, at) == 0 && row.Read(*buffer)) {
            record.number = BufferRecordNumber(*buffer);
            record.slot = row.Integer(IndexColumnSlot);
            record.readable = true;
        } else {
            uint8_t* data = nullptr;
            m_session->SetError(pending, true);
            const uint8_t* first = nullptr;
            if (m_cache.GetBlock(m_session, m_file, at.segment, at.block, data, false))
                first = FirstPieceRow(data, at.offset);
            if (first != nullptr)
                record.number = static_cast<int32_t>(ReadBigEndian32(first + 1));
        }
        m_session->SetError(pending, true);
        records.push_back(record);
        return true;
    });
    return records;
}

// Missing indexes whose records read, name the right directory and were
// not let go for their key are opened from them.
void DataFileCheck::TakeIndexesFromRecords(const std::vector<DirectoryRecord>& records,
                                           const std::set<int32_t>& rejected) {
    for (const DirectoryRecord& record : records) {
        const DirectoryIndex* built = FindDirectoryIndex(record.number);
        if (!record.readable || built == nullptr || !MissingIndex(*built) ||
            record.slot != Owner(*built)->SlotNumber() || rejected.count(record.number) != 0)
            continue;
        int16_t pending = m_session->PendingError();
        IndexCursor* cursor = Owner(*built)->CreateIndexCursor(m_session, record.number, record.address);
        if (cursor == nullptr)
            m_session->SetError(pending, true);
        else if (!KeyAsBuilt(cursor))
            Owner(*built)->DeleteIndexCursor(cursor);
    }
}

// The records of the indexes still missing cannot be used, and a record
// that gives a directory an index of another number is none of its
// indexes: they are dropped.
void DataFileCheck::DropUnusableIndexRecords(const std::vector<DirectoryRecord>& records, bool report) {
    DataFileSlot* indexes = m_file->m_indexDirectorySlot;
    const int32_t directorySlot = indexes->SlotNumber();
    for (const DirectoryRecord& record : records) {
        const DirectoryIndex* built = FindDirectoryIndex(record.number);
        bool stray =
            record.readable && built == nullptr &&
            (record.slot == m_file->m_slotDirectorySlot->SlotNumber() || record.slot == directorySlot);
        if (!stray && !(built != nullptr && MissingIndex(*built)))
            continue;
        if (report)
            ReportDataFileProblem(m_file, ProblemChainBroken, directorySlot, 0, record.address,
                                  record.number);
        if (DropRecordAt(record.address)) {
            MarkDataFileProblemsRepaired(m_file, ProblemChainBroken, directorySlot, 0, record.address);
            if (indexes->m_recordCount > 0)
                --indexes->m_recordCount;
            indexes->MarkChanged();
        }
    }
}

// A user slot's index record that carries the number of a directory's
// built-in index (its number damaged: the directory's index is another
// record) takes a number of its own, the next the index directory gives; an open slot lets its index of the
// old number go, to open it again from the record under the new one. True when one was renumbered.
bool DataFileCheck::RenumberUserIndexRecords(std::vector<DirectoryRecord>& records) {
    DataFileSlot* indexes = m_file->m_indexDirectorySlot;
    bool renumbered = false;
    for (DirectoryRecord& record : records) {
        const DirectoryIndex* built = FindDirectoryIndex(record.number);
        if (!record.readable || built == nullptr ||
            record.slot == m_file->m_slotDirectorySlot->SlotNumber() || record.slot == indexes->SlotNumber())
            continue;
        // The record a directory's index was opened from is that index's,
        // whatever slot its damaged row names.
        IndexCursor* held = Owner(*built)->FindCursor(record.number);
        if (held != nullptr && SameAddress(held->DirectoryRecord(), record.address))
            continue;
        uint8_t* data = nullptr;
        int16_t pending = m_session->PendingError();
        if (!m_cache.GetBlock(m_session, m_file, record.address.segment, record.address.block, data, false)) {
            m_session->SetError(pending, true);
            continue;
        }
        uint8_t* row = FirstPieceRow(data, record.address.offset);
        if (row == nullptr)
            continue;
        const int32_t number = ++indexes->m_highestRecordNumber;
        WriteBigEndian32(number, row + 1);
        BlockCache::MarkDirty(data);
        indexes->MarkChanged();
        ReportDataFileProblem(m_file, ProblemRenumbered, indexes->SlotNumber(), 0, record.address,
                              record.number, number);
        DataFileSlot* open = m_file->FindSlot(m_session, record.slot, false);
        IndexCursor* stale = open == nullptr ? nullptr : open->FindCursor(record.number);
        if (stale != nullptr && SameAddress(stale->DirectoryRecord(), record.address))
            open->DeleteIndexCursor(stale);
        record.number = number;
        renumbered = true;
    }
    return renumbered;
}

// The missing indexes are made again from the table. The directories'
// indexes are refilled after: emptied first, they take the keys of the
// records made now without meeting their damage.
bool DataFileCheck::RemakeIndexes(const std::vector<int32_t>& remade) {
    if (!remade.empty())
        for (DataFileSlot* directory : {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot})
            for (const auto& cursor : directory->Cursors()) {
                int16_t pending = m_session->PendingError();
                if (!cursor->Clear(m_session))
                    m_session->SetError(pending, true);
            }
    for (int32_t number : remade) {
        const DirectoryIndex& made = *FindDirectoryIndex(number);
        if (Owner(made)->CreateFieldIndex(m_session, made.field, made.type, made.appendNumber, made.unique,
                                          made.fold, number) == nullptr)
            return false;
    }
    return true;
}

// The directories' row buffers take key copies for the indexes they now
// have, so that records written from them reach every index; the indexes
// are refilled, and open slots take the indexes they could not find before
// (what they hold of their indexes is stored first, since a reload reads
// it back).
bool DataFileCheck::RefillDirectoryIndexes(const std::vector<int32_t>& lost, bool report) {
    DataFileSlot* slots = m_file->m_slotDirectorySlot;
    DataFileSlot* indexes = m_file->m_indexDirectorySlot;
    if (slots->SyncAllBufferKeys() != 0 || indexes->SyncAllBufferKeys() != 0) {
        m_session->SetError(ErrorOutOfMemory);
        return false;
    }
    for (int32_t number : lost) {
        int32_t owner = Owner(*FindDirectoryIndex(number))->SlotNumber();
        if (report)
            ReportDataFileProblem(m_file, ProblemIndexDamaged, owner, number);
        MarkDataFileProblemsRepaired(m_file, ProblemIndexDamaged, owner, number);
    }
    if (slots->RebuildAllIndexes(m_session, false, false) != 0 ||
        indexes->RebuildAllIndexes(m_session, false, false) != 0)
        return false;
    if (!m_file->WriteSlotDefinitions(m_session))
        return false;
    // A damaged record of an open slot's index stops that slot's reload
    // alone: the slot's own check drops the record and rebuilds its indexes.
    for (DataFileSlot* open : m_file->m_openSlots) {
        int16_t pending = m_session->PendingError();
        if (open != slots && open != indexes && !open->ReloadIndexCursors(m_session, true) &&
            m_session->PendingError() == DataDamaged)
            m_session->SetError(pending, true);
    }
    return m_session->PendingError() == 0;
}

bool DataFileCheck::RestoreDirectoryIndexes(bool report) {
    if (m_file->m_slotDirectorySlot == nullptr || m_file->m_indexDirectorySlot == nullptr ||
        m_file->m_slotBuffer == nullptr || m_file->m_indexBuffer == nullptr)
        return false;
    std::set<int32_t> rejected = DropIndexesNotAsBuilt();
    std::vector<int32_t> lost = MissingIndexNumbers();
    bool strays = DropStrayIndexes();
    RenumberIndexRecords();
    std::vector<DirectoryRecord> records = ListIndexRecords();
    if (m_session->PendingError() != 0)
        return false;
    bool renumbered = RenumberUserIndexRecords(records);
    if (lost.empty() && !strays && !renumbered && DirectoryIndexesSound())
        return true;
    TakeIndexesFromRecords(records, rejected);
    std::vector<int32_t> remade = MissingIndexNumbers();
    DropUnusableIndexRecords(records, report);
    return RemakeIndexes(remade) && RefillDirectoryIndexes(lost, report);
}

// --- a slot's unusable directory record --------------------------------------------------------

void DataFileCheck::DropDirectoryRecord(int32_t slotNumber, const RecordAddress& address) {
    // The directories' own records are named by the header: they are made
    // again from the open directory slots instead.
    for (DataFileSlot* directory : {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot}) {
        if (directory == nullptr || directory->SlotNumber() != slotNumber)
            continue;
        RemakeDirectorysOwnRecord(directory, address);
        return;
    }
    uint8_t* data = nullptr;
    if (!m_cache.GetBlock(m_session, m_file, address.segment, address.block, data, false))
        return;
    int count = DataFileSlot::EntryCount(data);
    if (address.offset < 1 || address.offset > count || count > MaxBlockEntries)
        return;
    int start = EntryStartInBlock(data, address.offset, count);
    if (start < 0)
        return;
    data[start] = DroppedRecordFlag;
    BlockCache::MarkDirty(data);
    DataFileSlot* open = m_file->FindSlot(m_session, slotNumber, false);
    if (open != nullptr && open->FirstBuffer() == nullptr)
        m_file->CloseSlot(open);
    DataFileSlot* slots = m_file->m_slotDirectorySlot;
    if (slots->m_recordCount > 0)
        --slots->m_recordCount;
    slots->MarkChanged();
    slots->RebuildAllIndexes(m_session, false, false);
    MarkDataFileProblemsRepaired(m_file, ProblemChainsDamaged, slotNumber);
}

void DataFileCheck::RemakeDirectorysOwnRecord(DataFileSlot* directory, const RecordAddress& address) {
    ListObject& buffer = *m_file->m_slotBuffer;
    DirectoryRow row;
    row.number = directory->SlotNumber();
    row.SetText(SlotColumnName, directory->m_name);
    row.SetBoolean(SlotColumnSystem, true);
    std::vector<uint8_t> definition(SlotDefinitionSize, 0);
    directory->WriteDefinitionInto(definition.data(), true);
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.Write(buffer);
    SetBufferAddress(buffer, address);
    SetNamesRecord(buffer, true);
    if (m_file->m_slotDirectorySlot->UpdateRecord(m_session, buffer, false) == 0)
        MarkDataFileProblemsRepaired(m_file, ProblemChainsDamaged, directory->SlotNumber());
}
