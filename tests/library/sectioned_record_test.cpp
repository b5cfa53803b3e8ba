// Sectioned records: the section edits on a block, the checks on stored
// blocks, and system-table blocks kept in a library's classes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "library/content/sectioned_record.h"
#include "library/library_errors.h"
#include "tests/library/library_fixture.h"

namespace {

int32_t Int32At(const MemoryBlock& block, int32_t at) {
    int32_t value = 0;
    std::memcpy(&value, block.Data() + at, sizeof value);
    return value;
}

// A record of elements of 10 bytes, the last four of each its data offset.
class SectionedRecordTest : public ::testing::Test {
protected:
    void SetUp() override { m_record.Attach(m_block, nullptr, 10, 1, 24, nullptr); }

    // An element data item: a length byte and that many characters.
    static std::vector<uint8_t> Text(int length, uint8_t fill) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length) + 1, fill);
        bytes[0] = static_cast<uint8_t>(length);
        return bytes;
    }
    // An entry data item: name, two bytes, a 16-bit count and data.
    static std::vector<uint8_t> Entry(const char* name, uint16_t count) {
        std::vector<uint8_t> bytes;
        bytes.push_back(static_cast<uint8_t>(std::strlen(name)));
        for (const char* c = name; *c != 0; ++c)
            bytes.push_back(static_cast<uint8_t>(*c));
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.resize(bytes.size() + 2);
        std::memcpy(&bytes[bytes.size() - 2], &count, 2);
        bytes.resize(bytes.size() + count, 0x5A);
        return bytes;
    }

    MemoryBlock m_block;
    SectionedRecord m_record;
};

TEST_F(SectionedRecordTest, ANewRecordHoldsOnlyTheTwoReservedBytes) {
    EXPECT_EQ(m_record.TotalSize(), 26);
    EXPECT_EQ(m_block.Length(), 24); // the block length is the storer's business
    EXPECT_EQ(m_record.ElementCount(), 0);
    EXPECT_EQ(m_record.EntryCount(), 0);
    EXPECT_EQ(m_record.SectionSize(Section::ElementData), 1);
    EXPECT_EQ(m_record.SectionSize(Section::EntryData), 1);
    EXPECT_EQ(m_block.Data()[24], 0);
    EXPECT_EQ(m_block.Data()[25], 0);
    EXPECT_EQ(m_record.Kind(), 1);
    EXPECT_EQ(m_record.HeaderLength(), 24);
}

TEST_F(SectionedRecordTest, ElementDataIsPlacedAtTheEndAndOffsetsFollowResizes) {
    uint8_t element[10] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    m_record.SetElement(3, element, nullptr);
    ASSERT_EQ(m_record.ElementCount(), 3);
    // Element 3 first gets data: it goes at offset 1, after the reserved byte.
    std::vector<uint8_t> five = Text(4, 'a');
    m_record.SetElementData(3, five.data(), 5, nullptr);
    EXPECT_EQ(m_record.ElementOffset(3), 1);
    EXPECT_EQ(m_record.SectionSize(Section::ElementData), 6);
    std::vector<uint8_t> two = Text(1, 'b');
    m_record.SetElementData(1, two.data(), 2, nullptr);
    EXPECT_EQ(m_record.ElementOffset(1), 6);
    // Growing element 3's item by 4 moves the later item, not the earlier.
    std::vector<uint8_t> nine = Text(8, 'c');
    m_record.SetElementData(3, nine.data(), 9, nullptr);
    EXPECT_EQ(m_record.ElementOffset(3), 1);
    EXPECT_EQ(m_record.ElementOffset(1), 10);
    EXPECT_EQ(m_record.ElementDataPosition(1, 0).Address()[1], 'b');
    // Freeing both restores the reserved byte alone.
    m_record.SetElementData(3, nullptr, 0, nullptr);
    EXPECT_EQ(m_record.ElementOffset(3), 0);
    EXPECT_EQ(m_record.ElementOffset(1), 1);
    m_record.SetElementData(1, nullptr, 0, nullptr);
    EXPECT_EQ(m_record.SectionSize(Section::ElementData), 1);
    // The element bytes before the offset were kept.
    uint8_t read[10] = {};
    m_record.GetElement(3, read);
    EXPECT_EQ(std::memcmp(read, element, 6), 0);
}

TEST_F(SectionedRecordTest, InsertAndDeleteElementsRenumberAndFreeData) {
    uint8_t a[10] = {'A'};
    uint8_t b[10] = {'B'};
    uint8_t c[10] = {'C', 0, 0, 0, 0, 0, 9, 9, 9, 9}; // its offset is not taken
    m_record.SetElement(1, a, nullptr);
    m_record.SetElement(2, b, nullptr);
    std::vector<uint8_t> item = Text(3, 'x');
    m_record.SetElementData(2, item.data(), 4, nullptr);
    m_record.InsertElement(1, c, nullptr);
    ASSERT_EQ(m_record.ElementCount(), 3);
    EXPECT_EQ(m_record.GetElement(1, nullptr).Address()[0], 'C');
    EXPECT_EQ(m_record.ElementOffset(1), 0);
    EXPECT_EQ(m_record.ElementOffset(3), 1);
    EXPECT_EQ(m_record.DeleteElement(3, nullptr), 0);
    EXPECT_EQ(m_record.ElementCount(), 2);
    EXPECT_EQ(m_record.SectionSize(Section::ElementData), 1);
    EXPECT_EQ(m_record.DeleteElement(7, nullptr), 2); // past the last: the count
}

TEST_F(SectionedRecordTest, EntryTableEdits) {
    std::vector<uint8_t> first = Entry("one", 2);
    std::vector<uint8_t> second = Entry("two", 0);
    m_record.SetEntryData(0, first.data(), static_cast<int32_t>(first.size()), nullptr);
    m_record.SetEntryData(1, second.data(), static_cast<int32_t>(second.size()), nullptr);
    ASSERT_EQ(m_record.EntryCount(), 2);
    // Entry 5 of a table of 2: the table becomes 6 long, 2 to 4 empty.
    std::vector<uint8_t> fifth = Entry("five", 1);
    m_record.SetEntryData(5, fifth.data(), static_cast<int32_t>(fifth.size()), nullptr);
    EXPECT_EQ(m_record.EntryCount(), 6);
    for (int16_t n : {2, 3, 4})
        EXPECT_EQ(m_record.EntryOffset(n), 0) << n;
    EXPECT_EQ(m_record.EntryOffset(5), 1 + static_cast<int32_t>(first.size() + second.size()));
    EXPECT_EQ(m_record.LocateEntry(5).Address()[1], 'f');
    EXPECT_EQ(m_record.LocateEntry(3).Address(), nullptr);

    // DeleteEntry(1, 3) on 6 entries: 2 and 3 move to 1 and 2, 3 empty.
    m_record.SetEntryData(2, second.data(), static_cast<int32_t>(second.size()), nullptr);
    m_record.SetEntryData(3, first.data(), static_cast<int32_t>(first.size()), nullptr);
    int32_t two = m_record.EntryOffset(2);
    int32_t three = m_record.EntryOffset(3);
    int32_t removed = static_cast<int32_t>(second.size());
    m_record.DeleteEntry(1, 3, nullptr);
    EXPECT_EQ(m_record.EntryCount(), 6);
    EXPECT_EQ(m_record.EntryOffset(1), two - removed);
    EXPECT_EQ(m_record.EntryOffset(2), three - removed);
    EXPECT_EQ(m_record.EntryOffset(3), 0);
    m_record.DeleteEntry(1, -1, nullptr);
    EXPECT_EQ(m_record.EntryCount(), 5);

    m_record.SwapEntries(0, 7, nullptr);
    EXPECT_EQ(m_record.EntryCount(), 8);
    EXPECT_EQ(m_record.EntryOffset(0), 0);
    EXPECT_EQ(m_record.LocateEntry(7).Address()[1], 'o');
    m_record.ClearEntries(nullptr);
    EXPECT_EQ(m_record.EntryCount(), 0);
    EXPECT_EQ(m_record.SectionSize(Section::EntryData), 1);
}

TEST_F(SectionedRecordTest, PrefixMovesEveryEntry) {
    BlockPosition position;
    int32_t length = 0;
    EXPECT_FALSE(m_record.GetPrefix(position, length));
    std::vector<uint8_t> entry = Entry("e", 3);
    m_record.SetEntryData(0, entry.data(), static_cast<int32_t>(entry.size()), nullptr);
    EXPECT_EQ(m_record.EntryOffset(0), 1);
    int32_t before = m_record.SectionSize(Section::EntryData);
    const uint8_t prefix[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    m_record.SetPrefix(prefix, 10, nullptr);
    EXPECT_EQ(m_record.SectionSize(Section::EntryData), before + 13);
    ASSERT_TRUE(m_record.GetPrefix(position, length));
    EXPECT_EQ(length, 10);
    EXPECT_EQ(std::memcmp(position.Address(), prefix, 10), 0);
    EXPECT_EQ(m_record.EntryOffset(0), 14);
    EXPECT_EQ(m_record.LocateEntry(0).Address()[1], 'e');
    // A shorter prefix moves the entries back.
    m_record.SetPrefix(prefix, 2, nullptr);
    ASSERT_TRUE(m_record.GetPrefix(position, length));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(m_record.EntryOffset(0), 6);
    EXPECT_EQ(m_record.LocateEntry(0).Address()[1], 'e');
}

TEST_F(SectionedRecordTest, EditsStayInsideTheirSectionAndRecord) {
    int32_t total = m_record.TotalSize();
    // Element data is last: an insertion at its end is at the total.
    EXPECT_EQ(m_record.InsertBytes(Section::ElementData, 1, 3), total);
    EXPECT_EQ(m_record.InsertBytes(Section::ElementData, 5, 1), -LibraryRecordDamaged);
    struct Case {
        Section section;
        int32_t offset;
        int32_t count;
        bool refused;
    };
    const Case cases[] = {
        {Section::EntryData, 1, 0, false},    // at its end: nothing to do
        {Section::EntryData, 2, 1, true},     // past its own section
        {Section::EntryData, 0, -2, true},    // deletes more than the section holds
        {Section::EntryTable, 0, -4, true},   // an empty table
        {Section::ElementArray, -1, 1, true}, // before the section
        {Section::ElementData, 0, -4, false}, // the whole section
        {Section::ElementData, 0, -1, true},  // nothing left to delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.section) << " " << c.offset << " " << c.count);
        int32_t result = m_record.InsertBytes(c.section, c.offset, c.count);
        EXPECT_EQ(result == -LibraryRecordDamaged, c.refused);
    }
    int16_t error = 0;
    m_record.SetElementData(0, nullptr, 0, &error, 40, 2);
    EXPECT_EQ(error, LibraryRecordDamaged);
}

TEST_F(SectionedRecordTest, OlderOrderMovesElementDataToTheEnd) {
    // Header, element array (one element), element data "xyz", entry
    // table (one entry), entry data.
    MemoryBlock block;
    ASSERT_EQ(SectionedRecord::InitRecord(block, 3, 1, 24), 0);
    uint8_t* bytes = block.Data();
    int32_t sizes[4] = {10, 3, 4, 2};
    std::memcpy(bytes + 8, sizes, sizeof sizes);
    const uint8_t older[] = {'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z', 1, 0, 0, 0, 0, 'q'};
    std::memcpy(bytes + 24, older, sizeof older);
    SectionedRecord record;
    record.Attach(block, nullptr, 10, 1, 24, nullptr);
    record.Convert(nullptr, false, true);
    const uint8_t current[] = {'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 'q', 'x', 'y', 'z'};
    EXPECT_EQ(std::memcmp(bytes + 24, current, sizeof current), 0);
    EXPECT_EQ(record.LocateEntry(0).Address()[0], 'q');
}

TEST(SectionedHeaderTest, DamagedBlocksAreRefused) {
    struct Case {
        const char* what;
        int16_t header;
        int32_t sizes[4];
        int32_t length;
        bool sound;
    };
    const Case cases[] = {
        {"new record", 24, {0, 1, 0, 1}, 26, true},
        {"longer value", 30, {4, 1, 8, 1}, 100, true},
        {"header too short", 20, {0, 1, 0, 1}, 26, false},
        {"negative size", 24, {0, -5, 0, 1}, 26, false},
        {"entry table not in fours", 24, {0, 1, 3, 1}, 40, false},
        {"sizes beyond the value", 24, {0, 1, 0, 100}, 60, false},
        {"sum that overflows", 24, {0x7FFFFFFF, 0x7FFFFFFF, 0, 1}, 60, false},
        {"value shorter than a header", 24, {0, 0, 0, 0}, 23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(128, 0);
        std::memcpy(&bytes[6], &c.header, 2);
        std::memcpy(&bytes[8], c.sizes, sizeof c.sizes);
        EXPECT_EQ(CheckSectionedHeader(bytes.data(), c.length), c.sound);
    }
    // Attaching a damaged block is refused and the record holds none.
    MemoryBlock block;
    ASSERT_TRUE(block.ResizeZeroed(64));
    int32_t huge = 0x10000;
    std::memcpy(block.Data() + 6, "\x18\x00", 2);
    std::memcpy(block.Data() + 20, &huge, 4);
    SectionedRecord record;
    int16_t error = 0;
    record.Attach(block, nullptr, 2, 0, 24, &error);
    EXPECT_EQ(error, LibraryRecordDamaged);
    EXPECT_FALSE(record.HasBlock());
}

class SystemTableBlockTest : public LibraryTest {};

TEST_F(SystemTableBlockTest, BlocksSurviveSavingAndTheOtherByteOrder) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "#TABLE", ClassTypeSystemTable);
    {
        int16_t error = -1;
        SystemTableBlock table(library, item, 7, &error);
        ASSERT_EQ(error, 0);
        // A missing block is made an empty record of header length 24.
        SectionedRecord record;
        record.Attach(*table.Block(), library, 2, 0, 24, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(record.TotalSize(), 26);
        std::vector<uint8_t> entry = {2, 'a', 'b', 0, 0, 1, 0, 'z'};
        record.SetEntryData(0, entry.data(), 8, nullptr);
        ASSERT_EQ(table.Save(true), 0);
    }
    std::vector<uint8_t> stored = Payload(library, item);
    ASSERT_EQ(stored.size(), 38u);
    EXPECT_EQ(stored[20], 9); // entry data: reserved byte and the item

    // A record marked as written in the other byte order: the save stores
    // its header swapped, and the load swaps it back, so the sizes read
    // the same on this machine.
    std::vector<uint8_t> other(35, 0);
    other[0] = SectionedOtherOrder;
    const int16_t header = 24;
    const int32_t sizes[4] = {0, 1, 4, 6};
    std::memcpy(&other[6], &header, 2);
    std::memcpy(&other[8], sizes, sizeof sizes);
    SetPayload(library, item, other);
    library->DropCachedItems();
    int16_t error = -1;
    SystemTableBlock table(library, item, 7, &error);
    ASSERT_EQ(error, 0);
    const uint8_t entryOf2[4] = {0, 0, 0, 0};
    SectionedRecord record;
    record.Attach(*table.Block(), library, 2, 0, 24, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(record.EntryCount(), 1);
    EXPECT_EQ(record.SectionSize(Section::EntryData), 6);
    EXPECT_EQ(record.TotalSize(), 35);
    EXPECT_EQ(Int32At(*table.Block(), 16), 4);

    // A second opening of the cached class finds the block as it was left,
    // though its length is set only when it is stored.
    record.SetEntryData(1, entryOf2, 4, nullptr);
    {
        SystemTableBlock second(library, item, 7, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(second.Block(), table.Block());
        EXPECT_EQ(SectionedTotalSize(second.Block()->Data()), 43);
    }

    // A damaged block counts as missing.
    table.Close();
    std::vector<uint8_t> damaged = stored;
    int32_t negative = -3;
    std::memcpy(&damaged[12], &negative, 4);
    SetPayload(library, item, damaged);
    library->DropCachedItems();
    SystemTableBlock again(library, item, 7, &error);
    ASSERT_EQ(error, 0);
    record.Attach(*again.Block(), library, 2, 0, 24, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(record.TotalSize(), 26);
}

} // namespace
