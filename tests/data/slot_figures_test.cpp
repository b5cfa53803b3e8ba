// Slot and segment figures: the slot walk in name order, the shares of the
// older-layout blocks, a slot's figures, names and record definition, the
// text of an index key, the segment queries; and the facade over them with
// its character conversion.
#include "check_fixture.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/rows/record_definition.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "data/context/context_services.h"
#include "data/context/context_stand_ins.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/variable_reference.h"
#include "data/files/open_data_file.h"
#include "platform/modules/modules.h"
#include "tests/data/data_management_fixture.h"

namespace {

// Builds the string from the pointer and the stored length, so the text needs no terminating zero
// and may hold zero bytes.
std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The resource library's texts for the test's length.
class WithTexts {
protected:
    // A failing assertion leaves this function but not the SetUp that called it, so SetUp still
    // runs on to make the fixture's file.
    void LoadTexts() {
        m_texts.emplace();
        ASSERT_NE(m_texts->Module(), nullptr);
    }
    void UnloadTexts() { m_texts.reset(); }
    // Held as an optional so that the library is loaded and let go at set points of SetUp and
    // TearDown, not with the fixture object's own construction and destruction.
    std::optional<test_support::ResourceLibraryScope> m_texts;
};

class SlotFiguresTest : public CheckFileTest, protected WithTexts {
protected:
    // The texts are loaded before the base fixture makes its file, and TearDown goes the other way
    // round, so they are there for as long as the file is open.
    void SetUp() override {
        LoadTexts();
        CheckFileTest::SetUp();
    }
    void TearDown() override {
        CheckFileTest::TearDown();
        UnloadTexts();
    }
    // Changes bytes of the slot definition in a slot's directory record, as
    // another program or an older version would have stored them.
    void StoreDefinitionBytes(int32_t slotNumber, const std::vector<std::pair<int, int32_t>>& words,
                              const std::vector<std::pair<int, uint8_t>>& bytes) {
        // Reads the slot's directory record into the directory's shared buffer, changes the
        // definition column there and updates the record in place. The open slot object is not
        // told of the change. A failed assertion ends this helper only, and the calling test goes
        // on.
        DataFileSlot* slot = m_file->FindSlot(m_session, slotNumber, true);
        ASSERT_NE(slot, nullptr);
        DataFileSlot* directory = m_file->SlotDirectory();
        ListObject& buffer = *m_file->SlotDirectoryBuffer();
        RecordAddress address = slot->m_directoryAddress;
        ASSERT_EQ(directory->ReadRecord(m_session, buffer, address), 0);
        DirectoryRow row;
        ASSERT_TRUE(row.Read(buffer));
        // Column 5 of a slot directory row holds the slot definition. Binary fills a shorter
        // stored value with zeros up to the size asked for, so the offsets below stay inside the
        // vector for definitions written shorter as well.
        std::vector<uint8_t> definition = row.Binary(5, SlotDefinitionSize);
        for (const auto& [offset, value] : words)
            WriteBigEndian32(value, definition.data() + offset);
        // Single bytes are set after the words, so a byte wins where both name the same offset.
        for (const auto& [offset, value] : bytes)
            definition[static_cast<size_t>(offset)] = value;
        row.SetBinary(5, definition.data(), SlotDefinitionSize);
        // Write fills the buffer from the row's columns. The address and the names flag are set
        // after it, so that the update finds them on the finished buffer.
        row.Write(buffer);
        SetBufferAddress(buffer, address);
        SetNamesRecord(buffer, true);
        ASSERT_EQ(directory->UpdateRecord(m_session, buffer, true), 0);
        Commit();
    }
    // Feeds each number back in as the next starting point, beginning with 0. The limit of 20 ends
    // a walk that runs in circles: the call is made before the size is tested, so number is then a
    // slot's number and not 0, and the expectation below fails.
    std::vector<int32_t> Walk() {
        std::vector<int32_t> numbers;
        int32_t number = 0;
        while (m_file->NextSlotNumber(m_session, number) && numbers.size() < 20)
            numbers.push_back(number);
        EXPECT_EQ(number, 0);
        return numbers;
    }
    // Without shares the older-layout part is left out of the block count; comparing a call with
    // and without them shows what a share adds. The slot's name is fetched too but dropped.
    SlotFigures Figures(int32_t slotNumber, const int32_t* shares = nullptr) {
        SlotFigures figures;
        std::string name;
        m_file->GetSlotInfo(m_session, shares, slotNumber, name, figures);
        return figures;
    }
    // "Orders": fields Name and Town (text of 20), connected to "Customers";
    // made with its record-number and connection indexes.
    DataFileSlot* MakeOrders() {
        // No slot named "Customers" exists when this runs on a fresh fixture, so the connection
        // starts out unresolved until a test makes that slot and resolves it.
        int16_t error = 0;
        RecordDefinition orders(error);
        orders.SetFieldType(1, FieldType{21, 0, 20});
        orders.SetFieldName(1, String255("Name"));
        orders.SetFieldType(2, FieldType{21, 0, 20});
        orders.SetFieldName(2, String255("Town"));
        orders.AddNameToBlock(String255("Customers"), true, false);
        return m_file->CreateSlot(m_session, "Orders", &orders, false, 0);
    }
    // The text starts with a word that no key description gives, so a call that reports success
    // without writing its result shows up in the comparison.
    std::string Describe(int32_t index) {
        std::string text = "unchanged";
        EXPECT_EQ(m_file->DescribeIndexKey(m_session, index, text), 0) << index;
        return text;
    }
};

TEST_F(SlotFiguresTest, TheSlotWalkFollowsNamesAndEndsAtASlotThatIsGone) {
    // The lower-case "animals" and the capital in "Zebras" are chosen on purpose: in plain byte
    // order 'a' (97) comes after 'Z' (90), and the two would change places in the walk.
    DataFileSlot* animals = m_file->CreateSlot(m_session, "animals", 0);
    DataFileSlot* zebras = m_file->CreateSlot(m_session, "Zebras", 0);
    ASSERT_NE(animals, nullptr);
    ASSERT_NE(zebras, nullptr);
    CommitAll();
    // Names compare ignoring case: "Index directory" (258) comes before
    // "Slot directory" (257).
    EXPECT_EQ(Walk(),
              (std::vector<int32_t>{animals->SlotNumber(), 258, m_slotNumber, 257, zebras->SlotNumber()}));

    // The numbers are copied out before the deletion, so the slot pointers need not be touched
    // once their slots are gone.
    int32_t people = m_slotNumber;
    int32_t animalsNumber = animals->SlotNumber();
    int32_t zebrasNumber = zebras->SlotNumber();
    ASSERT_EQ(m_file->DeleteSlots(m_session, {people, animalsNumber, zebrasNumber}), 0);
    CommitAll();
    // Only the system slots are left, still in name order.
    EXPECT_EQ(Walk(), (std::vector<int32_t>{258, 257}));
    // One number belonged to a slot just deleted, the other was not given to a slot here. Both end
    // the walk with false and 0 instead of going on from a neighbouring number, and neither leaves
    // a pending error behind.
    for (int32_t gone : {people, 999}) {
        int32_t number = gone;
        EXPECT_FALSE(m_file->NextSlotNumber(m_session, number)) << gone;
        EXPECT_EQ(number, 0);
    }
    EXPECT_EQ(m_session->PendingError(), 0);
}

TEST_F(SlotFiguresTest, SharesDivideTheOlderLayoutBlocksAmongTheFlaggedSlots) {
    // Slots of an older file carry numbers 1 to 60.
    for (int32_t number : {5, 9, 12})
        ASSERT_NE(m_file->CreateSlot(m_session, "Older" + std::to_string(number), number), nullptr);
    CommitAll();
    // The expected shares of slots 5 and 9 for one total of shared blocks. The divisor is the
    // flagged slots' bytes over the total. For 7 blocks, 400 / 7 gives 57, slot 5 gets 300 / 57 =
    // 5, and slot 9, being last, takes the remaining 2. For 1000 blocks 400 / 1000 gives 0, so 1
    // is used instead.
    struct Case {
        const char* what;
        bool flag5, flag9;
        int32_t total;
        int32_t share5, share9;
    };
    // Slot 5 keeps 300 bytes in the shared blocks, slot 9 100; slot 12 has
    // 50 but no flag.
    const Case cases[] = {
        {"no flagged slot", false, false, 10, 0, 0},
        {"no shared blocks", true, true, 0, 300, 100},
        {"more blocks than bytes: divisor 1, surplus to the last", true, true, 1000, 300, 700},
        {"divided by 57, the rounding to the last", true, true, 7, 5, 2},
        {"one flagged slot takes all", false, true, 3, 0, 3},
    };
    for (const Case& c : cases) {
        StoreDefinitionBytes(5, {{SlotDefinitionSharedBytes, 300}}, {{SlotDefinitionShared, c.flag5}});
        StoreDefinitionBytes(9, {{SlotDefinitionSharedBytes, 100}}, {{SlotDefinitionShared, c.flag9}});
        // Were slot 12 counted in spite of its cleared flag, the 7-block case would come out
        // differently: 450 / 7 is 64, and slot 5 would get 300 / 64 = 4 instead of 5.
        StoreDefinitionBytes(12, {{SlotDefinitionSharedBytes, 50}}, {{SlotDefinitionShared, 0}});
        // The total is patched into the header bytes between closing and opening again, so the
        // file is opened with this case's total already in it. The stored definitions were
        // committed before that by the helper.
        CloseFile();
        uint8_t total[4];
        // The header keeps the total with its high byte first, so 1000 is patched in as 0, 0, 3,
        // 232.
        WriteBigEndian32(c.total, total);
        Patch(0, HeaderOlderSharedBlocks, {total[0], total[1], total[2], total[3]});
        OpenWithSession();
        // The call hands out an array that has to be given back through FreeSlotSpaceShares once
        // it is no longer used, here after the last comparison.
        int32_t* shares = nullptr;
        ASSERT_EQ(m_file->GetSlotSpaceShares(m_session, shares), 0) << c.what;
        ASSERT_NE(shares, nullptr);
        // The array is indexed by slot number. Comparing all its entries, not just 5 and 9, also
        // proves that slot 12 and the numbers without a slot get nothing.
        std::vector<int32_t> expected(SlotShareEntries, 0);
        expected[5] = c.share5;
        expected[9] = c.share9;
        EXPECT_EQ(std::vector<int32_t>(shares, shares + SlotShareEntries), expected) << c.what;
        // The slot's share is part of its block count.
        EXPECT_EQ(Figures(9, shares).blockCount - Figures(9).blockCount, c.share9) << c.what;
        DataFile::FreeSlotSpaceShares(shares);
    }
}

TEST_F(SlotFiguresTest, AverageAndLargestRecordSizes) {
    // What is stored in the definition, and after it what the figures should report. The record
    // count comes back as it was stored in all three cases.
    struct Case {
        int32_t records, bytes, largest;
        int32_t average, reportedLargest;
    };
    const Case cases[] = {
        {0, 0, 40, 40, 40},   // no records: the largest stands for the average
        {4, 100, 30, 25, 30}, // the average of the bytes
        {4, 200, 30, 50, 50}, // a largest below the average is raised to it
    };
    // The counts are written straight into the stored definition, so no rows are needed for them.
    // Three rounds cover a count of 0, which must not be divided by, an average of 100 / 4 = 25
    // below the largest record, and one of 200 / 4 = 50 above it.
    for (const Case& c : cases) {
        StoreDefinitionBytes(m_slotNumber,
                             {{SlotDefinitionRecords, c.records},
                              {SlotDefinitionDataBytes, c.bytes},
                              {SlotDefinitionLargest, c.largest}},
                             {});
        SlotFigures figures = Figures(m_slotNumber);
        EXPECT_EQ(figures.recordCount, c.records);
        EXPECT_EQ(figures.averageSize, c.average) << c.records << " " << c.bytes;
        EXPECT_EQ(figures.largestSize, c.reportedLargest) << c.records << " " << c.bytes;
    }
}

TEST_F(SlotFiguresTest, TheBlockCountAddsIndexPagesAndTheLockBlock) {
    // Sixty rows with towns of more than 100 characters fill more than one data block and make the
    // index pages split, so both parts of the sum tested below are larger than their smallest
    // value.
    for (int i = 0; i < 60; ++i)
        AddPerson("person" + std::to_string(i), i, std::string(100, 't') + std::to_string(i));
    CommitAll();
    DataFileSlot* slot = Slot();
    int32_t pages = 0;
    // The page total is added up from the open cursors, independently of GetSlotInfo, and gives
    // the figure that the reported block count is checked against.
    for (const auto& cursor : slot->Cursors())
        pages += cursor->PageTotal();
    ASSERT_GT(slot->m_blockCount, 1);
    ASSERT_GT(pages, 3); // the name and town indexes have split
    SlotFigures figures = Figures(m_slotNumber);
    EXPECT_EQ(figures.recordCount, 60);
    // At this point the slot has no lock block, so the count is made of data blocks and index
    // pages alone.
    EXPECT_EQ(figures.blockCount, slot->m_blockCount + pages);
    EXPECT_FALSE(figures.system);
    EXPECT_FALSE(figures.lockListMode);

    // The lock block adds exactly one to the sum. The slot is marked changed so that the commit
    // stores its definition with the new block in it.
    ASSERT_TRUE(slot->AllocateLockBlock(m_session));
    slot->MarkChanged();
    CommitAll();
    EXPECT_EQ(Figures(m_slotNumber).blockCount, slot->m_blockCount + pages + 1);

    // An index whose page count is not known makes the whole count unknown.
    IndexCursor* town = slot->FindCursor(m_townIndex);
    // The same steps as in StoreDefinitionBytes, but on the index directory, where the definition
    // sits in column 4 instead of 5.
    DataFileSlot* indexes = m_file->IndexDirectory();
    ListObject& buffer = *m_file->IndexDirectoryBuffer();
    ASSERT_EQ(indexes->ReadRecord(m_session, buffer, town->DirectoryRecord()), 0);
    DirectoryRow row;
    ASSERT_TRUE(row.Read(buffer));
    std::vector<uint8_t> definition = row.Binary(4, IndexDefinitionSize);
    // Any sum that simply took in this -5 would come out 5 or more too low and still look like a
    // count. The expected answer is -1 for the whole slot.
    WriteBigEndian32(-5, definition.data() + IndexDefinitionPageCount);
    row.SetBinary(4, definition.data(), IndexDefinitionSize);
    row.Write(buffer);
    SetBufferAddress(buffer, town->DirectoryRecord());
    SetNamesRecord(buffer, true);
    ASSERT_EQ(indexes->UpdateRecord(m_session, buffer, true), 0);
    // Nothing was committed or opened again since the update, so the figures take the page count
    // from the directory record as it stands now.
    EXPECT_EQ(Figures(m_slotNumber).blockCount, -1);
    EXPECT_EQ(m_session->PendingError(), 0);
}

TEST_F(SlotFiguresTest, NamesFlagsAndASlotThatDoesNotExist) {
    DataFileSlot* orders = MakeOrders();
    ASSERT_NE(orders, nullptr);
    CommitAll();
    SlotFigures figures = Figures(orders->SlotNumber());
    EXPECT_EQ(figures.fieldCount, 2);
    // Slot 257 is the slot directory itself; the index directory 258 is asked for through
    // IsSystemSlot below. A number without a slot counts as not being a system slot.
    EXPECT_EQ(Figures(257).system, true);
    EXPECT_TRUE(m_file->IsSystemSlot(m_session, 258));
    EXPECT_FALSE(m_file->IsSystemSlot(m_session, m_slotNumber));
    EXPECT_FALSE(m_file->IsSystemSlot(m_session, 999));
    EXPECT_EQ(m_file->GetSlotName(m_session, 258), "Index directory");
    EXPECT_EQ(m_file->GetSlotName(m_session, orders->SlotNumber()), "Orders");
    EXPECT_EQ(m_file->GetSlotName(m_session, 999), "");

    // Not there: no name, the counts 0, the two flags as they were.
    SlotFigures missing;
    // The presets differ from what a reset would leave: the 7 shows that counts are cleared, the
    // two true values show that the flags are not. A caller that passes a number which may be gone
    // has to set the flags itself beforehand.
    missing.recordCount = 7;
    missing.system = true;
    missing.lockListMode = true;
    std::string name = "x";
    m_file->GetSlotInfo(m_session, nullptr, 999, name, missing);
    EXPECT_EQ(name, "");
    EXPECT_EQ(missing.recordCount, 0);
    EXPECT_TRUE(missing.system);
    EXPECT_TRUE(missing.lockListMode);

    // Names are found byte for byte.
    int32_t number = -1;
    EXPECT_TRUE(m_file->FindSlotByName(m_session, "Orders", number));
    EXPECT_EQ(number, orders->SlotNumber());
    // A failed search does not leave the number of the previous hit standing but sets it to 0.
    EXPECT_FALSE(m_file->FindSlotByName(m_session, "ORDERS", number));
    EXPECT_EQ(number, 0);
    // This form of CreateSlot hands back a slot that already has the name, yet "ORDERS" and
    // "Orders" count as two names here, so a second slot is made beside the first.
    ASSERT_NE(m_file->CreateSlot(m_session, "ORDERS", 0), nullptr);
    EXPECT_TRUE(m_file->FindSlotByName(m_session, "ORDERS", number));
    EXPECT_NE(number, orders->SlotNumber());
    // Long names that differ only after the characters their key holds.
    std::string stem(80, 'n');
    // Both names have 81 characters and differ in the last one. Their index keys are equal, so the
    // search must compare the whole stored name and step on to the next entry when it differs.
    DataFileSlot* first = m_file->CreateSlot(m_session, stem + "1", 0);
    DataFileSlot* second = m_file->CreateSlot(m_session, stem + "2", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(m_file->FindSlotByName(m_session, stem + "2", number));
    EXPECT_EQ(number, second->SlotNumber());
    // The key for "3" equals those of the two stored names, so entries are found for it, but
    // neither full name matches and the answer must be no.
    EXPECT_FALSE(m_file->FindSlotByName(m_session, stem + "3", number));
    EXPECT_EQ(m_session->PendingError(), 0);
    // Opening by name finds the second one too, so a slot of that name is
    // not made twice.
    int32_t secondNumber = second->SlotNumber();
    // While the slot is open it could be found among the open slots. Closing it forces the next
    // search through the name index, where the two keys are equal.
    m_file->CloseSlot(second);
    // The first flag allows a slot that is not open to be opened, the second would allow a match
    // that ignores case.
    DataFileSlot* opened = m_file->FindSlotByName(m_session, stem + "2", true, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->SlotNumber(), secondNumber);
    // Closed once more, so that CreateSlot has to find the name in the file as well before it
    // decides not to make a slot.
    m_file->CloseSlot(opened);
    DataFileSlot* again = m_file->CreateSlot(m_session, stem + "2", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->SlotNumber(), secondNumber);
}

TEST_F(SlotFiguresTest, IndexKeysAreDescribedByTheirFieldsConnectionsAndRecordNumber) {
    DataFileSlot* orders = MakeOrders();
    ASSERT_NE(orders, nullptr);
    // Cursors stand in the order their indexes were made: the record number first, then one per
    // connection. The assertion on -2, the field number of the first connection, guards that
    // order, and back() is the index just added.
    int32_t recordNumberIndex = orders->Cursors()[0]->IndexNumber();
    int32_t connectionIndex = orders->Cursors()[1]->IndexNumber();
    ASSERT_EQ(orders->Cursors()[1]->FirstFieldNumber(), -2);
    ASSERT_NE(orders->CreateFieldIndex(m_session, 2, FieldType{21, 0, 20}, true, false, false, 0), nullptr);
    int32_t townIndex = orders->Cursors().back()->IndexNumber();
    // A key of two parts, the record number and then 8 bytes of field 1 from offset 2. Its text
    // names the field just as a whole field would be named, so the description does not tell a
    // part from the whole.
    KeyDescriptor numberAndName;
    numberAndName.Init(m_file->OrderingTable(), false);
    numberAndName.AddField(nullptr, KeyFieldRecordNumber, FieldType{24, 0, 0}, 0, 0, false, false, false);
    numberAndName.AddField(nullptr, 1, FieldType{21, 0, 20}, 8, 2, false, false, false);
    ASSERT_NE(orders->CreateIndex(m_session, true, numberAndName, 0, "ByNumber"), nullptr);
    int32_t numberIndex = orders->Cursors().back()->IndexNumber();
    CommitAll();

    // An unresolved connection names no slot yet.
    EXPECT_EQ(Describe(connectionIndex), "()");
    // The connection knows its target by name only. Once a slot of that name exists, resolving
    // links them, and the same index that gave "()" is described with the slot's name.
    ASSERT_NE(m_file->CreateSlot(m_session, "Customers", 0), nullptr);
    ASSERT_TRUE(orders->ResolveConnections(m_session));
    CommitAll();
    struct Case {
        int32_t index;
        const char* text;
    };
    const Case cases[] = {
        {recordNumberIndex, "(Record number)"},
        {connectionIndex, "(Connection to Customers)"}, // the record number after it is left out
        {townIndex, "(Town)"},
        {numberIndex, "(Record number,Name)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.index), c.text);
    std::string text = "unchanged";
    EXPECT_EQ(m_file->DescribeIndexKey(m_session, 99999, text), DataNotFound);
    EXPECT_EQ(text, "");

    // The record definition with the index list of the open indexes.
    std::unique_ptr<RecordDefinition> definition(
        m_file->GetSlotRecordDefinition(m_session, orders->SlotNumber()));
    // The definition is made for the caller, who has to free it. Its index list counts from 1 in
    // cursor order: 1 record number, 2 connection, 3 town, 4 the named index.
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->FieldCount(), 2);
    ASSERT_EQ(definition->IndexCount(), 4);
    uint8_t kind = 0;
    EXPECT_EQ(definition->IndexInfo(1, kind).field, KeyFieldRecordNumber);
    EXPECT_EQ(kind, 1); // unique
    definition->IndexInfo(3, kind);
    EXPECT_EQ(kind, 0);
    // Only Town was named when this index was made, yet a record number follows it as the second
    // part. The text "(Town)" leaves that trailing part out, while a record number in first place
    // is named.
    ASSERT_EQ(definition->IndexSegmentCount(3), 2);
    IndexSegment town = definition->IndexSegmentInfo(3, 1);
    EXPECT_EQ(town.field, 2);
    EXPECT_EQ(town.length, 21); // the whole field with its lead byte
    EXPECT_EQ(town.start, 0);
    EXPECT_EQ(definition->IndexSegmentInfo(3, 2).field, KeyFieldRecordNumber);
    IndexSegment name = definition->IndexSegmentInfo(4, 2);
    EXPECT_EQ(name.field, 1);
    EXPECT_EQ(name.length, 8); // part of the field: without the lead byte
    EXPECT_EQ(name.start, 2);
    EXPECT_EQ(definition->IndexSegmentInfo(4, 1).length, 0); // a fixed size
    String255 indexName;
    definition->IndexName(4, indexName);
    EXPECT_EQ(Str(indexName), "ByNumber");
    // The stored definition has no index list of its own.
    std::unique_ptr<RecordDefinition> stored(orders->ReadStoredDefinition(m_session));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->IndexCount(), 0);
    EXPECT_EQ(m_file->GetSlotRecordDefinition(m_session, 999), nullptr);
    // Sets the pending error back to 0 after asking for a slot that does not exist, so that none
    // is carried into TearDown.
    m_session->SetError(0, true);
}

TEST_F(SlotFiguresTest, SegmentQueriesInAndOutOfRange) {
    int number = 0;
    ASSERT_EQ(m_file->AddSegment(m_session, "", 12, number), 0);
    CommitAll();
    // What each query should give for one segment number. An empty name marks a number that has no
    // segment, and the loop derives from it that the path is empty and no file is open.
    struct Case {
        int segment;
        std::string name;
        int32_t size;
        bool lastAndEmpty;
    };
    // The full path comes back in capitals, so the folder is raised to capitals before it is
    // compared. The cast to unsigned char is needed because toupper is undefined for negative
    // values.
    std::string folder = m_folder;
    for (char& c : folder)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Segments count from 1. The added one has a size of 12 and is reported as last and empty; 0,
    // 3 and -1 lie just outside the range on either side and must give harmless results.
    const Case cases[] = {
        {0, "", 0, false},
        {1, "RECORDS.DF1", m_file->SegmentInfo(1).size, false},
        {2, "RECORDS.DF2", 12, true},
        {3, "", 0, false},
        {-1, "", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_file->GetSegmentPath(c.segment, false), c.name) << c.segment;
        EXPECT_EQ(m_file->GetSegmentPath(c.segment, true), c.name.empty() ? "" : folder + "/" + c.name)
            << c.segment;
        // Starts as the opposite of the expected value, so a query that leaves it unset fails,
        // also for the numbers out of range.
        bool lastAndEmpty = !c.lastAndEmpty;
        EXPECT_EQ(m_file->GetSegmentSize(c.segment, lastAndEmpty), c.size) << c.segment;
        EXPECT_EQ(lastAndEmpty, c.lastAndEmpty) << c.segment;
        // The copy refers to a segment that the open data file goes on using. It is detached
        // before it goes out of scope, and that is done for the copies that were not opened too.
        DiskFile copy;
        m_file->GetSegmentFile(c.segment, copy);
        EXPECT_EQ(copy.IsOpen(), !c.name.empty()) << c.segment;
        copy.Detach();
    }
    EXPECT_EQ(m_file->GetSegmentCount(), 2);
    EXPECT_TRUE(m_file->CanAddSegment());
    EXPECT_FALSE(m_file->IsDataFileReadOnly());
}

// The facade over a file opened through the data facade, with tables that
// swap "a" and "b" (both cases) as a character set would.
class SlotAdminFacadeTest : public ::testing::Test, protected WithTexts {
protected:
    // The order matters: the configuration folder, the cache figure and the texts are in place
    // before data management starts, and the file is created before it is opened. The character
    // tables are set last, so they have no part in creating or opening the file.
    void SetUp() override {
        char pattern[] = "/tmp/zerva-slotadmin-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(2000000);
        LoadTexts();
        ASSERT_EQ(StartDataManagement(), 0);
        m_folderText.SetText((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("CAB.DF1"), &m_folderText, 0, false, false, nullptr), 0);
        ASSERT_EQ(
            OpenDataFileByName(m_link, String255("CAB.DF1"), &m_folderText, false, false, false, nullptr), 0);
        uint8_t map[256];
        for (int b = 0; b < 256; ++b)
            map[b] = static_cast<uint8_t>(b);
        // Swapping two letters is its own inverse, so the same map serves both directions, and a
        // text sent in and out again comes back as it was.
        std::swap(map['a'], map['b']);
        std::swap(map['A'], map['B']);
        StoredToWindowsTable().SetTable(1, map);
        WindowsToStoredTable().SetTable(2, map);
    }
    // The service and both tables are shared by the whole process, so they are put back for the
    // tests that follow. Data management stops before the texts are unloaded and the folder is
    // removed.
    void TearDown() override {
        DataContextServices().defineVariable = ContextStandIns().defineVariable;
        StoredToWindowsTable().Reset();
        WindowsToStoredTable().Reset();
        StopDataManagement();
        UnloadTexts();
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    std::string m_folder;
    String255 m_folderText;
    OpenDataFile* m_link = nullptr;
};

TEST_F(SlotAdminFacadeTest, NamesAreConvertedOnTheWayInAndOut) {
    int16_t error = 0;
    RecordDefinition definition(error);
    definition.SetFieldType(1, FieldType{21, 0, 20});
    definition.SetFieldName(1, String255("Name"));
    // The slot is made directly in the file, below the facade, where names are taken as they are
    // without conversion.
    DataFileSlot* slot = m_link->File()->CreateSlot(CurrentSession(), "Plain", &definition, false, 0);
    ASSERT_NE(slot, nullptr);
    int32_t number = slot->SlotNumber();
    // Given as the user typed it, stored in the file's own set.
    EXPECT_EQ(RenameSlot(m_link, number, String255("Tabby"), true), 0);
    // Letter by letter: T stays, a becomes b, each b becomes a, y stays. Reading below the facade
    // shows the stored form.
    EXPECT_EQ(m_link->File()->GetSlotName(CurrentSession(), number), "Tbaay");
    String255 name;
    GetSlotName(m_link, number, name, true);
    EXPECT_EQ(Str(name), "Tabby");
    GetSlotName(m_link, number, name, false);
    EXPECT_EQ(Str(name), "Tbaay");
    SlotFigures figures;
    GetSlotInfo(m_link, nullptr, number, name, figures, true);
    EXPECT_EQ(Str(name), "Tabby");
    EXPECT_EQ(figures.fieldCount, 1);
    int32_t found = 0;
    EXPECT_TRUE(FindSlotByName(m_link, String255("Tabby"), found, true));
    EXPECT_EQ(found, number);
    // Without conversion the search looks for "Tabby" as it is, while the file holds "Tbaay".
    EXPECT_FALSE(FindSlotByName(m_link, String255("Tabby"), found, false));
    EXPECT_EQ(found, 0);

    // The walk sees the slot, and its key text comes converted.
    int32_t walked = 0;
    std::vector<int32_t> slots;
    while (NextSlotNumber(m_link, walked))
        slots.push_back(walked);
    EXPECT_EQ(slots, (std::vector<int32_t>{258, 257, number}));
    String255 key;
    EXPECT_EQ(DescribeIndexKey(m_link, slot->Cursors()[0]->IndexNumber(), key, false), 0);
    EXPECT_EQ(Str(key), "(Record number)");
    EXPECT_EQ(DescribeIndexKey(m_link, slot->Cursors()[0]->IndexNumber(), key, true), 0);
    // The finished text is converted as a whole, the words from the resource library included, so
    // the b in "number" turns into an a.
    EXPECT_EQ(Str(key), "(Record numaer)");

    // Paths: converted unless suppressed, and only while the table is active.
    String255 path;
    GetSegmentPath(m_link, 1, path, false, false);
    // The capitals are swapped as well, so CAB becomes CBA. The last argument of the call
    // suppresses this.
    EXPECT_EQ(Str(path), "CBA.DF1");
    GetSegmentPath(m_link, 1, path, false, true);
    EXPECT_EQ(Str(path), "CAB.DF1");
    StoredToWindowsTable().Reset();
    GetSegmentPath(m_link, 1, path, false, false);
    EXPECT_EQ(Str(path), "CAB.DF1");
    GetSegmentPath(m_link, 2, path, true, false);
    EXPECT_EQ(Str(path), "");
    EXPECT_EQ(GetSegmentCount(m_link), 1);
    EXPECT_TRUE(CanAddSegment(m_link));
    EXPECT_FALSE(IsDataFileReadOnly(m_link));
    EXPECT_EQ(CurrentSession()->PendingError(), 0);
}

TEST_F(SlotAdminFacadeTest, SlotListsAndChangesGoThroughTheCurrentSession) {
    DataFileSlot* towns = m_link->File()->CreateSlot(CurrentSession(), "Towns", 0);
    ASSERT_NE(towns, nullptr);
    int32_t number = towns->SlotNumber();
    // The first entry of a slot list is the number of slots that follow it, so both lists name one
    // slot.
    const int32_t system[] = {1, 257};
    const int32_t list[] = {1, number};
    int32_t slot = -1;
    int32_t referencing = -1;
    EXPECT_EQ(CheckSlotsDeletable(m_link, system, slot, referencing), SlotIsSystemSlot);
    EXPECT_EQ(CheckSlotsDeletable(m_link, list, slot, referencing), 0);
    EXPECT_EQ(SetSlotLockListMode(m_link, number, true), 0);
    EXPECT_TRUE(towns->m_lockListMode);
    EXPECT_EQ(GetSlotDefinitionTag(m_link, 999), 0u);
    EXPECT_EQ(GetSlotDefinitionTag(m_link, number), towns->DefinitionTag(CurrentSession()));
    EXPECT_EQ(CurrentSession()->PendingError(), 0);
    int32_t* shares = nullptr;
    ASSERT_EQ(GetSlotSpaceShares(m_link, shares), 0);
    FreeSlotSpaceShares(m_link, shares);
    // Giving back a null array is allowed, so a caller need not test for it.
    FreeSlotSpaceShares(m_link, nullptr);
    EXPECT_EQ(DeleteSlots(m_link, list), 0);
    EXPECT_FALSE(FindSlotByName(m_link, String255("Towns"), slot, false));
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    // Starts at -1, so a scan that does not set the count fails the test below.
    int32_t freeBlocks = -1;
    EXPECT_EQ(ScanDataFileBlocks(m_link, freeBlocks), 0);
    EXPECT_GE(freeBlocks, 0);
    EXPECT_TRUE(HasNoOpenDataFileProblems(m_link));
    // Without a link nothing is there.
    EXPECT_FALSE(NextSlotNumber(nullptr, slot));
    EXPECT_EQ(GetSegmentCount(nullptr), 0);
    EXPECT_EQ(RenameSlot(nullptr, number, String255("x"), false), FileNotOpen);
}

// Takes the place of the service and shows what reached it. The fourth argument must point to a
// std::string, which gets the name and the sum of the three numbers, such as "ba/6" for 1, 2 and
// 3. The result 77 differs from both success and DataNotFound.
int16_t RecordingService(DataContext* context, const ItemAddress&, int32_t first, int32_t second,
                         int32_t third, const CountedString& name, void* fourth, void*, void*) {
    static std::string seen;
    seen = Str(name) + "/" + std::to_string(first + second + third);
    EXPECT_EQ(context, CurrentDataContext());
    *static_cast<std::string*>(fourth) = seen;
    return 77;
}

TEST_F(SlotAdminFacadeTest, DefineVariableHandsAConvertedNameToTheService) {
    ItemAddress address;
    std::string seen;
    EXPECT_EQ(DefineVariable(address, 1, 2, 3, String255("ab"), &seen, nullptr, nullptr), DataNotFound);
    DataContextServices().defineVariable = RecordingService;
    EXPECT_EQ(DefineVariable(address, 1, 2, 3, String255("ab"), &seen, nullptr, nullptr), 77);
    EXPECT_EQ(seen, "ba/6");
    // Only the table for the way in is reset, and the name then reaches the service unchanged.
    WindowsToStoredTable().Reset();
    EXPECT_EQ(DefineVariable(address, 1, 2, 3, String255("ab"), &seen, nullptr, nullptr), 77);
    EXPECT_EQ(seen, "ab/6");
}

TEST_F(SlotAdminFacadeTest, AFileClassIsReadOnlyWithoutASlotOrOnAReadOnlyFile) {
    // Only the address of this byte is used, as a library to file the class entry under.
    static char library;
    ItemAddress address;
    address.m_library = reinterpret_cast<Library*>(&library);
    SetFileClassName(address, 7, String255("Orders"), false);
    FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(address, 7);
    ASSERT_NE(entry, nullptr);
    int16_t error = 0;
    // Passed to the entry as a raw pointer and not deleted here, so the entry keeps it from then
    // on.
    auto* definition = new RecordDefinition(error);
    definition->SetFieldType(1, FieldType{21, 0, 20});
    entry->SetDefinitions(definition);
    VariableReference orders;
    orders.Init();
    orders.SetAddress(address);
    orders.m_group = 7;
    // Kept in memory: no slot.
    EXPECT_TRUE(IsFileClassReadOnly(orders));
    ASSERT_TRUE(SetFileClassDataFile(address, 7, m_link, 0));
    EXPECT_FALSE(IsFileClassReadOnly(orders));

    // The same file is opened a second time, now read-only, which takes closing the first link
    // before. The class has to be set to the new link afterwards, since the old one is gone.
    ASSERT_EQ(CloseDataFileLink(m_link), 0);
    m_link = nullptr;
    ASSERT_EQ(OpenDataFileByName(m_link, String255("CAB.DF1"), &m_folderText, false, true, false, nullptr),
              0);
    ASSERT_TRUE(SetFileClassDataFile(address, 7, m_link, 0));
    EXPECT_TRUE(IsDataFileReadOnly(m_link));
    EXPECT_TRUE(IsFileClassReadOnly(orders));
    // The read-only file is reported even though the slot named is a system slot.
    EXPECT_EQ(SetSlotLockListMode(m_link, 257, true), DataFileReadOnly);
    orders.Clear();
}

} // namespace
