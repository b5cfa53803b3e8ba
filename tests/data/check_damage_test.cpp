// Damaged data files: each fixture damages one structure on the disk and
// shows the clean error an operation meets, the problem a check reports
// and the repair after which a check is clean.
#include "check_fixture.h"

#include <algorithm>
#include <cstdio>

#include "data/files/data_file_format.h"

namespace {

class DamageTest : public CheckFileTest {
protected:
    void SetUp() override {
        CheckFileTest::SetUp();
        for (int i = 0; i < 60; ++i)
            AddPerson("person" + std::to_string(i), i, "Town" + std::to_string(i % 7));
        CommitAll();
        // One line per damaged fixture: each test may run in a process of
        // its own, so scripts/test counts these lines for the log's figure.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::printf("damaged fixture: %s\n", test->name());
    }
    int32_t First() { return m_addresses.begin()->first; }
    RecordAddress FirstAddress() { return m_addresses.begin()->second; }
};

TEST_F(DamageTest, ADamagedFreeChainIsKindOneAndTheScanRebuildsIt) {
    // Deleting records frees blocks; then a free chain names a record block.
    RecordAddress used = FirstAddress();
    CloseFile();
    std::vector<uint8_t> head(4);
    PackBlockAddress(true, 1, 0, used.block, head.data());
    Patch(0, SegmentEntryOffset(1) + SegmentEntryFreeChain, head);
    OpenWithSession();
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemFileDamaged));
    RepairUntilClean();
    ASSERT_TRUE(LoadPerson(First()));
    EXPECT_EQ(LoadedName(), "person0");
}

TEST_F(DamageTest, HeaderFieldsGiveKindOneForTheDamageFlagAndKindTwoForAWrongCounter) {
    CloseFile();
    Patch(0, HeaderFreeCount, {0, 0, 0x30, 0x39});
    OpenWithSession();
    // A wrong counter alone is corrected by a check without repair.
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>{ProblemCountersCorrected});
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());

    CloseFile();
    Patch(0, HeaderDamageFlag, {1});
    OpenWithSession();
    EXPECT_EQ(m_file->QuickCheckDataFile(m_session), CheckFoundDamage);
    EXPECT_EQ(Kinds(), std::vector<int>{ProblemFileDamaged});
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), CheckFoundDamage);
    RepairUntilClean();
    EXPECT_FALSE(m_file->IsDamaged());
}

TEST_F(DamageTest, ADamagedEntryTableIsKindFiveAndRepairDropsTheBlocksRecords) {
    RecordAddress at = FirstAddress();
    CloseFile();
    // Entry 1 starts past the end of the block.
    Patch(at.block, RecordBlockTable, {0x03, 0x00});
    OpenWithSession();
    EXPECT_NE(LoadPerson(First()), true);
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemEntryTable));
    EXPECT_TRUE(HasKind(ProblemEntryTableNote));
    RepairUntilClean();
    EXPECT_FALSE(LoadPerson(First()));
    // Records of other blocks are kept.
    ASSERT_TRUE(LoadPerson(m_addresses.rbegin()->first));
    EXPECT_EQ(LoadedName(), "person59");
}

TEST_F(DamageTest, AnEntryCountWhoseTableEndsPastTheBlockIsKindFive) {
    // 300 entries need a table longer than the block: no table word past
    // the block is read.
    RecordAddress at = FirstAddress();
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(at.block);
    uint16_t word = static_cast<uint16_t>((ReadBigEndian16(block.data() + RecordBlockWord) & 0xF800) | 300);
    Patch(at.block, RecordBlockWord, {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    OpenWithSession();
    EXPECT_FALSE(LoadPerson(First()));
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemEntryTable));
    RepairUntilClean();
    ASSERT_TRUE(LoadPerson(m_addresses.rbegin()->first));
    EXPECT_EQ(LoadedName(), "person59");
}

TEST_F(DamageTest, ARecordContinuedIntoABlockWhoseTableARepairEmptiesIsDroppedByTheSameRepair) {
    // A long record: its first piece in a block of its own, its last piece
    // in a block with room, among other records.
    int32_t number = AddPerson(std::string(250, 'n'), 0, std::string(250, 't'));
    CommitAll();
    RecordAddress first = m_addresses[number];
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(first.block);
    int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * first.offset);
    ASSERT_EQ(block[static_cast<size_t>(start)] & PieceLast, 0);
    RecordAddress next;
    UnpackBlockAddress(true, block.data() + start + 1, next);
    ASSERT_NE(next.block, first.block);
    Patch(next.block, RecordBlockTable, {0x03, 0x00});
    OpenWithSession();
    EXPECT_FALSE(LoadPerson(number));
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemEntryTable));
    RepairUntilClean();
    EXPECT_FALSE(LoadPerson(number));
}

TEST_F(DamageTest, ABrokenRecordIsKindSevenAndRepairMarksItsFirstPiece0x42) {
    RecordAddress at = FirstAddress();
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(at.block);
    int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * at.offset);
    // The first piece claims a continuation in a block beyond the file.
    std::vector<uint8_t> continued(5);
    continued[0] = PieceFirst;
    PackBlockAddress(true, 1, 1, 400000, continued.data() + 1);
    Patch(at.block, start, continued);
    OpenWithSession();
    EXPECT_FALSE(LoadPerson(First()));
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemChainBroken));
    EXPECT_TRUE(HasKind(ProblemRecordNote));
    RepairUntilClean();
    CloseFile();
    EXPECT_EQ(DiskBlock(at.block)[static_cast<size_t>(start)], 0x42);
    OpenWithSession();
    EXPECT_FALSE(LoadPerson(First()));
    EXPECT_EQ(FindByName("person0"), 0);
    EXPECT_EQ(FindByName("person1"), First() + 1);
}

TEST_F(DamageTest, ADamagedIndexPageGives1262AndARepairRebuildsTheIndex) {
    RecordAddress root = Slot()->FindCursor(m_nameIndex)->Root();
    CloseFile();
    // More entries than a page holds.
    Patch(root.block, IndexPlainCount, {0x7F, 0xFF});
    OpenWithSession();
    IndexCursor* names = Slot()->FindCursor(m_nameIndex);
    std::vector<uint8_t> key(static_cast<size_t>(names->KeyLength()), 0);
    key[0] = 1;
    EXPECT_EQ(names->Insert(m_session, key.data(), FirstAddress()), ErrorIndexDamaged);
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemIndexDamaged));
    EXPECT_TRUE(HasKind(ProblemKeyMissing));
    RepairUntilClean();
    EXPECT_EQ(FindByName("person33"), First() + 33);
}

TEST_F(DamageTest, ADamagedDirectoryRecordGives1265AndItsSlotsBlocksAreKeptByTheRepair) {
    DataFileSlot* slot = Slot();
    RecordAddress directory = slot->m_directoryAddress;
    RecordAddress records = FirstAddress();
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(directory.block);
    int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * directory.offset);
    // The row's entries run past its end.
    Patch(directory.block, start + 6, {0x81, 0xFE});
    std::vector<uint8_t> before = DiskBlock(records.block);
    OpenWithSession();
    EXPECT_EQ(m_file->FindSlot(m_session, m_slotNumber, true), nullptr);
    EXPECT_EQ(m_session->PendingError(), SlotRecordDamaged);
    m_session->SetError(0, true);
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemChainsDamaged));
    RepairUntilClean();
    CloseFile();
    // The chain links may be new; the entries and pieces are as they were.
    std::vector<uint8_t> after = DiskBlock(records.block);
    EXPECT_TRUE(std::equal(after.begin() + RecordBlockWord, after.end(), before.begin() + RecordBlockWord));
    OpenWithSession();
}

TEST_F(DamageTest, ADamagedHeaderMarkerOrStatusIsRefusedAtOpen) {
    CloseFile();
    for (auto [offset, value] : {std::pair<int, uint8_t>{MarkerOffset, 7}, {HeaderStatus, 'Q'}}) {
        std::vector<uint8_t> saved = DiskBlock(0);
        Patch(0, offset, {value});
        DataFile* file = nullptr;
        EXPECT_EQ(m_manager->OpenDataFile(m_context, file, String255(Path().c_str()), nullptr, false, false,
                                          false, nullptr),
                  DataFileRefused)
            << offset;
        EXPECT_EQ(file, nullptr);
        Patch(0, 0, saved);
    }
    OpenWithSession();
    EXPECT_EQ(Check(false), 0);
}

TEST_F(DamageTest, ADirectoryBlockCopiedOverAnotherIsRepairedToOneRecordANumber) {
    // A misdirected write leaves a directory's records twice in the file,
    // with the same slot or index numbers; the repair keeps one of each.
    const RecordAddress sources[] = {Slot()->m_directoryAddress,
                                     Slot()->FindCursor(m_nameIndex)->DirectoryRecord()};
    const RecordAddress lost = m_addresses.rbegin()->second;
    for (const RecordAddress& source : sources) {
        SCOPED_TRACE(source.block);
        ASSERT_NE(source.block, lost.block);
        ReopenFile();
        CloseFile();
        Patch(lost.block, 0, DiskBlock(source.block));
        OpenWithSession();
        ClearDataFileProblems();
        EXPECT_EQ(Check(false), CheckFoundDamage);
        RepairAndCheckReopened();
        EXPECT_EQ(Slot()->Cursors().size(), 3u);
        EXPECT_EQ(FindByName("person1"), First() + 1);
        ASSERT_TRUE(LoadPerson(First()));
        EXPECT_EQ(LoadedName(), "person0");
    }
}

TEST_F(DamageTest, ARecordBlockCopiedOverAnotherOfItsSlotKeepsBothCopiesUnderNewNumbers) {
    const RecordAddress source = FirstAddress();
    const RecordAddress lost = m_addresses.rbegin()->second;
    ASSERT_NE(source.block, lost.block);
    std::vector<int32_t> copied;
    for (const auto& [number, address] : m_addresses)
        if (address.block == source.block)
            copied.push_back(number);
    const int32_t highest = m_addresses.rbegin()->first;
    CloseFile();
    Patch(lost.block, 0, DiskBlock(source.block));
    OpenWithSession();
    EXPECT_EQ(Check(true), 0);
    int renumbered = 0;
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.kind == ProblemRenumbered) {
            ++renumbered;
            EXPECT_GT(problem.value2, highest);
            ASSERT_TRUE(LoadPerson(problem.value2));
            ASSERT_TRUE(LoadPerson(problem.value1));
        }
    EXPECT_EQ(renumbered, static_cast<int>(copied.size()));
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>()) << "after repair";
    // The originals keep their numbers, and every record is in the indexes.
    ASSERT_TRUE(LoadPerson(First()));
    EXPECT_EQ(LoadedName(), "person0");
    EXPECT_NE(FindByName("person0"), 0);
    EXPECT_EQ(FindByName("person30"), First() + 30);
}

TEST_F(DamageTest, ACopiedRecordThatSharesItsContinuationIsDroppedAndTheOriginalKept) {
    int32_t number = AddPerson(std::string(250, 'n'), 7, std::string(250, 't'));
    CommitAll();
    RecordAddress first = m_addresses[number];
    const RecordAddress lost = m_addresses.begin()->second;
    ASSERT_NE(first.block, lost.block);
    CloseFile();
    Patch(lost.block, 0, DiskBlock(first.block));
    OpenWithSession();
    EXPECT_EQ(Check(true), 0);
    EXPECT_FALSE(HasKind(ProblemRenumbered));
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>()) << "after repair";
    ASSERT_TRUE(LoadPerson(number));
    EXPECT_EQ(LoadedName(), std::string(250, 'n'));
    EXPECT_EQ(LoadedCounter(), 7);
}

TEST_F(DamageTest, TheSlotDirectorysOwnRecordWithShiftedColumnsIsRepairedInOneRun) {
    // The row's first entry skips the record-number column; a larger skip
    // moves every column of the record out of place, the system flag and
    // the slot's definition with them.
    RecordAddress own = m_file->SlotDirectory()->m_directoryAddress;
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(own.block);
    int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * own.offset);
    int row = start + 1 + ((block[static_cast<size_t>(start)] & PieceLast) == 0 ? 4 : 0);
    int entries = row + 1 + block[static_cast<size_t>(row)];
    ASSERT_EQ(block[static_cast<size_t>(entries)], 0);
    ASSERT_EQ(block[static_cast<size_t>(entries) + 1], 1);
    Patch(own.block, entries + 1, {0x76});
    OpenWithSession();
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemChainsDamaged));
    RepairAndCheckReopened();
    EXPECT_EQ(FindByName("person12"), First() + 12);
}

TEST_F(DamageTest, DamagedRecordsOfTheIndexDirectoryAreRepairedInOneRun) {
    // The directories find their indexes through index 16386 of the index
    // directory: a damaged page of it, or a damaged record of index 16385,
    // leaves a directory without its index by number, and a check cannot
    // list anything (1263). The four directory indexes have built-in keys,
    // so a repair can make them again, and the record of one the header
    // names takes its number back; an index of a slot whose record took
    // another number is made again under it, and its old pages go.
    struct Damage {
        const char* what;
        int16_t check;
        int32_t index; // whose directory record is damaged, or 0 for a page of 16386
        int rowOffset; // in that record's row
        std::vector<uint8_t> expected;
        std::vector<uint8_t> bytes;
    };
    const Damage damages[] = {
        {"a page of index 16386", 1263, 0, 0, {}, {0x7F, 0xFF}},
        {"the number of index 16385's record", 1263, 16385, 1, {0, 0, 0x40, 0x01}, {0, 0, 0x9C, 0x01}},
        {"the number of index 16386's record",
         CheckFoundDamage,
         16386,
         1,
         {0, 0, 0x40, 0x02},
         {0, 0, 0xB5, 0x02}},
        {"the key field of index 16385", 0, 16385, 41, {0xFF, 0xFF}, {0xFF, 0xFD}},
        {"the key type of index 16388", 0, 16388, 41, {0x00, 0x02, 0x01}, {0x00, 0x02, 0xA4}},
        // The key of 16385 then skips the leading bytes of every number:
        // an index rebuilt under it files every record under one key.
        {"the skipped leading bytes of index 16385's key", 0, 16385, 46, {0x00}, {0x03}},
        {"the number of the name index's record", 0, -1, 1, {0, 0}, {0x83, 0}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        RecordAddress at;
        if (damage.index == 0)
            at = m_file->IndexDirectory()->FindCursor(16386)->Root();
        else if (damage.index > 0)
            at = (damage.index <= 16386 ? m_file->IndexDirectory() : m_file->SlotDirectory())
                     ->FindCursor(damage.index)
                     ->DirectoryRecord();
        else
            at = Slot()->FindCursor(m_nameIndex)->DirectoryRecord();
        CloseFile();
        if (damage.index == 0) {
            Patch(at.block, IndexPlainCount, damage.bytes);
        } else {
            std::vector<uint8_t> block = DiskBlock(at.block);
            int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * at.offset);
            ASSERT_NE(block[static_cast<size_t>(start)] & PieceLast, 0);
            size_t row = static_cast<size_t>(start) + 1 + static_cast<size_t>(damage.rowOffset);
            ASSERT_TRUE(std::equal(damage.expected.begin(), damage.expected.end(), block.begin() + row));
            Patch(at.block, static_cast<int>(row), damage.bytes);
        }
        OpenWithSession();
        ClearDataFileProblems();
        EXPECT_EQ(Check(false), damage.check);
        // A directory index under a key of another type still finds its
        // records: only the repair, which knows the built-in keys, sees it.
        if (damage.check == 0 && damage.index != 16388) {
            EXPECT_TRUE(HasKind(ProblemKeyMissing));
        }
        RepairAndCheckReopened();
        ASSERT_EQ(Slot()->Cursors().size(), 3u);
        // The name index keeps the number its record carries.
        for (const auto& cursor : Slot()->Cursors())
            if (cursor->FirstFieldNumber() == PersonName)
                m_nameIndex = cursor->IndexNumber();
        EXPECT_EQ(FindByName("person42"), First() + 42);
        ASSERT_TRUE(LoadPerson(First() + 7));
        EXPECT_EQ(LoadedName(), "person7");
    }
}

TEST_F(DamageTest, ASegmentSizeBeyondItsFileIsCutByTheRepairSoBlocksAreTakenAtOnce) {
    // A damaged size of segment 1 claims blocks its file does not hold:
    // taking a new block would try each of them in turn.
    CloseFile();
    Patch(0, SegmentEntryOffset(1) + SegmentEntryBlocks, {0x00, 0x0F, 0x00, 0x00});
    OpenWithSession();
    EXPECT_EQ(Check(true), 0);
    EXPECT_LT(m_file->SegmentInfo(1).size, 0x0F0000);
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
    // New records take blocks at the end of the file as it is.
    for (int i = 0; i < 40; ++i)
        AddPerson(std::string(200, 'x') + std::to_string(i), i, "Later");
    CommitAll();
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
    EXPECT_NE(FindByName(std::string(200, 'x') + "39"), 0);
}

TEST_F(DamageTest, ASegmentSizeBelowItsFileIsGrownByTheRepairSoNoRecordPastItIsLost) {
    // A damaged size of segment 1 leaves out half the blocks its file holds,
    // record blocks among them: every record still loads, so a repair that
    // scanned only up to the size would drop the records past it.
    for (int i = 0; i < 200; ++i)
        AddPerson(std::string(120, 'y') + std::to_string(i), i, "Past");
    CommitAll();
    std::map<int32_t, std::string> names;
    for (const auto& [number, address] : m_addresses) {
        ASSERT_TRUE(LoadPerson(number));
        names[number] = LoadedName();
    }
    const int32_t held = m_file->SegmentInfo(1).size;
    ASSERT_GT(held, 20);
    CloseFile();
    const int32_t cut = held / 2;
    Patch(0, SegmentEntryOffset(1) + SegmentEntryBlocks,
          {0, 0, static_cast<uint8_t>(cut >> 8), static_cast<uint8_t>(cut & 0xFF)});
    Patch(0, SegmentEntryOffset(1) + SegmentEntryUsed,
          {0, 0, static_cast<uint8_t>(cut >> 8), static_cast<uint8_t>(cut & 0xFF)});
    OpenWithSession();
    EXPECT_EQ(Check(false), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemFileDamaged));
    ClearDataFileProblems();
    RepairAndCheckReopened();
    EXPECT_EQ(m_file->SegmentInfo(1).size, held);
    for (const auto& [number, name] : names) {
        ASSERT_TRUE(LoadPerson(number)) << number;
        EXPECT_EQ(LoadedName(), name);
    }
}

TEST_F(DamageTest, ARecordWhoseNumberTurnedIntoAnothersTakesANewOneAndTheOtherKeepsIts) {
    // Record 5's number becomes 40's: the number index still files it
    // under 5, so record 40 keeps its number and the changed one moves on.
    const int32_t changed = First() + 5;
    const int32_t other = First() + 40;
    RecordAddress at = m_addresses[changed];
    CloseFile();
    std::vector<uint8_t> block = DiskBlock(at.block);
    int start = ReadBigEndian16(block.data() + RecordBlockWord + 2 * at.offset);
    ASSERT_NE(block[static_cast<size_t>(start)] & PieceLast, 0);
    size_t row = static_cast<size_t>(start) + 1;
    ASSERT_EQ(static_cast<int32_t>(ReadBigEndian32(block.data() + row + 1)), changed);
    std::vector<uint8_t> number(4);
    WriteBigEndian32(static_cast<uint32_t>(other), number.data());
    Patch(at.block, static_cast<int>(row) + 1, number);
    OpenWithSession();
    EXPECT_EQ(Check(true), 0);
    int32_t moved = 0;
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.kind == ProblemRenumbered && problem.value1 == other)
            moved = problem.value2;
    ASSERT_GT(moved, m_addresses.rbegin()->first);
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>()) << "after repair";
    ASSERT_TRUE(LoadPerson(other));
    EXPECT_EQ(LoadedName(), "person40");
    ASSERT_TRUE(LoadPerson(moved));
    EXPECT_EQ(LoadedName(), "person5");
}

} // namespace
