// The two directories of a data file, made and read back by its open, and
// the first slot made in it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "record_fixture.h"

namespace {

// Works on the file and session of the base fixture. Reopen closes and opens that file, so slot
// and cursor pointers taken before it must be fetched again afterwards, as the tests do.
class SlotDirectoryTest : public RecordFileTest {
protected:
    // Whether the index holds a record-number key (no lead byte).
    bool HoldsNumber(DataFileSlot* slot, int32_t indexNumber, int32_t number) {
        // Builds a key of the index's full length with the number in its first four bytes, high
        // byte first, and zeros behind. It suits indexes whose key begins with the record number.
        // An index that does not exist counts as not holding it.
        IndexCursor* cursor = slot->FindCursor(indexNumber);
        if (cursor == nullptr)
            return false;
        std::vector<uint8_t> key(static_cast<size_t>(cursor->KeyLength()), 0);
        WriteBigEndian32(number, key.data());
        RecordAddress found;
        bool equal = false;
        // A successful search alone is not enough: the equal flag must confirm that the entry
        // found has this very key.
        return cursor->FindExact(m_session, key.data(), found, equal, false, false) && equal;
    }
    // Checks that the directories describe themselves: the slot directory holds records for 257
    // and 258, and the index directory holds one for each of the four system indexes, its own two
    // included. It runs after creating and after reopening, so both ways must lead to the same
    // state.
    void ExpectSystemIndexes() {
        DataFileSlot* slots = m_file->SlotDirectory();
        DataFileSlot* indexes = m_file->IndexDirectory();
        ASSERT_NE(slots, nullptr);
        ASSERT_NE(indexes, nullptr);
        EXPECT_EQ(slots->SlotNumber(), 257);
        EXPECT_EQ(indexes->SlotNumber(), 258);
        EXPECT_TRUE(slots->m_system);
        EXPECT_TRUE(indexes->m_system);
        for (int32_t number : {16387, 16388})
            EXPECT_NE(slots->FindCursor(number), nullptr) << number;
        for (int32_t number : {16385, 16386})
            EXPECT_NE(indexes->FindCursor(number), nullptr) << number;
        EXPECT_TRUE(HoldsNumber(slots, 16387, 257));
        EXPECT_TRUE(HoldsNumber(slots, 16387, 258));
        for (int32_t number = 16385; number <= 16388; ++number)
            EXPECT_TRUE(HoldsNumber(indexes, 16385, number)) << number;
    }
};

TEST_F(SlotDirectoryTest, ANewFileGetsBothDirectoriesAndItsFirstSlotIs513WithIndex16641) {
    ExpectSystemIndexes();
    // New numbers are taken one above the highest, so 16640 and 512 in an otherwise empty file
    // lead to 16641 for the first index and 513 for the first slot.
    EXPECT_EQ(m_file->IndexDirectory()->m_highestRecordNumber, 16640);
    EXPECT_EQ(m_file->SlotDirectory()->m_highestRecordNumber, 512);
    EXPECT_EQ(m_file->SlotDirectory()->m_recordCount, 2);
    EXPECT_EQ(m_file->IndexDirectory()->m_recordCount, 4);

    // A requested number of 0 lets the file choose the number.
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->SlotNumber(), 513);
    ASSERT_EQ(slot->Cursors().size(), 1u);
    EXPECT_EQ(slot->Cursors()[0]->IndexNumber(), 16641);
    // With false the search covers just the slots that are open, which is why the same call gives
    // null after the reopen further down until the slot has been opened with true.
    EXPECT_EQ(m_file->FindSlot(m_session, 513, false), slot);
    // Writes the changed definitions of the directories too, so that their record counts and
    // highest numbers are there to be read back after the reopen.
    ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session));

    // Opened again, everything is read back from the directories.
    Reopen();
    ExpectSystemIndexes();
    EXPECT_EQ(m_file->IndexDirectory()->m_highestRecordNumber, 16641);
    EXPECT_EQ(m_file->SlotDirectory()->m_highestRecordNumber, 513);
    EXPECT_EQ(m_file->SlotDirectory()->m_recordCount, 3);
    EXPECT_EQ(m_file->FindSlot(m_session, 513, false), nullptr);
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_name, "Customers");
    ASSERT_EQ(slot->Cursors().size(), 1u);
    EXPECT_EQ(slot->Cursors()[0]->IndexNumber(), 16641);
    // The number just above the highest one is not in the directory. Asking to open it gives null
    // and does not make a slot.
    EXPECT_EQ(m_file->FindSlot(m_session, 514, true), nullptr);
}

TEST_F(SlotDirectoryTest, ADeletedIndexLeavesTheSlotAndTheIndexDirectory) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    IndexCursor* cursor = slot->FindCursor(16641);
    ASSERT_NE(cursor, nullptr);
    // The cursor must not be used after this call. The index directory drops from five records
    // back to the four system ones, and the slot stays open without an index.
    ASSERT_TRUE(cursor->DeleteIndex(m_session));
    EXPECT_EQ(m_session->PendingError(), 0);
    EXPECT_EQ(slot->FindCursor(16641), nullptr);
    EXPECT_EQ(m_file->IndexDirectory()->m_recordCount, 4);
    ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session));

    Reopen();
    // The system indexes must be untouched by the deletion, both in their cursors and in their
    // directory records.
    ExpectSystemIndexes();
    EXPECT_EQ(m_file->IndexDirectory()->m_recordCount, 4);
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->FindCursor(16641), nullptr);
}

TEST_F(SlotDirectoryTest, AnIndexNameIsReadFromItsDirectoryRecord) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    IndexCursor* cursor = slot->FindCursor(16641);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetName(m_session), "");
    DataFileSlot* indexes = m_file->IndexDirectory();
    // A buffer of the test's own, separate from the directory's shared one. It is bound to the
    // index directory before the record is read into it.
    ListObject buffer;
    int16_t error = 0;
    buffer.InitRowWithDefinition(BuildDirectoryDefinition(false), true, false, error);
    BindBuffer(buffer, indexes, m_session);
    ASSERT_EQ(indexes->ReadRecord(m_session, buffer, cursor->DirectoryRecord()), 0);
    DirectoryRow row;
    ASSERT_TRUE(row.Read(buffer));
    // Column 9 of an index directory row holds the index name.
    row.SetText(9, "ByCity");
    row.Write(buffer);
    ASSERT_EQ(indexes->UpdateRecord(m_session, buffer, false), 0);
    // The cursor was open all the while and had answered with an empty name before, so the name
    // comes from the directory record at each call and is not kept in the cursor.
    EXPECT_EQ(cursor->GetName(m_session), "ByCity");
    // Read again after a reopen.
    ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session));
    Reopen();
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->FindCursor(16641), nullptr);
    EXPECT_EQ(slot->FindCursor(16641)->GetName(m_session), "ByCity");
}

TEST_F(SlotDirectoryTest, AnOpenSlotGivesUpARequestedNumberWhileTheNewOneIsMade) {
    DataFileSlot* first = m_file->CreateSlot(m_session, "First", 0);
    ASSERT_NE(first, nullptr);
    DataFileSlot* second = m_file->CreateSlot(m_session, "Second", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->SlotNumber(), 514);
    EXPECT_EQ(second->Cursors()[0]->IndexNumber(), 16642);
    // A free number can be asked for. The next slot then gets 701, one above the highest, so the
    // numbers from 515 to 699 are not filled up later.
    DataFileSlot* third = m_file->CreateSlot(m_session, "Third", 700);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->SlotNumber(), 700);
    EXPECT_EQ(m_file->CreateSlot(m_session, "Fourth", 0)->SlotNumber(), 701);
}

TEST_F(SlotDirectoryTest, SlotsAreFoundByNameAndANameThatHasASlotCreatesNothing) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    // The name already has a slot, so that slot comes back and the directory stays at three
    // records, the two directories and this one.
    EXPECT_EQ(m_file->CreateSlot(m_session, "Customers", 0), slot);
    EXPECT_EQ(m_file->SlotDirectory()->m_recordCount, 3);
    // The first flag allows opening a slot from the file, the second allows a match that ignores
    // case. The slot is open here, so it is found without the first.
    EXPECT_EQ(m_file->FindSlotByName(m_session, "CUSTOMERS", false, true), slot);
    EXPECT_EQ(m_file->FindSlotByName(m_session, "CUSTOMERS", false, false), nullptr);
    // Through the name index after a reopen: a name differing in case is
    // found ignoring case, and walked past otherwise.
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    Reopen();
    // After the reopen no ordinary slot is open. The first search may not open one and the second
    // may not ignore case, so both fail; the third may do both and finds it.
    EXPECT_EQ(m_file->FindSlotByName(m_session, "customers", false, true), nullptr);
    EXPECT_EQ(m_file->FindSlotByName(m_session, "customers", true, false), nullptr);
    slot = m_file->FindSlotByName(m_session, "customers", true, true);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->SlotNumber(), 513);
    EXPECT_EQ(slot->m_name, "Customers");
    EXPECT_EQ(m_file->FindSlotByName(m_session, "Suppliers", true, true), nullptr);
    // With the flag for ignoring case the existing slot is handed back although the spelling
    // differs, and no definition is needed because nothing is created.
    EXPECT_EQ(m_file->CreateSlot(m_session, "CUSTOMERS", nullptr, true, 0), slot);
    EXPECT_FALSE(slot->IsReadOnly());
}

TEST_F(SlotDirectoryTest, AnEndingUpdateWritesTheChangedSlotDefinitions) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    std::unique_ptr<RecordDefinition> stored(slot->ReadStoredDefinition(m_session));
    ASSERT_NE(stored, nullptr);
    // The count is set by hand and has no rows behind it. MarkChanged must follow, as it is what
    // makes the commit write this slot's definition.
    slot->m_recordCount = 41;
    slot->MarkChanged();
    // No explicit write: the commit writes them.
    Reopen();
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_recordCount, 41);
    // The slot was made without a record definition, and its tag is 0 even though reading its
    // stored definition gave an object.
    EXPECT_EQ(slot->DefinitionTag(m_session), 0u);
    EXPECT_EQ(m_file->SlotDirectory()->DefinitionTag(m_session), 57345u);
}

TEST_F(SlotDirectoryTest, DamageFoundOutsideAnUpdateIsWrittenAtOnce) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    // Ends the running update, so that the damage below is found with none open.
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    slot->MarkDamaged(m_session, false, true);
    EXPECT_EQ(slot->Damaged(), SlotDamagedB);
    EXPECT_EQ(m_session->PendingError(), 0);
    // The write at once must not leave an update open behind it. The test begins one again before
    // it reopens the file.
    EXPECT_FALSE(m_session->IsUpdating());
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    Reopen();
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    // Just the second kind of damage was passed, and the reopened slot shows that kind alone.
    EXPECT_EQ(slot->Damaged(), SlotDamagedB);
    // Inside an update the flag waits for the definition's write.
    slot->MarkDamaged(m_session, true, false);
    EXPECT_TRUE(slot->IsChanged());
}

TEST_F(SlotDirectoryTest, AnIndexDamagedOutsideAnUpdateIsMarkedInItsRecordAtOnce) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    // The same rule as for a slot, but the mark goes to the index's own directory record. Just the
    // first kind is set, and the checks after the reopen prove that the second was not set with
    // it.
    slot->FindCursor(16641)->MarkDamaged(m_session, true, false);
    EXPECT_EQ(m_session->PendingError(), 0);
    EXPECT_FALSE(m_session->IsUpdating());
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    Reopen();
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->FindCursor(16641), nullptr);
    EXPECT_TRUE(slot->FindCursor(16641)->DamagedA());
    EXPECT_FALSE(slot->FindCursor(16641)->DamagedB());
}

TEST_F(SlotDirectoryTest, ConnectionsAreResolvedByTheNamesOfTheDefinition) {
    int16_t error = 0;
    // Two connections: one to a slot that does not exist yet, one to the slot being made itself.
    RecordDefinition orders(error);
    orders.SetFieldType(1, FieldType{21, 0, 20});
    orders.AddNameToBlock(String255("Customers"), true, false);
    orders.AddNameToBlock(String255("Orders"), true, false);
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Orders", &orders, false, 0);
    ASSERT_NE(slot, nullptr);
    // A record-number index and one per connection word.
    ASSERT_EQ(slot->Cursors().size(), 3u);
    // Connection words have negative field numbers, starting at -2: the first connection is -2,
    // the second -3.
    EXPECT_EQ(slot->Cursors()[1]->FirstFieldNumber(), -2);
    EXPECT_EQ(slot->Cursors()[2]->FirstFieldNumber(), -3);
    // A value of -1 marks a connection that is not resolved yet.
    EXPECT_EQ(slot->m_connections[0], -1);
    DataFileSlot* customers = m_file->CreateSlot(m_session, "Customers", 0);
    ASSERT_NE(customers, nullptr);

    // A row of the slot finds its connection to a row of the connected
    // slot, resolving the connections first.
    {
        // The rows live in a block of their own, so they are gone before the file is reopened and
        // their slots with it.
        ListObject ordersRow, customersRow;
        ordersRow.InitRow(error);
        customersRow.InitRow(error);
        BindBuffer(ordersRow, slot, m_session);
        BindBuffer(customersRow, customers, m_session);
        // The answer is the connection's number counted from 1. Customers has no connection to
        // Orders, so the other direction gives 0.
        EXPECT_EQ(RecordBuffer(ordersRow).FindConnectionTo(customersRow), 1);
        EXPECT_TRUE(slot->ConnectionsResolved());
        EXPECT_EQ(RecordBuffer(customersRow).FindConnectionTo(ordersRow), 0);
    }
    // Resolving again after the search has already done it is allowed and succeeds.
    ASSERT_TRUE(slot->ResolveConnections(m_session));
    EXPECT_EQ(slot->ConnectionCount(), 2);
    EXPECT_EQ(slot->ConnectedSlot(1), customers);
    // A connection to the slot itself counts but leads nowhere.
    EXPECT_EQ(slot->ConnectedSlot(2), nullptr);
    EXPECT_EQ(slot->m_connections[0], customers->SlotNumber());
    EXPECT_EQ(slot->m_connections[1], slot->SlotNumber());
    std::unique_ptr<RecordDefinition> stored(slot->ReadStoredDefinition(m_session));
    ASSERT_NE(stored, nullptr);
    // The names of connections are not fields, so the definition still has one.
    EXPECT_EQ(stored->FieldCount(), 1);

    Reopen();
    slot = m_file->FindSlot(m_session, 513, true);
    ASSERT_NE(slot, nullptr);
    // The resolved numbers were stored with the slot: 514 is Customers, the second slot made, and
    // no resolving is needed after the reopen.
    EXPECT_EQ(slot->m_connections[0], 514);
    EXPECT_EQ(slot->ConnectionCount(), 2);
}

// A row bound to a slot by a session that then goes (a temporary session of
// one operation) falls back to the current session and never names it.
TEST_F(SlotDirectoryTest, ARowBoundByASessionThatGoesNoLongerNamesIt) {
    DataFileSlot* slot = m_file->CreateSlot(m_session, "People", 0);
    ASSERT_NE(slot, nullptr);
    ListObject row;
    int16_t error = 0;
    row.InitRow(error);
    {
        // Shares the manager and context of the test's session, and the end of the block destroys
        // it while the row is still bound.
        DataSession temporary(m_session->Manager(), m_session->Context(), nullptr);
        BindBuffer(row, slot, &temporary);
        EXPECT_EQ(row.Session(), &temporary);
    }
    // The row must not keep a pointer to a destroyed session. It drops the session but stays bound
    // to its slot.
    EXPECT_EQ(row.Session(), nullptr);
    EXPECT_EQ(row.Slot(), slot);
}

TEST(DirectoryRow, ColumnsRoundTripAndTheRecordNumberIsHeaderWord1) {
    // These tests run without the file fixture, so they install the row operations themselves
    // before the first row is used.
    InstallRowOperations();
    ListObject buffer;
    int16_t error = 0;
    buffer.InitRow(error);
    DirectoryRow row;
    row.number = 513;
    row.SetText(2, "Name");
    row.SetBoolean(4, true);
    const uint8_t binary[3] = {9, 8, 7};
    row.SetBinary(5, binary, 3);
    row.SetInteger(7, 258);
    row.Write(buffer);
    // The stored form is compared byte by byte, because a change made to both Write and Read would
    // still pass a round trip but would no longer fit files already written.
    const std::vector<uint8_t> expected = {4,   0,   0,    2,    1,    0x00, 1, 0x81, 4, 'N',
                                           'a', 'm', 'e',  0x00, 1,    0x6B, 2, 0x8C, 3, 9,
                                           8,   7,   0x00, 1,    0x71, 1,    2, 0xE0};
    ASSERT_EQ(buffer.RowDataLength(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.RowData(), buffer.RowData() + expected.size()), expected);

    DirectoryRow read;
    ASSERT_TRUE(read.Read(buffer));
    EXPECT_EQ(read.number, 513);
    EXPECT_EQ(read.Text(2), "Name");
    EXPECT_TRUE(read.Boolean(4));
    // Three bytes were stored and five are asked for, so zeros fill the rest.
    EXPECT_EQ(read.Binary(5, 5), (std::vector<uint8_t>{9, 8, 7, 0, 0}));
    EXPECT_EQ(read.Integer(7), 258);
    // Column 3 was not set, and an integer that is not there reads as 0.
    EXPECT_EQ(read.Integer(3), 0);
    // Small values take less room: 0 and 1 need a single byte, 200 one more for the value, -2 two
    // bytes as FF FE, and 70000, which is 0x11170, four.
    struct Case {
        int32_t value;
        std::vector<uint8_t> entry;
    } cases[] = {{0, {0x27}},
                 {1, {0xC7}},
                 {200, {0x67, 200}},
                 {-2, {0x71, 0xFF, 0xFE}},
                 {70000, {0x64, 0, 1, 0x11, 0x70}}};
    for (const Case& c : cases) {
        DirectoryRow one;
        one.SetInteger(1, c.value);
        one.Write(buffer);
        // Leaves out the five bytes in front of the first column and the closing byte, so what
        // remains is the one column.
        EXPECT_EQ(std::vector<uint8_t>(buffer.RowData() + 5, buffer.RowData() + buffer.RowDataLength() - 1),
                  c.entry)
            << c.value;
        DirectoryRow back;
        ASSERT_TRUE(back.Read(buffer));
        EXPECT_EQ(back.Integer(1), c.value);
    }
}

// A row whose columns were set out of order, set again or cleared writes
// what the same row set once in column order writes, and a row read again
// holds only what it read last.
TEST(DirectoryRow, ColumnsSetInAnyOrderAgainOrClearedWriteAsSetInOrder) {
    InstallRowOperations();
    const uint8_t binary[4] = {1, 2, 3, 4};
    const uint8_t longer[6] = {6, 5, 4, 3, 2, 1};
    DirectoryRow mixed;
    mixed.number = 77;
    mixed.SetInteger(7, 300);
    // The first value is longer than the one that replaces it further down, as with the text in
    // column 2, so bytes left over from it would show in the written row.
    mixed.SetBinary(5, longer, 6);
    mixed.SetText(2, "A first name");
    mixed.SetInteger(9, 1);
    mixed.SetBoolean(4, false);
    mixed.SetText(2, "Kept");
    mixed.SetBinary(5, binary, 4);
    mixed.SetBoolean(4, true);
    // Column 9 has been set and column 3 has not. Clearing must work for both and leave no trace
    // in the written row.
    mixed.Clear(9);
    mixed.Clear(3);
    // The lowest column is set last, when columns behind it are already filled, so it has to be
    // put in front of them.
    mixed.SetInteger(1, -2);
    DirectoryRow ordered;
    ordered.number = 77;
    ordered.SetInteger(1, -2);
    ordered.SetText(2, "Kept");
    ordered.SetBoolean(4, true);
    ordered.SetBinary(5, binary, 4);
    ordered.SetInteger(7, 300);

    int16_t error = 0;
    ListObject fromMixed;
    fromMixed.InitRow(error);
    ListObject fromOrdered;
    fromOrdered.InitRow(error);
    mixed.Write(fromMixed);
    ordered.Write(fromOrdered);
    // The length is checked first, as the byte comparison after it relies on the lengths of both
    // rows.
    ASSERT_EQ(fromMixed.RowDataLength(), fromOrdered.RowDataLength());
    EXPECT_EQ(std::vector<uint8_t>(fromMixed.RowData(), fromMixed.RowData() + fromMixed.RowDataLength()),
              std::vector<uint8_t>(fromOrdered.RowData(), fromOrdered.RowData() + fromOrdered.RowDataLength()));

    EXPECT_FALSE(mixed.Has(9));
    EXPECT_FALSE(mixed.Has(3));
    ASSERT_TRUE(mixed.Read(fromOrdered));
    EXPECT_EQ(mixed.Integer(1), -2);
    EXPECT_EQ(mixed.Text(2), "Kept");
    EXPECT_TRUE(mixed.Boolean(4));
    // Bytes gives the value in its stored length, while Binary cuts it to the size asked for, here
    // the first two of four.
    EXPECT_EQ(mixed.Bytes(5), std::vector<uint8_t>(binary, binary + 4));
    EXPECT_EQ(mixed.Binary(5, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(mixed.Integer(7), 300);

    DirectoryRow one;
    one.SetText(3, "Only");
    // Writes into a buffer that still holds the longer row, which must be replaced completely.
    one.Write(fromMixed);
    ASSERT_TRUE(mixed.Read(fromMixed));
    EXPECT_EQ(mixed.Text(3), "Only");
    // These columns were filled by the previous read. If any of them remained, a row object used
    // for several records would mix their values.
    for (int column : {1, 2, 4, 5, 7})
        EXPECT_FALSE(mixed.Has(column)) << column;
}

} // namespace

namespace {

// An index of a definition may name header word 1 (the record number): the
// segment is kept as a 4-byte number without a lead byte.
TEST_F(SlotDirectoryTest, AnIndexSegmentOnTheRecordNumberWordIsKeptFromTheDefinition) {
    int16_t error = 0;
    RecordDefinition people(error);
    people.SetFieldType(1, FieldType{21, 0, 20});
    // No length is given, so the segment covers the whole field. The first index then gets the
    // record number as a second part, and the second index is made of the record number alone.
    IndexSegment name;
    name.field = 1;
    people.SetIndexInfo(1, name, 0);
    IndexSegment number;
    number.field = KeyFieldRecordNumber;
    people.AppendIndexSegment(1, number);
    // The kind 1 asks for a unique index, which the last line of the test checks on the cursor.
    people.SetIndexInfo(2, number, 1);
    DataFileSlot* slot = m_file->CreateSlot(m_session, "People", &people, false, 0);
    ASSERT_NE(slot, nullptr);
    // The slot's own record-number index comes first, then the two of the definition in their
    // order.
    ASSERT_EQ(slot->Cursors().size(), 3u);
    const KeyDescriptor& both = slot->Cursors()[1]->Key();
    // The segments of a key count from 0, unlike the indexes and fields of a definition, so
    // Segment(1) is the record number.
    ASSERT_EQ(both.SegmentCount(), 2);
    EXPECT_EQ(both.Segment(1).fieldNumber, KeyFieldRecordNumber);
    EXPECT_EQ(both.Segment(1).length, 4);
    EXPECT_TRUE(both.Segment(1).noLeadByte);
    // The text field takes its 20 characters and a lead byte, 21 in all, and the record number 4
    // more.
    EXPECT_EQ(slot->Cursors()[1]->KeyLength(), 21 + 4);
    const KeyDescriptor& alone = slot->Cursors()[2]->Key();
    ASSERT_EQ(alone.SegmentCount(), 1);
    EXPECT_EQ(alone.Segment(0).fieldNumber, KeyFieldRecordNumber);
    EXPECT_EQ(slot->Cursors()[2]->KeyLength(), 4);
    EXPECT_TRUE(slot->Cursors()[2]->IsUnique());
}

} // namespace

namespace {

// A connection whose class has no slot yet gets one made from the class's
// definitions in the registry; the slot then serves that class.
TEST_F(SlotDirectoryTest, AConnectionToAClassWithoutASlotMakesOneFromTheRegistry) {
    // An invented address that serves to tell libraries apart. Nothing in the test reads through
    // it, and the same goes for 0x2000 and 0x3000 below.
    Library* library = reinterpret_cast<Library*>(0x1000);
    FileClassEntry* customers = nullptr;
    ASSERT_EQ(m_context->CreateFileClassEntry(library, 7, customers), 0);
    // The name is what ties the connection to the class, as the connection word in Orders knows
    // its target by name alone.
    customers->m_name.AssignCText("Customers");
    int16_t error = 0;
    auto* fields = new RecordDefinition(error);
    fields->SetFieldType(1, FieldType{21, 0, 30});
    // The entry keeps the definition passed to it, so it is not deleted here.
    customers->SetDefinitions(fields);

    RecordDefinition orders(error);
    orders.SetFieldType(1, FieldType{21, 0, 20});
    orders.AddNameToBlock(String255("Customers"), true, false);
    DataFileSlot* slot = m_file->CreateSlot(m_session, "Orders", &orders, false, 0);
    ASSERT_NE(slot, nullptr);
    // No slot named "Customers" exists at this point, so resolving has to make one in the file. It
    // gets its single field from the class's definition.
    ASSERT_TRUE(slot->ResolveConnections(m_session));
    DataFileSlot* made = slot->ConnectedSlot(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_name, "Customers");
    EXPECT_EQ(slot->m_connections[0], made->SlotNumber());
    std::unique_ptr<RecordDefinition> stored(made->ReadStoredDefinition(m_session));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->FieldCount(), 1);

    FileClassEntry* found = nullptr;
    EXPECT_TRUE(made->FindClassEntry(nullptr, m_context, library, found));
    EXPECT_EQ(found, customers);
    // The class is found only if everything fits. The four calls each break one condition: another
    // library, another open file, no context, and a slot whose name has no class.
    EXPECT_FALSE(made->FindClassEntry(nullptr, m_context, reinterpret_cast<Library*>(0x2000), found));
    EXPECT_FALSE(made->FindClassEntry(reinterpret_cast<OpenDataFile*>(0x3000), m_context, library, found));
    EXPECT_FALSE(made->FindClassEntry(nullptr, nullptr, library, found));
    EXPECT_FALSE(slot->FindClassEntry(nullptr, m_context, library, found));
}

} // namespace
