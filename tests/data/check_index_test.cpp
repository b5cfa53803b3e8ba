// Index rebuilds and index checks of a slot.
#include "check_fixture.h"

namespace {

class IndexRebuildTest : public CheckFileTest {
protected:
    // Rewrites the record in its place carrying another record's number, as
    // damage would leave it; its keys stay as they were.
    void RewriteWithNumber(int32_t record, int32_t number) {
        ASSERT_TRUE(LoadPerson(record));
        ListObject& buffer = Buffer();
        // Just the number in the row header changes; name, counter and town stay those of the
        // loaded person.
        buffer.SetRowHeaderWord(-1, number);
        RecordAddress address = buffer.Record().address;
        MemoryBlock* row = nullptr;
        buffer.CopyRowData(row, false);
        ASSERT_NE(row, nullptr);
        // The chain is rewritten at its old address without touching an index. The number index
        // still leads from the old number to this record, which now claims the other one, and the
        // name index still finds it by its own name.
        ASSERT_EQ(Slot()->TransferChain(ChainRewrite, m_session, *row, address, PieceKindRecord, 0, true), 0);
    }
};

TEST_F(IndexRebuildTest, AFreshFileWithRecordsChecksClean) {
    // Names are unique while the two towns have 150 records each, so the check meets both single
    // keys and long runs of equal ones.
    for (int i = 0; i < 300; ++i)
        AddPerson("person" + std::to_string(i), i, i % 2 ? "Oslo" : "Bergen");
    CommitAll();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
    EXPECT_EQ(m_file->QuickCheckDataFile(m_session), 0);
}

TEST_F(IndexRebuildTest, RenumberingGivesASecondRecordOfTheSameNumberTheNextFreeOne) {
    int32_t first = AddPerson("anna", 1, "Oslo");
    int32_t second = AddPerson("bert", 2, "Oslo");
    int32_t third = AddPerson("carl", 3, "Bergen");
    CommitAll();
    // The second record is rewritten carrying the first one's number.
    ASSERT_NO_FATAL_FAILURE(RewriteWithNumber(second, first));
    CommitAll();

    // The first flag asks for renumbering, the second for making the indexes anew. Here the
    // records are renumbered and the existing indexes refilled.
    ASSERT_EQ(m_file->RebuildSlotIndexes(m_session, m_slotNumber, true, false), 0);
    CommitAll();
    const DataFileProblem* renumbered = nullptr;
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.kind == ProblemRenumbered)
            renumbered = &problem;
    // The pointer leads into the problem list, so the list must not be cleared before the last use
    // of it.
    ASSERT_NE(renumbered, nullptr);
    EXPECT_EQ(renumbered->slot, m_slotNumber);
    EXPECT_EQ(renumbered->value1, first);
    // value1 is the number both records carried and value2 the one given instead. The third record
    // has the highest number, so the next free one is one above it.
    EXPECT_EQ(renumbered->value2, third + 1);
    EXPECT_EQ(Slot()->m_highestRecordNumber, third + 1);
    // Both are reachable, each by its own number and by name.
    std::string renamed = renumbered->address.block == m_addresses[first].block &&
                                  renumbered->address.offset == m_addresses[first].offset
                              ? "anna"
                              : "bert";
    // Which of the two records keeps the number is left open. The address in the problem tells
    // which one was moved, and the names are checked against that.
    ASSERT_TRUE(LoadPerson(third + 1));
    EXPECT_EQ(LoadedName(), renamed);
    ASSERT_TRUE(LoadPerson(first));
    EXPECT_NE(LoadedName(), renamed);
    // The sum holds whichever record was renumbered. With numbers 1, 2 and 3 at the start it is 1
    // + 4 = 5; a name not found adds 0 and makes it fall short.
    EXPECT_EQ(FindByName("anna") + FindByName("bert"), first + third + 1);
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(IndexRebuildTest, MarkedIndexesKeepTheRecordNumberIndexAndARebuildRestoresThem) {
    for (int i = 0; i < 50; ++i)
        AddPerson("p" + std::to_string(i), i, "Town" + std::to_string(i % 5));
    CommitAll();
    ASSERT_EQ(m_file->MarkSlotIndexesForRebuild(m_session, m_slotNumber), 0);
    CommitAll();
    EXPECT_FALSE(Slot()->FindCursor(m_nameIndex)->IsMaintained());
    // The index of record numbers is spared, which is what keeps records reachable while the
    // others wait for their rebuild.
    EXPECT_TRUE(Slot()->Cursors()[0]->IsMaintained());
    // Reachable by number; not by name.
    ASSERT_TRUE(LoadPerson(Slot()->m_highestRecordNumber - 42));
    EXPECT_EQ(LoadedName(), "p7");
    // The record exists, as just shown, yet a search through an index that is not maintained must
    // not report a match.
    EXPECT_EQ(FindByName("p7"), 0);
    EXPECT_EQ(m_file->QuickCheckDataFile(m_session), CheckFoundDamage);
    EXPECT_TRUE(HasKind(ProblemIndexNotMaintained));
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), CheckFoundDamage);
    // One entry for the name index and one for the town index; the index of numbers adds none.
    EXPECT_EQ(Kinds(), (std::vector<int>{ProblemIndexNotMaintained, ProblemIndexNotMaintained}));

    ASSERT_EQ(m_file->RebuildMarkedIndexes(m_session, m_slotNumber), 0);
    CommitAll();
    EXPECT_TRUE(Slot()->FindCursor(m_nameIndex)->IsMaintained());
    EXPECT_NE(FindByName("p7"), 0);
    // The repaired state shows in the list; a new check is clean.
    for (const DataFileProblem& problem : DataFileProblems()) {
        // These entries come from the check before the rebuild. The list was not cleared since, so
        // the rebuild could mark them in place.
        if (problem.kind == ProblemIndexNotMaintained) {
            EXPECT_EQ(problem.state, ProblemRepairedByRebuild);
        }
    }
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(IndexRebuildTest, RecreatedIndexesKeepTheirNumbersAndSurviveAReopen) {
    for (int i = 0; i < 120; ++i)
        AddPerson("q" + std::to_string(i), i, "T");
    CommitAll();
    // This time no record is renumbered, but the indexes themselves are made again instead of
    // being refilled.
    ASSERT_EQ(m_file->RebuildSlotIndexes(m_session, m_slotNumber, false, true), 0);
    CommitAll();
    // Lookups go by index number, so a recreated index under a new number would be missing here
    // and break whoever stored the old one.
    EXPECT_NE(Slot()->FindCursor(m_nameIndex), nullptr);
    EXPECT_NE(Slot()->FindCursor(m_townIndex), nullptr);
    ReopenFile();
    // q119 has the highest number of the 120 people, and q99 was added 20 places before it.
    EXPECT_EQ(FindByName("q99"), Slot()->m_highestRecordNumber - 20);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(IndexRebuildTest, ACheckReportsAtMostTwentyEntriesThatNameNoRecordPerIndex) {
    for (int i = 0; i < 30; ++i)
        AddPerson("r" + std::to_string(i), i, "Z");
    CommitAll();
    // Every record's first piece turns into a piece of no record.
    for (const auto& [number, address] : m_addresses) {
        // The damage is done in the cached block while the file is open, unlike Patch, which needs
        // it closed. It relies on m_addresses, which holds because no record has moved since it
        // was added.
        uint8_t* block = Block(address);
        block[DataFileSlot::EntryStart(block, address.offset)] = 0x42;
        // Without the dirty mark the commit would have no reason to write the changed block back.
        BlockCache::MarkDirty(block);
    }
    CommitAll();
    // Entries that name no record are listed as problems, but they do not turn the result into
    // CheckFoundDamage.
    EXPECT_EQ(Check(false), 0);
    // Counted by position in Cursors(): number, name, town. The 30 damaged records leave 30 bad
    // entries in each index, 90 in all, of which 60 may be listed.
    int perIndex[3] = {};
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.kind == ProblemEntryNamesNoRecord)
            for (int i = 0; i < 3; ++i)
                if (problem.index == Slot()->Cursors()[static_cast<size_t>(i)]->IndexNumber())
                    ++perIndex[i];
    EXPECT_EQ(perIndex[0], 20);
    EXPECT_EQ(perIndex[1], 20);
    EXPECT_EQ(perIndex[2], 20);
    // The limit applies to the report and not to the repair: the second check is clean, so the ten
    // unlisted entries per index are dealt with too. The records themselves do not come back,
    // hence the 0 for r3.
    RepairUntilClean();
    EXPECT_EQ(FindByName("r3"), 0);
}

TEST_F(IndexRebuildTest, AKeyMissingFromAnIndexIsReportedAndARepairRefillsTheIndex) {
    for (int i = 0; i < 40; ++i)
        AddPerson("s" + std::to_string(i), i, "Y");
    CommitAll();
    IndexCursor* names = Slot()->FindCursor(m_nameIndex);
    ASSERT_TRUE(LoadPerson(Slot()->m_highestRecordNumber));
    std::vector<uint8_t> key;
    // The key is built from the loaded row in the form this index stores, because Remove must be
    // given the entry as it stands. The record itself stays, so name index and records now
    // disagree about s39.
    BuildRowKey(names, Buffer(), key, false);
    ASSERT_EQ(names->Remove(m_session, key.data(), Buffer().Record().address), 0);
    CommitAll();
    EXPECT_EQ(Check(false), 0);
    // Exactly one problem: the number and town indexes still have their entries for this record.
    ASSERT_EQ(Kinds(), std::vector<int>{ProblemKeyMissing});
    // Entry 0 is a mark that Kinds() leaves out, so the problem itself is at 1.
    EXPECT_EQ(DataFileProblems()[1].index, m_nameIndex);
    EXPECT_EQ(DataFileProblems()[1].value1, Slot()->m_highestRecordNumber);
    // This repairs what the last check listed, so the list must not be cleared between the two
    // calls.
    ASSERT_EQ(m_file->RepairDataFileProblems(m_session), 0);
    EXPECT_EQ(DataFileProblems()[1].state, ProblemRepaired);
    EXPECT_EQ(FindByName("s39"), Slot()->m_highestRecordNumber);
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

// An index of folded text and two integers, each segment with its lead
// byte, is found by its key after a rebuild once the file is opened again.
TEST_F(IndexRebuildTest, AThreePartIndexRebuiltIsFoundAfterAReopen) {
    // A fourth column that the fixture's SetPerson does not know; setRow below adds it.
    constexpr int PersonRank = 4;
    KeyDescriptor key;
    key.Init(m_file->OrderingTable(), false);
    key.SetMaximumKeyLength(KeyIndexUserMaximum);
    // The order of the AddField calls is the order of the key: name first, then counter, then
    // rank.
    key.AddField(nullptr, PersonName, FieldType{21, 0, 30}, 20, 0, true, false, false);
    key.AddField(nullptr, PersonCounter, FieldType{24, 0, 0}, 0, 0, false, false, false);
    key.AddField(nullptr, PersonRank, FieldType{24, 0, 0}, 0, 0, false, false, false);
    IndexCursor* made = Slot()->CreateIndex(m_session, true, key, 0, "ByNameCounterRank");
    ASSERT_NE(made, nullptr);
    // The number is kept because the cursor pointer is of no use after ReopenFile.
    const int32_t index = made->IndexNumber();
    // The stored segment list and the key length and entry size of the
    // stored definition.
    auto stored = [&]() {
        // Returns an empty vector if the cursor, its directory record or the row cannot be read.
        // The two definition bytes are appended so that one comparison covers segments, key length
        // and entry size.
        IndexCursor* cursor = Slot()->FindCursor(index);
        DirectoryRow row;
        if (cursor == nullptr ||
            m_file->IndexDirectory()->ReadRecord(m_session, *m_file->IndexDirectoryBuffer(),
                                                 cursor->DirectoryRecord()) != 0 ||
            !row.Read(*m_file->IndexDirectoryBuffer()))
            return std::vector<uint8_t>();
        std::vector<uint8_t> bytes = row.Binary(IndexColumnSegments, KeyStoredReadLimit);
        std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
        bytes.push_back(definition[IndexDefinitionKeyLength]);
        bytes.push_back(definition[IndexDefinitionEntrySize]);
        return bytes;
    };
    CommitAll();
    const std::vector<uint8_t> storedBefore = stored();
    // Without this, two failed reads would compare as equal below and the test would pass on
    // nothing.
    ASSERT_FALSE(storedBefore.empty());
    auto setRow = [](ListObject& buffer, const std::string& name, int32_t counter, int32_t rank) {
        SetPerson(buffer, name, counter, "T");
        DirectoryRow row;
        // The row is read back before the rank is set, so that writing it again keeps the three
        // columns SetPerson just filled.
        ASSERT_TRUE(row.Read(buffer));
        row.SetInteger(PersonRank, rank);
        row.Write(buffer);
    };
    for (int i = 0; i < 40; ++i) {
        ListObject& buffer = Buffer();
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        // Person 17 gets the key Name17, 17, 1017, so all three parts follow from one number and a
        // mix-up of segments shows.
        setRow(buffer, "Name" + std::to_string(i), i, 1000 + i);
        ASSERT_EQ(Slot()->AddRecord(m_session, buffer, false, 0), 0);
    }
    CommitAll();
    auto find = [&](const std::string& name, int32_t counter, int32_t rank) {
        ListObject& buffer = Buffer();
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        setRow(buffer, name, counter, rank);
        int16_t code = Slot()->FindByIndexNumber(FindByKey, m_session, buffer, index, false, nullptr, 0);
        // The counter comes from the record found, so a hit on the wrong record shows as a wrong
        // number and not just as a hit.
        return code == DataFoundEqual ? LoadedCounter() : -1;
    };
    ASSERT_EQ(find("name17", 17, 1017), 17);
    // The second pass works on indexes the first has already rebuilt, so rebuilding twice is
    // covered as well.
    for (bool renumber : {true, false}) {
        ASSERT_EQ(m_file->RebuildSlotIndexes(m_session, m_slotNumber, renumber, false), 0);
        CommitAll();
        // Searched in capitals although stored as Name23: the name part must still be folded after
        // the rebuild.
        EXPECT_EQ(find("NAME23", 23, 1023), 23) << renumber;
        ReopenFile();
        EXPECT_EQ(stored(), storedBefore) << renumber;
        EXPECT_EQ(find("name17", 17, 1017), 17) << renumber;
        EXPECT_EQ(find("Name39", 39, 1039), 39) << renumber;
        // Only the middle part differs from the stored 39, so a match would mean that the integers
        // no longer count in the key.
        EXPECT_EQ(find("Name39", 38, 1039), -1) << renumber;
    }
    ClearDataFileProblems();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

// The stored key of the index of record numbers damaged so that it no
// longer reads the number as a number: every number, or many, key alike.
// A repair that must give a record of a number another has the next free
// one makes the index again as the slot makes it, and ends.
TEST_F(IndexRebuildTest, ARepairMakesANumberIndexStoredInAnotherFormAgainAndRenumbers) {
    struct Case {
        const char* damage;
        int at; // byte of the stored first segment
        uint8_t value;
    };
    const Case cases[] = {
        {"the number read as an older stored list (every key zero)", 2, 38},
        {"the number read as text", 2, 1},
        {"the number read from its last byte on", 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        ClearDataFileProblems();
        // Numbers are taken from AddPerson and not assumed, since the cases share one slot and
        // later ones need not start at 1.
        int32_t first = AddPerson("anna", 1, "Oslo");
        int32_t second = AddPerson("bert", 2, "Oslo");
        int32_t third = AddPerson("carl", 3, "Bergen");
        CommitAll();
        // The second record is rewritten carrying the first one's number.
        ASSERT_NO_FATAL_FAILURE(RewriteWithNumber(second, first));
        // The number index's stored segment is changed in its directory
        // record.
        IndexCursor* numbers = nullptr;
        // Found by the field it is built on and not by its position.
        for (const auto& cursor : Slot()->Cursors())
            if (cursor->FirstFieldNumber() == KeyFieldRecordNumber)
                numbers = cursor.get();
        ASSERT_NE(numbers, nullptr);
        // Kept for the lookup after the reopening, when the cursor pointer can no longer be used.
        const int32_t numberIndex = numbers->IndexNumber();
        ListObject& record = *m_file->IndexDirectoryBuffer();
        ASSERT_EQ(m_file->IndexDirectory()->ReadRecord(m_session, record, numbers->DirectoryRecord()), 0);
        DirectoryRow stored;
        ASSERT_TRUE(stored.Read(record));
        std::vector<uint8_t> segments = stored.Binary(IndexColumnSegments, KeyStoredReadLimit);
        ASSERT_GE(segments.size(), 10u);
        // The patch counts on this layout: the first segment starts at byte 2, so position 5
        // within it is byte 7 of the list. Ten bytes and a 1 in byte 1 are required before
        // anything is overwritten.
        ASSERT_EQ(segments[1], 1);
        segments[2 + c.at] = c.value;
        stored.SetBinary(IndexColumnSegments, segments.data(), static_cast<int32_t>(segments.size()));
        stored.Write(record);
        ASSERT_EQ(m_file->IndexDirectory()->RewriteRecord(m_session, record, false), 0);
        CommitAll();
        // The open cursor still works with the key it was made with. Opening the file anew makes
        // it take the damaged definition from the directory.
        ReopenFile();

        RepairAndCheckReopened();
        // Both records are there, one of them under the next free number,
        // and the index is of the number again.
        ASSERT_TRUE(LoadPerson(third + 1));
        // As in the renumbering test, either record may be the one that moved; what counts is that
        // the other kept the shared number.
        std::string renamed = LoadedName();
        EXPECT_TRUE(renamed == "anna" || renamed == "bert") << renamed;
        ASSERT_TRUE(LoadPerson(first));
        EXPECT_NE(LoadedName(), renamed);
        EXPECT_EQ(FindByName("anna") + FindByName("bert"), first + third + 1);
        IndexCursor* made = Slot()->FindCursor(numberIndex);
        ASSERT_NE(made, nullptr);
        KeyDescriptor expected;
        expected.Init(m_file->OrderingTable(), false);
        expected.SetMaximumKeyLength(KeyIndexUserMaximum);
        expected.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, true);
        // The lead byte setting is copied from the index under test, so the comparison covers the
        // segments but says nothing about that setting.
        expected.NormalizeForIndex(made->Key().NoLeadBytes());
        EXPECT_TRUE(made->Key().Matches(expected, false));
        // The next case starts from an empty slot.
        for (int32_t number : {first, third, third + 1}) {
            // If the case began with 1, 2 and 3, the records now have 1, 3 and 4. The second
            // number is gone, because its record was rewritten as the first and one of the two
            // then moved to 4.
            ASSERT_TRUE(LoadPerson(number));
            ASSERT_EQ(Slot()->DeleteRecord(m_session, Buffer(), false), 0);
        }
        CommitAll();
    }
}

} // namespace
