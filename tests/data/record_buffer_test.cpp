// Record buffers: writing long-value parts, reading a changed column's
// stored value, the session's active flag, the lock's arguments, exchanging
// row halves and rebuilding a buffer over a new definition.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "record_fixture.h"
#include "record_test_rows.h"
#include "tests/data/data_management_fixture.h"

namespace {

constexpr int16_t NoActiveSession = 8124;

std::string Bytes(const uint8_t* bytes, int32_t length) {
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                            : std::string();
}

std::string CellBytes(ListObject& row, int16_t column) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    row.RawCell(column).GetBytes(bytes, length);
    return Bytes(bytes, length);
}

// Field 1 characters, field 2 binary.
RecordDefinition* BinaryDefinition() {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    definition->SetFieldType(2, FieldType{28, 0, 0});
    definition->SetFieldType(1, FieldType{21, 0, 0});
    return definition;
}

class RecordBufferTest : public RecordFileTest {
protected:
    void SetUp() override {
        RecordFileTest::SetUp();
        InstallRowOperations();
        InstallRecordBufferOperations();
        m_slot = std::make_unique<DataFileSlot>(m_file, 513);
        m_slot->m_highestRecordNumber = 512;
    }
    void TearDown() override {
        m_buffers.clear();
        m_slot.reset();
        RecordFileTest::TearDown();
    }
    // A bound buffer whose record holds the text in its binary field 2.
    ListObject& StoredBinary(const std::string& text) {
        m_buffers.push_back(std::make_unique<ListObject>());
        ListObject& buffer = *m_buffers.back();
        int16_t error = 0;
        buffer.InitRowWithDefinition(BinaryDefinition(), true, false, error);
        BindBuffer(buffer, m_slot.get(), m_session);
        SetTestRow(buffer, 0, "row", text);
        EXPECT_EQ(m_slot->AddRecord(m_session, buffer, false, 0), 0);
        return buffer;
    }
    void SetCell(ListObject& buffer, int16_t column, const std::string& text) {
        ValueCell value;
        value.SetData(28, text.data(), static_cast<int32_t>(text.size()), 0);
        buffer.SetColumnValue(column, value, true, true);
    }
    std::string ReadAll(ListObject& buffer, int16_t column) {
        MemoryBlock part;
        int16_t error = 0;
        int32_t count = RecordBuffer(buffer).AccessLongValue(LongValueRead, column, 0, 0, 0, &part, error);
        EXPECT_EQ(error, 0);
        return Bytes(part.Data(), count);
    }

    std::unique_ptr<DataFileSlot> m_slot;
    std::vector<std::unique_ptr<ListObject>> m_buffers;
};

// A write into a value that lies inside the row moves it to a long-value
// record with the new bytes over it; a write into an empty column starts
// at the offset; later writes go into the long value.
TEST_F(RecordBufferTest, WritingPartOfAnInlineValueMovesItToALongValue) {
    ListObject& buffer = StoredBinary("abcdefghij");
    uint8_t address[4];
    int16_t type = 0;
    ASSERT_FALSE(buffer.ColumnLongValueAddress(2, address, type));

    MemoryBlock data;
    ASSERT_TRUE(data.Resize(3));
    std::memcpy(data.Data(), "XYZ", 3);
    data.SetLength(3);
    int16_t error = 0;
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRewrite, 2, 8, 0, 0, &data, error), 3);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(buffer.ColumnLongValueAddress(2, address, type));
    EXPECT_TRUE(buffer.IsChanged());
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueMeasure, 2, 0, 0, 0, nullptr, error), 11);
    EXPECT_EQ(ReadAll(buffer, 2), "abcdefghXYZ");

    // The cell's bytes, through the session's update.
    SetCell(buffer, 2, "12");
    EXPECT_EQ(RecordBuffer(buffer).WriteLongValuePart(2, 0, 0, error), 2);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadAll(buffer, 2), "12cdefghXYZ");

    // An empty column: the bytes begin at the offset, zeros before them.
    ListObject& empty = StoredBinary("");
    EXPECT_EQ(RecordBuffer(empty).AccessLongValue(LongValueRewrite, 2, 4, 0, 0, &data, error), 3);
    ASSERT_TRUE(empty.ColumnLongValueAddress(2, address, type));
    EXPECT_EQ(ReadAll(empty, 2), std::string("\0\0\0\0XYZ", 7));
}

// A read of a changed column without a block gives the stored record's
// value (through a copy of the row); with a block, the edited value.
TEST_F(RecordBufferTest, AChangedInlineColumnIsReadFromTheStoredRecord) {
    ListObject& buffer = StoredBinary("stored");
    SetCell(buffer, 2, "edited");
    ASSERT_TRUE(buffer.IsColumnChanged(2));
    int16_t error = 0;
    EXPECT_EQ(ReadAll(buffer, 2), "edited");
    EXPECT_EQ(RecordBuffer(buffer).AccessLongValue(LongValueRead, 2, 2, 3, 0, nullptr, error), 3);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CellBytes(buffer, 2), "ore");
    EXPECT_TRUE(buffer.IsColumnHeldOutside(2));
    // The copy left the slot's chain and this row's record alone.
    int buffers = 0;
    for (ListObject* row = m_slot->FirstBuffer(); row != nullptr; row = row->Record().nextInSlot)
        ++buffers;
    EXPECT_EQ(buffers, 1);
    EXPECT_EQ(TestRowName(buffer), "row");
}

TEST_F(RecordBufferTest, LongValuePartsNeedAnActiveSession) {
    ListObject& buffer = StoredBinary("abc");
    int16_t error = 0;
    EXPECT_EQ(RecordBuffer(buffer).ReadLongValuePart(2, 0, 2, error), 2);
    EXPECT_EQ(error, 0);
    m_session->SetActive(false);
    EXPECT_EQ(RecordBuffer(buffer).ReadLongValuePart(2, 0, 2, error), 0);
    EXPECT_EQ(error, NoActiveSession);
    error = 0;
    EXPECT_EQ(RecordBuffer(buffer).WriteLongValuePart(2, 0, 0, error), 0);
    EXPECT_EQ(error, NoActiveSession);
    m_session->SetActive(true);

    ListObject unbound;
    unbound.InitRowWithDefinition(BinaryDefinition(), true, false, error);
    EXPECT_EQ(RecordBuffer(unbound).ReadLongValuePart(2, 0, 2, error), 0);
    EXPECT_EQ(error, NoActiveSession);
    EXPECT_EQ(RecordBuffer(unbound).WriteLongValuePart(2, 0, 0, error), 0);
    EXPECT_EQ(error, NoActiveSession);
}

// The byte ranges of a stored value as a record buffer's field operations
// reach them: a loaded range is held outside the row; a stored range with
// length 0 keeps the bytes beyond it, with another length ends the value.
TEST_F(RecordBufferTest, ColumnRangesLoadAndStorePartsOfTheStoredValue) {
    ListObject& buffer = StoredBinary("abcdefghij");
    int16_t error = 0;
    // The test record holds character bytes in the binary field: the type
    // stored is the entry's, not the declared one.
    EXPECT_EQ(buffer.ColumnStoredType(2, error), FieldTypeCharacter);
    EXPECT_EQ(buffer.ColumnStoredType(9, error), 0);
    EXPECT_EQ(buffer.ColumnStateBit4(2), 0);
    EXPECT_EQ(RecordBuffer(buffer).LoadColumnRange(2, 3, 4, error), 4);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CellBytes(buffer, 2), "defg");
    EXPECT_EQ(buffer.ColumnStateBit4(2), 1);
    EXPECT_EQ(RecordBuffer(buffer).LoadColumnRange(2, 8, 0, error), 2);
    EXPECT_EQ(CellBytes(buffer, 2), "ij");
    EXPECT_EQ(RecordBuffer(buffer).LoadColumnRange(2, 10, 0, error), 0);
    EXPECT_EQ(error, 0);

    SetCell(buffer, 2, "XY");
    EXPECT_EQ(RecordBuffer(buffer).StoreColumnRange(2, 2, 0, error), 2);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadAll(buffer, 2), "abXYefghij");
    SetCell(buffer, 2, "Z");
    EXPECT_EQ(RecordBuffer(buffer).StoreColumnRange(2, 4, 1, error), 1);
    EXPECT_EQ(ReadAll(buffer, 2), "abXYZ");

    m_session->SetActive(false);
    EXPECT_EQ(RecordBuffer(buffer).LoadColumnRange(2, 0, 0, error), 0);
    EXPECT_EQ(error, NoActiveSession);
    error = 0;
    EXPECT_EQ(RecordBuffer(buffer).StoreColumnRange(2, 0, 0, error), 0);
    EXPECT_EQ(error, NoActiveSession);
    m_session->SetActive(true);
}

// A lock of a file that is not shared just marks the row.
TEST_F(RecordBufferTest, ALockOfAFileNotSharedMarksTheRowAndKeepsAnUnchangedRecordCurrent) {
    ListObject& buffer = StoredBinary("abc");
    ASSERT_TRUE(AddressKnown(buffer));
    bool current = buffer.IsCurrent();
    EXPECT_TRUE(RecordBuffer(buffer).LockRecordForUpdate(m_session, false, false, false));
    EXPECT_TRUE(buffer.IsLocked());
    EXPECT_EQ(buffer.IsCurrent(), current);
    // Locking again through the same buffer succeeds.
    EXPECT_TRUE(RecordBuffer(buffer).LockRecordForUpdate(m_session, false, true, false));
    RecordBuffer(buffer).ReleaseRecordLock(m_session, false);
    EXPECT_FALSE(buffer.IsLocked());
}

// Exchanged halves: each row takes the other's record and values, and both
// stay in their slots' chains.
TEST_F(RecordBufferTest, SwappedRowHalvesChangeRecordsAndStayInTheirChains) {
    ListObject& one = StoredBinary("first");
    ListObject& two = StoredBinary("second");
    int32_t oneNumber = BufferRecordNumber(one);
    int32_t twoNumber = BufferRecordNumber(two);
    ListObject unbound;
    int16_t error = 0;
    unbound.InitRowWithDefinition(BinaryDefinition(), true, false, error);
    SetCell(unbound, 2, "loose");

    RecordBuffer(one).SwapRowHalves(two);
    EXPECT_EQ(BufferRecordNumber(one), twoNumber);
    EXPECT_EQ(BufferRecordNumber(two), oneNumber);
    EXPECT_EQ(ReadAll(one, 2), "second");
    RecordBuffer(one).SwapRowHalves(unbound);
    EXPECT_EQ(one.Slot(), nullptr);
    EXPECT_EQ(unbound.Slot(), m_slot.get());
    EXPECT_EQ(ReadAll(unbound, 2), "second");
    EXPECT_EQ(CellBytes(one, 2), "loose");
    int buffers = 0;
    bool hasTwo = false;
    bool hasUnbound = false;
    for (ListObject* row = m_slot->FirstBuffer(); row != nullptr; row = row->Record().nextInSlot) {
        ++buffers;
        hasTwo = hasTwo || row == &two;
        hasUnbound = hasUnbound || row == &unbound;
    }
    EXPECT_EQ(buffers, 2);
    EXPECT_TRUE(hasTwo && hasUnbound);
    RecordBuffer(unbound).SwapRowHalves(one); // back, so that each is destroyed with its own parts
}

// Data management: a buffer whose definitions changed is rebuilt in place
// when it is asked for, keeping its values.
class RecordBufferRebuildTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        m_context = CurrentDataContext();
        ASSERT_NE(m_context, nullptr);
    }
    static RecordDefinition* Fields(int n) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int16_t field = 1; field <= n; ++field) {
            definition->SetFieldType(field, FieldType{21, 0, 30});
            definition->SetFieldName(field, String255(("F" + std::to_string(field)).c_str()));
        }
        return definition;
    }

    DataContext* m_context = nullptr;
};

TEST_F(RecordBufferRebuildTest, ABufferIsRebuiltInPlaceOverTheNewDefinitionKeepingItsValues) {
    static char library;
    ItemAddress address;
    address.m_library = reinterpret_cast<Library*>(&library);
    m_context->SetFileClassName(address, 7, String255("Orders"));
    FileClassEntry* entry = m_context->FindFileClassEntry(address, 7);
    ASSERT_NE(entry, nullptr);
    entry->SetDefinitions(Fields(2));
    DataSession* session = MainDataSession();
    ListObject* buffer = nullptr;
    ASSERT_TRUE(session->GetRecordBuffer(address, nullptr, 7, buffer, false, false, false));
    ASSERT_EQ(buffer->RowColumnCount(), 2);
    ValueCell value;
    value.SetData(21, "north", 5, 0);
    buffer->SetColumnValue(2, value, true, true);

    m_context->DropFieldDefinitions(session, address, 7);
    ASSERT_EQ(buffer->Record().rebuildNeeded, 1);
    entry->SetDefinitions(Fields(3));
    ListObject* again = nullptr;
    ASSERT_TRUE(session->GetRecordBuffer(address, nullptr, 7, again, false, false, false));
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(buffer->Record().rebuildNeeded, 0);
    EXPECT_EQ(buffer->RowColumnCount(), 3);
    EXPECT_EQ(entry->m_firstBuffer, buffer);
    EXPECT_EQ(buffer->Record().nextInClass, nullptr);
    ValueCell out;
    buffer->GetColumnValue(2, TypeAsStored, 255, out, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    out.GetBytes(bytes, length);
    EXPECT_EQ(Bytes(bytes, length), "north");
}

} // namespace
