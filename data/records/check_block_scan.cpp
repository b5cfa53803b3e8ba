// The block scan: every block of every segment classified by its markers
// (bytes 510 and 511):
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
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_check.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"

// The work of one block scan.
class BlockScan {
public:
    BlockScan(DataFileCheck& check, DataFile* file, FileSession* session, bool report, bool repair)
        : m_check(check), m_file(file), m_session(session), m_report(report), m_repair(repair),
          m_poller(session, repair), m_cache(TheStorageManager()->Cache()) {}

    bool Run(bool& damaged);
    // Whether the directories list the slots and indexes the scan listed,
    // at the same records.
    bool ListedAsBefore();

private:
    struct SlotWork {
        int32_t number = 0;
        RecordAddress address;
        int32_t recordBlocks = 0;
        int32_t olderBlocks = 0;
        RecordAddress heads[FreeSpaceClassCount];
    };
    // What a block was found to be.
    enum class Found { Used, Free, Damaged, Failed };

    bool ListDirectories();
    void NoteBlocksOffTheirChains();
    bool ClearFreeChains();
    bool ScanSegments(int32_t& freeCount);
    int32_t ScannedSize(int segment);
    bool UsedBlockPast(int segment, int32_t first, int32_t end);
    void ScanSegment(int segment, int32_t& end, RecordAddress& freeChain, int32_t& freeCount);
    Found Classify(const RecordAddress& address, uint8_t* block);
    Found CountPage(int32_t indexNumber);
    Found ScanRecordBlock(const RecordAddress& address, uint8_t* block);
    static bool HoldsLongValues(const uint8_t* block, int count);
    bool FreeScannedBlock(const RecordAddress& address, uint8_t* block, int32_t& end,
                          RecordAddress& freeChain, int32_t& freeCount);
    bool PushOnChain(SlotWork& work, int freeClass, const RecordAddress& address, uint8_t* block);
    bool CheckCounters(int32_t freeCount, bool& damaged);
    void CheckFreeChains(bool& damaged);
    bool FinishSlots(bool& damaged);
    void FinishSlot(SlotWork& work, bool& damaged);
    bool ChainsMatch(const SlotWork& work, const std::vector<uint8_t>& definition);
    void FinishIndexes();
    void StorePageCount(const DirectoryEntry& entry, DirectoryRow& row, std::vector<uint8_t>& definition);
    bool WriteHeader();
    bool ReadDefinition(const RecordAddress& address, DirectoryRow& row, std::vector<uint8_t>& definition);
    bool WriteDefinition(int32_t slotNumber, DirectoryRow& row, std::vector<uint8_t>& definition);
    RecordAddress Unpack(const uint8_t* bytes) const { return m_check.Unpack(bytes); }
    void Pack(const RecordAddress& address, uint8_t* out) const {
        PackBlockAddress(m_file->LayoutFlag(), address.segment, address.offset, address.block, out);
    }

    DataFileCheck& m_check;
    DataFile* m_file;
    FileSession* m_session;
    bool m_report;
    bool m_repair;
    StepPoller m_poller;
    BlockCache& m_cache;
    std::vector<SlotWork> m_slots;
    std::map<int32_t, size_t> m_slotIndex;
    std::vector<DirectoryEntry> m_indexes;
    std::map<int32_t, int32_t> m_pages; // by index number
    bool m_ownOlder[DataFileCheck::HighestUserSlot + 1] = {};
    bool m_sharedInUse = false;
    // A segment's size left out blocks in use that its file holds.
    bool m_sizeTooSmall = false;
    int32_t m_sharedBlocks = 0;
    int32_t m_ends[MaxSegments + 1] = {};
    RecordAddress m_chains[MaxSegments + 1];
};

bool BlockScan::ReadDefinition(const RecordAddress& address, DirectoryRow& row,
                               std::vector<uint8_t>& definition) {
    if (!m_check.ReadDirectoryRow(m_file->SlotDirectory(), *m_file->SlotDirectoryBuffer(), address, row))
        return false;
    definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    return true;
}

// Stores the definition into the directory record the buffer holds and
// gives it to the open slot.
bool BlockScan::WriteDefinition(int32_t slotNumber, DirectoryRow& row, std::vector<uint8_t>& definition) {
    ListObject* buffer = m_file->SlotDirectoryBuffer();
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

bool BlockScan::WriteHeader() {
    m_file->m_headerChanged = true;
    return m_file->WriteHeaderBlock(m_session) && m_session->FlushUpdate(false) == 0;
}

bool BlockScan::ListDirectories() {
    std::vector<DirectoryEntry> slots;
    int16_t code = m_check.ListDirectory(m_file->SlotDirectory(), IndexOfSlotNumbers, slots);
    if (code == 0)
        code = m_check.ListDirectory(m_file->IndexDirectory(), IndexOfIndexNumbers, m_indexes);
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
        if (entry.number > DataFileCheck::HighestUserSlot || !ReadDefinition(entry.address, row, definition))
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

bool BlockScan::ListedAsBefore() {
    std::vector<DirectoryEntry> slots, indexes;
    if (m_check.ListDirectory(m_file->SlotDirectory(), IndexOfSlotNumbers, slots) != 0 ||
        m_check.ListDirectory(m_file->IndexDirectory(), IndexOfIndexNumbers, indexes) != 0)
        return true; // nothing better to scan by
    auto same = [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return a.number == b.number && SameAddress(a.address, b.address);
    };
    return std::equal(slots.begin(), slots.end(), m_slots.begin(), m_slots.end(),
                      [&](const DirectoryEntry& a, const SlotWork& b) {
                          return same(a, DirectoryEntry{b.number, b.address});
                      }) &&
           std::equal(indexes.begin(), indexes.end(), m_indexes.begin(), m_indexes.end(), same);
}

// Before a repair rebuilds the slots' chains, the record blocks whose
// links both contradict the blocks they name (the block before names
// another as its next, the block after another as its previous, or the
// block claims a chain's head that the slot gives to another): such a
// block is a copy of another block written over it, links and all. The
// record check settles two records that share a piece by it.
void BlockScan::NoteBlocksOffTheirChains() {
    std::map<int32_t, std::set<std::pair<int, int32_t>>> heads;
    for (const SlotWork& work : m_slots) {
        DirectoryRow row;
        std::vector<uint8_t> definition;
        if (!ReadDefinition(work.address, row, definition))
            continue;
        for (int chain = 0; chain < FreeSpaceClassCount; ++chain) {
            RecordAddress head = Unpack(definition.data() + SlotDefinitionChains + 4 * chain);
            heads[work.number].insert({head.segment, head.block});
        }
    }
    // The link at offset of the record block a link names, or none.
    auto linkOf = [&](const RecordAddress& at, int offset, int32_t slot, RecordAddress& link) {
        uint8_t* block = nullptr;
        int16_t pending = m_session->PendingError();
        if (at.segment < 1 || at.segment > m_file->SegmentCount() || at.block <= 0 ||
            at.block >= m_file->m_segmentTable[at.segment].size ||
            !m_cache.GetBlock(m_session, m_file, at.segment, at.block, block, false)) {
            m_session->SetError(pending, true);
            return false;
        }
        if (block[MarkerOffset] != MarkerRecordBlock || DataFileCheck::BlockSlotNumber(block) != slot)
            return false;
        link = Unpack(block + offset);
        return true;
    };
    for (int segment = 1; segment <= m_file->SegmentCount(); ++segment) {
        const int32_t size = std::min<int32_t>(
            m_file->m_segmentTable[segment].size,
            static_cast<int32_t>(std::min<int64_t>(
                MaxSegmentBlocks, (m_file->m_segments[segment].Size() + BlockSize - 1) / BlockSize)));
        for (int32_t number = segment == 1 ? 1 : 0; number < size; ++number) {
            RecordAddress previous, next, back, forth;
            uint8_t* block = nullptr;
            int16_t pending = m_session->PendingError();
            if (!m_cache.GetBlock(m_session, m_file, segment, number, block, false)) {
                m_session->SetError(pending, true);
                continue;
            }
            int32_t slot = DataFileCheck::BlockSlotNumber(block);
            if (block[MarkerOffset] != MarkerRecordBlock || m_slotIndex.count(slot) == 0)
                continue;
            previous = Unpack(block + RecordBlockPrevious);
            next = Unpack(block + RecordBlockNext);
            bool previousHolds = previous.segment == 0
                                     ? heads[slot].count({segment, number}) != 0
                                     : linkOf(previous, RecordBlockNext, slot, forth) &&
                                           forth.segment == segment && forth.block == number;
            bool nextHolds = next.segment == 0 || (linkOf(next, RecordBlockPrevious, slot, back) &&
                                                   back.segment == segment && back.block == number);
            if (!previousHolds && !nextHolds)
                m_check.m_offChainBlocks.insert({segment, number});
        }
    }
}

// --- the blocks --------------------------------------------------------------------------------

// A repair starts from empty free chains with the file marked damaged, so
// that a scan broken off leaves a file that is known to need another.
bool BlockScan::ClearFreeChains() {
    m_file->m_freeChain = RecordAddress();
    for (int segment = 1; segment <= m_file->m_segmentCount; ++segment)
        m_file->m_segmentTable[segment].freeChain = RecordAddress();
    m_file->m_damaged = true;
    return WriteHeader();
}

// The segments from the last to the first; a repair stores each one's
// rebuilt chain and counts as soon as it is done.
bool BlockScan::ScanSegments(int32_t& freeCount) {
    for (int segment = m_file->SegmentCount(); segment >= 1; --segment) {
        ScanSegment(segment, m_ends[segment], m_chains[segment], freeCount);
        if (m_session->PendingError() != 0)
            return false;
        if (!m_repair)
            continue;
        m_file->m_segmentTable[segment].used = m_ends[segment];
        m_file->m_segmentTable[segment].freeChain = m_chains[segment];
        m_file->m_freeCount = freeCount;
        m_file->m_sharedBlockCount = m_sharedBlocks;
        if (!WriteHeader())
            return false;
    }
    return true;
}

// A damaged segment table can give any size. No more blocks are scanned
// than the segment file holds; and when it holds blocks in use past a size
// made too small (record blocks whose records a load still reaches), those
// are scanned too, and the check reports the size: a repair that left them
// out would lose what they hold. A repair gives the segment the size
// scanned, so that taking a block never reads past the file's end and no
// block in use lies past the segment's size.
int32_t BlockScan::ScannedSize(int segment) {
    const int32_t stated = m_file->m_segmentTable[segment].size;
    const int64_t length = m_file->m_segments[segment].Size();
    const int32_t held =
        static_cast<int32_t>(std::min<int64_t>(MaxSegmentBlocks, (length + BlockSize - 1) / BlockSize));
    int32_t size = std::min(stated, held);
    if (held > stated && UsedBlockPast(segment, std::max(stated, 0), held)) {
        m_sizeTooSmall = true;
        if (m_report)
            ReportDataFileProblem(m_file, ProblemFileDamaged, 0, 0,
                                  RecordAddress{static_cast<int16_t>(segment), 0, 0}, stated);
        size = held;
    }
    size = std::max(size, 0);
    // The header stores a segment's size only with a change of structure.
    if (m_repair && size != stated) {
        m_file->m_segmentTable[segment].size = size;
        m_file->m_structureChanged = true;
    }
    return size;
}

// Whether a block from first to end - 1 of the segment is other than free.
bool BlockScan::UsedBlockPast(int segment, int32_t first, int32_t end) {
    for (int32_t number = std::max(first, segment == 1 ? 1 : 0); number < end; ++number) {
        uint8_t* block = nullptr;
        int16_t pending = m_session->PendingError();
        if (!m_cache.GetBlock(m_session, m_file, segment, number, block, false)) {
            m_session->SetError(pending, true);
            continue;
        }
        if (block[MarkerOffset] != MarkerFree)
            return true;
    }
    return false;
}

void BlockScan::ScanSegment(int segment, int32_t& end, RecordAddress& freeChain, int32_t& freeCount) {
    end = ScannedSize(segment);
    freeChain = RecordAddress();
    for (int32_t number = end - 1; number >= 0; --number) {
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
        Found found = Classify(address, block);
        if (found == Found::Failed)
            return;
        if (found == Found::Damaged) {
            if (m_report)
                ReportDataFileProblem(m_file, ProblemDamagedBlock, 0, 0, address);
            if (m_repair)
                MarkDataFileProblemsRepaired(m_file, ProblemDamagedBlock, 0, 0, address);
        }
        if ((found == Found::Free || (found == Found::Damaged && m_repair)) &&
            !FreeScannedBlock(address, block, end, freeChain, freeCount))
            return;
    }
}

// What the block's markers make it (see the table at the top), counted
// where it belongs.
BlockScan::Found BlockScan::Classify(const RecordAddress& address, uint8_t* block) {
    const uint8_t high = block[MarkerOffset];
    const uint8_t low = block[MarkerOffset + 1];
    const bool userSlot = high >= 1 && high <= DataFileCheck::HighestUserSlot;
    if (high == MarkerFree)
        return Found::Free;
    if (userSlot && low != 0)
        return CountPage(high * 256 + low);
    if (userSlot) {
        auto found = m_slotIndex.find(high);
        if (!m_ownOlder[high] || found == m_slotIndex.end())
            return Found::Damaged;
        ++m_slots[found->second].olderBlocks;
        return Found::Used;
    }
    if (high == MarkerOlderSharedRecords) {
        if (!m_sharedInUse)
            return Found::Damaged;
        ++m_sharedBlocks;
        return Found::Used;
    }
    if (high == MarkerRecordBlock)
        return ScanRecordBlock(address, block);
    if (high == MarkerIndexPage)
        return CountPage(static_cast<int32_t>(ReadBigEndian32(block + IndexPlainNumber)));
    return high != low ? Found::Damaged : Found::Used;
}

BlockScan::Found BlockScan::CountPage(int32_t indexNumber) {
    auto found = m_pages.find(indexNumber);
    if (found == m_pages.end())
        return Found::Damaged;
    ++found->second;
    return Found::Used;
}

// Whether a record block is one of long values: what its pieces are, since
// the kind of every piece a block holds is its own (records and long values
// never share a block). Only a block without a piece of either kind goes by
// its stored class, the word a damaged block may have wrong: a block of
// records taken for one of long values would leave its records out of every
// walk of the slot's records, and so out of its indexes.
bool BlockScan::HoldsLongValues(const uint8_t* block, int count) {
    bool records = false, values = false;
    for (int entry = 1; entry <= count; ++entry) {
        int start = DataFileCheck::EntryStartInBlock(block, entry, count);
        if (start < 0 || DataFileSlot::EntrySize(block, entry) <= 0)
            continue;
        uint8_t kind = block[start] & PieceKindMask;
        records = records || kind == PieceKindRecord;
        values = values || kind == PieceKindLongValue;
    }
    if (records != values)
        return values;
    return (ReadBigEndian16(block + RecordBlockWord) >> 11) >= LongValueClassBase;
}

// A record block is counted for its slot; a repair puts it on the slot's
// chain of its free-space class.
BlockScan::Found BlockScan::ScanRecordBlock(const RecordAddress& address, uint8_t* block) {
    auto found = m_slotIndex.find(DataFileCheck::BlockSlotNumber(block));
    // A block of a slot without a usable directory record: its records may
    // be good, so it stays as it is (used, unchained).
    if (found == m_slotIndex.end())
        return Found::Used;
    SlotWork& work = m_slots[found->second];
    if (!m_repair) {
        ++work.recordBlocks;
        return Found::Used;
    }
    int count = DataFileSlot::EntryCount(block);
    int lowest = count > MaxBlockEntries ? 0 : DataFileSlot::LowestDataOffset(block);
    int freeClass =
        count > MaxBlockEntries || lowest < RecordBlockTable + 2 * count || lowest > RecordBlockEnd
            ? -1
            : DataFileSlot::FreeSpaceClassOf(lowest, count);
    if (freeClass < 0)
        return Found::Damaged;
    if (HoldsLongValues(block, count))
        freeClass += LongValueClassBase;
    ++work.recordBlocks;
    return PushOnChain(work, freeClass, address, block) ? Found::Used : Found::Failed;
}

// A free block (or, in a repair, a damaged one, zero-filled) shortens the
// used part when it ends it, else joins the segment's free chain. block is
// its bytes as the scan had them: classifying it used the cache no more.
bool BlockScan::FreeScannedBlock(const RecordAddress& address, uint8_t* block, int32_t& end,
                                 RecordAddress& freeChain, int32_t& freeCount) {
    ++freeCount;
    if (m_repair)
        std::memset(block, 0, BlockSize);
    if (address.block == end - 1) {
        end = address.block;
    } else {
        if (m_repair)
            Pack(freeChain, block + NextBlockOffset);
        freeChain = address;
    }
    if (m_repair)
        BlockCache::MarkDirty(block);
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

// --- the header's counters and chains ----------------------------------------------------------

// A check that found no damage corrects the free-block and shared-block
// counters in the header.
bool BlockScan::CheckCounters(int32_t freeCount, bool& damaged) {
    bool found = m_file->IsDamaged();
    if (found && m_report)
        ReportDataFileProblem(m_file, ProblemFileDamaged);
    CheckFreeChains(found);
    if (found) {
        damaged = true;
        return true;
    }
    if (m_file->m_freeCount == freeCount && m_file->m_sharedBlockCount == m_sharedBlocks)
        return true;
    m_file->m_freeCount = freeCount;
    m_file->m_sharedBlockCount = m_sharedBlocks;
    if (!WriteHeader())
        return false;
    if (m_report)
        ReportDataFileProblem(m_file, ProblemCountersCorrected);
    return true;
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

// --- the slots and indexes ---------------------------------------------------------------------

bool BlockScan::FinishSlots(bool& damaged) {
    for (SlotWork& work : m_slots) {
        if (!m_poller.Step())
            return false;
        FinishSlot(work, damaged);
        if (m_session->PendingError() != 0)
            return false;
    }
    return true;
}

// A repair stores the slot's rebuilt chains and block count; a check
// compares the stored chains with what the scan counted and corrects the
// block count.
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
    if (!ChainsMatch(work, definition)) {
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

// Whether the slot's stored chains link, both ways, exactly the record
// blocks the scan found for it, each on the chain of its class.
bool BlockScan::ChainsMatch(const SlotWork& work, const std::vector<uint8_t>& definition) {
    int32_t chained = 0;
    std::set<std::pair<int, int32_t>> seen;
    for (int chain = 0; chain < FreeSpaceClassCount; ++chain) {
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
                return false;
            }
            RecordAddress back = Unpack(block + RecordBlockPrevious);
            if (block[MarkerOffset] != MarkerRecordBlock ||
                DataFileCheck::BlockSlotNumber(block) != work.number ||
                (ReadBigEndian16(block + RecordBlockWord) >> 11) != chain ||
                back.segment != previous.segment || back.block != previous.block)
                return false;
            ++chained;
            previous = at;
            at = Unpack(block + RecordBlockNext);
        }
    }
    return chained == work.recordBlocks;
}

// Each index's page count in its definition becomes what the scan counted.
void BlockScan::FinishIndexes() {
    for (const DirectoryEntry& entry : m_indexes) {
        DirectoryRow row;
        if (!m_check.ReadDirectoryRow(m_file->IndexDirectory(), *m_file->IndexDirectoryBuffer(),
                                      entry.address, row))
            continue;
        // A damaged entry of the by-number index may name another index's
        // record: its definition is not this index's to count or to take.
        if (row.number != entry.number)
            continue;
        std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
        int32_t counted = m_pages[entry.number];
        if (static_cast<int32_t>(ReadBigEndian32(definition.data() + IndexDefinitionPageCount)) == counted)
            continue;
        WriteBigEndian32(counted, definition.data() + IndexDefinitionPageCount);
        StorePageCount(entry, row, definition);
    }
}

void BlockScan::StorePageCount(const DirectoryEntry& entry, DirectoryRow& row,
                               std::vector<uint8_t>& definition) {
    ListObject* buffer = m_file->IndexDirectoryBuffer();
    row.SetBinary(IndexColumnDefinition, definition.data(), IndexDefinitionSize);
    row.Write(*buffer);
    m_file->IndexDirectory()->UpdateRecord(m_session, *buffer, false);
    // The open cursor counts from the stored figure.
    DataFileSlot* slot = m_file->FindSlot(m_session, row.Integer(IndexColumnSlot), false);
    IndexCursor* cursor = slot == nullptr ? nullptr : slot->FindCursor(entry.number);
    if (cursor == nullptr)
        return;
    std::vector<uint8_t> segments = row.Binary(IndexColumnSegments, 74);
    int16_t keep = m_session->PendingError();
    if (!cursor->TakeDefinition(m_session, definition.data(), segments.data(), 74))
        m_session->SetError(keep, true);
}

// --- the scan ----------------------------------------------------------------------------------

bool BlockScan::Run(bool& damaged) {
    if (m_file->SlotDirectory() == nullptr || m_file->IndexDirectory() == nullptr ||
        m_file->SlotDirectoryBuffer() == nullptr || m_file->IndexDirectoryBuffer() == nullptr) {
        m_session->SetError(ErrorDirectoryIndexDamaged);
        return false;
    }
    // Open slots hand their changes to the directory first, and blocks this
    // update gave back join their free chains, so that what the scan reads
    // and counts is current.
    m_file->ChainFreedBlocks(m_session);
    if (!m_file->WriteSlotDefinitions(m_session) || !ListDirectories())
        return false;
    if (m_repair)
        NoteBlocksOffTheirChains();
    if (m_repair && !ClearFreeChains())
        return false;
    int32_t freeCount = 0;
    if (!ScanSegments(freeCount))
        return false;
    if (m_sizeTooSmall && !m_repair)
        damaged = true;
    if (!m_repair) {
        if (!CheckCounters(freeCount, damaged))
            return false;
    } else {
        MarkDataFileProblemsRepaired(m_file, ProblemFileDamaged);
    }
    if (!FinishSlots(damaged))
        return false;
    FinishIndexes();
    if (m_repair && m_session->PendingError() == 0) {
        m_file->m_damaged = false;
        m_file->m_headerChanged = true;
        m_file->WriteHeaderBlock(m_session);
    }
    return m_session->PendingError() == 0;
}

// No block past a segment file's end holds anything (check rule 1), so a
// stated size or use past it is taken down to the end. The block scan gives
// each segment its scanned size too, but the directories' indexes are
// refilled before it: a size at the limit, or a use past the end, refused
// them a block, and the repair ended with the file worse than before.
bool DataFileCheck::FitSegmentsToFiles() {
    bool changed = false;
    for (int segment = 1; segment <= m_file->m_segmentCount; ++segment) {
        SegmentState& state = m_file->m_segmentTable[segment];
        const int32_t held = static_cast<int32_t>(std::min<int64_t>(
            MaxSegmentBlocks, (m_file->m_segments[segment].Size() + BlockSize - 1) / BlockSize));
        if (state.size > held) {
            state.size = held;
            m_file->m_structureChanged = changed = true;
        }
        if (state.used > state.size) {
            state.used = state.size;
            changed = true;
        }
    }
    if (!changed)
        return true;
    m_file->m_headerChanged = true;
    return m_file->WriteHeaderBlock(m_session) && m_session->FlushUpdate(false) == 0;
}

bool DataFileCheck::ScanBlocks(bool report, bool repair, bool& damaged) {
    if (repair && !FitSegmentsToFiles())
        return false;
    // A repair first gives the directories back their own indexes, without
    // which no slot or index can be listed.
    if (repair && !RestoreDirectoryIndexes(report))
        return false;
    DataFileSlot* directories[] = {m_file->m_slotDirectorySlot, m_file->m_indexDirectorySlot};
    for (int pass = 0;; ++pass) {
        BlockScan scan(*this, m_file, m_session, report && pass == 0, repair);
        bool ok = scan.Run(damaged);
        // A directory record whose number another record carries too is
        // dropped before the directories' indexes are refilled.
        for (DataFileSlot* directory : directories) {
            if (!ok || !repair || directory == nullptr)
                break;
            ok = SettleDuplicateNumbers(directory, report && pass == 0, damaged);
        }
        // The directories' own indexes.
        for (DataFileSlot* directory : directories) {
            if (!ok || directory == nullptr)
                break;
            ok = m_file->CheckSlotIndexes(m_session, directory->SlotNumber(), report && pass == 0, repair,
                                          false, damaged);
        }
        ok = ok && m_session->PendingError() == 0;
        // A damaged directory index lists other slots and indexes than the
        // directories hold: the scan then left the blocks of those it did
        // not list off their chains, and the record checks and index
        // rebuilds after it would walk the chains as the damage left them,
        // and lose the records past a foreign block. Once the repair has
        // refilled the directories' indexes from their records, the scan is
        // made again over what they now list.
        if (!ok || !repair || pass > 0 || scan.ListedAsBefore())
            return ok;
    }
}
