// The check of a data file and its repairs, one run of them over one file
// in one session. The steps live in files named for them:
//
//   check_block_scan.cpp        every block classified by its markers; a
//                               repair rebuilds the free chains, the used
//                               counts and the slots' record chains
//   check_record_chains.cpp     every record of a slot walked along its
//                               continuation chain; records that carry the
//                               same number settled
//   check_directory_repair.cpp  the directories given back their built-in
//                               indexes (directory_indexes.h) and their
//                               unusable records dropped
//   data_file_check.cpp         the runs the data file offers (full check,
//                               quick check, repair of the problem list)
//
// Findings go to the list of data file problems (problem_list.h); a later
// repair works through that list. DataFile's check members are the entry
// points; each makes a DataFileCheck for the session of its file operation
// and runs its steps.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "data/files/data_file_format.h"

class BlockCache;
class DataFile;
class DataFileSlot;
class FileSession;
class DirectoryRow;
class IndexCursor;
class ListObject;
struct DataFileProblem;
struct DirectoryIndex;

// A record's place: segment, entry and block, in the order of the set keys.
using PieceKey = std::tuple<int, int, int32_t>;
inline PieceKey PieceKeyOf(const RecordAddress& address) {
    return PieceKey(address.segment, address.offset, address.block);
}

// The continuation pieces of a slot's records met so far, each with the
// first piece of the record whose chain holds it. Two chains that share a
// piece are what a crash between the blocks of one commit can leave (a
// piece freed and taken again, one record's first piece not rewritten):
// the bytes of one of them belong to the other, and once either changes or
// goes the other loses its piece.
struct PieceClaims {
    std::map<PieceKey, RecordAddress> owners;
    // The continuation pieces of each record, by its first piece.
    std::map<PieceKey, std::vector<PieceKey>> chains;
    // By first piece: whether the record's row ends with its bytes.
    std::map<PieceKey, bool> endsWithBytes;
    // Pairs of records that share a piece: the one met first, the other.
    std::vector<std::pair<RecordAddress, RecordAddress>> sharing;
    // A repair emptied a damaged entry table on the way.
    bool tableEmptied = false;
};

// What the records of a slot's blocks add up to.
struct RecordCounts {
    int32_t records = 0;
    int64_t bytes = 0;   // the data bytes of their pieces
    int32_t highest = 0; // the highest record number met
};

// A record of a directory as its by-number index lists it.
struct DirectoryEntry {
    int32_t number = 0;
    RecordAddress address;
};

// Polls every 10 steps; in a check that does not repair a break records
// error 3 and answers false.
class StepPoller {
public:
    StepPoller(FileSession* session, bool repair) : m_session(session), m_repair(repair) {}
    bool Step();

private:
    FileSession* m_session;
    bool m_repair;
    int64_t m_steps = 0;
};

class DataFileCheck {
public:
    // Slots 1 to 60 are the user's; their numbers mark older-layout blocks.
    static constexpr int32_t HighestUserSlot = 60;
    // The flags byte of a first piece that belongs to no record any more.
    static constexpr uint8_t DroppedRecordFlag = 0x42;

    DataFileCheck(DataFile* file, FileSession* session);

    // ---- The block scan (check_block_scan.cpp) ----
    bool ScanBlocks(bool report, bool repair, bool& damaged);
    // Before a repair takes any block: a segment whose size or use runs past
    // the blocks its file holds is given what the file holds.
    bool FitSegmentsToFiles();

    // ---- The record chains (check_record_chains.cpp) ----
    bool CheckSlotRecords(int32_t slotNumber, bool report, bool repair, bool& damaged, bool& overflow);
    bool CheckRecordBlock(int32_t slotNumber, const RecordAddress& address, bool report, bool repair,
                          bool& damaged, RecordAddress& next, int32_t& records, int64_t& bytes,
                          int32_t& highest, PieceClaims* claims);
    bool SettleDuplicateNumbers(DataFileSlot* slot, bool report, bool& damaged);

    // ---- The directory repair (check_directory_repair.cpp) ----
    bool RestoreDirectoryIndexes(bool report);
    void DropDirectoryRecord(int32_t slotNumber, const RecordAddress& address);

    // ---- The runs (data_file_check.cpp) ----
    // The open problems of the list repaired: the block scan, record-number
    // overflows, record problems, indexes.
    int16_t RepairProblems();
    // The quick check: damaged flags of the slots and indexes; true when one is set.
    bool QuickCheckSlots(const std::vector<DirectoryEntry>& slots);
    bool QuickCheckIndexes(const std::vector<DirectoryEntry>& indexes);

    // ---- Shared by the steps ----
    // Reads the directory record at the address into the row; false (the
    // session's error left as it was) when it cannot be read.
    bool ReadDirectoryRow(DataFileSlot* directory, ListObject& buffer, const RecordAddress& address,
                          DirectoryRow& row);
    // The records of a directory in number order, through its by-number
    // index (key-only steps: the records are not read).
    int16_t ListDirectory(DataFileSlot* directory, int32_t indexNumber, std::vector<DirectoryEntry>& out);
    // Marks the first piece of the record at the address as dropped.
    bool DropRecordAt(const RecordAddress& address);
    // Where an entry of a record block starts, or -1 when a damaged entry
    // table places it outside the block's data area.
    static int EntryStartInBlock(const uint8_t* block, int entry, int count);
    // Where the row of the first piece at the entry starts (its header
    // length byte, then header word 1, the record number), or null when the
    // piece is too short to hold a record number.
    static uint8_t* FirstPieceRow(uint8_t* block, int entry);
    static int32_t BlockSlotNumber(const uint8_t* block);
    RecordAddress Unpack(const uint8_t* bytes) const;

    // A record that carries a number another record carries too.
    struct NumberedCopy {
        RecordAddress address;
        RecordAddress next; // the first continuation piece, or none
    };

private:
    struct CheckedRecord;
    struct SlotRecordCount;
    struct DirectoryRecord;

    // check_record_chains.cpp
    bool EntryTableSound(const uint8_t* block, int32_t slotNumber, const RecordAddress& address, bool report,
                         bool repair, bool& damaged, PieceClaims* claims);
    bool GatherChain(int32_t slotNumber, RecordAddress piece, std::vector<uint8_t>& gathered,
                     std::vector<PieceKey>& pieces);
    void CheckRecordEntry(CheckedRecord& record, int entry, PieceClaims* claims);
    void DropCheckedRecord(CheckedRecord& record, int entry, int16_t kind);
    static bool RowWholeButItsEnd(const std::vector<uint8_t>& row);
    bool PutBackRowEnd(CheckedRecord& record, int start, int size, const std::vector<PieceKey>& pieces);
    static void ClaimPieces(PieceClaims& claims, const std::vector<PieceKey>& pieces,
                            const RecordAddress& first);
    static bool RowEndsWithItsBytes(const std::vector<uint8_t>& row);
    std::map<PieceKey, int32_t> NamedFirstPieces(int32_t slotNumber, int32_t records);
    bool BlockAsIndexed(int segment, int32_t number, const std::map<PieceKey, int32_t>& named);
    void SettleSlotDuplicatesFirst(int32_t slotNumber, bool report, bool& damaged);
    bool ReadSlotEntry(int32_t slotNumber, bool report, bool repair, bool& damaged, DirectoryEntry& entry,
                       DirectoryRow& row);
    bool WalkSlotChains(int32_t slotNumber, const std::vector<uint8_t>& definition, bool report, bool repair,
                        SlotRecordCount& count);
    void DropSharingRecords(int32_t slotNumber, bool report, bool repair, SlotRecordCount& count);
    bool StoreSlotCounts(int32_t slotNumber, const DirectoryEntry& entry, DirectoryRow& row,
                         std::vector<uint8_t>& definition, bool report, bool overflow,
                         const SlotRecordCount& count);
    bool CollectNumbers(DataFileSlot* slot, std::map<int32_t, std::vector<NumberedCopy>>& byNumber,
                        int32_t& highest);
    std::map<int32_t, RecordAddress> OwnDirectoryRecords(DataFileSlot* slot);
    std::map<PieceKey, int32_t> NumbersIndexed(DataFileSlot* slot, size_t limit);
    // Where the slot's number index files the number, found by the number
    // (none when it files it nowhere).
    RecordAddress NumberFiledAt(DataFileSlot* slot, int32_t number);
    bool SettleCopies(DataFileSlot* slot, int32_t number, std::vector<NumberedCopy>& copies, size_t keep,
                      bool report, int32_t& highest);

    // check_directory_repair.cpp
    DataFileSlot* Owner(const DirectoryIndex& index) const;
    bool MissingIndex(const DirectoryIndex& index) const;
    bool KeyAsBuilt(IndexCursor* cursor) const;
    std::set<int32_t> DropIndexesNotAsBuilt();
    bool DropStrayIndexes();
    void RenumberIndexRecords();
    std::vector<int32_t> MissingIndexNumbers() const;
    bool DirectoryIndexesSound();
    std::vector<DirectoryRecord> ListIndexRecords();
    bool RenumberUserIndexRecords(std::vector<DirectoryRecord>& records);
    void TakeIndexesFromRecords(const std::vector<DirectoryRecord>& records,
                                const std::set<int32_t>& rejected);
    void DropUnusableIndexRecords(const std::vector<DirectoryRecord>& records, bool report);
    bool RemakeIndexes(const std::vector<int32_t>& remade);
    bool RefillDirectoryIndexes(const std::vector<int32_t>& lost, bool report);
    void RemakeDirectorysOwnRecord(DataFileSlot* directory, const RecordAddress& address);

    // data_file_check.cpp
    template <typename Visit>
    void ForEachDirectoryRow(DataFileSlot* directory, const std::vector<DirectoryEntry>& entries,
                             Visit visit);
    std::vector<DataFileProblem> OpenProblems(bool (*accept)(int16_t kind));
    bool StillOpen(const DataFileProblem& wanted);
    void RepairBlock(const DataFileProblem& problem);
    void RepairOverflowsAndRecords();
    void RepairIndexesOfSlot(const DataFileProblem& problem);

    DataFile* m_file;
    FileSession* m_session;
    BlockCache& m_cache;
    // Record blocks a repair's block scan found off their chains, by
    // segment and block (check_block_scan.cpp).
    std::set<std::pair<int, int32_t>> m_offChainBlocks;
    friend class BlockScan;
};
