/*
 * Runs a data-file slot through adding, finding, updating, deleting and checking records, against
 * the file and session the base fixture supplies. SetUp gives each test a slot with a
 * record-number index and a name index. A buffer bound to the slot carries the row, its record
 * number and address and one key per index, so whatever one call leaves in the buffer is the input
 * of the next. Tests compare what the slot reports with what the indexes and the stored pieces
 * hold, and some edit block bytes or slot fields directly to reach damaged or unusual states.
 * Buffers depend on the slot and the slot on the file, so they are released in that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "record_fixture.h"
#include "record_test_rows.h"

namespace {

// Cursors are looked up by these numbers throughout, so an index added within a test needs another
// one: 16643 and the numbers from 16700 up are used for that.
constexpr int32_t NumberIndex = 16641;
constexpr int32_t NameIndex = 16642;

// Holds the slot and its buffers for one test. The helpers work on m_slot as it is at the time of
// the call, so they go on working after a test has replaced the slot with a new one.
class RecordOperationsTest : public RecordFileTest {
protected:
    // The base fixture must run first because the slot is built on its m_file and the indexes are
    // made with its m_session. The number index is made before the name index, and that order is
    // the order of the keys in every bound buffer.
    void SetUp() override {
        RecordFileTest::SetUp();
        MakeSlot();
        ASSERT_NE(m_slot->CreateFieldIndex(m_session, KeyFieldRecordNumber, FieldType{24, 0, 0}, false, true,
                                           false, NumberIndex),
                  nullptr);
        // The first flag appends the record number to the name, so two records of the same name
        // still have different keys. A duplicate name can therefore be stored, and only
        // CheckUniqueKeys reports it.
        ASSERT_NE(m_slot->CreateFieldIndex(m_session, 1, FieldType{21, 0, 255}, true, m_uniqueNames, false,
                                           NameIndex),
                  nullptr);
        // Automatic numbering takes the highest number plus one, so the first record added by a
        // test gets 513.
        m_slot->m_highestRecordNumber = 512;
    }
    // Buffers go while their slot still exists, and the slot goes before the base fixture takes
    // down the file and session it uses.
    void TearDown() override {
        m_buffers.clear();
        m_slot.reset();
        RecordFileTest::TearDown();
    }
    // The new slot starts without indexes. SetUp adds them for a fresh file, and the reopening
    // test restores them from saved definitions.
    void MakeSlot() { m_slot = std::make_unique<DataFileSlot>(m_file, 513); }
    // The returned reference stays valid while further buffers are added, because the vector holds
    // pointers and the buffers themselves do not move. It ends when m_buffers is cleared.
    ListObject& NewBuffer() {
        m_buffers.push_back(NewTestBuffer(m_slot.get(), m_session));
        return *m_buffers.back();
    }
    // Number 0 asks for an automatic number; any other value is used as given. The result is read
    // back from the buffer, which stays on the new record, so callers can go on to use its
    // address. A failed insert is reported but does not stop the test.
    int32_t Add(ListObject& buffer, const std::string& name, const std::string& text = "",
                int32_t number = 0) {
        SetTestRow(buffer, 0, name, text);
        EXPECT_EQ(m_slot->AddRecord(m_session, buffer, false, number), 0);
        return BufferRecordNumber(buffer);
    }
    // Loads the record of that number through the record-number index.
    bool LoadNumber(ListObject& buffer, int32_t number) {
        NameRecordByNumber(buffer, number);
        return m_slot->EnsureRecordLoaded(m_session, buffer, false) == 0;
    }
    // Overwrites the row with the name sought, so unsaved changes in the buffer are lost. The row
    // carries number 0 and a record numbered 513 or above is still found equal: the number
    // appended to the key does not count in this search.
    int16_t FindName(ListObject& buffer, const std::string& name) {
        SetTestRow(buffer, 0, name, "");
        return m_slot->FindByIndexNumber(FindByKey, m_session, buffer, NameIndex, false, nullptr, 0);
    }
    // Whether the index holds the key of that name and record number.
    bool IndexHolds(const std::string& name, int32_t number) {
        std::unique_ptr<ListObject> probe = NewTestBuffer(nullptr, m_session);
        SetTestRow(*probe, number, name, "");
        IndexCursor* cursor = m_slot->FindCursor(NameIndex);
        std::vector<uint8_t> key;
        BuildRowKey(cursor, *probe, key, false);
        RecordAddress found;
        bool equal = false;
        return cursor->FindExact(m_session, key.data(), found, equal, false, false) && equal;
    }

    // Read once, in SetUp, when the name index is made. Setting it in a test body comes too late
    // to change that index.
    bool m_uniqueNames = true;
    std::unique_ptr<DataFileSlot> m_slot;
    std::vector<std::unique_ptr<ListObject>> m_buffers;
};

// Checks the same records twice: through the slot that wrote them, then through a new slot on the
// reopened file that knows only the saved definitions. The second pass shows that the index trees
// and records can be reached from those bytes alone.
TEST_F(RecordOperationsTest, TenThousandRecordsAreFoundByNumberAndByNameAlsoAfterReopening) {
    constexpr int Count = 10000;
    ListObject& buffer = NewBuffer();
    // Numbers run without gaps from 513 for i = 0 to 10512 for i = 9999, which is also the highest
    // number expected below.
    for (int i = 0; i < Count; ++i)
        ASSERT_EQ(Add(buffer, "name" + std::to_string(i), "text of " + std::to_string(i)), 513 + i);
    EXPECT_EQ(m_slot->m_recordCount, Count);
    EXPECT_EQ(m_slot->m_highestRecordNumber, 512 + Count);

    auto checkAll = [&] {
        ListObject& reader = NewBuffer();
        // Every seventh record is read, 1429 of them, the last being i = 9996. A failed ASSERT
        // leaves only this lambda, so the rest of the test still runs.
        for (int i = 0; i < Count; i += 7) {
            ASSERT_TRUE(LoadNumber(reader, 513 + i)) << i;
            EXPECT_EQ(TestRowName(reader), "name" + std::to_string(i));
            ASSERT_EQ(FindName(reader, "name" + std::to_string(i)), DataFoundEqual) << i;
            EXPECT_EQ(BufferRecordNumber(reader), 513 + i);
        }
        // A letter after "name" sorts behind all the digits, so no stored name is equal or greater
        // and the search has nothing to stop on.
        EXPECT_EQ(FindName(reader, "nameless"), DataNotFound);
    };
    checkAll();

    // The definitions go with the file; here they are carried over by hand.
    uint8_t definition[SlotDefinitionSize] = {};
    // With true the index stamp is written along with the counts; with false the stamp already in
    // the bytes would stay.
    m_slot->WriteDefinitionInto(definition, true);
    uint8_t indexes[2][IndexDefinitionSize] = {};
    std::vector<uint8_t> segments[2];
    for (int i = 0; i < 2; ++i) {
        IndexCursor* cursor = m_slot->Cursors()[static_cast<size_t>(i)].get();
        cursor->StoreDefinition(indexes[i]);
        // The fixed definition does not include the segment list, whose size depends on the key,
        // so it is saved in a vector sized by the key itself.
        segments[i].resize(static_cast<size_t>(cursor->Key().StoredSize()));
        cursor->Key().WriteStored(segments[i].data());
    }
    // Everything that uses the old file is released before it is reopened. From here on the
    // reference buffer is dangling, which is why checkAll makes a reader of its own.
    m_buffers.clear();
    m_slot.reset();
    Reopen();
    MakeSlot();
    m_slot->ReadDefinition(definition, SlotDefinitionSize);
    EXPECT_EQ(m_slot->m_recordCount, Count);
    for (int i = 0; i < 2; ++i) {
        // Both indexes are made with the record-number segment as a placeholder. TakeDefinition
        // then replaces it with the saved segments and root, so the second one becomes the name
        // index again.
        IndexCursor* cursor = m_slot->CreateFieldIndex(m_session, KeyFieldRecordNumber, FieldType{24, 0, 0},
                                                       false, true, false, i == 0 ? NumberIndex : NameIndex);
        ASSERT_NE(cursor, nullptr);
        ASSERT_TRUE(cursor->TakeDefinition(m_session, indexes[i], segments[i].data(),
                                           static_cast<int32_t>(segments[i].size())));
    }
    checkAll();
}

// The next automatic number is one above the highest ever used, not the lowest free one. After 513
// and 514, deleting 513 still gives 515; giving 600 leads to 601; giving 550 changes nothing, so
// 602 follows.
TEST_F(RecordOperationsTest, AutomaticNumbersStayAboveEveryNumberGiven) {
    ListObject& buffer = NewBuffer();
    EXPECT_EQ(Add(buffer, "a"), 513);
    EXPECT_EQ(Add(buffer, "b"), 514);
    // The buffer still stands on record 514 after the last Add, and DeleteRecord acts on the
    // record the buffer names, so 513 has to be loaded first.
    ASSERT_TRUE(LoadNumber(buffer, 513));
    ASSERT_EQ(m_slot->DeleteRecord(m_session, buffer, false), 0);
    EXPECT_EQ(Add(buffer, "c"), 515);
    // An explicit number above the highest raises it; one below leaves it.
    EXPECT_EQ(Add(buffer, "d", "", 600), 600);
    EXPECT_EQ(Add(buffer, "e"), 601);
    EXPECT_EQ(Add(buffer, "f", "", 550), 550);
    EXPECT_EQ(Add(buffer, "g"), 602);
    // Seven records were added and one deleted; explicit and automatic numbers count alike.
    EXPECT_EQ(m_slot->m_recordCount, 6);

    // A number that names no record, and one whose record carries another.
    EXPECT_FALSE(LoadNumber(buffer, 513));
    // The buffer held record 602 before this. A failed load must not leave that row looking like
    // the record asked for.
    EXPECT_FALSE(IsLoaded(buffer));
}

// Rewrites one record twice, first with the same name and then with a new one. Other indexes and
// buffers refer to a record by its address, so growth has to happen behind the same first piece.
TEST_F(RecordOperationsTest, ALongerRewriteKeepsTheAddressAndMovesOnlyChangedKeys) {
    ListObject& buffer = NewBuffer();
    int32_t number = Add(buffer, "short", "x");
    RecordAddress address = buffer.Record().address;
    IndexCursor* numbers = m_slot->FindCursor(NumberIndex);
    // The root is kept so that a later comparison can show the number index was left where it was,
    // since the record number does not change in either update.
    RecordAddress numberRoot = numbers->Root();

    std::string longText(3000, 'L');
    SetTestRow(buffer, number, "short", longText);
    ASSERT_EQ(m_slot->UpdateRecordIfChanged(m_session, buffer, false), 0);
    EXPECT_TRUE(SameAddress(buffer.Record().address, address));
    // The stored row holds the 3000 characters of text plus the name and the row's own bytes, so
    // 3000 is a lower bound and not the exact size.
    EXPECT_GE(m_slot->m_largestRecord, 3000);
    EXPECT_TRUE(IndexHolds("short", number));

    SetTestRow(buffer, number, "renamed", longText + "more");
    ASSERT_EQ(m_slot->UpdateRecordIfChanged(m_session, buffer, false), 0);
    EXPECT_TRUE(SameAddress(buffer.Record().address, address));
    // Both directions matter: a leftover old key would lead searches for "short" to a record of
    // another name, and a missing new key would hide the record.
    EXPECT_FALSE(IndexHolds("short", number));
    EXPECT_TRUE(IndexHolds("renamed", number));
    EXPECT_TRUE(SameAddress(numbers->Root(), numberRoot));

    // A second buffer has to fetch the row from the file, so the comparison covers the stored
    // pieces and not just the memory of the buffer that wrote them. The lengths are asserted first
    // so that memcmp stays within both rows.
    ListObject& reader = NewBuffer();
    ASSERT_TRUE(LoadNumber(reader, number));
    ASSERT_EQ(reader.RowDataLength(), buffer.RowDataLength());
    EXPECT_EQ(std::memcmp(reader.RowData(), buffer.RowData(), static_cast<size_t>(buffer.RowDataLength())), 0);
}

TEST_F(RecordOperationsTest, DeleteRemovesKeysAndLongValuesOfTheStoredRecord) {
    // A long value of 2,000 bytes referred to by field 2.
    MemoryBlock value;
    ASSERT_TRUE(value.Resize(2000));
    std::memset(value.Data(), 'V', 2000);
    value.SetLength(2000);
    RecordAddress valueAddress;
    // Writing the chain fills in valueAddress. It is used twice: packed into field 2 as the
    // reference, and later to ask whether the value is still there.
    ASSERT_EQ(m_slot->TransferChain(ChainWrite, m_session, value, valueAddress, PieceKindLongValue, 0, true),
              0);
    uint8_t packed[4];
    // A row keeps the address in four packed bytes whose arrangement depends on the file's layout
    // flag, so the flag must be that of the file holding the value.
    PackBlockAddress(m_file->LayoutFlag(), valueAddress.segment, valueAddress.offset, valueAddress.block,
                     packed);

    ListObject& buffer = NewBuffer();
    SetTestRow(buffer, 0, "keeper", "", packed);
    ASSERT_EQ(m_slot->AddRecord(m_session, buffer, false, 0), 0);
    int32_t number = BufferRecordNumber(buffer);
    // Blocks gained or given up are first kept as a pending change beside the stored count. Only
    // the sum shows the real size, before the delete as well as after it.
    int32_t blocks = m_slot->m_blockCount + m_slot->m_pendingBlockChange;

    // Another buffer renames the record: the first one is now stale.
    ListObject& other = NewBuffer();
    ASSERT_TRUE(LoadNumber(other, number));
    SetTestRow(other, number, "renamed", "", packed);
    ASSERT_EQ(m_slot->UpdateRecordIfChanged(m_session, other, false), 0);

    // The buffer still holds "keeper" while the file holds "renamed". Keys to remove must come
    // from the stored record: taking them from this row would leave the "renamed" entry pointing
    // to a deleted record.
    ASSERT_EQ(m_slot->DeleteRecord(m_session, buffer, false), 0);
    EXPECT_FALSE(IndexHolds("keeper", number));
    EXPECT_FALSE(IndexHolds("renamed", number));
    EXPECT_FALSE(LoadNumber(other, number));
    int32_t length = 0;
    // The first piece at that address is gone with the record that referred to it, and asking for
    // the length of a value that is not there answers DataDamaged.
    EXPECT_EQ(m_slot->LongValueLength(m_session, valueAddress, length), DataDamaged);
    EXPECT_LT(m_slot->m_blockCount + m_slot->m_pendingBlockChange, blocks);
    EXPECT_EQ(m_slot->m_recordCount, 0);
    // Number, address and loaded row are all dropped, so the buffer cannot be used by accident to
    // reach the place where the record was.
    EXPECT_FALSE(NamesRecord(buffer) || AddressKnown(buffer) || IsLoaded(buffer));

    // Deleting again: no address; the count never goes below 0.
    EXPECT_EQ(m_slot->DeleteRecord(m_session, buffer, false), DataDamaged);
    EXPECT_EQ(m_slot->m_recordCount, 0);
    // The refusal is given only as the return value. An error left pending in the session would
    // disturb the calls that follow.
    EXPECT_EQ(m_session->PendingError(), 0);
}

TEST_F(RecordOperationsTest, ADamagedRecordIsNotDeletedAndTheSessionGoesOn) {
    ListObject& buffer = NewBuffer();
    int32_t number = Add(buffer, "fragile");
    // The piece's entry becomes a continuation piece: no first piece is
    // stored at the address any more.
    uint8_t* block = Block(buffer.Record().address);
    int start = DataFileSlot::EntryStart(block, buffer.Record().address.offset);
    block[start] = static_cast<uint8_t>(block[start] & ~PieceFirst);

    EXPECT_EQ(m_slot->DeleteRecord(m_session, buffer, false), DataDamaged);
    EXPECT_EQ(m_session->PendingError(), 0);
    // The delete is refused before anything is taken away: key and count still agree with each
    // other.
    EXPECT_TRUE(IndexHolds("fragile", number));
    EXPECT_EQ(m_slot->m_recordCount, 1);
}

TEST_F(RecordOperationsTest, OnlyTheUniqueKeyCheckRefusesADuplicate) {
    ListObject& buffer = NewBuffer();
    Add(buffer, "alpha");
    ListObject& second = NewBuffer();
    SetTestRow(second, 0, "alpha", "");
    // The row in second is not stored yet and has no number. The check still finds "alpha", so the
    // record number appended to the key does not hide a duplicate.
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, second, false, false), DuplicateKey);
    SetTestRow(second, 0, "beta", "");
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, second, false, false), 0);

    // An insert does not check.
    SetTestRow(second, 0, "alpha", "");
    // Both keys contain "alpha" but end in different record numbers, so the index can hold the two
    // side by side.
    EXPECT_EQ(m_slot->AddRecord(m_session, second, false, 0), 0);
    EXPECT_EQ(m_session->PendingError(), 0);
    EXPECT_EQ(m_slot->m_recordCount, 2);

    // A loaded record whose key did not change passes unless every key is
    // checked; the record-number index is never looked at.
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, buffer, false, false), 0);
    // The third argument makes the check include unchanged keys, and now the second record of the
    // name "alpha" counts against this one.
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, buffer, true, false), DuplicateKey);
    SetTestRow(buffer, 999, "gamma", "");
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, buffer, true, false), 0);
}

TEST_F(RecordOperationsTest, BuffersLeaveTheSlotThatGoesAndKeepTheirKeysInCursorOrder) {
    ListObject& buffer = NewBuffer();
    ListObject& other = NewBuffer();
    ASSERT_EQ(KeyCount(buffer), 2);
    EXPECT_EQ(FirstKey(buffer)->cursor->IndexNumber(), NumberIndex);
    EXPECT_EQ(FirstKey(buffer)->next->cursor->IndexNumber(), NameIndex);
    // Dropping a cursor takes its key out of all buffers bound to the slot, so no key is left with
    // a pointer to a cursor that no longer exists.
    m_slot->DeleteIndexCursor(m_slot->FindCursor(NumberIndex));
    ASSERT_EQ(KeyCount(other), 1);
    EXPECT_EQ(FirstKey(other)->cursor->IndexNumber(), NameIndex);
    // A search through an index that is gone has its own code, so callers can tell it from a
    // search that found nothing.
    EXPECT_EQ(m_slot->FindByIndexNumber(FindByKey, m_session, other, NumberIndex, false, nullptr, 0),
              NoSuchIndex);
    // The fixture still owns both buffers and they outlive the slot here. The slot must detach
    // them as it goes, or their slot and cursor pointers would dangle.
    m_slot.reset();
    EXPECT_EQ(buffer.Slot(), nullptr);
    EXPECT_EQ(other.Slot(), nullptr);
    EXPECT_EQ(KeyCount(buffer), 0);
}

TEST_F(RecordOperationsTest, APartialLongValueReadGoesOnFromWhereTheLastOneStopped) {
    // Field 2 binary, its value of 3,000 bytes in a long-value record.
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    definition->SetFieldType(2, FieldType{28, 0, 0});
    definition->SetFieldType(1, FieldType{21, 0, 0});
    // A local buffer with its own definition, since NewBuffer gives the standard row. It is
    // destroyed at the end of the test body, before TearDown releases the slot.
    ListObject buffer;
    buffer.InitRowWithDefinition(definition, true, false, error);
    BindBuffer(buffer, m_slot.get(), m_session);
    MemoryBlock value;
    ASSERT_TRUE(value.Resize(3000));
    // The pattern repeats every 251 bytes, so data read from a slightly wrong offset shows. The
    // byte at offset 1000 is 247, and the one at 1004 is 0 again.
    for (int i = 0; i < 3000; ++i)
        value.Data()[i] = static_cast<uint8_t>(i % 251);
    value.SetLength(3000);
    RecordAddress valueAddress;
    ASSERT_EQ(m_slot->TransferChain(ChainWrite, m_session, value, valueAddress, PieceKindLongValue, 0, true),
              0);
    uint8_t packed[4];
    PackBlockAddress(m_file->LayoutFlag(), valueAddress.segment, valueAddress.offset, valueAddress.block,
                     packed);
    SetTestRow(buffer, 0, "binary", "", packed);
    ASSERT_EQ(m_slot->AddRecord(m_session, buffer, false, 0), 0);

    MemoryBlock part;
    // Measuring returns the whole length and needs no block to read into, so the pointer may be
    // null.
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueMeasure, 2, 0, 0, 0, nullptr, error), 3000);
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRead, 2, 0, 800, 0, &part, error), 800);
    EXPECT_EQ(error, 0);
    // The buffer remembers which column it was reading, and the piece it reached, so that a later
    // read of the same column further on need not start at the first piece.
    EXPECT_EQ(buffer.m_longValueCursor.column, 2);
    // The first piece is gone now: only a read that goes on from the
    // remembered piece still reaches offset 1000.
    uint8_t* block = Block(valueAddress);
    int start = DataFileSlot::EntryStart(block, valueAddress.offset);
    block[start] = static_cast<uint8_t>(block[start] & ~PieceFirst);
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRead, 2, 1000, 500, 0, &part, error), 500);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(part.Length(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(part.Data()[i], static_cast<uint8_t>((1000 + i) % 251)) << i;
    // A read at the end of the value gives what is left: both endings count
    // as success.
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRead, 2, 2900, 500, 0, &part, error), 100);
    EXPECT_EQ(error, 0);
    // A read from the start cannot go on from there and finds the damage.
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRead, 2, 0, 10, 0, &part, error), 0);
    EXPECT_EQ(error, DataDamaged);
    // A failed read also forgets the remembered position, with column 0 meaning that there is
    // none, so the next read cannot continue from a doubtful place.
    EXPECT_EQ(buffer.m_longValueCursor.column, 0);
}

TEST_F(RecordOperationsTest, IndexesAreFoundByNumberByColumnAndByHeaderWord) {
    ListObject& buffer = NewBuffer();
    ASSERT_NE(RecordBuffer(buffer).FindIndexByNumber(1), nullptr);
    // Besides an index's own number, 1 is accepted here and leads to the index on the record
    // number.
    EXPECT_EQ(RecordBuffer(buffer).FindIndexByNumber(1)->cursor->IndexNumber(), NumberIndex);
    EXPECT_EQ(RecordBuffer(buffer).FindIndexByNumber(NameIndex)->cursor->IndexNumber(), NameIndex);
    EXPECT_EQ(RecordBuffer(buffer).FindIndexByNumber(14), nullptr);
    EXPECT_EQ(RecordBuffer(buffer).FindIndexByNumber(2), nullptr); // no connection index
    ASSERT_NE(RecordBuffer(buffer).FindIndexForColumn(1, false, false, false, false), nullptr);
    EXPECT_EQ(RecordBuffer(buffer).FindIndexForColumn(1, false, false, false, false)->cursor->IndexNumber(), NameIndex);
    // The name index has the record number appended: not a single segment.
    EXPECT_EQ(RecordBuffer(buffer).FindIndexForColumn(1, false, true, false, false), nullptr);
    // Field 2 is in no index of this slot, so there is nothing to return.
    EXPECT_EQ(RecordBuffer(buffer).FindIndexForColumn(2, false, false, false, false), nullptr);
    EXPECT_EQ(RecordBuffer(buffer).FindIndexNode(m_slot->FindCursor(NameIndex))->cursor->IndexNumber(), NameIndex);

    // After a find the cursor's entry gives its key's values back.
    int32_t number = Add(buffer, "alpha");
    Add(buffer, "beta");
    // Adding "beta" moved the buffer on, so the find is needed to put both the cursor and the
    // buffer's address on the entry of "alpha" before its key is read.
    ASSERT_EQ(FindName(buffer, "alpha"), DataFoundEqual);
    IndexCursor* names = m_slot->FindCursor(NameIndex);
    FullValueCell value;
    ASSERT_TRUE(names->GetKeySegmentValue(m_session, buffer.Record().address, KeyFieldRecordNumber, value));
    EXPECT_EQ(value.GetInteger(), number);
    ASSERT_TRUE(names->GetKeySegmentValue(m_session, buffer.Record().address, 1, value));
    const uint8_t* text = nullptr;
    int32_t length = 0;
    value.GetText(text, length, false);
    // The text comes as a pointer and a length, so the string is built from both and does not rely
    // on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), "alpha");
    // Values are given only for the entry the cursor stands on. With another record's address the
    // call refuses instead of returning values of the wrong record.
    EXPECT_FALSE(names->GetKeySegmentValue(m_session, RecordAddress{1, 3, 4}, 1, value));
}

TEST_F(RecordOperationsTest, KeyBytesOfColumnsFollowTheirPackedEntries) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    for (int16_t n = 4; n >= 1; --n)
        definition->SetFieldType(n, FieldType{n == 1 ? 21 : 26, 0, 0});
    definition->SetFieldColumn4(4, 2); // default null
    ListObject row;
    row.InitRowWithDefinition(definition, true, false, error);
    // Header word 1 = 7; column 1 "ab"; column 2 null; column 3 the byte 200;
    // column 4 left to its (null) default.
    const std::vector<uint8_t> bytes = {4, 0, 0, 0, 7, 0x81, 2, 'a', 'b', 0x44, 0x67, 200, 0xE0};
    SetRowBytes(row, bytes.data(), static_cast<int32_t>(bytes.size()));
    // With presence set, one byte goes before the value: 1 for a value, 0 for null. A null still
    // fills its full width with zeros, so type 4 gives five bytes. The header word 7 becomes
    // 1,0,0,0,7 or, without presence, 0,0,0,7. Column 9 is not in the definition and reads like a
    // null.
    struct Case {
        int16_t column;
        int32_t fieldType;
        bool presence;
        std::vector<uint8_t> expected;
    } cases[] = {
        {-1, 4, true, {1, 0, 0, 0, 7}},
        {-1, 4, false, {0, 0, 0, 7}},
        {0, 4, true, {1}},
        {1, 1, true, {1, 'a', 'b'}},
        {1, 1, false, {'a', 'b'}},
        {2, 4, true, {0, 0, 0, 0, 0}},
        {2, 4, false, {0, 0, 0, 0}},
        {3, 4, true, {1, 0, 0, 0, 200}},
        {3, 7, true, {1, 200}},
        {4, 4, true, {0, 0, 0, 0, 0}},
        {9, 4, true, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        int32_t n = row.GetColumnFieldBytes(c.column, c.fieldType, c.presence, 16, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.expected) << c.column << " " << c.fieldType;
    }
    uint8_t cut[2] = {};
    // The whole result would take five bytes. The copy stops at the given capacity and the return
    // value is the bytes written, not the bytes needed.
    EXPECT_EQ(row.GetColumnFieldBytes(-1, 4, true, 2, cut), 2);
}

// The check covers more than duplicate keys: a field that may not be null is tested as well,
// before the row is ever stored.
TEST_F(RecordOperationsTest, ARequiredValueLeftNullFailsTheCheckWith1280) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    definition->SetFieldType(2, FieldType{21, 0, 0});
    definition->SetFieldType(1, FieldType{21, 0, 0});
    definition->SetFieldColumn4(2, 1); // null not allowed
    ListObject buffer;
    buffer.InitRowWithDefinition(definition, true, false, error);
    BindBuffer(buffer, m_slot.get(), m_session);
    const std::vector<uint8_t> missing = {4, 0, 0, 0, 0, 0x81, 1, 'x', 0x41, 0xE0};
    SetRowBytes(buffer, missing.data(), static_cast<int32_t>(missing.size()));
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, buffer, true, false), RequiredValueMissing);
    // The same buffer passes as soon as field 2 has a value, so the earlier failure came from the
    // null alone.
    SetTestRow(buffer, 0, "x", "given");
    EXPECT_EQ(m_slot->CheckUniqueKeys(m_session, buffer, true, false), 0);
}

TEST_F(RecordOperationsTest, TheStoredDefinitionByteForByte) {
    uint8_t stored[SlotDefinitionSize];
    // Each byte equals its own position, so a number read back shows which bytes it came from:
    // 0x04050607 can only be bytes 4 to 7, most significant first.
    for (int i = 0; i < SlotDefinitionSize; ++i)
        stored[i] = static_cast<uint8_t>(i);
    // A short value reads as zero-filled.
    m_slot->ReadDefinition(stored, 10);
    EXPECT_EQ(m_slot->m_recordCount, 0x00010203);
    EXPECT_EQ(m_slot->m_highestRecordNumber, 0x04050607);
    // Ten bytes were given, so the block count gets its first two, 08 and 09, from the data and
    // the other two as zeros.
    EXPECT_EQ(m_slot->m_blockCount, 0x08090000);
    EXPECT_EQ(m_slot->m_largestRecord, 0);
    EXPECT_EQ(m_slot->m_lockBlock.segment, 0);

    uint8_t full[SlotDefinitionSize] = {};
    WriteBigEndian32(5, full + SlotDefinitionRecords);
    WriteBigEndian32(40, full + SlotDefinitionBlocks);
    full[SlotDefinitionShared] = 1;
    full[SlotDefinitionSharedVariant] = 2;
    WriteBigEndian32(-1, full + SlotDefinitionConnections);
    WriteBigEndian32(77, full + SlotDefinitionStamp);
    m_slot->ReadDefinition(full, SlotDefinitionSize);
    EXPECT_EQ(m_slot->m_connections[0], -1);
    EXPECT_TRUE(m_slot->m_shared);

    // Another program added blocks meanwhile: the stored count takes this
    // program's change on top. Bytes 24, 25 and the connections stay.
    WriteBigEndian32(50, full + SlotDefinitionBlocks);
    std::memset(full + SlotDefinitionConnections, 0x11, 48);
    // The stored 50 minus 3 gives 47. The pending change is then cleared, or the next write would
    // apply it a second time.
    m_slot->m_pendingBlockChange = -3;
    m_slot->m_recordCount = 9;
    m_slot->MarkDamaged(SlotDamagedA);
    // Memory now holds 78 and the stored bytes 77. The write with false must leave 77, and the one
    // with true must store 78.
    m_slot->m_indexStamp = 78;
    m_slot->WriteDefinitionInto(full, false);
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionRecords), 9);
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionBlocks), 47);
    EXPECT_EQ(m_slot->m_pendingBlockChange, 0);
    EXPECT_EQ(full[SlotDefinitionDamagedA], 1);
    EXPECT_EQ(full[SlotDefinitionDamagedB], 0);
    EXPECT_EQ(full[SlotDefinitionShared], 1);
    EXPECT_EQ(full[SlotDefinitionSharedVariant], 2);
    EXPECT_EQ(full[SlotDefinitionConnections + 47], 0x11);
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionStamp), 77);
    m_slot->WriteDefinitionInto(full, true);
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionStamp), 78);

    // A negative stored count stays; a sum below 0 is written as 0.
    WriteBigEndian32(-5, full + SlotDefinitionBlocks);
    m_slot->m_pendingBlockChange = 2;
    m_slot->WriteDefinitionInto(full, false);
    // The pending 2 is not added to a negative count, which would give -3. In the next case 1 and
    // -4 also make -3, but there the stored count was not negative, so the sum is raised to 0.
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionBlocks), -5);
    WriteBigEndian32(1, full + SlotDefinitionBlocks);
    m_slot->m_pendingBlockChange = -4;
    m_slot->WriteDefinitionInto(full, false);
    EXPECT_EQ(ReadBigEndian32(full + SlotDefinitionBlocks), 0);
}

} // namespace

namespace {

// An index of one segment has no record number after its value: a find by
// key compares that one segment, so only a stored key is found exactly.
TEST_F(RecordOperationsTest, AFindByKeyOnASingleSegmentIndexComparesItsSegment) {
    constexpr int32_t PlainNames = 16643;
    // The first flag is false, so no record number follows the name. The index is made before the
    // records are added, so that each insert enters its key here too.
    ASSERT_NE(m_slot->CreateFieldIndex(m_session, 1, FieldType{21, 0, 20}, false, false, false, PlainNames),
              nullptr);
    ListObject& buffer = NewBuffer();
    int32_t beta = Add(buffer, "beta");
    int32_t delta = Add(buffer, "delta");
    // DataFoundEqual means the key itself was found. Code 0 means it was not, but a neighbouring
    // record was loaded: FindByKey takes the next greater one, so "carl" leads to "delta", and
    // "zulu", behind every name, leads to nothing.
    struct Case {
        int mode;
        const char* name;
        int16_t code;
        const char* found;
    } names[] = {
        {FindByKey, "beta", DataFoundEqual, "beta"}, {FindByKey, "alpha", 0, "beta"},
        {FindByKey, "carl", 0, "delta"},             {FindByKey, "zulu", DataNotFound, ""},
        {FindLastWithKey, "delta", DataFoundEqual, "delta"}, {FindLastWithKey, "bet", 0, "beta"},
    };
    for (const Case& c : names) {
        // A successful find loads its record over the row, so the name sought has to be set again
        // for each case.
        SetTestRow(buffer, 0, c.name, "");
        EXPECT_EQ(m_slot->FindByIndexNumber(c.mode, m_session, buffer, PlainNames, false, nullptr, 0), c.code)
            << c.mode << " " << c.name;
        if (c.code != DataNotFound) {
            EXPECT_EQ(TestRowName(buffer), c.found) << c.name;
        }
    }
    // The record-number index is one segment too.
    struct NumberCase {
        int32_t number;
        int16_t code;
        int32_t found;
    } numbers[] = {{beta, DataFoundEqual, beta}, {delta, DataFoundEqual, delta}, {beta - 1, 0, beta},
                   {delta + 1, DataNotFound, 0}};
    for (const NumberCase& c : numbers) {
        NameRecordByNumber(buffer, c.number);
        EXPECT_EQ(m_slot->FindByIndexNumber(FindByKey, m_session, buffer, NumberIndex, false, nullptr, 0), c.code)
            << c.number;
        if (c.code != DataNotFound) {
            EXPECT_EQ(BufferRecordNumber(buffer), c.found) << c.number;
        }
    }
    // Here the key comes as bytes instead of from the row. Numbers are stored most significant
    // byte first, so that comparing bytes orders them as numbers.
    uint8_t key[4];
    WriteBigEndian32(delta + 7, key);
    EXPECT_EQ(m_slot->FindByIndexNumber(FindByKey, m_session, buffer, NumberIndex, false, key, 4),
              DataNotFound);
}

// An added record keeps the keys of its maintained indexes that were built
// for their entries instead of building them again as it is marked present:
// they are compared with the keys its row builds afresh, for rows packed
// whole and rows set through their cells, texts empty, at and past the key's
// length, above 127 and long enough for a chain of pieces, numbers given and
// automatic, a buffer reused and a new one, and an index not maintained.
TEST_F(RecordOperationsTest, AnAddedRecordHasTheKeysItsRowBuildsAfresh) {
    struct Case {
        std::string name;
        std::string text;
        int32_t number;
        bool throughCells;
    };
    const Case cases[] = {
        {"plain", "x", 0, false},
        {"", "", 0, false},
        {std::string(254, 'n'), std::string(3000, 'L'), 0, false},
        {std::string(300, 'o'), "past the key", 0, false},
        {"\xC9t\xE9 \xFF\x80", "high bytes", 9000, false},
        {"cells", "t", 0, true},
        {"", "empty through cells", 0, true},
        {std::string(260, 'c'), std::string(2000, 'C'), 9100, true},
        {"\xE0la carte", "", 0, true},
    };
    // Adds one row, keeps copies of the keys the insert left in the buffer, rebuilds all keys from
    // the row and compares the two sets. An early ASSERT leaves only this call, so the remaining
    // cases still run.
    auto check = [&](ListObject& buffer, const Case& item, const char* when) {
        if (item.throughCells) {
            // The row first gets other contents, so the cells have something to replace. A key
            // still built from "before" would show up in the comparison.
            SetTestRow(buffer, 0, "before", "before");
            ValueCell name, text;
            name.SetData(TypeCharacter, item.name.data(), static_cast<int32_t>(item.name.size()), 0);
            text.SetData(TypeCharacter, item.text.data(), static_cast<int32_t>(item.text.size()), 0);
            buffer.SetColumnValue(1, name, false, false);
            buffer.SetColumnValue(2, text, false, false);
        } else {
            SetTestRow(buffer, 0, item.name, item.text);
        }
        ASSERT_EQ(m_slot->AddRecord(m_session, buffer, false, item.number), 0) << when;
        ASSERT_TRUE(buffer.IsPresent()) << when;
        std::vector<std::vector<uint8_t>> kept;
        for (IndexNode* node = FirstKey(buffer); node != nullptr; node = node->next) {
            // A key marked as changed would mean that the buffer considers it different from the
            // index entry, which cannot be so right after an insert.
            EXPECT_FALSE(node->changed) << when;
            kept.push_back(node->key);
        }
        ASSERT_EQ(kept.size(), 2u) << when;
        // Overwrites the keys in the nodes, which is why they were copied first.
        RebuildIndexKeys(buffer);
        size_t n = 0;
        for (IndexNode* node = FirstKey(buffer); node != nullptr; node = node->next, ++n) {
            EXPECT_EQ(kept[n], node->key) << when << " \"" << item.name.substr(0, 12) << "\" key " << n;
            // A maintained index has an entry of that key.
            RecordAddress found;
            bool equal = false;
            // The search must succeed exactly when the index is maintained. For an index that is
            // not, finding an entry would be the failure.
            EXPECT_EQ(node->cursor->FindExact(m_session, node->key.data(), found, equal, false, false) &&
                          equal,
                      node->cursor->IsMaintained())
                << when << " key " << n;
        }
    };
    ListObject& reused = NewBuffer();
    for (const Case& item : cases)
        check(reused, item, "reused buffer");
    // The added character and the raised number keep these records' keys apart from those the same
    // case made in the earlier pass. Where the name is longer than the key, the record number at
    // its end makes the difference.
    for (const Case& item : cases)
        check(NewBuffer(), {item.name + "+", item.text, item.number ? item.number + 1 : 0, item.throughCells},
              "new buffer");
    // From here on inserts leave the name index alone. The buffer must still hold a correct key
    // for it, though no entry exists.
    m_slot->FindCursor(NameIndex)->SetFlags(true, false, false);
    for (const Case& item : cases)
        check(NewBuffer(), {item.name + "-", item.text, item.number ? item.number + 2 : 0, item.throughCells},
              "index not maintained");
}

// A buffer loads a record, something happens, and the buffer loads a record
// again: every key it then holds is the one its row builds afresh, and it
// holds one key per index of the slot. The loads are finds in the
// record-number index, which read over the row as it stands. The table is
// the ways the record, the row, its keys, the slot's indexes or the row's
// calculated columns change between the two loads, the second load of the
// same record or of another.
TEST_F(RecordOperationsTest, EveryKeyAfterALoadIsTheOneTheRowBuildsAfresh) {
    // The evaluator is shared by the whole program. Restoring it in a destructor also covers an
    // ASSERT that returns from the test early, which would otherwise leave the replacement in
    // place for later tests.
    struct EvaluatorRestore {
        EvaluatorOperations saved = RowServices().evaluator;
        ~EvaluatorRestore() { RowServices().evaluator = saved; }
    } restore;
    // Whatever the expression, the result is the ten characters "calculated", so a key built from
    // the calculated column can be told from one built from the stored name.
    RowServices().evaluator.evaluateToCell = [](DataSession*, const uint8_t*, int32_t, ValueCell& out) {
        out.SetData(TypeCharacter, "calculated", 10, 0);
        return true;
    };
    // Being static, it can be used in the lambda of the last case without a capture.
    static const uint8_t calculation[] = {'c'};
    constexpr int32_t MoreIndexes = 16700;
    int32_t nextIndex = MoreIndexes;
    // Changes the row in memory only. Nothing is stored until a case calls an update.
    auto setName = [](ListObject& buffer, const std::string& name) {
        ValueCell cell;
        cell.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        buffer.SetColumnValue(1, cell, false, false);
    };
    // Each case is given the two records it may use (a first, loaded before
    // it runs; b of the same length) and answers the number loaded after it.
    struct Records {
        int32_t a;
        int32_t b;
        std::string tag;
    };
    struct Case {
        const char* what;
        std::function<int32_t(ListObject& reader, ListObject& writer, const Records& records)> between;
    };
    const Case cases[] = {
        {"the same record again", [](ListObject&, ListObject&, const Records& r) { return r.a; }},
        {"another record of the same length", [](ListObject&, ListObject&, const Records& r) { return r.b; }},
        {"a field set, then the record loaded again",
         [&](ListObject& reader, ListObject&, const Records& r) {
             setName(reader, "set " + r.tag);
             return r.a;
         }},
        {"a field set and its key refreshed, then the record loaded again",
         [&](ListObject& reader, ListObject&, const Records& r) {
             setName(reader, "refreshed " + r.tag);
             // The key is now up to date with the unsaved row and no longer marked as changed by
             // it, yet it does not fit the stored record. The next load has to replace it all the
             // same.
             RecordBuffer(reader).RefreshIndexKey(FindKeyByIndexNumber(reader, NameIndex));
             return r.a;
         }},
        {"a field set, then another record of the same length loaded",
         [&](ListObject& reader, ListObject&, const Records& r) {
             // The name set is exactly that of record b, so the row's name is the same before and
             // after the load while the key held may still be that of a.
             setName(reader, "b" + r.tag);
             return r.b;
         }},
        {"the record updated through the buffer",
         [&](ListObject& reader, ListObject&, const Records& r) {
             setName(reader, "u" + r.tag);
             EXPECT_EQ(m_slot->UpdateRecord(m_session, reader, true), 0);
             return r.a;
         }},
        {"the record updated through another buffer",
         [&](ListObject&, ListObject& writer, const Records& r) {
             EXPECT_TRUE(LoadNumber(writer, r.a));
             setName(writer, "w" + r.tag);
             EXPECT_EQ(m_slot->UpdateRecordIfChanged(m_session, writer, false), 0);
             return r.a;
         }},
        {"the record updated by another session",
         [&](ListObject&, ListObject&, const Records& r) {
             // The fixture's session ends its own update so that the other session can begin one
             // and change the record. Afterwards a new update is begun, because the cases that
             // follow write through m_session again.
             EXPECT_EQ(m_session->EndUpdate(true, false, true), 0);
             DataSession other(m_manager, m_context, nullptr);
             std::unique_ptr<ListObject> writer = NewTestBuffer(m_slot.get(), &other);
             EXPECT_EQ(other.BeginUpdate(true), 0);
             NameRecordByNumber(*writer, r.a);
             EXPECT_EQ(m_slot->EnsureRecordLoaded(&other, *writer, false), 0);
             setName(*writer, "o" + r.tag);
             EXPECT_EQ(m_slot->UpdateRecordIfChanged(&other, *writer, false), 0);
             EXPECT_EQ(other.EndUpdate(true, false, true), 0);
             // The buffer is bound to the local session and goes before it.
             writer.reset();
             EXPECT_EQ(m_session->BeginUpdate(true), 0);
             return r.a;
         }},
        {"the record deleted and a record of the same length added in its place",
         [&](ListObject&, ListObject& writer, const Records& r) {
             EXPECT_TRUE(LoadNumber(writer, r.a));
             const RecordAddress was = writer.Record().address;
             EXPECT_EQ(m_slot->DeleteRecord(m_session, writer, false), 0);
             // The freed space is taken again once the delete is committed.
             Commit();
             const int32_t added = Add(writer, "n" + r.tag, "one");
             const RecordAddress now = writer.Record().address;
             // The new record lies at the very address of the old one and has the same length. A
             // reader that judged by address or length alone would keep the keys of the deleted
             // record.
             EXPECT_TRUE(now.segment == was.segment && now.block == was.block && now.offset == was.offset);
             return added;
         }},
        {"an index added",
         [&](ListObject&, ListObject&, const Records& r) {
             // The reader was loaded before this index existed, so it has to gain a key for it by
             // the time of the next load.
             EXPECT_NE(m_slot->CreateFieldIndex(m_session, 2, FieldType{21, 0, 255}, true, false, false,
                                                nextIndex++),
                       nullptr);
             return r.a;
         }},
        {"an index dropped and another of other segments made in its place",
         [&](ListObject&, ListObject&, const Records& r) {
             IndexCursor* added =
                 m_slot->CreateFieldIndex(m_session, 2, FieldType{21, 0, 255}, true, false, false, nextIndex);
             EXPECT_NE(added, nullptr);
             m_slot->DeleteIndexCursor(added);
             // The new index takes the number of the one just dropped, since nextIndex was not
             // advanced before, but its segments differ. A key kept because the index number
             // matches would be wrong.
             EXPECT_NE(m_slot->CreateFieldIndex(m_session, 1, FieldType{21, 0, 40}, false, false, true,
                                                nextIndex++),
                       nullptr);
             return r.a;
         }},
        {"the buffer cleared",
         [](ListObject& reader, ListObject&, const Records& r) {
             reader.SetRowPresent(false);
             return r.a;
         }},
        {"the name made a calculated column",
         [](ListObject& reader, ListObject&, const Records& r) {
             // The stored name stays as it was; only the way the row yields column 1 changes. The
             // key must then come from the evaluator's result.
             reader.SetColumnCalculation(1, calculation, 1, 1);
             reader.SetCalculatedColumns(true);
             return r.a;
         }},
    };
    // A load by a find in the record-number index, which reads the record
    // over the row as it stands.
    auto load = [&](ListObject& buffer, int32_t number) {
        uint8_t key[4];
        WriteBigEndian32(number, key);
        return m_slot->FindByIndexNumber(FindByKey, m_session, buffer, NumberIndex, false, key, 4) ==
               DataFoundEqual;
    };
    ListObject& writer = NewBuffer();
    int n = 0;
    for (const Case& item : cases) {
        // Starting at 100 keeps the tags at three digits, so names such as "a100" and "b100" with
        // the texts "one" and "two" give rows of equal length.
        const std::string tag = std::to_string(100 + n++);
        Records records{Add(writer, "a" + tag, "one"), Add(writer, "b" + tag, "two"), tag};
        // A new reader for each case, so that no keys or calculated columns are carried over.
        // Indexes added to the slot do stay for the later cases.
        ListObject& reader = NewBuffer();
        ASSERT_TRUE(load(reader, records.a)) << item.what;
        const int32_t next = item.between(reader, writer, records);
        // A case that fails leaves the others to run.
        if (!load(reader, next) || BufferRecordNumber(reader) != next) {
            ADD_FAILURE() << item.what << ": record " << next << " not loaded";
            continue;
        }
        // Compared with the slot's present number of cursors, which starts at two and grows as
        // cases add indexes.
        EXPECT_EQ(KeyCount(reader), static_cast<int>(m_slot->Cursors().size())) << item.what;
        for (IndexNode* node = FirstKey(reader); node != nullptr; node = node->next) {
            std::vector<uint8_t> fresh;
            // The fresh key goes into a separate vector, so the comparison does not change what
            // the node holds before the second load.
            BuildRowKey(node->cursor, reader, fresh, false);
            EXPECT_EQ(node->key, fresh) << item.what << ", index " << node->cursor->IndexNumber();
            EXPECT_FALSE(node->changed) << item.what;
        }
        // Loaded again as it stands, the row keeps those keys.
        EXPECT_TRUE(load(reader, next)) << item.what;
        for (IndexNode* node = FirstKey(reader); node != nullptr; node = node->next) {
            std::vector<uint8_t> fresh;
            BuildRowKey(node->cursor, reader, fresh, false);
            EXPECT_EQ(node->key, fresh) << item.what << ", again, index " << node->cursor->IndexNumber();
        }
    }
}

} // namespace
