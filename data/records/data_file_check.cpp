// The runs of the check a data file offers: the full check of its slots,
// the quick check of its damage flags, the repair of the open problems of
// the list, and the silent repairing scan. Each runs as one file operation
// under the update lock (file_operation.h); the steps are DataFileCheck's
// (data_file_check.h). Also the things the steps share.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/scoped_value.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_check.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"

// --- shared by the steps -----------------------------------------------------------------------

bool StepPoller::Step() {
    if (++m_steps % 10 != 0)
        return true;
    if (UserDialogs().pollForCancel(false) && !m_repair) {
        m_session->SetError(ErrorCancelled);
        return false;
    }
    return true;
}

DataFileCheck::DataFileCheck(DataFile* file, FileSession* session)
    : m_file(file), m_session(session), m_cache(file->m_manager->Cache()) {}

int16_t DataFileCheck::ListDirectory(DataFileSlot* directory, int32_t indexNumber,
                                     std::vector<DirectoryEntry>& out) {
    IndexCursor* cursor = directory == nullptr ? nullptr : directory->FindCursor(indexNumber);
    if (cursor == nullptr)
        return ErrorDirectoryIndexDamaged; // the directory lacks the index
    int length = cursor->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    int16_t code = cursor->Find(FindFirst, m_session, key.data(), length, address, found.data());
    // The numbers listed so far, in order: a directory lists a few dozen,
    // and a sorted vector takes one allocation where a set took one a number.
    std::vector<int32_t> seen;
    while (code == 0 || code == DataFoundEqual) {
        DirectoryEntry entry;
        entry.number = static_cast<int32_t>(ReadBigEndian32(found.data()));
        entry.address = address;
        auto place = std::lower_bound(seen.begin(), seen.end(), entry.number);
        if (place != seen.end() && *place == entry.number)
            break;
        seen.insert(place, entry.number);
        out.push_back(entry);
        key = found;
        code = cursor->Find(FindNext, m_session, key.data(), length, address, found.data());
    }
    return code == DataNotFound ? 0 : code;
}

int DataFileCheck::EntryStartInBlock(const uint8_t* block, int entry, int count) {
    int start = DataFileSlot::EntryStart(block, entry);
    return start < RecordBlockTable + 2 * count || start >= RecordBlockEnd ? -1 : start;
}

uint8_t* DataFileCheck::FirstPieceRow(uint8_t* block, int entry) {
    int start = EntryStartInBlock(block, entry, DataFileSlot::EntryCount(block));
    if (start < 0)
        return nullptr;
    int size = DataFileSlot::EntrySize(block, entry);
    bool continues = (block[start] & PieceLast) == 0;
    if (start + size > RecordBlockEnd || size < (continues ? 10 : 6))
        return nullptr;
    uint8_t* row = block + start + 1 + (continues ? 4 : 0);
    return row[0] >= 4 ? row : nullptr;
}

int32_t DataFileCheck::BlockSlotNumber(const uint8_t* block) {
    return static_cast<int32_t>(ReadBigEndian32(block + RecordBlockSlot));
}

RecordAddress DataFileCheck::Unpack(const uint8_t* bytes) const {
    RecordAddress out;
    m_file->Unpack(bytes, out);
    return out;
}

bool DataFileCheck::DropRecordAt(const RecordAddress& address) {
    uint8_t* data = nullptr;
    if (!m_cache.GetBlock(m_session, m_file, address.segment, address.block, data, false))
        return false;
    int count = DataFileSlot::EntryCount(data);
    if (address.offset < 1 || address.offset > count || count > MaxBlockEntries)
        return false;
    int start = EntryStartInBlock(data, address.offset, count);
    if (start < 0)
        return false;
    uint8_t& flags = data[start];
    if ((flags & PieceFirst) == 0 || (flags & PieceKindMask) != PieceKindRecord)
        return false;
    flags = DroppedRecordFlag;
    BlockCache::MarkDirty(data);
    return true;
}

// --- the full check ----------------------------------------------------------------------------

bool DataFile::ListSlots(FileSession* session, std::vector<int32_t>& slots) {
    std::vector<DirectoryEntry> entries;
    int16_t code =
        DataFileCheck(this, session).ListDirectory(m_slotDirectorySlot, IndexOfSlotNumbers, entries);
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    for (const DirectoryEntry& entry : entries)
        slots.push_back(entry.number);
    return true;
}

int16_t DataFile::CheckDataFile(FileSession* session, const std::vector<int32_t>* slots, bool blocks,
                                bool records, bool indexes, bool repair) {
    return RunFileOperation(this, session, true, [&](FileSession* operation) -> int16_t {
        DataFileCheck check(this, operation);
        ReportDataFileProblem(this, ProblemHeading);
        // Slots of an older file are brought up to date first.
        ConvertPendingOlderSlots(operation);
        bool damaged = false;
        if (blocks)
            check.ScanBlocks(true, repair, damaged);
        std::vector<int32_t> all;
        if (operation->PendingError() == 0 && slots == nullptr && ListSlots(operation, all))
            slots = &all;
        for (size_t i = 0; slots != nullptr && i < slots->size() && operation->PendingError() == 0; ++i) {
            int32_t number = (*slots)[i];
            bool overflow = false;
            if (records && !check.CheckSlotRecords(number, true, repair, damaged, overflow) &&
                operation->PendingError() == 0)
                continue; // the slot's directory record is unusable
            if (operation->PendingError() == 0 && (indexes || overflow) &&
                !CheckSlotIndexes(operation, number, true, repair, repair && overflow, damaged) &&
                operation->PendingError() == UnknownSlot) {
                // The directory lists the slot at a record that does not open
                // as that slot: a damaged directory index, which its own check
                // reported. The other slots are checked all the same.
                operation->SetError(0, true);
                damaged = true;
            }
        }
        // Record repairs and index rebuilds free and take blocks after the
        // scan has rebuilt the chains, and an index made again under another
        // number leaves pages of none: a second scan puts them in order.
        if (repair && operation->PendingError() == 0) {
            bool again = false;
            check.ScanBlocks(false, true, again);
            // The repairs of the slots rewrite their directory records, which
            // changes what the directories' own counts add up to: those are
            // counted again.
            for (DataFileSlot* directory : {m_slotDirectorySlot, m_indexDirectorySlot}) {
                bool overflow = false;
                if (records && directory != nullptr && operation->PendingError() == 0)
                    check.CheckSlotRecords(directory->SlotNumber(), false, true, again, overflow);
            }
        }
        if (operation->PendingError() == ErrorCancelled)
            ReportDataFileProblem(this, ProblemCancelled);
        ReportDataFileProblem(this, ProblemCheckEnd);
        return damaged && !repair ? CheckFoundDamage : 0;
    });
}

// --- the quick check ---------------------------------------------------------------------------

bool DataFileCheck::ReadDirectoryRow(DataFileSlot* directory, ListObject& buffer,
                                     const RecordAddress& address, DirectoryRow& row) {
    int16_t pending = m_session->PendingError();
    if (directory->ReadRecord(m_session, buffer, address) == 0 && row.Read(buffer))
        return true;
    m_session->SetError(pending, true);
    return false;
}

// The rows of the listed records that can be read, through a work buffer of
// the directory's own.
template <typename Visit>
void DataFileCheck::ForEachDirectoryRow(DataFileSlot* directory, const std::vector<DirectoryEntry>& entries,
                                        Visit visit) {
    std::unique_ptr<ListObject> buffer(directory->NewWorkBuffer());
    for (const DirectoryEntry& entry : entries) {
        DirectoryRow row;
        if (ReadDirectoryRow(directory, *buffer, entry.address, row))
            visit(entry, row);
    }
}

// Slots whose definition carries damaged flag A.
bool DataFileCheck::QuickCheckSlots(const std::vector<DirectoryEntry>& slots) {
    bool any = false;
    ForEachDirectoryRow(
        m_file->m_slotDirectorySlot, slots, [&](const DirectoryEntry& entry, DirectoryRow& row) {
            if (row.Binary(SlotColumnDefinition, SlotDefinitionSize)[SlotDefinitionDamagedA] != 0) {
                ReportDataFileProblem(m_file, ProblemChainsDamaged, entry.number);
                any = true;
            }
        });
    return any;
}

// Indexes marked as not maintained or damaged.
bool DataFileCheck::QuickCheckIndexes(const std::vector<DirectoryEntry>& indexes) {
    bool any = false;
    ForEachDirectoryRow(
        m_file->m_indexDirectorySlot, indexes, [&](const DirectoryEntry& entry, DirectoryRow& row) {
            std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
            int16_t kind = definition[IndexDefinitionNotMaintained] != 0 ? ProblemIndexNotMaintained
                           : definition[IndexDefinitionDamagedA] != 0    ? ProblemIndexDamaged
                                                                         : 0;
            if (kind != 0) {
                ReportDataFileProblem(m_file, kind, row.Integer(IndexColumnSlot), entry.number);
                any = true;
            }
        });
    return any;
}

int16_t DataFile::QuickCheckDataFile(FileSession* session) {
    ReportDataFileProblem(this, ProblemHeading);
    return RunFileOperation(this, session, false, [&](FileSession* operation) -> int16_t {
        DataFileCheck check(this, operation);
        std::vector<DirectoryEntry> slots;
        std::vector<DirectoryEntry> indexes;
        int16_t code = check.ListDirectory(m_slotDirectorySlot, IndexOfSlotNumbers, slots);
        if (code == 0)
            code = check.ListDirectory(m_indexDirectorySlot, IndexOfIndexNumbers, indexes);
        if (code != 0) {
            operation->SetError(code);
            return 0;
        }
        bool any = m_damaged;
        if (m_damaged)
            ReportDataFileProblem(this, ProblemFileDamaged);
        any = check.QuickCheckSlots(slots) || any;
        any = check.QuickCheckIndexes(indexes) || any;
        if (operation->PendingError() == ErrorCancelled)
            ReportDataFileProblem(this, ProblemCancelled);
        ReportDataFileProblem(this, ProblemCheckEnd);
        return any ? CheckFoundDamage : 0;
    });
}

// --- the repair of the problem list ------------------------------------------------------------

std::vector<DataFileProblem> DataFileCheck::OpenProblems(bool (*accept)(int16_t kind)) {
    std::vector<DataFileProblem> found;
    int position = -1;
    DataFileProblem problem;
    problem.file = m_file;
    while (NextDataFileProblem(position, problem))
        if (problem.state == ProblemOpen && accept(problem.kind))
            found.push_back(problem);
    return found;
}

bool DataFileCheck::StillOpen(const DataFileProblem& wanted) {
    int position = -1;
    DataFileProblem problem;
    problem.file = m_file;
    while (NextDataFileProblem(position, problem))
        if (problem.state == ProblemOpen && problem.kind == wanted.kind && problem.slot == wanted.slot &&
            problem.index == wanted.index && SameAddress(problem.address, wanted.address))
            return true;
    return false;
}

// The block of a record problem checked again, repairing; the block's
// problems of this kind are handled.
void DataFileCheck::RepairBlock(const DataFileProblem& problem) {
    bool damaged = false;
    RecordAddress next;
    int32_t records = 0;
    int32_t highest = 0;
    int64_t bytes = 0;
    RecordAddress block{problem.address.segment, 0, problem.address.block};
    CheckRecordBlock(problem.slot, block, false, true, damaged, next, records, bytes, highest, nullptr);
    MarkDataFileProblemsRepaired(m_file, problem.kind, problem.slot, 0, problem.address);
}

// Record-number overflows, with the record problems met on the way.
void DataFileCheck::RepairOverflowsAndRecords() {
    for (const DataFileProblem& problem :
         OpenProblems([](int16_t kind) { return kind == 19 || (kind >= 5 && kind <= 8); })) {
        if (m_session->PendingError() != 0 || !StillOpen(problem))
            continue;
        if (problem.kind != ProblemNumberOverflow) {
            RepairBlock(problem);
            continue;
        }
        bool damaged = false;
        bool overflow = false;
        CheckSlotRecords(problem.slot, false, true, damaged, overflow);
        if (m_session->PendingError() == 0)
            m_file->CheckSlotIndexes(m_session, problem.slot, false, true, true, damaged);
    }
}

// The indexes of the problem's slot that the list names are rebuilt.
void DataFileCheck::RepairIndexesOfSlot(const DataFileProblem& problem) {
    std::set<int32_t> named;
    int position = -1;
    DataFileProblem other;
    other.file = m_file;
    while (NextDataFileProblem(position, other)) {
        if (other.slot != problem.slot || other.index == 0)
            continue;
        if (other.kind == 9 || other.kind == 10 ||
            ((problem.kind == 11 || problem.kind == 12) && other.kind >= 9 && other.kind <= 12))
            named.insert(other.index);
    }
    bool wasOpen = m_file->FindSlot(m_session, problem.slot, false) != nullptr;
    DataFileSlot* slot = m_file->FindSlot(m_session, problem.slot, true);
    if (slot == nullptr || !slot->Refresh(m_session, false, true))
        return;
    std::vector<int32_t> numbers(named.begin(), named.end());
    slot->RebuildIndexes(m_session, numbers, false, true);
    if (!wasOpen && slot->FirstBuffer() == nullptr) {
        slot->WriteDefinition(m_session);
        m_file->CloseSlot(slot);
    }
}

int16_t DataFileCheck::RepairProblems() {
    // 1: the block scan.
    if (!OpenProblems([](int16_t kind) {
             return kind == 1 || kind == 3 || kind == 13 || kind == 14;
         }).empty()) {
        bool damaged = false;
        ScanBlocks(false, true, damaged);
    }
    // 2: record-number overflows, with the record problems met on the way.
    RepairOverflowsAndRecords();
    // 3: the remaining record problems.
    for (const DataFileProblem& problem : OpenProblems([](int16_t kind) { return kind >= 5 && kind <= 8; })) {
        if (m_session->PendingError() != 0)
            break;
        RepairBlock(problem);
    }
    // 4: indexes, one slot at a time.
    std::set<int32_t> done;
    for (const DataFileProblem& problem : OpenProblems([](int16_t kind) { return kind >= 9 && kind <= 12; }))
        if (m_session->PendingError() == 0 && done.insert(problem.slot).second)
            RepairIndexesOfSlot(problem);
    return 0;
}

int16_t DataFile::RepairDataFileProblems(FileSession* session) {
    return RunFileOperation(this, session, true, [&](FileSession* operation) -> int16_t {
        return DataFileCheck(this, operation).RepairProblems();
    });
}

bool DataFile::HasNoOpenDataFileProblems() const {
    return !HasOpenDataFileProblems(this);
}

int16_t DataFile::ScanDataFileBlocks(FileSession* session, int32_t& freeBlocks) {
    int16_t code = RunFileOperation(this, session, true, [&](FileSession* operation) -> int16_t {
        bool damaged = false;
        DataFileCheck(this, operation).ScanBlocks(false, true, damaged);
        return 0;
    });
    freeBlocks = m_freeCount;
    return code;
}

// --- the writer's marker (commit rule 6 in data/files/data_file.h) -----------------------------

void DataFile::FindDeadWritersMarker(FileSession* session) {
    if (m_crashCheckRunning || m_readOnly)
        return;
    std::FILE* probe =
        m_markerOwned || m_crashCheckPending ? nullptr : std::fopen(WriterMarkerPath().c_str(), "rb");
    if (probe != nullptr) {
        std::fclose(probe);
        // Commit rule 6: nobody else holds the update lock, so the program
        // that made the marker died before its update ended. This program
        // takes the marker over and removes it once the check has run.
        m_crashCheckPending = true;
        m_markerOwned = true;
        m_crashedWriterFound = true;
    }
    if (!m_crashCheckPending || m_slotDirectorySlot == nullptr || m_indexDirectorySlot == nullptr ||
        m_slotBuffer == nullptr || m_indexBuffer == nullptr)
        return;
    ScopedValue<bool> running(m_crashCheckRunning, true);
    int16_t pending = session->PendingError();
    session->SetError(0, true);
    int16_t code = CheckDataFile(session, nullptr, true, true, true, false);
    String255 path;
    m_segments[1].GetPath(path, true);
    std::fprintf(stderr, "%s: a program stopped while writing to this data file; its check gave %d%s\n",
                 path.CText(), code, code == CheckFoundDamage ? " (damage found; repair it)" : "");
    session->SetError(pending, true);
    m_crashCheckPending = false;
}
