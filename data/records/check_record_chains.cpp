// The record chains of a slot: every record block the slot's chains hold,
// every record's first piece and the continuation chain behind it, the
// slot's counts, and the records that carry the same number.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/rows/packed_row_codec.h"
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

// One record block under check, and what its records add to the slot's counts.
struct DataFileCheck::CheckedRecord {
    int32_t slotNumber = 0;
    RecordAddress block;
    uint8_t* copy = nullptr; // the block's bytes as read at the start
    bool report = false, repair = false, damaged = false;
    RecordCounts counts;
};

// What the walk of a slot's chains found.
struct DataFileCheck::SlotRecordCount {
    RecordCounts counts;
    bool found = false;
    PieceClaims claims;
};

// --- one record block --------------------------------------------------------------------------

bool DataFileCheck::CheckRecordBlock(int32_t slotNumber, const RecordAddress& address, bool report,
                                     bool repair, bool& damaged, RecordAddress& next, int32_t& records,
                                     int64_t& bytes, int32_t& highest, PieceClaims* claims) {
    next = RecordAddress();
    uint8_t* data = nullptr;
    int16_t pending = m_session->PendingError();
    bool readable = address.segment >= 1 && address.segment <= m_file->m_segmentCount && address.block >= 0 &&
                    address.block < m_file->m_segmentTable[address.segment].size &&
                    m_cache.GetBlock(m_session, m_file, address.segment, address.block, data, false);
    if (!readable)
        m_session->SetError(pending, true);
    RecordAddress link = readable ? Unpack(data + RecordBlockNext) : RecordAddress();
    if (!readable || data[MarkerOffset] != MarkerRecordBlock || BlockSlotNumber(data) != slotNumber ||
        (link.segment == address.segment && link.block == address.block)) {
        damaged = true;
        if (report)
            ReportDataFileProblem(m_file, ProblemForeignChainBlock, slotNumber, 0, address);
        return true;
    }
    next = link;
    uint8_t block[BlockSize];
    std::memcpy(block, data, BlockSize);
    if (DataFileSlot::EntryCount(block) > MaxBlockEntries ||
        !EntryTableSound(block, slotNumber, address, report, repair, damaged, claims))
        return true;
    CheckedRecord record;
    record.slotNumber = slotNumber;
    record.block = address;
    record.copy = block;
    record.report = report;
    record.repair = repair;
    for (int entry = DataFileSlot::EntryCount(block); entry >= 1; --entry)
        CheckRecordEntry(record, entry, claims);
    damaged = damaged || record.damaged;
    records += record.counts.records;
    bytes += record.counts.bytes;
    highest = std::max(highest, record.counts.highest);
    return true;
}

// False when the entries do not start in descending order inside the data
// area; a repair then empties the table.
bool DataFileCheck::EntryTableSound(const uint8_t* block, int32_t slotNumber, const RecordAddress& address,
                                    bool report, bool repair, bool& damaged, PieceClaims* claims) {
    const int count = DataFileSlot::EntryCount(block);
    for (int entry = 1, previous = RecordBlockEnd; entry <= count; ++entry) {
        int start = DataFileSlot::EntryStart(block, entry);
        if (start >= RecordBlockTable + 2 * count && start <= previous) {
            previous = start;
            continue;
        }
        damaged = true;
        if (report)
            ReportDataFileProblem(m_file, ProblemEntryTable, slotNumber, 0, address);
        uint8_t* data = nullptr;
        if (repair && m_cache.GetBlock(m_session, m_file, address.segment, address.block, data, false)) {
            WriteBigEndian16(static_cast<uint16_t>(ReadBigEndian16(data + RecordBlockWord) & 0xF800),
                             data + RecordBlockWord);
            BlockCache::MarkDirty(data);
            MarkDataFileProblemsRepaired(m_file, ProblemEntryTable, slotNumber, 0, address);
            if (claims != nullptr)
                claims->tableEmptied = true;
        }
        return false;
    }
    return true;
}

// A repair marks the record's first piece as dropped, in the cache and in
// the copy being checked.
void DataFileCheck::DropCheckedRecord(CheckedRecord& record, int entry, int16_t kind) {
    uint8_t* data = nullptr;
    const RecordAddress& at = record.block;
    if (!record.repair || !m_cache.GetBlock(m_session, m_file, at.segment, at.block, data, false))
        return;
    data[DataFileSlot::EntryStart(data, entry)] = DroppedRecordFlag;
    record.copy[DataFileSlot::EntryStart(record.copy, entry)] = DroppedRecordFlag;
    BlockCache::MarkDirty(data);
    MarkDataFileProblemsRepaired(m_file, kind, record.slotNumber, 0,
                                 RecordAddress{at.segment, static_cast<int16_t>(entry), at.block});
}

void DataFileCheck::CheckRecordEntry(CheckedRecord& record, int entry, PieceClaims* claims) {
    const uint8_t* block = record.copy;
    int start = DataFileSlot::EntryStart(block, entry);
    int size = DataFileSlot::EntrySize(block, entry);
    if (size <= 0)
        return;
    uint8_t flags = block[start];
    bool continues = (flags & PieceLast) == 0;
    record.counts.bytes += size - 1 - (continues ? 4 : 0);
    if ((flags & PieceFirst) == 0 || (flags & PieceKindMask) != PieceKindRecord)
        return;
    RecordAddress here{record.block.segment, static_cast<int16_t>(entry), record.block.block};
    if (size < (continues ? 9 : 5)) {
        record.damaged = true;
        if (record.report)
            ReportDataFileProblem(m_file, ProblemFirstEntryShort, record.slotNumber, 0, here);
        DropCheckedRecord(record, entry, ProblemFirstEntryShort);
        return;
    }
    // The record's row follows: its header length byte, then header word
    // 1, the record number.
    const uint8_t* row = block + start + 1 + (continues ? 4 : 0);
    int32_t number =
        row[0] >= 4 && size >= (continues ? 10 : 6) ? static_cast<int32_t>(ReadBigEndian32(row + 1)) : 0;
    ++record.counts.records;
    record.counts.highest = std::max(record.counts.highest, number);
    // The record's bytes, gathered along its chain: a chain whose pieces
    // were written at different times can be whole as a chain and still
    // not make one row.
    std::vector<uint8_t> gathered(row, block + start + size);
    std::vector<PieceKey> pieces;
    bool broken = !GatherChain(record.slotNumber, continues ? Unpack(block + start + 1) : RecordAddress(),
                               gathered, pieces);
    bool endLost = false;
    if (!broken && !WalkPackedEntries(gathered.data(), static_cast<int32_t>(gathered.size()),
                                      [](int, uint8_t, const uint8_t*, int32_t) {})) {
        endLost = RowWholeButItsEnd(gathered);
        broken = !endLost;
    }
    if (!broken && claims != nullptr) {
        ClaimPieces(*claims, pieces, here);
        claims->endsWithBytes[PieceKeyOf(here)] = endLost || RowEndsWithItsBytes(gathered);
    }
    if (broken || endLost) {
        record.damaged = true;
        if (record.report)
            ReportDataFileProblem(m_file, ProblemChainBroken, record.slotNumber, 0, here, number);
    }
    if (broken) {
        DropCheckedRecord(record, entry, ProblemChainBroken);
        --record.counts.records;
    } else if (endLost && record.repair && PutBackRowEnd(record, start, size, pieces)) {
        MarkDataFileProblemsRepaired(m_file, ProblemChainBroken, record.slotNumber, 0, here);
    }
}

// Whether every entry of a gathered row reads up to its last byte, which
// then holds something other than the end: the one byte lost of a record
// whose values all read.
bool DataFileCheck::RowWholeButItsEnd(const std::vector<uint8_t>& row) {
    const int32_t length = static_cast<int32_t>(row.size());
    if (length < 2 || 1 + row[0] >= length)
        return false;
    const int32_t limit = length - 1;
    PackedEntry entry;
    for (int32_t offset = 1 + row[0]; offset < limit; offset += entry.size)
        if (!ReadPackedEntry(row.data(), limit, offset, entry) || IsPackedEndLead(entry.lead))
            return false;
    return true;
}

// A repair writes the end byte back into the last byte of the record's
// last piece (of the first piece, when it is the only one).
bool DataFileCheck::PutBackRowEnd(CheckedRecord& record, int start, int size,
                                  const std::vector<PieceKey>& pieces) {
    RecordAddress at = record.block;
    int last = start + size - 1;
    if (!pieces.empty())
        at = RecordAddress{static_cast<int16_t>(std::get<0>(pieces.back())),
                           static_cast<int16_t>(std::get<1>(pieces.back())), std::get<2>(pieces.back())};
    uint8_t* data = nullptr;
    if (!m_cache.GetBlock(m_session, m_file, at.segment, at.block, data, false))
        return false;
    if (!pieces.empty())
        last = DataFileSlot::EntryStart(data, at.offset) + DataFileSlot::EntrySize(data, at.offset) - 1;
    data[last] = PackedEndByte;
    if (pieces.empty())
        record.copy[last] = PackedEndByte;
    BlockCache::MarkDirty(data);
    return true;
}

// The pieces become the record's; a piece another record holds too makes
// the two a pair of records that share a piece, settled once the slot's
// chains are walked.
void DataFileCheck::ClaimPieces(PieceClaims& claims, const std::vector<PieceKey>& pieces,
                                const RecordAddress& first) {
    std::vector<PieceKey>& chain = claims.chains[PieceKeyOf(first)];
    chain = pieces;
    for (const PieceKey& key : pieces) {
        auto [owner, added] = claims.owners.emplace(key, first);
        if (!added && !SameAddress(owner->second, first))
            claims.sharing.emplace_back(owner->second, first);
    }
}

// Whether the row's end byte is its last byte, or is followed by no more
// than the zero bytes that fill a last piece up to its least size.
bool DataFileCheck::RowEndsWithItsBytes(const std::vector<uint8_t>& row) {
    const int32_t length = static_cast<int32_t>(row.size());
    if (length < 2 || 1 + row[0] >= length)
        return false;
    PackedEntry entry;
    int32_t offset = 1 + row[0];
    for (; offset < length; offset += entry.size) {
        if (!ReadPackedEntry(row.data(), length, offset, entry))
            return false;
        if (IsPackedEndLead(entry.lead))
            break;
    }
    if (offset >= length || row[static_cast<size_t>(offset)] != PackedEndByte)
        return false;
    return length - 1 - offset < MinLastPieceData &&
           std::all_of(row.begin() + offset + 1, row.end(), [](uint8_t byte) { return byte == 0; });
}

// Follows a continuation chain from its first continuation piece, adding
// each piece's bytes; false when the chain is broken.
bool DataFileCheck::GatherChain(int32_t slotNumber, RecordAddress piece, std::vector<uint8_t>& gathered,
                                std::vector<PieceKey>& pieces) {
    std::set<PieceKey> seen;
    while (piece.segment != 0) {
        uint8_t* other = nullptr;
        int16_t keep = m_session->PendingError();
        if (piece.segment > m_file->m_segmentCount || piece.block < 0 ||
            piece.block >= m_file->m_segmentTable[piece.segment].size ||
            !seen.insert(PieceKeyOf(piece)).second ||
            !m_cache.GetBlock(m_session, m_file, piece.segment, piece.block, other, false)) {
            m_session->SetError(keep, true);
            return false;
        }
        int otherCount = DataFileSlot::EntryCount(other);
        if (other[MarkerOffset] != MarkerRecordBlock || BlockSlotNumber(other) != slotNumber ||
            otherCount > MaxBlockEntries || piece.offset < 1 || piece.offset > otherCount)
            return false;
        int pieceStart = DataFileSlot::EntryStart(other, piece.offset);
        int pieceSize = DataFileSlot::EntrySize(other, piece.offset);
        // A damaged entry table can place the piece outside the block:
        // its flags are read only once it lies inside.
        if (pieceStart < RecordBlockTable + 2 * otherCount || pieceSize <= 0 ||
            pieceStart + pieceSize > RecordBlockEnd)
            return false;
        uint8_t pieceFlags = other[pieceStart];
        bool more = (pieceFlags & PieceLast) == 0;
        if ((pieceFlags & PieceFirst) != 0 || (more && pieceSize < 5))
            return false;
        pieces.push_back(PieceKeyOf(piece));
        gathered.insert(gathered.end(), other + pieceStart + 1 + (more ? 4 : 0),
                        other + pieceStart + pieceSize);
        if (!more)
            break;
        piece = Unpack(other + pieceStart + 1);
    }
    return true;
}

// --- one slot ---------------------------------------------------------------------------------

bool DataFileCheck::CheckSlotRecords(int32_t slotNumber, bool report, bool repair, bool& damaged,
                                     bool& overflow) {
    overflow = false;
    if (m_file->m_slotDirectorySlot == nullptr ||
        m_file->m_slotDirectorySlot->FindCursor(IndexOfSlotNumbers) == nullptr) {
        m_session->SetError(ErrorDirectoryIndexDamaged);
        return false;
    }
    if (repair)
        SettleSlotDuplicatesFirst(slotNumber, report, damaged);
    if (!m_file->WriteSlotDefinitions(m_session))
        return false;
    DirectoryEntry entry;
    DirectoryRow row;
    if (!ReadSlotEntry(slotNumber, report, repair, damaged, entry, row))
        return false;
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    SlotRecordCount count;
    if (!WalkSlotChains(slotNumber, definition, report, repair, count))
        return false;
    DropSharingRecords(slotNumber, report, repair, count);
    if (count.found)
        damaged = true;
    const bool older = definition[SlotDefinitionShared] != 0;
    if (static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionHighest)) <
        count.counts.highest) {
        overflow = true;
        if (report && !older) {
            ReportDataFileProblem(m_file, ProblemNumberOverflow, slotNumber);
            damaged = true;
            count.found = true;
        }
    }
    if (older || (count.found && !repair))
        return m_session->PendingError() == 0;
    return StoreSlotCounts(slotNumber, entry, row, definition, report, overflow, count);
}

// Records that carry the same number are settled first, so that the counts
// of a repair and the index rebuilds after see one record a number.
void DataFileCheck::SettleSlotDuplicatesFirst(int32_t slotNumber, bool report, bool& damaged) {
    int16_t pending = m_session->PendingError();
    bool wasOpen = m_file->FindSlot(m_session, slotNumber, false) != nullptr;
    DataFileSlot* slot = m_file->FindSlot(m_session, slotNumber, true);
    if (slot != nullptr && slot->Refresh(m_session, false, true))
        SettleDuplicateNumbers(slot, report, damaged);
    if (m_session->PendingError() != 0 && m_session->PendingError() != pending)
        m_session->SetError(pending, true);
    if (slot != nullptr && !wasOpen && slot != m_file->m_slotDirectorySlot &&
        slot != m_file->m_indexDirectorySlot) {
        if (slot->IsChanged())
            slot->WriteDefinition(m_session);
        if (slot->FirstBuffer() == nullptr)
            m_file->CloseSlot(slot);
    }
}

// The slot's directory record, read into the row; false when the slot is
// not listed (a repair dropped its record: nothing to check) or its record
// cannot be used (a repair drops it, which leaves the slot unlisted; its
// blocks stay as they are).
bool DataFileCheck::ReadSlotEntry(int32_t slotNumber, bool report, bool repair, bool& damaged,
                                  DirectoryEntry& entry, DirectoryRow& row) {
    std::vector<DirectoryEntry> slots;
    ListDirectory(m_file->m_slotDirectorySlot, IndexOfSlotNumbers, slots);
    auto listed = std::find_if(slots.rbegin(), slots.rend(), [&](const DirectoryEntry& candidate) {
        return candidate.number == slotNumber;
    });
    if (listed == slots.rend())
        return false;
    entry = *listed;
    if (ReadDirectoryRow(m_file->m_slotDirectorySlot, *m_file->m_slotBuffer, entry.address, row))
        return true;
    damaged = true;
    if (report)
        ReportDataFileProblem(m_file, ProblemChainsDamaged, slotNumber);
    if (repair)
        DropDirectoryRecord(slotNumber, entry.address);
    return false;
}

// Walks every record block of the slot's chains. A repair that empties a
// damaged entry table breaks the records whose pieces lay there, and those
// met before it were taken as whole: the walk is made once more, and counts
// what is left. False when the check was broken off.
bool DataFileCheck::WalkSlotChains(int32_t slotNumber, const std::vector<uint8_t>& definition, bool report,
                                   bool repair, SlotRecordCount& count) {
    StepPoller poller(m_session, repair);
    for (int pass = 0; pass < 2; ++pass) {
        count.claims = PieceClaims();
        count.counts = RecordCounts();
        for (int chain = 0; chain < FreeSpaceClassCount; ++chain) {
            RecordAddress at = Unpack(definition.data() + SlotDefinitionChains + 4 * chain);
            std::set<std::pair<int, int32_t>> seen;
            while (at.segment != 0 && seen.insert({at.segment, at.block}).second) {
                if (!poller.Step())
                    return false;
                RecordAddress next;
                CheckRecordBlock(slotNumber, at, report, repair, count.found, next, count.counts.records,
                                 count.counts.bytes, count.counts.highest, &count.claims);
                at = next;
            }
        }
        if (!repair || !count.claims.tableEmptied)
            break;
    }
    return true;
}

// Of two records that share a piece, the one whose chain runs through a
// block that is not as the slot's number index has it loses the piece: a
// block written over with a copy of another of the slot's blocks leads the
// chain of its record on through the other's pieces, and its first pieces
// (or the copies of the other's) are not where the index files them. When
// the blocks tell nothing (they hold no first pieces), the record whose row
// ends with its bytes keeps the piece: the other's bytes run on past its
// own end into the other record's. When neither tells, the bytes of either
// may be the other's (a crash between the blocks of one commit leaves a
// piece freed and taken again while an old record still names it), and
// both are dropped.
void DataFileCheck::DropSharingRecords(int32_t slotNumber, bool report, bool repair, SlotRecordCount& count) {
    if (count.claims.sharing.empty())
        return;
    count.found = true;
    std::map<std::pair<int, int32_t>, bool> blocks;
    std::map<PieceKey, int32_t> named = NamedFirstPieces(slotNumber, count.counts.records);
    auto asIndexed = [&](const RecordAddress& first) {
        std::vector<std::pair<int, int32_t>> chain{{first.segment, first.block}};
        for (const PieceKey& piece : count.claims.chains[PieceKeyOf(first)])
            chain.emplace_back(std::get<0>(piece), std::get<2>(piece));
        return std::all_of(chain.begin(), chain.end(), [&](const std::pair<int, int32_t>& block) {
            if (m_offChainBlocks.count(block) != 0)
                return false;
            auto known = blocks.find(block);
            if (known == blocks.end())
                known = blocks.emplace(block, BlockAsIndexed(block.first, block.second, named)).first;
            return known->second;
        });
    };
    std::set<PieceKey> dropped;
    for (const auto& [earlier, later] : count.claims.sharing) {
        bool keepEarlier = asIndexed(earlier), keepLater = asIndexed(later);
        if (keepEarlier == keepLater) {
            keepEarlier = count.claims.endsWithBytes[PieceKeyOf(earlier)];
            keepLater = count.claims.endsWithBytes[PieceKeyOf(later)];
        }
        for (bool isEarlier : {true, false}) {
            const RecordAddress& first = isEarlier ? earlier : later;
            if (keepEarlier != keepLater && (isEarlier ? keepEarlier : keepLater))
                continue;
            if (!dropped.insert(PieceKeyOf(first)).second)
                continue;
            if (report)
                ReportDataFileProblem(m_file, ProblemChainBroken, slotNumber, 0, first);
            if (repair && DropRecordAt(first)) {
                --count.counts.records;
                MarkDataFileProblemsRepaired(m_file, ProblemChainBroken, slotNumber, 0, first);
            }
        }
    }
}

// The first pieces the slot's number index files its records at, with
// their numbers (the slot opened for it when it is not open).
std::map<PieceKey, int32_t> DataFileCheck::NamedFirstPieces(int32_t slotNumber, int32_t records) {
    int16_t pending = m_session->PendingError();
    bool wasOpen = m_file->FindSlot(m_session, slotNumber, false) != nullptr;
    DataFileSlot* slot = m_file->FindSlot(m_session, slotNumber, true);
    std::map<PieceKey, int32_t> named;
    if (slot != nullptr && slot->Refresh(m_session, false, true))
        named = NumbersIndexed(slot, static_cast<size_t>(std::max(records, 0)) * 2 + 16);
    m_session->SetError(pending, true);
    if (slot != nullptr && !wasOpen && slot != m_file->m_slotDirectorySlot &&
        slot != m_file->m_indexDirectorySlot && slot->FirstBuffer() == nullptr)
        m_file->CloseSlot(slot);
    return named;
}

// Whether every first piece of the block is filed by the number index
// under the number it carries, and every entry the index names in the
// block is such a first piece.
bool DataFileCheck::BlockAsIndexed(int segment, int32_t number, const std::map<PieceKey, int32_t>& named) {
    uint8_t* data = nullptr;
    int16_t pending = m_session->PendingError();
    if (!m_cache.GetBlock(m_session, m_file, segment, number, data, false)) {
        m_session->SetError(pending, true);
        return false;
    }
    const int count = DataFileSlot::EntryCount(data);
    if (count > MaxBlockEntries)
        return false;
    int firsts = 0;
    for (int entry = 1; entry <= count; ++entry) {
        int start = EntryStartInBlock(data, entry, count);
        if (start < 0 || DataFileSlot::EntrySize(data, entry) <= 0 || (data[start] & PieceFirst) == 0 ||
            (data[start] & PieceKindMask) != PieceKindRecord)
            continue;
        const uint8_t* row = FirstPieceRow(data, entry);
        auto filed = named.find(PieceKey(segment, entry, number));
        if (row == nullptr || filed == named.end() ||
            filed->second != static_cast<int32_t>(ReadBigEndian32(row + 1)))
            return false;
        ++firsts;
    }
    int filed = 0;
    for (auto at = named.lower_bound(PieceKey(segment, 0, 0));
         at != named.end() && std::get<0>(at->first) == segment; ++at)
        filed += std::get<2>(at->first) == number ? 1 : 0;
    return filed == firsts;
}

// Stores the counts the walk found into the slot's definition when they
// differ from it (with an overflow also the highest record number).
bool DataFileCheck::StoreSlotCounts(int32_t slotNumber, const DirectoryEntry& entry, DirectoryRow& row,
                                    std::vector<uint8_t>& definition, bool report, bool overflow,
                                    const SlotRecordCount& count) {
    int32_t storedRecords = static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionRecords));
    int32_t storedBytes = static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionDataBytes));
    if (count.counts.records == storedRecords && static_cast<int32_t>(count.counts.bytes) == storedBytes &&
        !overflow)
        return m_session->PendingError() == 0;
    WriteBigEndian32(count.counts.records, definition.data() + SlotDefinitionRecords);
    WriteBigEndian32(static_cast<int32_t>(count.counts.bytes), definition.data() + SlotDefinitionDataBytes);
    if (overflow)
        WriteBigEndian32(count.counts.highest, definition.data() + SlotDefinitionHighest);
    // The buffer may have been used for other records meanwhile.
    ListObject& buffer = *m_file->m_slotBuffer;
    if (m_file->m_slotDirectorySlot->ReadRecord(m_session, buffer, entry.address) != 0) {
        m_session->SetError(SlotRecordDamaged);
        return false;
    }
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.Write(buffer);
    if (m_file->m_slotDirectorySlot->UpdateRecord(m_session, buffer, false) != 0)
        return false;
    DataFileSlot* open = m_file->FindSlot(m_session, slotNumber, false);
    if (open != nullptr) {
        open->ReadDefinition(definition.data(), SlotDefinitionSize);
        open->ClearChanged();
    }
    if (report && count.counts.records != storedRecords)
        ReportDataFileProblem(m_file, ProblemSlotCountsCorrected, slotNumber);
    MarkDataFileProblemsRepaired(m_file, ProblemNumberOverflow, slotNumber);
    return m_session->PendingError() == 0;
}

// --- records that carry the same number --------------------------------------------------------

namespace {

// The copy that keeps the number: the one the open slots' own directory
// record names, else the one the number index files under the number (met
// on its walk, or found by the number where a damaged page cut the walk
// short), else the first in block order that the index files under no
// other number (a block copied over another's keeps the other's entries).
size_t ChooseKeptCopy(const std::vector<DataFileCheck::NumberedCopy>& copies, int32_t number,
                      const std::map<int32_t, RecordAddress>& ownRecords,
                      const std::map<PieceKey, int32_t>& named, const RecordAddress& found) {
    auto own = ownRecords.find(number);
    for (size_t i = 0; i < copies.size() && own != ownRecords.end(); ++i)
        if (SameAddress(copies[i].address, own->second))
            return i;
    for (size_t i = 0; i < copies.size(); ++i) {
        auto entry = named.find(PieceKeyOf(copies[i].address));
        if (entry != named.end() && entry->second == number)
            return i;
    }
    for (size_t i = 0; i < copies.size(); ++i)
        if (found.segment != 0 && SameAddress(copies[i].address, found))
            return i;
    for (size_t i = 0; i < copies.size(); ++i)
        if (named.count(PieceKeyOf(copies[i].address)) == 0)
            return i;
    return 0;
}

} // namespace

bool DataFileCheck::SettleDuplicateNumbers(DataFileSlot* slot, bool report, bool& damaged) {
    std::map<int32_t, std::vector<NumberedCopy>> byNumber;
    int32_t highest = slot->m_highestRecordNumber;
    bool duplicates = CollectNumbers(slot, byNumber, highest);
    if (m_session->PendingError() != 0)
        return false;
    if (!duplicates)
        return true;
    // Where the stored structures already point: the open slots' own
    // directory records, and the entries of the slot's number index (a
    // record whose number was damaged is still filed under its old one).
    std::map<int32_t, RecordAddress> ownRecords = OwnDirectoryRecords(slot);
    size_t limit = 0;
    for (const auto& entry : byNumber)
        limit += entry.second.size();
    std::map<PieceKey, int32_t> named = NumbersIndexed(slot, limit);
    for (auto& [number, copies] : byNumber) {
        if (copies.size() < 2)
            continue;
        damaged = true;
        std::sort(copies.begin(), copies.end(), [&](const NumberedCopy& a, const NumberedCopy& b) {
            return std::make_tuple(a.address.segment, a.address.block, a.address.offset) <
                   std::make_tuple(b.address.segment, b.address.block, b.address.offset);
        });
        size_t keep = ChooseKeptCopy(copies, number, ownRecords, named, NumberFiledAt(slot, number));
        if (!SettleCopies(slot, number, copies, keep, report, highest))
            return false;
    }
    return m_session->PendingError() == 0;
}

// Every record of the slot by its number, each record taken once (damaged
// links can lead two chains through one block); true when a number is
// carried more than once.
bool DataFileCheck::CollectNumbers(DataFileSlot* slot, std::map<int32_t, std::vector<NumberedCopy>>& byNumber,
                                   int32_t& highest) {
    bool duplicates = false;
    std::set<PieceKey> met;
    slot->WalkRecords(m_session, [&](const RecordAddress& at) {
        if (!met.insert(PieceKeyOf(at)).second)
            return true;
        uint8_t* data = nullptr;
        int16_t pending = m_session->PendingError();
        if (!m_cache.GetBlock(m_session, m_file, at.segment, at.block, data, false)) {
            m_session->SetError(pending, true);
            return true;
        }
        const uint8_t* row = FirstPieceRow(data, at.offset);
        if (row == nullptr)
            return true;
        int32_t number = static_cast<int32_t>(ReadBigEndian32(row + 1));
        int start = EntryStartInBlock(data, at.offset, DataFileSlot::EntryCount(data));
        NumberedCopy copy{at, RecordAddress()};
        if ((data[start] & PieceLast) == 0)
            copy.next = Unpack(data + start + 1);
        std::vector<NumberedCopy>& copies = byNumber[number];
        copies.push_back(copy);
        duplicates = duplicates || copies.size() > 1;
        highest = std::max(highest, number);
        return true;
    });
    return duplicates;
}

// The directory records the open slots (or their indexes) were opened from.
std::map<int32_t, RecordAddress> DataFileCheck::OwnDirectoryRecords(DataFileSlot* slot) {
    std::map<int32_t, RecordAddress> ownRecords;
    for (DataFileSlot* open : m_file->m_openSlots) {
        if (slot == m_file->m_slotDirectorySlot)
            ownRecords[open->SlotNumber()] = open->m_directoryAddress;
        if (slot == m_file->m_indexDirectorySlot)
            for (const auto& cursor : open->Cursors())
                ownRecords[cursor->IndexNumber()] = cursor->DirectoryRecord();
    }
    return ownRecords;
}

// The number each entry of the slot's number index files its record under.
// A damaged tree may link in a circle: no more steps than records.
std::map<PieceKey, int32_t> DataFileCheck::NumbersIndexed(DataFileSlot* slot, size_t limit) {
    std::map<PieceKey, int32_t> named;
    IndexCursor* numbers = slot == m_file->m_slotDirectorySlot    ? slot->FindCursor(IndexOfSlotNumbers)
                           : slot == m_file->m_indexDirectorySlot ? slot->FindCursor(IndexOfIndexNumbers)
                                                                  : slot->RecordNumberCursor();
    if (numbers == nullptr)
        return named;
    int16_t pending = m_session->PendingError();
    int length = numbers->KeyLength();
    std::vector<uint8_t> probe(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    int16_t code = numbers->Find(FindFirst, m_session, probe.data(), length, address, found.data());
    for (size_t steps = 0; (code == 0 || code == DataFoundEqual) && steps <= limit; ++steps) {
        if (length >= 4)
            named[PieceKeyOf(address)] = static_cast<int32_t>(ReadBigEndian32(found.data()));
        probe = found;
        code = numbers->Find(FindNext, m_session, probe.data(), length, address, found.data());
    }
    m_session->SetError(pending, true);
    return named;
}

// Every copy but the kept one: dropped when it shares the kept one's
// continuation pieces or lies in a directory, else given a new number (the
// copy's record number lies in its first piece, in place). False when a
// block cannot be read.
RecordAddress DataFileCheck::NumberFiledAt(DataFileSlot* slot, int32_t number) {
    RecordAddress address;
    IndexCursor* numbers = slot == m_file->m_slotDirectorySlot    ? slot->FindCursor(IndexOfSlotNumbers)
                           : slot == m_file->m_indexDirectorySlot ? slot->FindCursor(IndexOfIndexNumbers)
                                                                  : slot->RecordNumberCursor();
    if (numbers == nullptr || numbers->KeyLength() < 4)
        return address;
    int16_t pending = m_session->PendingError();
    const int length = numbers->KeyLength();
    std::vector<uint8_t> probe(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    WriteBigEndian32(number, probe.data());
    int16_t code = numbers->Find(FindByKey, m_session, probe.data(), length, address, found.data());
    m_session->SetError(pending, true);
    if ((code != 0 && code != DataFoundEqual) ||
        static_cast<int32_t>(ReadBigEndian32(found.data())) != number)
        return RecordAddress();
    return address;
}

bool DataFileCheck::SettleCopies(DataFileSlot* slot, int32_t number, std::vector<NumberedCopy>& copies,
                                 size_t keep, bool report, int32_t& highest) {
    const bool directory = slot == m_file->m_slotDirectorySlot || slot == m_file->m_indexDirectorySlot;
    const int32_t slotNumber = slot->SlotNumber();
    const NumberedCopy& kept = copies[keep];
    for (size_t i = 0; i < copies.size(); ++i) {
        const NumberedCopy& copy = copies[i];
        if (i == keep)
            continue;
        if (directory || (copy.next.segment != 0 && SameAddress(copy.next, kept.next))) {
            if (report)
                ReportDataFileProblem(m_file, ProblemChainBroken, slotNumber, 0, copy.address, number);
            if (DropRecordAt(copy.address)) {
                MarkDataFileProblemsRepaired(m_file, ProblemChainBroken, slotNumber, 0, copy.address);
                if (slot->m_recordCount > 0)
                    --slot->m_recordCount;
                slot->MarkChanged();
            }
            continue;
        }
        uint8_t* data = nullptr;
        if (!m_cache.GetBlock(m_session, m_file, copy.address.segment, copy.address.block, data, false))
            return false;
        int start = EntryStartInBlock(data, copy.address.offset, DataFileSlot::EntryCount(data));
        if (start < 0)
            continue;
        uint8_t* row = data + start + 1 + ((data[start] & PieceLast) == 0 ? 4 : 0);
        WriteBigEndian32(++highest, row + 1);
        BlockCache::MarkDirty(data);
        slot->m_highestRecordNumber = highest;
        slot->MarkChanged();
        ReportDataFileProblem(m_file, ProblemRenumbered, slotNumber, 0, copy.address, number, highest);
    }
    return true;
}
