// The record kinds of older libraries: file-class definitions (their
// construction over a block and from an older library), the library header
// and the class directory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/character_table.h"
#include "core/values/stored_types.h"
#include "library/content/definition_reader.h"
#include "library/content/old_record_kinds.h"
#include "library/library_errors.h"
#include "library/older/old_library_format.h"
#include "library/older/old_library_reader.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"

namespace {

// Copies by length and not up to a zero byte, so a stray zero inside a stored text would show up
// in a comparison.
std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Builds a field type in one expression. The defaults mean not indexed with key length 0, and for
// an indexed field a key length of 0 asks the record to work the length out itself.
ClassFieldType Type(int32_t valueType, uint8_t subtype, int32_t length, bool indexed = false,
                    int16_t key = 0) {
    ClassFieldType type;
    type.type.valueType = valueType;
    type.type.subtype = subtype;
    type.type.length = length;
    type.indexed = indexed;
    type.keyLength = key;
    return type;
}

// Names go to fields 1 and 3 and a bare type to field 5, so the count grows to 5. Saving cuts back
// to the last named field, which is 3. Field 2 has no name either but stays, because a named field
// follows it and field numbers must not shift.
TEST(NamedEntryRecord, SaveDropsTrailingUnnamedFields) {
    MemoryBlock block;
    NamedEntryRecord record;
    // Starts at a value that is not success, so the check for 0 proves that the call wrote the
    // result.
    int16_t error = -1;
    record.AttachBlock(block, nullptr, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(record.Version(), 3);
    EXPECT_EQ(record.ExpectedRecordCount(), 1000);
    record.SetName(1, String255("NAME"));
    record.SetName(3, String255("CITY"));
    record.SetSecondText(3, String255("where"));
    // A type alone is enough to extend the record: field 4 comes into being on the way to 5
    // although nothing is ever set in it.
    record.SetType(5, Type(22, 0, 10));
    EXPECT_EQ(record.Count(), 5);
    EXPECT_TRUE(record.IsUnnamed(2));
    record.Save(false);
    EXPECT_EQ(record.Count(), 3);
    String255 text;
    record.GetName(3, text);
    EXPECT_EQ(Text(text), "CITY");
    record.GetSecondText(3, text);
    EXPECT_EQ(Text(text), "where");
    // Clearing the name keeps the second text.
    record.SetName(3, String255(""));
    record.GetSecondText(3, text);
    EXPECT_EQ(Text(text), "where");
    EXPECT_TRUE(record.IsUnnamed(3));
}

// Fields are written with raw stored values and read back through GetType, which is where the
// stored code, the key length and the length limit show their effect.
TEST(NamedEntryRecord, TypesFromStoredCodesAndKeyLengths) {
    MemoryBlock block;
    NamedEntryRecord record;
    record.AttachBlock(block, nullptr, nullptr);
    // Elements written as an older record has them.
    ClassFieldType stored = Type(12, 3, 8);
    record.SetType(1, stored);
    // Fields 2 and 3 differ in the stored key length. With 0 the key length is derived: a length
    // of 100 gives 75 here, and a length of 30 gives 30 in the conversion test below, so the field
    // length counts up to a limit of 75. A stored 12 is kept as it is.
    record.SetType(2, Type(22, 0, 100, true, 0));
    record.SetType(3, Type(22, 0, 40, true, 12));
    record.SetType(4, Type(22, 0, 40000));
    record.SetType(5, Type(20, 7, 9, true, 3));
    ClassFieldType got;
    record.GetType(1, got);
    int32_t valueType = 0;
    uint8_t subtype = 0;
    // The expected pair comes from the same mapping function, so this checks that GetType applies
    // the mapping, not what the mapping holds.
    FromStoredTypeCode(12, 3, valueType, subtype);
    EXPECT_EQ(got.type.valueType, valueType);
    EXPECT_EQ(got.type.subtype, subtype);
    record.GetType(2, got);
    EXPECT_TRUE(got.indexed);
    EXPECT_EQ(got.keyLength, 75);
    record.GetType(3, got);
    EXPECT_EQ(got.keyLength, 12);
    record.GetType(4, got);
    // A length of 40000 comes back cut to 32000.
    EXPECT_EQ(got.type.length, 32000);
    record.GetType(5, got); // empty: stored as 21 with nothing else
    EXPECT_EQ(got.type.valueType, 21);
    EXPECT_EQ(got.type.length, 0);
    EXPECT_FALSE(got.indexed);
    // Field 6 was never written. Asking beyond the last field gives value type 0 and does not
    // fail.
    record.GetType(6, got);
    EXPECT_EQ(got.type.valueType, 0);
}

// The connections are a fixed row of one-byte slots in the header, where 0 means free. The test
// pins how the slots move on removal and addition, since the stored bytes depend on it and not
// just the set of connected classes.
TEST(NamedEntryRecord, Connections) {
    MemoryBlock block;
    NamedEntryRecord record;
    record.AttachBlock(block, nullptr, nullptr);
    // The twelve slots lie at header bytes 32 to 43, directly before the expected record count at
    // 44, so a write past the last slot would damage that count.
    uint8_t* slots = block.Data() + 32;
    // The entries start at slot 2 to leave a gap in front. Removing 7 from slot 3 pulls 9 down
    // from slot 4, while the two free slots before them stay where they are.
    slots[2] = 3, slots[3] = 7, slots[4] = 9;
    record.SetConnection(7, false);
    EXPECT_EQ(std::vector<uint8_t>(slots, slots + 12),
              (std::vector<uint8_t>{0, 0, 3, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
    record.SetConnection(5, true);
    // A new connection goes into the last slot, not into the first free one. Adding 5 again finds
    // it there and stores no second copy.
    EXPECT_EQ(slots[11], 5);
    record.SetConnection(5, true);
    EXPECT_EQ(std::count(slots, slots + 12, 5), 1);
    std::vector<int32_t> groups;
    // The variable is both cursor and result: it starts at 0, and each call that returns true
    // replaces it with the next connection. Free slots are passed over, which gives 3, 9, 5 in
    // slot order.
    int32_t group = 0;
    while (record.NextConnection(group))
        groups.push_back(group);
    EXPECT_EQ(groups, (std::vector<int32_t>{3, 9, 5}));
    EXPECT_TRUE(record.IsConnected(9));
    EXPECT_FALSE(record.IsConnected(7));
}

// Checks the turning of numbers and the translating of texts in one call. The walk needs the count
// and the data offsets in their turned form to find the texts, so a mistake in the order of these
// steps shows up as untranslated letters.
TEST(NamedEntryRecord, SwapAndTranslateTurnsAnOtherOrderRecord) {
    // Two fields, written by hand in the other order with the common header
    // already turned (as the reader gives it).
    std::vector<uint8_t> bytes(48 + 20 + 1 + 8, 0);
    // These common header fields are already low byte first: header length 48, element array 20
    // and element data 9. The fields set below them are still high byte first.
    bytes[0] = 3, bytes[1] = 1, bytes[6] = 48, bytes[8] = 20, bytes[12] = 9;
    bytes[25] = 2;                                     // count 2, big-endian
    bytes[27] = 5;                                     // class mode 5
    bytes[28] = 0;                                     // layout 0
    bytes[44] = 0, bytes[47] = 0xE8, bytes[46] = 0x03; // 1000
    uint8_t* e1 = bytes.data() + 48;
    e1[0] = 22, e1[2] = 0x01, e1[3] = 0x00; // length 256
    e1[9] = 1;                              // data at 1
    uint8_t* data = bytes.data() + 68;
    // The name and the second text of the first field follow each other, each behind a one-byte
    // length. The element stores one offset, 1, so the second text is found by stepping over the
    // first: 1 + 1 + 3 = 5.
    data[1] = 3, data[2] = 'a', data[3] = 'b', data[4] = 'c', data[5] = 2, data[6] = 'x', data[7] = 'y';
    CharacterTable table;
    // The map turns a to z into capitals and leaves other byte values alone, so the length bytes 3
    // and 2 would come through unchanged even if they were mapped.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    table.SetTable(1, map);
    NamedEntryRecord::SwapAndTranslate(bytes.data(), static_cast<int32_t>(bytes.size()), &table, true, false);
    EXPECT_EQ(ReadOld16(bytes.data() + 24, false), 2);
    EXPECT_EQ(ReadOld16(bytes.data() + 26, false), 5);
    EXPECT_EQ(ReadOld32(bytes.data() + 44, false), 1000u);
    EXPECT_EQ(ReadOld16(e1 + 2, false), 256);
    EXPECT_EQ(ReadOld32(e1 + 6, false), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 2), 3), "ABC");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 6), 2), "XY");
    // A count beyond what the element array holds walks only what is there.
    bytes[25] = 0, bytes[24] = 200;
    NamedEntryRecord::SwapAndTranslate(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, true,
                                       false);
}

// Each case differs from a valid header in one respect: a header length of 47 is below 48, 256
// fields are too many although the array of 2560 bytes fits them, and 20 bytes cannot hold three
// elements of 10. No fields with no array is valid.
TEST(NamedEntryRecord, OldDefinitionHeadersThatAreDropped) {
    struct Case {
        int16_t header;
        uint16_t count;
        int32_t array;
        bool dropped;
    } cases[] = {
        {48, 3, 30, false}, {47, 3, 30, true}, {48, 256, 2560, true}, {48, 3, 20, true}, {48, 0, 0, false}};
    for (const Case& c : cases)
        for (bool swap : {false, true}) {
            // The header is zeroed afresh for each byte order, and the same case must give the
            // same answer in both.
            uint8_t header[48] = {};
            WriteOld16(header + 6, static_cast<uint16_t>(c.header), swap);
            WriteOld16(header + 24, c.count, swap);
            WriteOld32(header + 8, static_cast<uint32_t>(c.array), swap);
            EXPECT_EQ(CheckOldDefinitionHeader(header, 48, swap, swap), c.dropped)
                << c.header << " " << c.count;
        }
    // No header at all counts as one to drop.
    EXPECT_TRUE(CheckOldDefinitionHeader(nullptr, 0, false, false));
}

class OldClassDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The block must hold an initialised record before the directory is attached, and both
        // calls have to be given the same 15 and 128.
        ASSERT_EQ(SectionedRecord::InitRecord(m_block, 4, 15, 128), 0);
        m_directory.Attach(m_block, nullptr, 10, 15, 128, nullptr);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        String255 name;
        for (int32_t i = 1; i <= m_directory.Count(); ++i) {
            m_directory.GetName(i, name);
            names.push_back(Text(name));
        }
        return names;
    }
    // Declared before the directory that is attached to it, so the block is destroyed after the
    // directory.
    MemoryBlock m_block;
    OldClassDirectory m_directory;
};

// Inserting at the position the directory itself proposes keeps the names in order. Each entry's
// item number is the character code of its name, which lets the later lookups follow an entry
// while its position changes.
TEST_F(OldClassDirectoryTest, InsertFindRenameAndSort) {
    for (const char* name : {"M", "B", "Z", "A"}) {
        String255 text(name);
        ASSERT_EQ(m_directory.InsertEntry(m_directory.FindInsertPosition(text), text, 4, 0,
                                          static_cast<uint16_t>(name[0]), 0),
                  0);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "M", "Z"}));
    EXPECT_EQ(m_directory.FindByItemNumber('M'), 3);
    // The lookup is repeated on purpose: the first one remembers the position it found, and the
    // second must give the same answer when it can start from there.
    EXPECT_EQ(m_directory.FindByItemNumber('M'), 3);
    m_directory.SetSecondText(3, String255("desc"));
    // Renaming M to AA moves the entry from position 3 to 2 and pushes B to 3. The second text was
    // set before, so finding it at position 2 shows that the whole entry moved.
    m_directory.RenameEntry(3, String255("AA"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "AA", "B", "Z"}));
    // The remembered position of 'M' is stale now; the scan finds it.
    EXPECT_EQ(m_directory.FindByItemNumber('M'), 2);
    String255 text;
    m_directory.GetSecondText(2, text);
    EXPECT_EQ(Text(text), "desc");
    m_directory.DeleteEntry(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"AA", "B", "Z"}));
    // The item number of the deleted entry must give 0, even though positions have shifted and
    // another entry now stands at 1.
    EXPECT_EQ(m_directory.FindByItemNumber('A'), 0);
    // Entries out of order are sorted by name.
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 have no common factor, so the forty names use every number from 10 to 49 once,
        // starting with N10, N27, N44, N21. With two digits each, text order and number order
        // agree.
        String255 name(("N" + std::to_string((i * 17) % 40 + 10)).c_str());
        m_directory.InsertEntry(1, name, 1, 0, static_cast<uint16_t>(100 + i), 0);
    }
    m_directory.Sort();
    std::vector<std::string> names = Names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // The three entries left from above plus the forty new ones: sorting must not lose or double
    // an entry.
    EXPECT_EQ(names.size(), 43u);
}

TEST_F(OldClassDirectoryTest, AFullDirectoryRefusesAnEntry) {
    for (int i = 0; i < OldDirectoryEntryLimit; ++i)
        ASSERT_EQ(m_directory.InsertEntry(i + 1, String255(""), 1, 0, static_cast<uint16_t>(i + 2), 0), 0);
    // A copy of the whole record, header included, so the comparison below also catches a refused
    // insertion that had already raised the count.
    std::vector<uint8_t> before(m_block.Data(), m_block.Data() + m_block.Length());
    EXPECT_EQ(m_directory.InsertEntry(1, String255("X"), 1, 0, 5, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(m_block.Data(), m_block.Data() + m_block.Length()), before);
}

} // namespace

namespace {

class NamedEntryConversionTest : public LibraryTest {};

// An older file-class definition becomes the definition of a class of a
// current library: settings, fields up to the last named one (texts as
// stored), types and connections.
TEST_F(NamedEntryConversionTest, ADefinitionIsCopiedIntoANewFileClass) {
    MemoryBlock block;
    NamedEntryRecord record;
    record.AttachBlock(block, nullptr, nullptr);
    // These settings are written straight into the header at their offsets, low byte first, with
    // values unlike the defaults so that a setting left out of the conversion would be noticed.
    WriteOld16(block.Data() + 26, 2, false);   // class mode
    WriteOld16(block.Data() + 30, 77, false);  // class word
    WriteOld32(block.Data() + 44, 500, false); // expected records
    record.SetName(1, String255("NAME"));
    record.SetSecondText(1, String255("the name"));
    record.SetType(1, Type(22, 0, 30, true, 0));
    record.SetName(2, String255("AGE"));
    record.SetType(2, Type(12, 3, 8));
    record.SetType(3, Type(22, 0, 5)); // unnamed and last: dropped
    record.SetConnection(4, true);
    record.SetConnection(9, true);

    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Customers", ClassTypeFile);
    DefinitionReader reader;
    int16_t error = -1;
    reader.Open(library, item, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(record.ConvertToDefinition(reader), 0);
    reader.Close();
    // The cached items are dropped between the two readers so that the second one works from what
    // the conversion stored, not from what the first reader left in memory.
    library->DropCachedItems();

    DefinitionReader again;
    again.Open(library, item, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(again.GetClassMode(), 2);
    EXPECT_EQ(again.GetClassWord(), 77);
    EXPECT_EQ(again.GetExpectedRecordCount(), 500);
    EXPECT_EQ(again.FieldCount(), 2);
    String255 text;
    again.SelectField(1);
    again.GetFieldName(text, false);
    EXPECT_EQ(Text(text), "NAME");
    again.GetFieldText(text, false);
    EXPECT_EQ(Text(text), "the name");
    DefinitionFieldType type;
    again.GetFieldType(type);
    EXPECT_EQ(type.length, 30);
    EXPECT_TRUE(type.indexed);
    // The key length was stored as 0, so the new definition receives the derived value: the field
    // length of 30, which is under the limit of 75.
    EXPECT_EQ(type.keyLength, 30);
    again.SelectField(2);
    again.GetFieldName(text, false);
    EXPECT_EQ(Text(text), "AGE");
    again.GetFieldType(type);
    int32_t valueType = 0;
    uint8_t subtype = 0;
    FromStoredTypeCode(12, 3, valueType, subtype);
    EXPECT_EQ(type.valueType, valueType);
    EXPECT_TRUE(again.IsConnectedTo(4));
    EXPECT_TRUE(again.IsConnectedTo(9));
    EXPECT_EQ(again.ConnectionCount(), 2);
    again.Close();
}

} // namespace

namespace {

class NamedEntryRecordConstruction : public LibraryTest {
protected:
    // Runs the construction; false when it ended in the fatal exit.
    template <typename Make> bool Survives(Make&& make) {
        // The construction has to run inside the recovery point, because without an error pointer
        // a failure does not return to the caller in the normal way.
        RecoveryPoint recovery;
        return recovery.Run(std::forward<Make>(make)) == 0;
    }
};

// The block form: a block without memory and a record not yet initialised
// by its kind (byte 0 is 0, the other-order bit aside) become an empty
// record; a record of any version stays as it is.
TEST_F(NamedEntryRecordConstruction, OnlyANewBlockBecomesAnEmptyRecord) {
    struct Case {
        const char* what;
        bool noMemory;
        uint8_t firstByte;
        bool initialised;
    };
    const Case cases[] = {
        {"no memory yet", true, 0, true},
        {"version 0", false, 0x00, true},
        {"version 0 in the other order", false, 0x40, true},
        {"version 5", false, 0x05, false},
        {"version 5 in the other order", false, 0x45, false},
    };
    for (const Case& c : cases) {
        // Passing an error pointer or leaving it out must make no difference as long as the
        // construction succeeds, and neither way may put up a message.
        for (bool withError : {true, false}) {
            MemoryBlock block;
            if (!c.noMemory) {
                // The block first becomes a valid record, so that byte 0 alone decides between the
                // cases.
                ASSERT_EQ(SectionedRecord::InitRecord(block, 0, OldNamedEntryKind, NamedEntryHeaderLength),
                          0);
                block.Data()[0] = c.firstByte;
                // 77 marks the old contents. Initialising replaces it with the default of 1000, so
                // reading 77 back proves that a record with a version was left untouched.
                WriteOld32(block.Data() + 44, 77, false);
            }
            int16_t error = -1;
            NamedEntryRecord record(block, nullptr, withError ? &error : nullptr);
            if (withError) {
                EXPECT_EQ(error, 0) << c.what;
            }
            ASSERT_NE(block.Data(), nullptr) << c.what;
            EXPECT_EQ(block.Data()[0], c.initialised ? 3 : c.firstByte) << c.what;
            EXPECT_EQ(block.Data()[1], OldNamedEntryKind) << c.what;
            EXPECT_EQ(record.HeaderLength(), NamedEntryHeaderLength) << c.what;
            EXPECT_EQ(ReadOld32(block.Data() + 44, false), c.initialised ? 1000u : 77u) << c.what;
        }
    }
    EXPECT_TRUE(m_messages.empty());
}

// A damaged block is the caller's error when it asks for it, else fatal.
TEST_F(NamedEntryRecordConstruction, ADamagedBlockIsTheCallersErrorOrFatal) {
    MemoryBlock block;
    ASSERT_TRUE(block.ResizeZeroed(64));
    // Byte 0 is 0 as well, as in a new record. The damaged header length still has to win, or the
    // block would be taken for new and overwritten.
    block.Data()[6] = 10; // a header length below the least
    int16_t error = 0;
    NamedEntryRecord told(block, nullptr, &error);
    EXPECT_EQ(error, LibraryRecordDamaged);
    EXPECT_FALSE(told.HasBlock());
    EXPECT_TRUE(m_messages.empty());
    // The same block is used again: the failed construction above left it as damaged as it was.
    // Without an error pointer the same error number arrives as a message before the fatal exit.
    EXPECT_FALSE(Survives([&block] { NamedEntryRecord fatal(block, nullptr, nullptr); }));
    EXPECT_EQ(m_messages, std::vector<int32_t>{LibraryRecordDamaged});
}

// The reader form reads a record of an older library through the reader's
// cache and gives it back with Release; a record the library does not hold
// is the caller's error, or fatal.
TEST_F(NamedEntryRecordConstruction, ARecordOfAnOlderLibraryIsReadThroughTheReader) {
    OldDefinitionBuilder definition;
    definition.fields.push_back({"NAME", "the name", 21, 0, 30, true, 0});
    definition.fields.push_back({"AGE", "", 26, 0, 8, false, 0});
    OldLibraryWriter writer;
    writer.classes.push_back({"CUSTOMERS", "", 1, 7, definition.Build(), false, 0});
    std::vector<uint8_t> file = writer.Build();
    {
        // The braces around the stream close it, and so write the file out, before the reader
        // opens the file.
        std::ofstream out(Path("OLD.LBS"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    OldLibraryReader reader;
    String255 folder = Folder();
    ASSERT_EQ(reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, false, true, nullptr), 0);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(reader.FindItem(String255("CUSTOMERS"), item, type, true, true));

    int16_t error = -1;
    NamedEntryRecord record(reader, item, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(record.OwningLibrary(), &reader);
    EXPECT_EQ(record.OwningItem(), item);
    EXPECT_EQ(record.Count(), 2);
    String255 text;
    record.GetName(1, text);
    EXPECT_EQ(Text(text), "NAME");
    record.GetSecondText(1, text);
    EXPECT_EQ(Text(text), "the name");
    EXPECT_EQ(record.ExpectedRecordCount(), 1000);
    // The record keeps its library and item until Release, which is why it is released while the
    // reader is still open.
    record.Release();
    EXPECT_EQ(record.OwningLibrary(), nullptr);

    // The library holds one class, so a number 500 above its item belongs to nothing.
    const int32_t missing = item + 500;
    error = 0;
    NamedEntryRecord absent(reader, missing, &error);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(absent.HasBlock());
    EXPECT_EQ(absent.OwningLibrary(), nullptr);
    // Cleared so that the count below covers the fatal construction alone, whatever the failed one
    // before it reported.
    m_messages.clear();
    EXPECT_FALSE(Survives([&reader, missing] { NamedEntryRecord fatal(reader, missing, nullptr); }));
    EXPECT_EQ(m_messages.size(), 1u); // the fatal error's box
    reader.Close();
}

} // namespace
