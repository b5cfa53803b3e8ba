// The check of a data file and its repairs: a scan of every block, a walk
// of every slot's record blocks and of the continuation chains of its
// records, and the checks of the indexes; findings go to the list of data
// file problems, and a later repair works through that list.
//
// Blocks are classified by their markers (bytes 510 and 511):
//
//   510        511        the block is
//   0          any        free
//   1 to 60    nonzero    an index page of the filled form, index 510 * 256 + 511
//   1 to 60    0          an older-layout block of that slot
//   128        any        a shared older-layout block
//   129        any        a record block; bytes 0-3 its slot number
//   130        any        an index page of the plain form; bytes 0-3 its index number
//   other      = 510      an administrative block (header, lock list, ...)
//   other      other      damaged
//
// Every slot and index of the directories is listed, however many there
// are: a record block of a slot that is not listed is reported but never
// zero-filled by a repair, since its data may still be good.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "data/context/data_session.h"
#include "data/files/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"
#include "shell/app/poll_for_cancel.h"

namespace {

constexpr int32_t HighestUserSlot = 60;
constexpr uint8_t MarkerSharedOlder = 128;
constexpr uint8_t DroppedRecordFlag = 0x42;
constexpr int16_t ErrorNoNumberIndex = 1263;

struct DirectoryEntry {
    int32_t number = 0;
    RecordAddress address;
};

// The records of a directory in number order, through its by-number index
// (key-only steps: the records are not read).
int16_t ListDirectory(DataSession* session, DataFileSlot* directory, int32_t indexNumber,
                      std::vector<DirectoryEntry>& out) {
    IndexCursor* cursor = directory == nullptr ? nullptr : directory->FindCursor(indexNumber);
    if (cursor == nullptr)
        return ErrorNoNumberIndex;
    int length = cursor->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    int16_t code = cursor->Find(FindFirst, session, key.data(), length, address, found.data());
    std::set<int32_t> seen;
    while (code == 0 || code == DataFoundEqual) {
        DirectoryEntry entry;
        entry.number = static_cast<int32_t>(ReadBigEndian32(found.data()));
        entry.address = address;
        if (!seen.insert(entry.number).second)
            break;
        out.push_back(entry);
        key = found;
        code = cursor->Find(FindNext, session, key.data(), length, address, found.data());
    }
    if (code == DataNotFound)
        return 0;
    return code;
}

// Polls every 10 steps; in a check that does not repair a break records
// error 3 and answers false.
class StepPoller {
public:
    StepPoller(DataSession* session, bool repair) : m_session(session), m_repair(repair) {}
    bool Step() {
        if (++m_steps % 10 != 0)
            return true;
        if (PollForCancel(false) && !m_repair) {
            m_session->SetError(DataCancelled);
            return false;
        }
        return true;
    }

private:
    DataSession* m_session;
    bool m_repair;
    int64_t m_steps = 0;
};

int32_t BlockSlotNumber(const uint8_t* block) {
    return static_cast<int32_t>(ReadBigEndian32(block + RecordBlockSlot));
}

} // namespace

// The continuation pieces of a slot's records met so far, each with the
// first piece of the record whose chain holds it. Two chains that share a
// piece are what a crash between the blocks of one commit can leave (a
// piece freed and taken again, one record's first piece not rewritten):
// the bytes of one of them belong to the other, and once either changes or
// goes the other loses its piece.
struct PieceClaims {
    std::map<std::tuple<int, int, int32_t>, RecordAddress> owners;
    // Records met before the one that showed the sharing.
    std::vector<RecordAddress> sharing;
    // A repair emptied a damaged entry table on the way.
    bool tableEmptied = false;
};

namespace {

// Where an entry of a record block starts, or -1 when a damaged entry table
// places it outside the block's data area.
int EntryStartInBlock(const uint8_t* block, int entry, int count) {
    int start = DataFileSlot::EntryStart(block, entry);
    return start < RecordBlockTable + 2 * count || start >= RecordBlockEnd ? -1 : start;
}

// Marks the first piece of the record at the address as dropped.
bool DropRecordAt(DataSession* session, DataFile* file, const RecordAddress& address) {
    uint8_t* data = nullptr;
    if (!TheStorageManager()->Cache().GetBlock(session, file, address.segment, address.block, data, false))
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

} // namespace

// The work of one block scan.
class BlockScan {
public:
    BlockScan(DataFile* file, DataSession* session, bool report, bool repair)
        : m_file(file), m_session(session), m_report(report), m_repair(repair), m_poller(session, repair),
          m_cache(TheStorageManager()->Cache()) {}

    bool Run(bool& damaged);

private:
    struct SlotWork {
        int32_t number = 0;
        RecordAddress address;
        int32_t recordBlocks = 0;
        int32_t olderBlocks = 0;
        RecordAddress heads[FreeSpaceClassCount];
    };

    bool ListDirectories();
    void ScanSegment(int segment, int32_t& end, RecordAddress& freeChain, int32_t& freeCount);
    bool PushOnChain(SlotWork& work, int freeClass, const RecordAddress& address, uint8_t* block);
    void CheckFreeChains(bool& damaged);
    void FinishSlot(SlotWork& work, bool& damaged);
    void FinishIndexes();
    bool ReadDefinition(const RecordAddress& address, DirectoryRow& row, std::vector<uint8_t>& definition);
    bool WriteDefinition(int32_t slotNumber, DirectoryRow& row, std::vector<uint8_t>& definition);
    RecordAddress Unpack(const uint8_t* bytes) const {
        RecordAddress out;
        UnpackBlockAddress(m_file->LayoutFlag(), bytes, out);
        if (out.segment == 0)
            out = RecordAddress();
        return out;
    }
    void Pack(const RecordAddress& address, uint8_t* out) const {
        PackBlockAddress(m_file->LayoutFlag(), address.segment, address.offset, address.block, out);
    }

    DataFile* m_file;
    DataSession* m_session;
    bool m_report;
    bool m_repair;
    StepPoller m_poller;
    BlockCache& m_cache;
    std::vector<SlotWork> m_slots;
    std::map<int32_t, size_t> m_slotIndex;
    std::vector<DirectoryEntry> m_indexes;
    std::map<int32_t, int32_t> m_pages; // by index number
    bool m_ownOlder[HighestUserSlot + 1] = {};
    bool m_sharedInUse = false;
    int32_t m_sharedBlocks = 0;
    int32_t m_ends[MaxSegments + 1] = {};
    RecordAddress m_chains[MaxSegments + 1];
};

bool BlockScan::ReadDefinition(const RecordAddress& address, DirectoryRow& row,
                               std::vector<uint8_t>& definition) {
    RecordBuffer* buffer = m_file->SlotDirectoryBuffer();
    int16_t pending = m_session->PendingError();
    if (m_file->SlotDirectory()->ReadRecord(m_session, *buffer, address) != 0 || !row.Read(*buffer)) {
        m_session->SetError(pending, true);
        return false;
    }
    definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    return true;
}

// Stores the definition into the directory record the buffer holds and
// gives it to the open slot.
bool BlockScan::WriteDefinition(int32_t slotNumber, DirectoryRow& row, std::vector<uint8_t>& definition) {
    RecordBuffer* buffer = m_file->SlotDirectoryBuffer();
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.Write(*buffer);
    if (m_file->SlotDirectory()->UpdateRecord(m_session, *buffer, false) != 0)
        return false;
    DataFileSlot* open = m_file->FindSlot(m_session, slotNumber, false);
    if (open != nullptr) {
        open->ReadDefinition(definition.data(), SlotDefinitionSize);
        open->ClearChanged();
    }
    return true;
}

bool BlockScan::ListDirectories() {
    std::vector<DirectoryEntry> slots;
    int16_t code = ListDirectory(m_session, m_file->SlotDirectory(), IndexOfSlotNumbers, slots);
    if (code == 0)
        code = ListDirectory(m_session, m_file->IndexDirectory(), IndexOfIndexNumbers, m_indexes);
    if (code != 0) {
        m_session->SetError(code);
        return false;
    }
    for (const DirectoryEntry& entry : slots) {
        SlotWork work;
        work.number = entry.number;
        work.address = entry.address;
        m_slotIndex[entry.number] = m_slots.size();
        m_slots.push_back(work);
        DirectoryRow row;
        std::vector<uint8_t> definition;
        if (entry.number > HighestUserSlot || !ReadDefinition(entry.address, row, definition))
            continue;
        if (definition[SlotDefinitionShared] != 0 && definition[SlotDefinitionSharedVariant] != 0)
            m_sharedInUse = true;
        else if (definition[SlotDefinitionShared] != 0)
            m_ownOlder[entry.number] = true;
    }
    for (const DirectoryEntry& entry : m_indexes)
        m_pages[entry.number] = 0;
    return true;
}

bool BlockScan::PushOnChain(SlotWork& work, int freeClass, const RecordAddress& address, uint8_t* block) {
    RecordAddress front = work.heads[freeClass];
    if (front.segment != 0) {
        uint8_t* data = nullptr;
        if (!m_cache.GetBlock(m_session, m_file, front.segment, front.block, data, false))
            return false;
        Pack(address, data + RecordBlockPrevious);
        BlockCache::MarkDirty(data);
        // The block read may have moved: read it again.
        if (!m_cache.GetBlock(m_session, m_file, address.segment, address.block, block, false))
            return false;
    }
    Pack(front, block + RecordBlockNext);
    std::memset(block + RecordBlockPrevious, 0, 4);
    WriteBigEndian16(static_cast<uint16_t>((freeClass << 11) | DataFileSlot::EntryCount(block)),
                     block + RecordBlockWord);
    BlockCache::MarkDirty(block);
    work.heads[freeClass] = address;
    return true;
}

void BlockScan::ScanSegment(int segment, int32_t& end, RecordAddress& freeChain, int32_t& freeCount) {
    // A damaged segment table can give any size: no more blocks are scanned
    // than the segment file holds.
    int32_t size = std::min(m_file->SegmentInfo(segment).size, MaxSegmentBlocks);
    const CountedString& path = m_file->Segment(segment).FullPath();
    struct stat status {};
    if (::stat(std::string(reinterpret_cast<const char*>(path.Text()), path.Length()).c_str(), &status) == 0)
        size = static_cast<int32_t>(std::min<int64_t>(size, (status.st_size + BlockSize - 1) / BlockSize));
    // A repair gives the segment the size it has, so that taking a block
    // never reads past its end.
    if (m_repair && size < m_file->m_segmentTable[segment].size) {
        m_file->m_segmentTable[segment].size = size;
        m_file->m_headerChanged = true;
    }
    end = size;
    freeChain = RecordAddress();
    for (int32_t number = size - 1; number >= 0; --number) {
        if (segment == 1 && number == 0)
            break;
        if (!m_poller.Step())
            return;
        RecordAddress address{static_cast<int16_t>(segment), 0, number};
        uint8_t* block = nullptr;
        int16_t pending = m_session->PendingError();
        if (!m_cache.GetBlock(m_session, m_file, segment, number, block, false)) {
            // A block that cannot be read is passed over.
            m_session->SetError(pending, true);
            continue;
        }
        const uint8_t high = block[MarkerOffset];
        const uint8_t low = block[MarkerOffset + 1];
        bool free = false;
        bool damaged = false;
        if (high == MarkerFree) {
            free = true;
        } else if (high >= 1 && high <= HighestUserSlot && low != 0) {
            auto found = m_pages.find(high * 256 + low);
            if (found == m_pages.end())
                damaged = true;
            else
                ++found->second;
        } else if (high >= 1 && high <= HighestUserSlot) {
            auto found = m_slotIndex.find(high);
            if (!m_ownOlder[high] || found == m_slotIndex.end())
                damaged = true;
            else
                ++m_slots[found->second].olderBlocks;
        } else if (high == MarkerSharedOlder) {
            if (m_sharedInUse)
                ++m_sharedBlocks;
            else
                damaged = true;
        } else if (high == MarkerRecordBlock) {
            auto found = m_slotIndex.find(BlockSlotNumber(block));
            if (found == m_slotIndex.end()) {
                // A block of a slot without a usable directory record: its
                // records may be good, so it stays as it is (used, unchained).
            } else {
                SlotWork& work = m_slots[found->second];
                int count = DataFileSlot::EntryCount(block);
                if (m_repair) {
                    int lowest = count > MaxBlockEntries ? 0 : DataFileSlot::LowestDataOffset(block);
                    int freeClass = count > MaxBlockEntries || lowest < RecordBlockTable + 2 * count ||
                                            lowest > RecordBlockEnd
                                        ? -1
                                        : DataFileSlot::FreeSpaceClassOf(lowest, count);
                    if (freeClass < 0) {
                        damaged = true;
                    } else {
                        if ((ReadBigEndian16(block + RecordBlockWord) >> 11) >= LongValueClassBase)
                            freeClass += LongValueClassBase;
                        ++work.recordBlocks;
                        if (!PushOnChain(work, freeClass, address, block))
                            return;
                    }
                } else {
                    ++work.recordBlocks;
                }
            }
        } else if (high == MarkerIndexPage) {
            auto found = m_pages.find(static_cast<int32_t>(ReadBigEndian32(block + IndexPlainNumber)));
            if (found == m_pages.end())
                damaged = true;
            else
                ++found->second;
        } else if (high != low) {
            damaged = true;
        }
        if (damaged) {
            if (m_report)
                ReportDataFileProblem(m_file, ProblemDamagedBlock, 0, 0, address);
            if (m_repair)
                MarkDataFileProblemsRepaired(m_file, ProblemDamagedBlock, 0, 0, address);
        }
        if (free || (damaged && m_repair)) {
            ++freeCount;
            if (m_repair) {
                if (!m_cache.GetBlock(m_session, m_file, segment, number, block, false))
                    return;
                std::memset(block, 0, BlockSize);
            }
            if (number == end - 1) {
                end = number;
            } else {
                if (m_repair) {
                    Pack(freeChain, block + NextBlockOffset);
                }
                freeChain = address;
            }
            if (m_repair)
                BlockCache::MarkDirty(block);
        }
    }
}

void BlockScan::CheckFreeChains(bool& damaged) {
    for (int segment = 0; segment <= m_file->SegmentCount(); ++segment) {
        if (segment > 0 && m_ends[segment] > m_file->SegmentInfo(segment).used) {
            damaged = true;
            if (m_report)
                ReportDataFileProblem(m_file, ProblemFileDamaged, 0, 0,
                                      RecordAddress{static_cast<int16_t>(segment), 0, 0},
                                      m_file->SegmentInfo(segment).used);
        }
        RecordAddress at = segment == 0 ? m_file->GeneralFreeChain() : m_file->SegmentInfo(segment).freeChain;
        std::set<std::pair<int, int32_t>> seen;
        while (at.segment != 0) {
            uint8_t* block = nullptr;
            int16_t pending = m_session->PendingError();
            bool readable = at.segment <= m_file->SegmentCount() && at.block > 0 &&
                            at.block < m_file->SegmentInfo(at.segment).size &&
                            seen.insert({at.segment, at.block}).second &&
                            m_cache.GetBlock(m_session, m_file, at.segment, at.block, block, false);
            if (!readable)
                m_session->SetError(pending, true);
            if (!readable || block[MarkerOffset] != MarkerFree) {
                damaged = true;
                if (m_report)
                    ReportDataFileProblem(m_file, ProblemFileDamaged, 0, 0, at);
                break;
            }
            at = Unpack(block + NextBlockOffset);
        }
    }
}

void BlockScan::FinishSlot(SlotWork& work, bool& damaged) {
    DirectoryRow row;
    std::vector<uint8_t> definition;
    if (!ReadDefinition(work.address, row, definition))
        return;
    const int32_t owned = work.recordBlocks + work.olderBlocks;
    if (m_repair) {
        for (int chain = 0; chain < FreeSpaceClassCount; ++chain)
            Pack(work.heads[chain], definition.data() + SlotDefinitionChains + 4 * chain);
        WriteBigEndian32(owned, definition.data() + SlotDefinitionBlocks);
        definition[SlotDefinitionDamagedA] = 0;
        if (WriteDefinition(work.number, row, definition)) {
            MarkDataFileProblemsRepaired(m_file, ProblemChainsDamaged, work.number);
            MarkDataFileProblemsRepaired(m_file, ProblemForeignChainBlock, work.number);
        }
        return;
    }
    bool broken = false;
    int32_t chained = 0;
    std::set<std::pair<int, int32_t>> seen;
    for (int chain = 0; chain < FreeSpaceClassCount && !broken; ++chain) {
        RecordAddress previous;
        RecordAddress at = Unpack(definition.data() + SlotDefinitionChains + 4 * chain);
        while (at.segment != 0) {
            uint8_t* block = nullptr;
            int16_t pending = m_session->PendingError();
            bool readable = at.segment <= m_file->SegmentCount() &&
                            seen.insert({at.segment, at.block}).second &&
                            m_cache.GetBlock(m_session, m_file, at.segment, at.block, block, false);
            if (!readable) {
                m_session->SetError(pending, true);
                broken = true;
                break;
            }
            RecordAddress back = Unpack(block + RecordBlockPrevious);
            if (block[MarkerOffset] != MarkerRecordBlock || BlockSlotNumber(block) != work.number ||
                (ReadBigEndian16(block + RecordBlockWord) >> 11) != chain ||
                back.segment != previous.segment || back.block != previous.block) {
                broken = true;
                break;
            }
            ++chained;
            previous = at;
            at = Unpack(block + RecordBlockNext);
        }
    }
    if (broken || chained != work.recordBlocks) {
        damaged = true;
        if (m_report)
            ReportDataFileProblem(m_file, ProblemChainsDamaged, work.number);
        return;
    }
    if (definition[SlotDefinitionShared] == 0 &&
        static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionBlocks)) != owned) {
        WriteBigEndian32(owned, definition.data() + SlotDefinitionBlocks);
        if (WriteDefinition(work.number, row, definition) && m_report)
            ReportDataFileProblem(m_file, ProblemSlotCountsCorrected, work.number);
    }
}

void BlockScan::FinishIndexes() {
    DataFileSlot* directory = m_file->IndexDirectory();
    RecordBuffer* buffer = m_file->IndexDirectoryBuffer();
    for (const DirectoryEntry& entry : m_indexes) {
        DirectoryRow row;
        int16_t pending = m_session->PendingError();
        if (directory->ReadRecord(m_session, *buffer, entry.address) != 0 || !row.Read(*buffer)) {
            m_session->SetError(pending, true);
            continue;
        }
        std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
        int32_t counted = m_pages[entry.number];
        if (static_cast<int32_t>(ReadBigEndian32(definition.data() + IndexDefinitionPageCount)) == counted)
            continue;
        WriteBigEndian32(counted, definition.data() + IndexDefinitionPageCount);
        row.SetBinary(IndexColumnDefinition, definition.data(), IndexDefinitionSize);
        row.Write(*buffer);
        directory->UpdateRecord(m_session, *buffer, false);
        // The open cursor counts from the stored figure.
        DataFileSlot* slot = m_file->FindSlot(m_session, row.Integer(IndexColumnSlot), false);
        if (slot != nullptr) {
            IndexCursor* cursor = slot->FindCursor(entry.number);
            if (cursor != nullptr) {
                std::vector<uint8_t> segments = row.Binary(5, 74);
                int16_t keep = m_session->PendingError();
                if (!cursor->TakeDefinition(m_session, definition.data(), segments.data(), 74))
                    m_session->SetError(keep, true);
            }
        }
    }
}

bool BlockScan::Run(bool& damaged) {
    if (m_file->SlotDirectory() == nullptr || m_file->IndexDirectory() == nullptr ||
        m_file->SlotDirectoryBuffer() == nullptr || m_file->IndexDirectoryBuffer() == nullptr) {
        m_session->SetError(ErrorNoNumberIndex);
        return false;
    }
    // Open slots hand their changes to the directory first, and blocks this
    // update gave back join their free chains, so that what the scan reads
    // and counts is current.
    m_file->ChainFreedBlocks(m_session);
    if (!m_file->WriteSlotDefinitions(m_session) || !ListDirectories())
        return false;
    if (m_repair) {
        m_file->m_freeChain = RecordAddress();
        for (int segment = 1; segment <= m_file->m_segmentCount; ++segment)
            m_file->m_segmentTable[segment].freeChain = RecordAddress();
        m_file->m_damaged = true;
        m_file->m_headerChanged = true;
        if (!m_file->WriteHeaderBlock(m_session) || m_session->FlushUpdate(false) != 0)
            return false;
    }
    int32_t freeCount = 0;
    for (int segment = m_file->SegmentCount(); segment >= 1; --segment) {
        ScanSegment(segment, m_ends[segment], m_chains[segment], freeCount);
        if (m_session->PendingError() != 0)
            return false;
        if (m_repair) {
            m_file->m_segmentTable[segment].used = m_ends[segment];
            m_file->m_segmentTable[segment].freeChain = m_chains[segment];
            m_file->m_freeCount = freeCount;
            m_file->m_sharedBlockCount = m_sharedBlocks;
            m_file->m_headerChanged = true;
            if (!m_file->WriteHeaderBlock(m_session) || m_session->FlushUpdate(false) != 0)
                return false;
        }
    }
    if (!m_repair) {
        bool found = m_file->IsDamaged();
        if (found && m_report)
            ReportDataFileProblem(m_file, ProblemFileDamaged);
        CheckFreeChains(found);
        if (found) {
            damaged = true;
        } else if (m_file->m_freeCount != freeCount || m_file->m_sharedBlockCount != m_sharedBlocks) {
            m_file->m_freeCount = freeCount;
            m_file->m_sharedBlockCount = m_sharedBlocks;
            m_file->m_headerChanged = true;
            if (!m_file->WriteHeaderBlock(m_session) || m_session->FlushUpdate(false) != 0)
                return false;
            if (m_report)
                ReportDataFileProblem(m_file, ProblemCountersCorrected);
        }
    } else {
        MarkDataFileProblemsRepaired(m_file, ProblemFileDamaged);
    }
    for (SlotWork& work : m_slots) {
        if (!m_poller.Step())
            return false;
        FinishSlot(work, damaged);
        if (m_session->PendingError() != 0)
            return false;
    }
    FinishIndexes();
    if (m_repair && m_session->PendingError() == 0) {
        m_file->m_damaged = false;
        m_file->m_headerChanged = true;
        m_file->WriteHeaderBlock(m_session);
    }
    return m_session->PendingError() == 0;
}

bool DataFile::ScanBlocks(DataSession* session, bool report, bool repair, bool& damaged) {
    // A repair first gives the directories back their own indexes, without
    // which no slot or index can be listed.
    if (repair && !RestoreDirectoryIndexes(session, report))
        return false;
    BlockScan scan(this, session, report, repair);
    bool ok = scan.Run(damaged);
    // A directory record whose number another record carries too is dropped
    // before the directories' indexes are refilled.
    for (DataFileSlot* directory : {m_slotDirectorySlot, m_indexDirectorySlot}) {
        if (!ok || !repair || directory == nullptr)
            break;
        ok = SettleDuplicateNumbers(session, directory, report, damaged);
    }
    // The directories' own indexes.
    for (DataFileSlot* directory : {m_slotDirectorySlot, m_indexDirectorySlot}) {
        if (!ok || directory == nullptr)
            break;
        ok = CheckSlotIndexes(session, directory->SlotNumber(), report, repair, false, damaged);
    }
    return ok && session->PendingError() == 0;
}

bool DataFile::CheckRecordBlock(DataSession* session, int32_t slotNumber, const RecordAddress& address,
                                bool report, bool repair, bool& damaged, RecordAddress& next,
                                int32_t& records, int64_t& bytes, int32_t& highest, PieceClaims* claims) {
    BlockCache& cache = m_manager->Cache();
    next = RecordAddress();
    uint8_t* data = nullptr;
    int16_t pending = session->PendingError();
    bool readable = address.segment >= 1 && address.segment <= m_segmentCount && address.block >= 0 &&
                    address.block < m_segmentTable[address.segment].size &&
                    cache.GetBlock(session, this, address.segment, address.block, data, false);
    if (!readable)
        session->SetError(pending, true);
    RecordAddress link;
    if (readable)
        Unpack(data + RecordBlockNext, link);
    if (!readable || data[MarkerOffset] != MarkerRecordBlock || BlockSlotNumber(data) != slotNumber ||
        (link.segment == address.segment && link.block == address.block)) {
        damaged = true;
        if (report)
            ReportDataFileProblem(this, ProblemForeignChainBlock, slotNumber, 0, address);
        return true;
    }
    next = link;
    uint8_t block[BlockSize];
    std::memcpy(block, data, BlockSize);
    const int count = DataFileSlot::EntryCount(block);
    if (count > MaxBlockEntries)
        return true;
    for (int entry = 1, previous = RecordBlockEnd; entry <= count; ++entry) {
        int start = DataFileSlot::EntryStart(block, entry);
        if (start < RecordBlockTable + 2 * count || start > previous) {
            damaged = true;
            if (report)
                ReportDataFileProblem(this, ProblemEntryTable, slotNumber, 0, address);
            if (repair && cache.GetBlock(session, this, address.segment, address.block, data, false)) {
                WriteBigEndian16(static_cast<uint16_t>(ReadBigEndian16(data + RecordBlockWord) & 0xF800),
                                 data + RecordBlockWord);
                BlockCache::MarkDirty(data);
                MarkDataFileProblemsRepaired(this, ProblemEntryTable, slotNumber, 0, address);
                if (claims != nullptr)
                    claims->tableEmptied = true;
            }
            return true;
        }
        previous = start;
    }
    auto dropRecord = [&](int entry, int16_t kind) {
        if (!repair || !cache.GetBlock(session, this, address.segment, address.block, data, false))
            return;
        data[DataFileSlot::EntryStart(data, entry)] = DroppedRecordFlag;
        block[DataFileSlot::EntryStart(block, entry)] = DroppedRecordFlag;
        BlockCache::MarkDirty(data);
        MarkDataFileProblemsRepaired(
            this, kind, slotNumber, 0,
            RecordAddress{address.segment, static_cast<int16_t>(entry), address.block});
    };
    for (int entry = count; entry >= 1; --entry) {
        int start = DataFileSlot::EntryStart(block, entry);
        int size = DataFileSlot::EntrySize(block, entry);
        if (size <= 0)
            continue;
        uint8_t flags = block[start];
        bool continues = (flags & PieceLast) == 0;
        bytes += size - 1 - (continues ? 4 : 0);
        if ((flags & PieceFirst) == 0 || (flags & PieceKindMask) != PieceKindRecord)
            continue;
        RecordAddress here{address.segment, static_cast<int16_t>(entry), address.block};
        if (size < (continues ? 9 : 5)) {
            damaged = true;
            if (report)
                ReportDataFileProblem(this, ProblemFirstEntryShort, slotNumber, 0, here);
            dropRecord(entry, ProblemFirstEntryShort);
            continue;
        }
        // The record's row follows: its header length byte, then header word
        // 1, the record number.
        const uint8_t* row = block + start + 1 + (continues ? 4 : 0);
        int32_t number =
            row[0] >= 4 && size >= (continues ? 10 : 6) ? static_cast<int32_t>(ReadBigEndian32(row + 1)) : 0;
        ++records;
        if (number > highest)
            highest = number;
        // The record's bytes, gathered along its chain: a chain whose pieces
        // were written at different times can be whole as a chain and still
        // not make one row.
        std::vector<uint8_t> gathered(row, static_cast<const uint8_t*>(block + start + size));
        RecordAddress piece;
        if (continues)
            Unpack(block + start + 1, piece);
        bool broken = false;
        std::set<std::tuple<int, int, int32_t>> seen;
        std::vector<std::tuple<int, int, int32_t>> pieces;
        while (piece.segment != 0) {
            uint8_t* other = nullptr;
            int16_t keep = session->PendingError();
            if (piece.segment > m_segmentCount || piece.block < 0 ||
                piece.block >= m_segmentTable[piece.segment].size ||
                !seen.insert({piece.segment, piece.offset, piece.block}).second ||
                !cache.GetBlock(session, this, piece.segment, piece.block, other, false)) {
                session->SetError(keep, true);
                broken = true;
                break;
            }
            int otherCount = DataFileSlot::EntryCount(other);
            if (other[MarkerOffset] != MarkerRecordBlock || BlockSlotNumber(other) != slotNumber ||
                otherCount > MaxBlockEntries || piece.offset < 1 || piece.offset > otherCount) {
                broken = true;
                break;
            }
            int pieceStart = DataFileSlot::EntryStart(other, piece.offset);
            int pieceSize = DataFileSlot::EntrySize(other, piece.offset);
            // A damaged entry table can place the piece outside the block:
            // its flags are read only once it lies inside.
            if (pieceStart < RecordBlockTable + 2 * otherCount || pieceSize <= 0 ||
                pieceStart + pieceSize > RecordBlockEnd) {
                broken = true;
                break;
            }
            uint8_t pieceFlags = other[pieceStart];
            bool more = (pieceFlags & PieceLast) == 0;
            if ((pieceFlags & PieceFirst) != 0 || (more && pieceSize < 5)) {
                broken = true;
                break;
            }
            pieces.emplace_back(piece.segment, piece.offset, piece.block);
            gathered.insert(gathered.end(), other + pieceStart + 1 + (more ? 4 : 0),
                            other + pieceStart + pieceSize);
            if (!more)
                break;
            Unpack(other + pieceStart + 1, piece);
        }
        if (!broken) {
            broken = !WalkRowEntries(gathered.data(), static_cast<int32_t>(gathered.size()),
                                     [](int, uint8_t, const uint8_t*, int32_t) {});
        }
        if (!broken && claims != nullptr) {
            for (const auto& key : pieces) {
                auto [owner, added] = claims->owners.emplace(key, here);
                if (!added && !SameAddress(owner->second, here)) {
                    broken = true;
                    claims->sharing.push_back(owner->second);
                }
            }
        }
        if (broken) {
            damaged = true;
            if (report)
                ReportDataFileProblem(this, ProblemChainBroken, slotNumber, 0, here, number);
            dropRecord(entry, ProblemChainBroken);
            --records;
        }
    }
    return true;
}

void DataFile::DropDirectoryRecord(DataSession* session, int32_t slotNumber, const RecordAddress& address) {
    // The directories' own records are named by the header: they are made
    // again from the open directory slots instead.
    for (DataFileSlot* directory : {m_slotDirectorySlot, m_indexDirectorySlot}) {
        if (directory == nullptr || directory->SlotNumber() != slotNumber)
            continue;
        DirectoryRow row;
        row.number = slotNumber;
        row.SetText(2, directory->m_name);
        row.SetBoolean(4, true);
        std::vector<uint8_t> definition(SlotDefinitionSize, 0);
        directory->WriteDefinitionInto(definition.data(), true);
        row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
        row.Write(*m_slotBuffer);
        SetBufferAddress(*m_slotBuffer, address);
        SetNamesRecord(*m_slotBuffer, true);
        if (m_slotDirectorySlot->UpdateRecord(session, *m_slotBuffer, false) == 0)
            MarkDataFileProblemsRepaired(this, ProblemChainsDamaged, slotNumber);
        return;
    }
    uint8_t* data = nullptr;
    if (!m_manager->Cache().GetBlock(session, this, address.segment, address.block, data, false))
        return;
    int count = DataFileSlot::EntryCount(data);
    if (address.offset < 1 || address.offset > count || count > MaxBlockEntries)
        return;
    int start = EntryStartInBlock(data, address.offset, count);
    if (start < 0)
        return;
    data[start] = DroppedRecordFlag;
    BlockCache::MarkDirty(data);
    DataFileSlot* open = FindSlot(session, slotNumber, false);
    if (open != nullptr && open->FirstBuffer() == nullptr)
        CloseSlot(open);
    if (m_slotDirectorySlot->m_recordCount > 0)
        --m_slotDirectorySlot->m_recordCount;
    m_slotDirectorySlot->MarkChanged();
    m_slotDirectorySlot->RebuildAllIndexes(session, false, false);
    MarkDataFileProblemsRepaired(this, ProblemChainsDamaged, slotNumber);
}

bool DataFile::SettleDuplicateNumbers(DataSession* session, DataFileSlot* slot, bool report, bool& damaged) {
    struct Copy {
        RecordAddress address;
        RecordAddress next; // the first continuation piece, or none
    };
    BlockCache& cache = m_manager->Cache();
    std::map<int32_t, std::vector<Copy>> byNumber;
    int32_t highest = slot->m_highestRecordNumber;
    bool duplicates = false;
    // Damaged links can lead two chains through one block: each record is
    // taken once.
    std::set<std::tuple<int, int, int32_t>> met;
    slot->WalkRecords(session, [&](const RecordAddress& at) {
        if (!met.insert({at.segment, at.offset, at.block}).second)
            return true;
        uint8_t* data = nullptr;
        int16_t pending = session->PendingError();
        if (!cache.GetBlock(session, this, at.segment, at.block, data, false)) {
            session->SetError(pending, true);
            return true;
        }
        int count = DataFileSlot::EntryCount(data);
        int start = EntryStartInBlock(data, at.offset, count);
        int size = DataFileSlot::EntrySize(data, at.offset);
        if (start < 0 || start + size > RecordBlockEnd)
            return true;
        bool continues = (data[start] & PieceLast) == 0;
        if (size < (continues ? 10 : 6))
            return true;
        const uint8_t* row = data + start + 1 + (continues ? 4 : 0);
        if (row[0] < 4)
            return true;
        int32_t number = static_cast<int32_t>(ReadBigEndian32(row + 1));
        Copy copy{at, RecordAddress()};
        if (continues)
            Unpack(data + start + 1, copy.next);
        std::vector<Copy>& copies = byNumber[number];
        copies.push_back(copy);
        duplicates = duplicates || copies.size() > 1;
        highest = std::max(highest, number);
        return true;
    });
    if (session->PendingError() != 0)
        return false;
    if (!duplicates)
        return true;
    // Where the stored structures already point: the open slots' own
    // directory records, and the entries of the slot's number index (a
    // record whose number was damaged is still filed under its old one).
    auto key = [](const RecordAddress& at) { return std::make_tuple(at.segment, at.offset, at.block); };
    // The number each entry of the number index files its record under.
    std::map<std::tuple<int, int, int32_t>, int32_t> named;
    std::map<int32_t, RecordAddress> ownRecords;
    for (DataFileSlot* open : m_openSlots) {
        if (slot == m_slotDirectorySlot)
            ownRecords[open->SlotNumber()] = open->m_directoryAddress;
        if (slot == m_indexDirectorySlot)
            for (const auto& cursor : open->Cursors())
                ownRecords[cursor->IndexNumber()] = cursor->DirectoryRecord();
    }
    IndexCursor* numbers = slot == m_slotDirectorySlot    ? slot->FindCursor(IndexOfSlotNumbers)
                           : slot == m_indexDirectorySlot ? slot->FindCursor(IndexOfIndexNumbers)
                                                          : slot->RecordNumberCursor();
    if (numbers != nullptr) {
        int16_t pending = session->PendingError();
        int length = numbers->KeyLength();
        std::vector<uint8_t> probe(static_cast<size_t>(length), 0);
        std::vector<uint8_t> found(static_cast<size_t>(length), 0);
        RecordAddress address;
        // A damaged tree may link in a circle: no more steps than records.
        size_t limit = 0;
        for (const auto& entry : byNumber)
            limit += entry.second.size();
        int16_t code = numbers->Find(FindFirst, session, probe.data(), length, address, found.data());
        for (size_t steps = 0; (code == 0 || code == DataFoundEqual) && steps <= limit; ++steps) {
            if (length >= 4)
                named[key(address)] = static_cast<int32_t>(ReadBigEndian32(found.data()));
            probe = found;
            code = numbers->Find(FindNext, session, probe.data(), length, address, found.data());
        }
        session->SetError(pending, true);
    }
    const bool directory = slot == m_slotDirectorySlot || slot == m_indexDirectorySlot;
    const int32_t slotNumber = slot->SlotNumber();
    for (auto& [number, copies] : byNumber) {
        if (copies.size() < 2)
            continue;
        damaged = true;
        std::sort(copies.begin(), copies.end(), [&](const Copy& a, const Copy& b) {
            return std::make_tuple(a.address.segment, a.address.block, a.address.offset) <
                   std::make_tuple(b.address.segment, b.address.block, b.address.offset);
        });
        size_t keep = 0;
        auto own = ownRecords.find(number);
        bool chosen = false;
        for (size_t i = 0; i < copies.size() && own != ownRecords.end() && !chosen; ++i)
            if (SameAddress(copies[i].address, own->second)) {
                keep = i;
                chosen = true;
            }
        for (size_t i = 0; i < copies.size() && !chosen; ++i) {
            auto entry = named.find(key(copies[i].address));
            if (entry != named.end() && entry->second == number) {
                keep = i;
                chosen = true;
            }
        }
        const Copy& kept = copies[keep];
        for (size_t i = 0; i < copies.size(); ++i) {
            if (i == keep)
                continue;
            const Copy& copy = copies[i];
            bool sharing = copy.next.segment != 0 && SameAddress(copy.next, kept.next);
            if (directory || sharing) {
                if (report)
                    ReportDataFileProblem(this, ProblemChainBroken, slotNumber, 0, copy.address, number);
                if (DropRecordAt(session, this, copy.address)) {
                    MarkDataFileProblemsRepaired(this, ProblemChainBroken, slotNumber, 0, copy.address);
                    if (slot->m_recordCount > 0)
                        --slot->m_recordCount;
                    slot->MarkChanged();
                }
                continue;
            }
            // The copy's record number lies in its first piece, in place.
            uint8_t* data = nullptr;
            if (!cache.GetBlock(session, this, copy.address.segment, copy.address.block, data, false))
                return false;
            int start = EntryStartInBlock(data, copy.address.offset, DataFileSlot::EntryCount(data));
            if (start < 0)
                continue;
            uint8_t* row = data + start + 1 + ((data[start] & PieceLast) == 0 ? 4 : 0);
            WriteBigEndian32(++highest, row + 1);
            BlockCache::MarkDirty(data);
            slot->m_highestRecordNumber = highest;
            slot->MarkChanged();
            ReportDataFileProblem(this, ProblemRenumbered, slotNumber, 0, copy.address, number, highest);
        }
    }
    return session->PendingError() == 0;
}

bool DataFile::RestoreDirectoryIndexes(DataSession* session, bool report) {
    DataFileSlot* slots = m_slotDirectorySlot;
    DataFileSlot* indexes = m_indexDirectorySlot;
    if (slots == nullptr || indexes == nullptr || m_slotBuffer == nullptr || m_indexBuffer == nullptr)
        return false;
    auto owner = [&](int32_t number) { return number <= IndexOfIndexSlots ? indexes : slots; };
    auto missing = [&](int32_t number) { return owner(number)->FindCursor(number) == nullptr; };
    auto system = [](int32_t number) { return number >= IndexOfIndexNumbers && number <= IndexOfSlotNames; };
    // The four keys are built in: an index whose stored key is another was
    // loaded from a damaged record, and is made again.
    const FieldType recordNumber{24, 0, 0};
    struct BuiltIn {
        int16_t field;
        FieldType type;
        bool appendNumber;
        bool unique;
        bool fold;
    };
    auto builtIn = [&](int32_t number) {
        switch (number) {
        case IndexOfIndexNumbers:
            return BuiltIn{KeyFieldRecordNumber, recordNumber, false, true, false};
        case IndexOfIndexSlots:
            return BuiltIn{IndexColumnSlot, FieldType{26, 0, 0}, true, false, false};
        case IndexOfSlotNumbers:
            return BuiltIn{KeyFieldRecordNumber, recordNumber, false, true, false};
        default:
            return BuiltIn{SlotColumnName, FieldType{21, 0, 255}, true, false, true};
        }
    };
    auto keyAsBuilt = [&](IndexCursor* cursor) {
        BuiltIn made = builtIn(cursor->IndexNumber());
        KeyDescriptor key;
        key.Init(OrderingTable(), false);
        key.SetMaximumKeyLength(KeyIndexUserMaximum);
        key.AddField(nullptr, made.field, made.type, 0, 0, made.fold, false, made.field < 0);
        if (made.appendNumber) {
            key.SetMaximumKeyLength(KeyIndexMaximum);
            key.AddField(nullptr, KeyFieldRecordNumber, recordNumber, 0, 0, false, false, true);
        }
        // Both as an emptied index holds them.
        KeyDescriptor held(cursor->Key());
        held.NormalizeForIndex(false);
        key.NormalizeForIndex(false);
        bool same = cursor->IsUnique() == made.unique && held.SegmentCount() == key.SegmentCount() &&
                    held.KeyLength() == key.KeyLength();
        for (int n = 0; same && n < key.SegmentCount(); ++n)
            same = held.Segment(n).fieldNumber == key.Segment(n).fieldNumber &&
                   held.Segment(n).fieldType == key.Segment(n).fieldType &&
                   held.Segment(n).length == key.Segment(n).length && held.Segment(n).fold == key.Segment(n).fold;
        return same;
    };
    std::set<int32_t> rejected;
    for (DataFileSlot* directory : {slots, indexes})
        for (size_t i = directory->Cursors().size(); i-- > 0;) {
            IndexCursor* cursor = directory->Cursors()[i].get();
            if (system(cursor->IndexNumber()) && owner(cursor->IndexNumber()) == directory && !keyAsBuilt(cursor)) {
                rejected.insert(cursor->IndexNumber());
                directory->DeleteIndexCursor(cursor);
            }
        }
    std::vector<int32_t> lost;
    for (int32_t number = IndexOfIndexNumbers; number <= IndexOfSlotNames; ++number)
        if (missing(number))
            lost.push_back(number);
    // A directory has no indexes but its own two: any other it holds was
    // loaded from a damaged record, and is let go (its pages are then
    // blocks of no index, which the scan frees).
    bool strays = false;
    for (DataFileSlot* directory : {slots, indexes})
        for (size_t i = directory->Cursors().size(); i-- > 0;) {
            IndexCursor* cursor = directory->Cursors()[i].get();
            if (!system(cursor->IndexNumber()) || owner(cursor->IndexNumber()) != directory) {
                directory->DeleteIndexCursor(cursor);
                strays = true;
            }
        }
    // The record of an index the directories hold carries that index's
    // number: a record whose number was damaged takes it back (the index
    // was found through the header or by its slot, not by that number).
    BlockCache& blocks = m_manager->Cache();
    for (DataFileSlot* directory : {slots, indexes})
        for (const auto& cursor : directory->Cursors()) {
            const RecordAddress& at = cursor->DirectoryRecord();
            uint8_t* data = nullptr;
            int16_t pending = session->PendingError();
            if (at.segment == 0 || !blocks.GetBlock(session, this, at.segment, at.block, data, false)) {
                session->SetError(pending, true);
                continue;
            }
            int count = DataFileSlot::EntryCount(data);
            int start = count > MaxBlockEntries ? -1 : EntryStartInBlock(data, at.offset, count);
            if (start < 0 || at.offset < 1 || at.offset > count)
                continue;
            int size = DataFileSlot::EntrySize(data, at.offset);
            bool continues = (data[start] & PieceLast) == 0;
            if ((data[start] & PieceFirst) == 0 || (data[start] & PieceKindMask) != PieceKindRecord ||
                start + size > RecordBlockEnd || size < (continues ? 10 : 6) ||
                data[start + 1 + (continues ? 4 : 0)] < 4)
                continue;
            uint8_t* number = data + start + 2 + (continues ? 4 : 0);
            int32_t stored = static_cast<int32_t>(ReadBigEndian32(number));
            if (stored == cursor->IndexNumber())
                continue;
            WriteBigEndian32(static_cast<uint32_t>(cursor->IndexNumber()), number);
            BlockCache::MarkDirty(data);
            ReportDataFileProblem(this, ProblemRenumbered, indexes->SlotNumber(), 0, at, stored,
                                  cursor->IndexNumber());
        }
    if (lost.empty() && !strays)
        return true;
    // The index directory's records, found through its chains.
    struct Found {
        RecordAddress address;
        int32_t number = 0;
        int32_t slot = 0;
        bool readable = false;
    };
    std::vector<Found> found;
    std::set<std::tuple<int, int, int32_t>> met;
    std::unique_ptr<RecordBuffer> buffer(indexes->NewWorkBuffer());
    BlockCache& cache = m_manager->Cache();
    indexes->WalkRecords(session, [&](const RecordAddress& at) {
        if (!met.insert({at.segment, at.offset, at.block}).second)
            return true;
        int16_t pending = session->PendingError();
        Found entry;
        entry.address = at;
        DirectoryRow row;
        if (indexes->ReadRecord(session, *buffer, at) == 0 && row.Read(*buffer)) {
            entry.number = BufferRecordNumber(*buffer);
            entry.slot = row.Integer(IndexColumnSlot);
            entry.readable = true;
        } else {
            // The number stands in the first piece even when the row does not read.
            uint8_t* data = nullptr;
            session->SetError(pending, true);
            if (cache.GetBlock(session, this, at.segment, at.block, data, false)) {
                int start = EntryStartInBlock(data, at.offset, DataFileSlot::EntryCount(data));
                int size = start < 0 ? 0 : DataFileSlot::EntrySize(data, at.offset);
                bool continues = start >= 0 && (data[start] & PieceLast) == 0;
                if (start >= 0 && start + size <= RecordBlockEnd && size >= (continues ? 10 : 6) &&
                    data[start + 1 + (continues ? 4 : 0)] >= 4)
                    entry.number = static_cast<int32_t>(ReadBigEndian32(data + start + 2 + (continues ? 4 : 0)));
            }
        }
        session->SetError(pending, true);
        found.push_back(entry);
        return true;
    });
    if (session->PendingError() != 0)
        return false;
    // Indexes whose records read are taken from them.
    for (const Found& entry : found) {
        if (!entry.readable || !system(entry.number) || !missing(entry.number) ||
            entry.slot != owner(entry.number)->SlotNumber() || rejected.count(entry.number) != 0)
            continue;
        int16_t pending = session->PendingError();
        IndexCursor* cursor = owner(entry.number)->CreateIndexCursor(session, entry.number, entry.address);
        if (cursor == nullptr)
            session->SetError(pending, true);
        else if (!keyAsBuilt(cursor))
            owner(entry.number)->DeleteIndexCursor(cursor);
    }
    // The records of the indexes still missing cannot be used, and a record
    // that gives a directory an index of another number is none of its
    // indexes: they are dropped, and the missing indexes made again.
    std::vector<int32_t> remade;
    for (int32_t number = IndexOfIndexNumbers; number <= IndexOfSlotNames; ++number)
        if (missing(number))
            remade.push_back(number);
    for (const Found& entry : found) {
        bool stray = entry.readable && !system(entry.number) &&
                     (entry.slot == slots->SlotNumber() || entry.slot == indexes->SlotNumber());
        if (!stray && !(system(entry.number) && missing(entry.number)))
            continue;
        if (report)
            ReportDataFileProblem(this, ProblemChainBroken, indexes->SlotNumber(), 0, entry.address, entry.number);
        if (DropRecordAt(session, this, entry.address)) {
            MarkDataFileProblemsRepaired(this, ProblemChainBroken, indexes->SlotNumber(), 0, entry.address);
            if (indexes->m_recordCount > 0)
                --indexes->m_recordCount;
            indexes->MarkChanged();
        }
    }
    // The directories' indexes are refilled below: emptied first, they take
    // the keys of the records made now without meeting their damage.
    if (!remade.empty())
        for (DataFileSlot* directory : {slots, indexes})
            for (const auto& cursor : directory->Cursors()) {
                int16_t pending = session->PendingError();
                if (!cursor->Clear(session))
                    session->SetError(pending, true);
            }
    for (int32_t number : remade) {
        BuiltIn made = builtIn(number);
        if (owner(number)->CreateFieldIndex(session, made.field, made.type, made.appendNumber, made.unique, made.fold,
                                            number) == nullptr)
            return false;
    }
    // The directories' row buffers take key copies for the indexes they
    // now have, so that records written from them reach every index.
    if (slots->SyncAllBufferKeys() != 0 || indexes->SyncAllBufferKeys() != 0) {
        session->SetError(ErrorOutOfMemory);
        return false;
    }
    for (int32_t number : lost) {
        if (report)
            ReportDataFileProblem(this, ProblemIndexDamaged, owner(number)->SlotNumber(), number);
        MarkDataFileProblemsRepaired(this, ProblemIndexDamaged, owner(number)->SlotNumber(), number);
    }
    if (slots->RebuildAllIndexes(session, false, false) != 0 || indexes->RebuildAllIndexes(session, false, false) != 0)
        return false;
    // Open slots take the indexes they could not find before; what they
    // hold of their indexes is stored first, since a reload reads it back.
    if (!WriteSlotDefinitions(session))
        return false;
    for (DataFileSlot* open : m_openSlots)
        if (open != slots && open != indexes && !open->ReloadIndexCursors(session, true))
            return false;
    return session->PendingError() == 0;
}

bool DataFile::CheckSlotRecords(DataSession* session, int32_t slotNumber, bool report, bool repair,
                                bool& damaged, bool& overflow) {
    overflow = false;
    if (m_slotDirectorySlot == nullptr || m_slotDirectorySlot->FindCursor(IndexOfSlotNumbers) == nullptr) {
        session->SetError(ErrorNoNumberIndex);
        return false;
    }
    if (repair) {
        // Records that carry the same number are settled first, so that the
        // counts below and the index rebuilds after see one record a number.
        int16_t pending = session->PendingError();
        bool wasOpen = FindSlot(session, slotNumber, false) != nullptr;
        DataFileSlot* slot = FindSlot(session, slotNumber, true);
        if (slot != nullptr && slot->Refresh(session, false, true))
            SettleDuplicateNumbers(session, slot, report, damaged);
        if (session->PendingError() != 0 && session->PendingError() != pending)
            session->SetError(pending, true);
        if (slot != nullptr && !wasOpen && slot != m_slotDirectorySlot && slot != m_indexDirectorySlot) {
            if (slot->IsChanged())
                slot->WriteDefinition(session);
            if (slot->FirstBuffer() == nullptr)
                CloseSlot(slot);
        }
    }
    if (!WriteSlotDefinitions(session))
        return false;
    std::vector<DirectoryEntry> slots;
    ListDirectory(session, m_slotDirectorySlot, IndexOfSlotNumbers, slots);
    const DirectoryEntry* entry = nullptr;
    for (const DirectoryEntry& candidate : slots)
        if (candidate.number == slotNumber)
            entry = &candidate;
    // A slot no longer listed (a repair dropped its record) has nothing to
    // check.
    if (entry == nullptr)
        return false;
    DirectoryRow row;
    int16_t pending = session->PendingError();
    if (m_slotDirectorySlot->ReadRecord(session, *m_slotBuffer, entry->address) != 0 ||
        !row.Read(*m_slotBuffer)) {
        session->SetError(pending, true);
        // The slot cannot be used: a repair drops its directory record, which
        // leaves the slot unlisted; its blocks stay as they are.
        damaged = true;
        if (report)
            ReportDataFileProblem(this, ProblemChainsDamaged, slotNumber);
        if (repair)
            DropDirectoryRecord(session, slotNumber, entry->address);
        return false;
    }
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    int32_t records = 0;
    int64_t bytes = 0;
    int32_t highest = 0;
    bool found = false;
    StepPoller poller(session, repair);
    PieceClaims claims;
    // A repair that empties a damaged entry table breaks the records whose
    // pieces lay there, and those met before it were taken as whole: the
    // walk is made once more, and counts what is left.
    for (int pass = 0; pass < 2; ++pass) {
        claims = PieceClaims();
        records = 0;
        bytes = 0;
        highest = 0;
        for (int chain = 0; chain < FreeSpaceClassCount; ++chain) {
            RecordAddress at;
            Unpack(definition.data() + SlotDefinitionChains + 4 * chain, at);
            std::set<std::pair<int, int32_t>> seen;
            while (at.segment != 0 && seen.insert({at.segment, at.block}).second) {
                if (!poller.Step())
                    return false;
                RecordAddress next;
                CheckRecordBlock(session, slotNumber, at, report, repair, found, next, records, bytes, highest,
                                 &claims);
                at = next;
            }
        }
        if (!repair || !claims.tableEmptied)
            break;
    }
    // The records met first that share a piece with a later one are no
    // more to be trusted than it.
    std::set<std::tuple<int, int, int32_t>> shared;
    for (const RecordAddress& first : claims.sharing) {
        if (!shared.insert({first.segment, first.offset, first.block}).second)
            continue;
        found = true;
        if (report)
            ReportDataFileProblem(this, ProblemChainBroken, slotNumber, 0, first);
        if (repair && DropRecordAt(session, this, first)) {
            --records;
            MarkDataFileProblemsRepaired(this, ProblemChainBroken, slotNumber, 0, first);
        }
    }
    if (found)
        damaged = true;
    const bool older = definition[SlotDefinitionShared] != 0;
    if (static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionHighest)) < highest) {
        overflow = true;
        if (report && !older) {
            ReportDataFileProblem(this, ProblemNumberOverflow, slotNumber);
            damaged = true;
            found = true;
        }
    }
    if (older || (found && !repair))
        return session->PendingError() == 0;
    int32_t storedRecords = static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionRecords));
    int32_t storedBytes = static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionDataBytes));
    if (records != storedRecords || static_cast<int32_t>(bytes) != storedBytes || overflow) {
        WriteBigEndian32(records, definition.data() + SlotDefinitionRecords);
        WriteBigEndian32(static_cast<int32_t>(bytes), definition.data() + SlotDefinitionDataBytes);
        if (overflow)
            WriteBigEndian32(highest, definition.data() + SlotDefinitionHighest);
        // The buffer may have been used for other records meanwhile.
        if (m_slotDirectorySlot->ReadRecord(session, *m_slotBuffer, entry->address) != 0) {
            session->SetError(SlotRecordDamaged);
            return false;
        }
        row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
        row.Write(*m_slotBuffer);
        if (m_slotDirectorySlot->UpdateRecord(session, *m_slotBuffer, false) != 0)
            return false;
        DataFileSlot* open = FindSlot(session, slotNumber, false);
        if (open != nullptr) {
            open->ReadDefinition(definition.data(), SlotDefinitionSize);
            open->ClearChanged();
        }
        if (report && records != storedRecords)
            ReportDataFileProblem(this, ProblemSlotCountsCorrected, slotNumber);
        MarkDataFileProblemsRepaired(this, ProblemNumberOverflow, slotNumber);
    }
    return session->PendingError() == 0;
}

bool DataFile::ListSlots(DataSession* session, std::vector<int32_t>& slots) {
    std::vector<DirectoryEntry> entries;
    int16_t code = ListDirectory(session, m_slotDirectorySlot, IndexOfSlotNumbers, entries);
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    for (const DirectoryEntry& entry : entries)
        slots.push_back(entry.number);
    return true;
}

namespace {

template <typename Work>
int16_t CheckOperation(DataFile* file, DataSession* session, bool readHeader, Work work) {
    return RunFileOperation(file, session, readHeader, work);
}

} // namespace

int16_t DataFile::CheckDataFile(DataSession* session, const std::vector<int32_t>* slots, bool blocks,
                                bool records, bool indexes, bool repair) {
    return CheckOperation(this, session, true, [&](DataSession* operation) -> int16_t {
        ReportDataFileProblem(this, ProblemHeading);
        bool damaged = false;
        if (blocks)
            ScanBlocks(operation, true, repair, damaged);
        std::vector<int32_t> all;
        if (operation->PendingError() == 0 && slots == nullptr && ListSlots(operation, all))
            slots = &all;
        for (size_t i = 0; slots != nullptr && i < slots->size() && operation->PendingError() == 0; ++i) {
            int32_t number = (*slots)[i];
            bool overflow = false;
            if (records && !CheckSlotRecords(operation, number, true, repair, damaged, overflow) &&
                operation->PendingError() == 0)
                continue; // the slot's directory record is unusable
            if (operation->PendingError() == 0 && (indexes || overflow))
                CheckSlotIndexes(operation, number, true, repair, repair && overflow, damaged);
        }
        // Record repairs and index rebuilds free and take blocks after the
        // scan has rebuilt the chains, and an index made again under another
        // number leaves pages of none: a second scan puts them in order.
        if (repair && operation->PendingError() == 0) {
            bool again = false;
            ScanBlocks(operation, false, true, again);
        }
        if (operation->PendingError() == DataCancelled)
            ReportDataFileProblem(this, ProblemCancelled);
        ReportDataFileProblem(this, ProblemCheckEnd);
        return damaged && !repair ? CheckFoundDamage : 0;
    });
}

int16_t DataFile::QuickCheckDataFile(DataSession* session) {
    ReportDataFileProblem(this, ProblemHeading);
    return CheckOperation(this, session, false, [&](DataSession* operation) -> int16_t {
        bool any = false;
        std::vector<DirectoryEntry> slots;
        std::vector<DirectoryEntry> indexes;
        int16_t code = ListDirectory(operation, m_slotDirectorySlot, IndexOfSlotNumbers, slots);
        if (code == 0)
            code = ListDirectory(operation, m_indexDirectorySlot, IndexOfIndexNumbers, indexes);
        if (code != 0) {
            operation->SetError(code);
            return 0;
        }
        std::unique_ptr<RecordBuffer> slotBuffer(m_slotDirectorySlot->NewWorkBuffer());
        std::unique_ptr<RecordBuffer> indexBuffer(m_indexDirectorySlot->NewWorkBuffer());
        if (m_damaged) {
            ReportDataFileProblem(this, ProblemFileDamaged);
            any = true;
        }
        for (const DirectoryEntry& entry : slots) {
            DirectoryRow row;
            int16_t pending = operation->PendingError();
            if (m_slotDirectorySlot->ReadRecord(operation, *slotBuffer, entry.address) != 0 ||
                !row.Read(*slotBuffer)) {
                operation->SetError(pending, true);
                continue;
            }
            if (row.Binary(SlotColumnDefinition, SlotDefinitionSize)[SlotDefinitionDamagedA] != 0) {
                ReportDataFileProblem(this, ProblemChainsDamaged, entry.number);
                any = true;
            }
        }
        for (const DirectoryEntry& entry : indexes) {
            DirectoryRow row;
            int16_t pending = operation->PendingError();
            if (m_indexDirectorySlot->ReadRecord(operation, *indexBuffer, entry.address) != 0 ||
                !row.Read(*indexBuffer)) {
                operation->SetError(pending, true);
                continue;
            }
            std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
            int16_t kind = definition[IndexDefinitionNotMaintained] != 0 ? ProblemIndexNotMaintained
                           : definition[IndexDefinitionDamagedA] != 0    ? ProblemIndexDamaged
                                                                         : 0;
            if (kind != 0) {
                ReportDataFileProblem(this, kind, row.Integer(IndexColumnSlot), entry.number);
                any = true;
            }
        }
        if (operation->PendingError() == DataCancelled)
            ReportDataFileProblem(this, ProblemCancelled);
        ReportDataFileProblem(this, ProblemCheckEnd);
        return any ? CheckFoundDamage : 0;
    });
}

int16_t DataFile::RepairDataFileProblems(DataSession* session) {
    return CheckOperation(this, session, true, [&](DataSession* operation) -> int16_t {
        auto openProblems = [&](auto accept) {
            std::vector<DataFileProblem> found;
            int position = -1;
            DataFileProblem problem;
            problem.file = this;
            while (NextDataFileProblem(position, problem))
                if (problem.state == ProblemOpen && accept(problem.kind))
                    found.push_back(problem);
            return found;
        };
        auto stillOpen = [&](const DataFileProblem& wanted) {
            int position = -1;
            DataFileProblem problem;
            problem.file = this;
            while (NextDataFileProblem(position, problem))
                if (problem.state == ProblemOpen && problem.kind == wanted.kind &&
                    problem.slot == wanted.slot && problem.index == wanted.index &&
                    SameAddress(problem.address, wanted.address))
                    return true;
            return false;
        };
        auto repairBlock = [&](const DataFileProblem& problem) {
            bool damaged = false;
            RecordAddress next;
            int32_t records = 0;
            int32_t highest = 0;
            int64_t bytes = 0;
            RecordAddress block{problem.address.segment, 0, problem.address.block};
            CheckRecordBlock(operation, problem.slot, block, false, true, damaged, next, records, bytes,
                             highest);
            // The block's problems of this kind are handled.
            MarkDataFileProblemsRepaired(this, problem.kind, problem.slot, 0, problem.address);
        };
        // 1: the block scan.
        auto scan =
            openProblems([](int16_t kind) { return kind == 1 || kind == 3 || kind == 13 || kind == 14; });
        if (!scan.empty()) {
            bool damaged = false;
            ScanBlocks(operation, false, true, damaged);
        }
        // 2: record-number overflows, with the record problems met on the way.
        for (const DataFileProblem& problem :
             openProblems([](int16_t kind) { return kind == 19 || (kind >= 5 && kind <= 8); })) {
            if (operation->PendingError() != 0 || !stillOpen(problem))
                continue;
            if (problem.kind == ProblemNumberOverflow) {
                bool damaged = false;
                bool overflow = false;
                CheckSlotRecords(operation, problem.slot, false, true, damaged, overflow);
                if (operation->PendingError() == 0)
                    CheckSlotIndexes(operation, problem.slot, false, true, true, damaged);
            } else {
                repairBlock(problem);
            }
        }
        // 3: the remaining record problems.
        for (const DataFileProblem& problem :
             openProblems([](int16_t kind) { return kind >= 5 && kind <= 8; })) {
            if (operation->PendingError() != 0)
                break;
            repairBlock(problem);
        }
        // 4: indexes.
        std::set<int32_t> done;
        for (const DataFileProblem& problem :
             openProblems([](int16_t kind) { return kind >= 9 && kind <= 12; })) {
            if (operation->PendingError() != 0 || !done.insert(problem.slot).second)
                continue;
            std::set<int32_t> named;
            int position = -1;
            DataFileProblem other;
            other.file = this;
            while (NextDataFileProblem(position, other)) {
                if (other.slot != problem.slot || other.index == 0)
                    continue;
                if (other.kind == 9 || other.kind == 10 ||
                    ((problem.kind == 11 || problem.kind == 12) && other.kind >= 9 && other.kind <= 12))
                    named.insert(other.index);
            }
            bool wasOpen = FindSlot(operation, problem.slot, false) != nullptr;
            DataFileSlot* slot = FindSlot(operation, problem.slot, true);
            if (slot == nullptr || !slot->Refresh(operation, false, true))
                continue;
            std::vector<int32_t> numbers(named.begin(), named.end());
            slot->RebuildIndexes(operation, numbers, false, true);
            if (!wasOpen && slot->FirstBuffer() == nullptr) {
                slot->WriteDefinition(operation);
                CloseSlot(slot);
            }
        }
        return 0;
    });
}

bool DataFile::HasNoOpenDataFileProblems() const {
    return !HasOpenDataFileProblems(this);
}

int16_t DataFile::ScanDataFileBlocks(DataSession* session, int32_t& freeBlocks) {
    int16_t code = CheckOperation(this, session, true, [&](DataSession* operation) -> int16_t {
        bool damaged = false;
        ScanBlocks(operation, false, true, damaged);
        return 0;
    });
    freeBlocks = m_freeCount;
    return code;
}

// --- the writer's marker ----------------------------------------------------------------------

void DataFile::FindDeadWritersMarker(DataSession* session) {
    if (m_crashCheckRunning || m_readOnly)
        return;
    std::FILE* probe =
        m_markerOwned || m_crashCheckPending ? nullptr : std::fopen(WriterMarkerPath().c_str(), "rb");
    if (probe != nullptr) {
        std::fclose(probe);
        // Nobody else holds the update lock, so the program that made the
        // marker died before its writes were done. This program takes the
        // marker over and removes it once the check has run.
        m_crashCheckPending = true;
        m_markerOwned = true;
        m_crashedWriterFound = true;
    }
    if (!m_crashCheckPending || m_slotDirectorySlot == nullptr || m_indexDirectorySlot == nullptr ||
        m_slotBuffer == nullptr || m_indexBuffer == nullptr)
        return;
    m_crashCheckRunning = true;
    int16_t pending = session->PendingError();
    session->SetError(0, true);
    int16_t code = CheckDataFile(session, nullptr, true, true, true, false);
    String255 path;
    m_segments[1].GetPath(path, true);
    std::fprintf(stderr, "%s: a program stopped while writing to this data file; its check gave %d%s\n",
                 path.CText(), code, code == CheckFoundDamage ? " (damage found; repair it)" : "");
    session->SetError(pending, true);
    m_crashCheckPending = false;
    m_crashCheckRunning = false;
}
