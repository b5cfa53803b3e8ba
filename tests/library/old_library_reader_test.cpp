// The reader of older libraries, on files made by the test writer and, for
// the stored form itself, on bytes laid out by hand from the offset table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/text/cursor_shape.h"
#include "data/data_errors.h"
#include "library/content/sectioned_record.h"
#include "library/library_errors.h"
#include "library/older/old_library_reader.h"
#include "shell/app/poll_for_cancel.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so a missing golden file shows
// up as a size mismatch in the caller.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters because the tests reuse one file name: without it a shorter library would
// keep the tail of the longer one before it. The stream closes on return, so the bytes are in the
// file before the reader opens it.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first offset where two files differ, -1 when they are equal.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    // When one file is a prefix of the other, the first difference is the length of the shorter:
    // sizes 3 and 5 with equal starts give 3.
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// Holds one reader that the tests open and close many times, so state left over from one library
// would show in the next. A test that opened a library closes it before opening another.
class OldLibraryReaderTest : public LibraryTest {
protected:
    // Writes the bytes into the test's folder and opens them from there, returning the reader's
    // error code, 0 for success. It replaces the file each time, so a test that wants to see its
    // own earlier writes must call OpenOldLibrary itself.
    int16_t Open(const std::vector<uint8_t>& bytes, bool multiUser = false, const char* name = "OLD.LBS") {
        WriteFileBytes(Path(name), bytes);
        String255 folder = Folder();
        return m_reader.OpenOldLibrary(nullptr, String255(name), &folder, multiUser, false, nullptr);
    }
    // The error code is checked here with EXPECT, so a wrong code is reported and the test goes
    // on. Callers that expect a failure ignore the returned bytes.
    std::vector<uint8_t> Record(int32_t record, int16_t expected = 0, const char* what = "") {
        MemoryBlock block;
        EXPECT_EQ(m_reader.ReadRecord(record, block, false, true), expected) << what;
        return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
    }
    // Three classes whose directory order differs from their name order. A record is a 24-byte
    // header plus the payload given, and a block holds 508 bytes of it: 100 gives 124 bytes in one
    // block, 1200 gives 1224 in three, and 484 gives 508, exactly one, to which Alpha adds a spare
    // block. Alpha also gets a wrong check word. The tests rely on these sizes and on this order.
    static OldLibraryWriter ThreeClasses() {
        OldLibraryWriter writer;
        writer.classes.push_back({"#NFORMS", "numbers", 13, 0, OldTestRecord(13, 100), false, 0});
        writer.classes.push_back({"CUSTOMERS", "", 1, 7, OldTestRecord(6, 1200, 3), false, 0});
        writer.classes.push_back({"Alpha", "first", 4, 0, OldTestRecord(4, 484, 5), true, 1});
        return writer;
    }

    OldLibraryReader m_reader;
};

TEST(OldLibraryFormat, TheHeaderBlockScrambleIsPinnedAndRoundTrips) {
    uint8_t block[OldBlockSize];
    // Byte 0 is set apart because the scramble must leave it as it is, which is checked below. The
    // other bytes follow a pattern that wraps at 256.
    block[0] = 4;
    for (int i = 1; i < OldBlockSize; ++i)
        block[i] = static_cast<uint8_t>(i * 13 + 5);
    uint8_t plain[OldBlockSize];
    std::memcpy(plain, block, sizeof plain);
    ScrambleHeaderBlock(block);
    // The round trip alone would pass for any pair of functions that undo each other. Comparing
    // with stored bytes fixes the scramble itself, so that files already written stay readable.
    std::vector<uint8_t> golden = ReadFileBytes(ZERVA_LIBRARY_GOLDEN "/old_header_block_scrambled.bin");
    ASSERT_EQ(golden.size(), static_cast<size_t>(OldBlockSize));
    EXPECT_EQ(std::vector<uint8_t>(block, block + OldBlockSize), golden);
    EXPECT_EQ(block[0], 4);
    UnscrambleHeaderBlock(block);
    EXPECT_EQ(std::memcmp(block, plain, sizeof plain), 0);
}

TEST(OldLibraryFormat, CheckWordsAndNumbersInEitherOrder) {
    struct Case {
        uint32_t number;
        uint16_t item;
        uint16_t word;
    };
    // The expected words are literals because the hand-made library below calls OldCheckWord for
    // its own entry and so could not notice a change in it.
    for (Case c : {Case{0, 0, 0}, Case{0x12345678, 2, 0x2B35}, Case{0x12345678, 63999, 0x9373},
                   Case{0xFFFFFFFF, 1000, 0x6F4B}})
        EXPECT_EQ(OldCheckWord(c.number, c.item), c.word) << c.number << " " << c.item;
    uint8_t bytes[4];
    // The flag false puts the low byte first, so the bytes are 4, 3, 2, 1. Reading them with true
    // takes the high byte first and gives 0x04030201.
    WriteOld32(bytes, 0x01020304, false);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(ReadOld32(bytes, false), 0x01020304u);
    EXPECT_EQ(ReadOld32(bytes, true), 0x04030201u);
    WriteOld16(bytes, 0xABCD, true);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(ReadOld16(bytes, true), 0xABCD);
}

// A version-4 library of one class laid out by hand: the directory in block
// 0, the header in block 1, the class "T" (type 13) in block 2.
TEST_F(OldLibraryReaderTest, AHandMadeLibraryEqualsTheWritersAndReads) {
    // Three blocks of 512 bytes. Each ends in four bytes of its own: the link to the next block at
    // 508, zero at the end of a chain, then at 510 a repeat of byte 1, and at 511 the start bit.
    // That leaves 508 bytes for the record.
    std::vector<uint8_t> file(3 * 512, 0);
    uint8_t* b0 = file.data();
    b0[0] = 4;   // version
    b0[1] = 15;  // kind
    b0[2] = 1;   // chain count
    b0[6] = 128; // header length
    b0[8] = 10;  // element array: one entry
    b0[12] = 4;  // element data: reserved byte, "T", ""
    b0[24] = 3;  // blocks of the file
    b0[32] = 1;  // entry count
    b0[46] = 3;  // default data file "D.X"
    std::memcpy(b0 + 47, "D.X", 3);
    // The entries start right after the 128-byte header and take 10 bytes each, so with one entry
    // the name data begins at 138.
    uint8_t* entry = b0 + 128;
    entry[0] = 13; // type
    entry[2] = 2;  // item (first block)
    // The check word ties the entry to this library's number and to the item's first block. It
    // must use the same number as the header block below, or the class would read as protected.
    uint16_t check = OldCheckWord(0x01020304, 2);
    entry[4] = static_cast<uint8_t>(check);
    entry[5] = static_cast<uint8_t>(check >> 8);
    // Offset 1 skips the reserved byte that opens the name data. Name and description follow as
    // length-prefixed strings, so "T" and the empty description take 1 + 2 + 1 = 4 bytes, the size
    // set at offset 12.
    entry[6] = 1;    // data offset
    b0[138 + 1] = 1; // name "T"
    b0[138 + 2] = 'T';
    // The directory's block gets no start bit at 511, unlike the two blocks below.
    b0[510] = 15;
    uint8_t* b1 = file.data() + 512;
    b1[0] = 3;
    b1[1] = 14;
    b1[2] = 1;
    b1[4] = 1; // last block
    b1[6] = 192;
    b1[26] = 4, b1[27] = 3, b1[28] = 2, b1[29] = 1; // library number
    // The eight words are numbered from 1 and lie at offsets 32 to 46, with the values 11 to 18.
    // The length-prefixed names follow at 48.
    for (int n = 1; n <= 8; ++n)
        b1[30 + 2 * n] = static_cast<uint8_t>(10 + n);
    b1[48] = 1, b1[49] = 'O';
    b1[510] = 14;
    b1[511] = 1;
    uint8_t* b2 = file.data() + 1024;
    b2[0] = 1;
    b2[1] = 13;
    b2[2] = 1;
    b2[4] = 2;
    // The header length of 24 and the data size of 3 add up to the 27 bytes that the record has
    // when read back.
    b2[6] = 24;
    b2[12] = 3;
    b2[24] = 9, b2[25] = 8, b2[26] = 7;
    b2[510] = 13;
    b2[511] = 1;
    // Only the header block is stored scrambled, and this must come after its last field is set: a
    // plain byte written later would be read back as something else.
    ScrambleHeaderBlock(b1);

    OldLibraryWriter writer;
    writer.libraryNumber = 0x01020304;
    for (int n = 0; n < 8; ++n)
        writer.words[n] = static_cast<uint16_t>(11 + n);
    // The writer comes with names of its own, such as the "Guest" seen in a later test. They are
    // cleared because the hand-made header holds just "O".
    for (auto& name : writer.names)
        name.clear();
    writer.names[0] = "O";
    writer.dataFile = "D.X";
    // Bytes 2 to 5, the chain count and the last block, stay 0 here. The writer fills them in, and
    // the record read back has 1 and 2 there.
    std::vector<uint8_t> record(27, 0);
    record[0] = 1, record[1] = 13, record[6] = 24, record[12] = 3;
    record[24] = 9, record[25] = 8, record[26] = 7;
    writer.classes.push_back({"T", "", 13, 0, record, false, 0});
    // Byte equality with the hand-made file is what lets the other tests rely on the writer for
    // the stored form.
    EXPECT_EQ(writer.Build(), file);

    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(m_reader.LibraryNumber(), 0x01020304u);
    int32_t item = 0, type = 0;
    EXPECT_TRUE(m_reader.FindItem(String255("T"), item, type, false, false));
    EXPECT_EQ(item, 2);
    EXPECT_EQ(type, 13);
    EXPECT_EQ(Record(2), std::vector<uint8_t>({1, 13, 1, 0, 2, 0, 24, 0, 0, 0, 0, 0, 3, 0,
                                               0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 9, 8, 7}));
    int16_t word = 0;
    // Words count from 1, so word 3 is 11 + 2 = 13, while the names below count from 0.
    m_reader.GetSettingsWord(3, word);
    EXPECT_EQ(word, 13);
    String255 name;
    m_reader.GetAccessName(0, name);
    EXPECT_EQ(Text(name), "O");
    EXPECT_EQ(m_reader.GetItemFlags(2), 0u);
}

TEST_F(OldLibraryReaderTest, ClassesReadAlikeInEitherOrderAndLayout) {
    std::vector<std::vector<uint8_t>> first;
    for (bool other : {false, true})
        for (bool backwards : {false, true}) {
            OldLibraryWriter writer = ThreeClasses();
            writer.otherOrder = other;
            writer.backwards = backwards;
            // Here the other order goes with version 5. The test of two thousand classes pairs
            // them the other way round, so together they show that the version does not decide the
            // byte order.
            writer.version = other ? 5 : 4;
            std::vector<uint8_t> bytes = writer.Build();
            ASSERT_EQ(Open(bytes), 0) << other << backwards;
            EXPECT_EQ(m_reader.IsOtherOrder(), other);
            EXPECT_EQ(m_reader.LibraryNumber(), 0x12345678u);
            EXPECT_EQ(m_reader.DirectoryCount(), 3);
            std::vector<std::string> names;
            int32_t item = 0, type = 0;
            String255 name;
            // Starting from item 0, each call moves on to the item with the next name. The names
            // sort by character code, '#' before 'A' before 'C', and not in directory order.
            while (m_reader.NextItemByName(item, &name, type, false, false))
                names.push_back(Text(name));
            EXPECT_EQ(names, (std::vector<std::string>{"#NFORMS", "Alpha", "CUSTOMERS"}));
            for (size_t c = 0; c < writer.classes.size(); ++c) {
                std::vector<uint8_t> got = Record(writer.items[c]);
                std::vector<uint8_t> want = writer.classes[c].record;
                ASSERT_EQ(got.size(), want.size());
                // The chain words of the stored first block are the chain's.
                EXPECT_EQ(ReadOld16(got.data() + 2, false),
                          1 + (want.size() - 1) / 508 + writer.classes[c].spareBlocks);
                // Bit 0x40 of byte 0 tells that the stored record is in the other order. The
                // numbers themselves are handed out low byte first in both cases, which is why one
                // expected record serves both.
                EXPECT_EQ(got[0] & 0x40, other ? 0x40 : 0);
                got[0] &= 0x3F;
                // The comparison starts at byte 6 because bytes 2 to 5 describe the stored chain
                // and are not taken from the record given to the writer.
                EXPECT_TRUE(std::equal(got.begin() + 6, got.end(), want.begin() + 6)) << c;
            }
            int32_t number = 0;
            m_reader.GetFileClassNumber(writer.items[1], number);
            EXPECT_EQ(number, 7);
            EXPECT_EQ(m_reader.GetItemFlags(writer.items[0]), 0u);
            EXPECT_EQ(m_reader.GetItemFlags(writer.items[2]), 1u); // its check word is wrong
            // An item that is not in the directory gets the same flag as one with a wrong check
            // word, so an unknown class counts as protected.
            EXPECT_EQ(m_reader.GetItemFlags(9999), 1u);
            int16_t word = 0;
            m_reader.GetSettingsWord(8, word);
            EXPECT_EQ(word, 18);
            // Word 0 lies below the first valid number and gives 0, not an error.
            m_reader.GetSettingsWord(0, word);
            EXPECT_EQ(word, 0);
            m_reader.GetAccessName(8, name);
            EXPECT_EQ(Text(name), "Guest");
            m_reader.GetDescription(writer.items[2], name);
            EXPECT_EQ(Text(name), "first");
            // The search goes on from the item passed in, so it must be set back to 0 to start
            // over. CUSTOMERS is the only class of type 1, hence the second call finds nothing.
            item = 0;
            EXPECT_TRUE(m_reader.FindItemOfType(item, 1, &name, false, false));
            EXPECT_EQ(Text(name), "CUSTOMERS");
            EXPECT_FALSE(m_reader.FindItemOfType(item, 1, &name, false, false));
            // Names are matched by exact case: the class is stored as "Alpha".
            EXPECT_FALSE(m_reader.FindItem(String255("alpha"), item, type, false, false));
            m_reader.Close();
        }
}

// The header's names and words read together are those read one by one, in
// either order; a reader that cannot read its header (closed) gives empty
// names and words of 0, whatever the arrays held.
TEST_F(OldLibraryReaderTest, TheHeadersNamesAndWordsReadTogetherAreThoseReadOneByOne) {
    struct Case {
        bool otherOrder;
        bool closed;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // The trace number tells the cases apart: 0 is the plain one, 2 the other order and 1 the
        // closed reader.
        SCOPED_TRACE(c.otherOrder * 2 + c.closed);
        OldLibraryWriter writer = ThreeClasses();
        writer.otherOrder = c.otherOrder;
        writer.version = c.otherOrder ? 5 : 4;
        writer.names[3] = "Cafe";
        // A word with its top bit set comes back as a negative int16_t, so the expected value
        // below needs the cast.
        writer.words[7] = 0x8001;
        ASSERT_EQ(Open(writer.Build()), 0);
        if (c.closed)
            m_reader.Close();
        String255 names[OldHeaderNameCount];
        int16_t words[OldHeaderWordCount];
        // The arrays are filled with values that no case expects, so an entry that the call leaves
        // untouched fails the comparison.
        for (String255& name : names)
            name = String255("left");
        std::fill(std::begin(words), std::end(words), int16_t{-1});
        m_reader.GetHeaderNamesAndWords(names, words);
        for (int16_t n = 0; n < OldHeaderNameCount; ++n) {
            String255 one;
            m_reader.GetAccessName(n, one);
            EXPECT_EQ(Text(names[n]), Text(one)) << n;
            EXPECT_EQ(Text(one), c.closed ? "" : writer.names[n]) << n;
        }
        // The words are asked for from 1 but stored from 0, hence words[n - 1].
        for (int16_t n = 1; n <= OldHeaderWordCount; ++n) {
            int16_t one = -1;
            m_reader.GetSettingsWord(n, one);
            EXPECT_EQ(words[n - 1], one) << n;
            EXPECT_EQ(one, c.closed ? 0 : static_cast<int16_t>(writer.words[n - 1])) << n;
        }
        m_reader.Close();
    }
}

TEST_F(OldLibraryReaderTest, RecordSizesAtTheBlockEdge) {
    // A block carries 508 bytes of a record, so 508 fits in one block, 509 needs two, 1016 fills
    // two and 1017 needs a third.
    for (int32_t total : {508, 509, 1016, 1017}) {
        OldLibraryWriter writer;
        writer.classes.push_back({"X", "", 13, 0, OldTestRecord(13, total - 24), false, 0});
        ASSERT_EQ(Open(writer.Build()), 0);
        std::vector<uint8_t> got = Record(writer.items[0]);
        EXPECT_EQ(got.size(), static_cast<size_t>(total));
        EXPECT_EQ(ReadOld16(got.data() + 2, false), total <= 508 ? 1 : total <= 1016 ? 2 : 3);
        EXPECT_TRUE(std::equal(got.begin() + 6, got.end(), writer.classes[0].record.begin() + 6));
        m_reader.Close();
    }
}

TEST_F(OldLibraryReaderTest, DamagedRecordsGive1055) {
    OldLibraryWriter writer = ThreeClasses();
    std::vector<uint8_t> good = writer.Build();
    int32_t big = writer.items[1]; // 1224 bytes: three blocks
    struct Case {
        const char* what;
        // Each case changes the class's first block, b being its block number, in an unscrambled
        // library with the low byte first.
        void (*damage)(std::vector<uint8_t>&, int32_t);
    } cases[] = {
        {"no start bit", [](std::vector<uint8_t>& f, int32_t b) { f[b * 512 + 511] = 0; }},
        {"header below 24", [](std::vector<uint8_t>& f, int32_t b) { f[b * 512 + 6] = 20; }},
        {"negative size", [](std::vector<uint8_t>& f, int32_t b) { f[b * 512 + 15] = 0x80; }},
        {"sizes that wrap in 32 bits",
         [](std::vector<uint8_t>& f, int32_t b) {
             // Twice 0x7FFFFFFF plus 4 is 2 in 32 bits, so a total added up that narrowly would
             // look small and pass. The sum has to be taken in a wider type.
             WriteOld32(&f[b * 512 + 8], 0x7FFFFFFF, false);
             WriteOld32(&f[b * 512 + 16], 0x7FFFFFFF, false);
             WriteOld32(&f[b * 512 + 20], 0x00000004, false);
         }},
        {"beyond the file",
         [](std::vector<uint8_t>& f, int32_t b) { WriteOld32(&f[b * 512 + 12], 90000, false); }},
        {"chain shorter than the total",
         [](std::vector<uint8_t>& f, int32_t b) { f[b * 512 + 508] = f[b * 512 + 509] = 0; }},
        {"chain that loops",
         [](std::vector<uint8_t>& f, int32_t b) {
             // The block is linked to itself. The link is stored high byte first, although the
             // sizes in the same block are low byte first.
             WriteOld16(&f[b * 512 + 508], static_cast<uint16_t>(b), true);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, big);
        ASSERT_EQ(Open(bytes), 0) << c.what;
        Record(big, OldRecordDamaged, c.what);
        // Damage to one class must not spoil the others: the first class still reads from the same
        // open library.
        Record(writer.items[0]);
        m_reader.Close();
    }
    // Two entries of one item number: a walk still ends.
    std::vector<uint8_t> twice = good;
    // Entries are 10 bytes from offset 128 with the item at +2, so this gives the second entry the
    // item number of the first.
    std::memcpy(&twice[128 + 10 + 2], &twice[128 + 2], 2);
    ASSERT_EQ(Open(twice), 0);
    int32_t item = 0, type = 0, steps = 0;
    String255 name;
    // The limit of 10 only keeps the test itself from hanging, should the walk run in circles.
    while (m_reader.NextItemByName(item, &name, type, false, false) && steps < 10)
        ++steps;
    EXPECT_EQ(steps, 3);
    m_reader.Close();
    ASSERT_EQ(Open(good), 0);
    Record(1234, LibraryUnknownItem);
    // The directory's first block carries no start bit and still reads.
    EXPECT_EQ(good[511] & 1, 0);
    // The parts are the header of 128 bytes, three entries of 10, and 40 bytes of names: the
    // reserved byte, then 16 for "#NFORMS" and "numbers", 11 for "CUSTOMERS" and an empty
    // description, and 12 for "Alpha" and "first", each string with its length byte.
    EXPECT_EQ(Record(OldDirectoryRecord).size(), 128u + 30 + 40);
}

TEST_F(OldLibraryReaderTest, OpenRefusesWhatIsNoOlderLibrary) {
    std::vector<uint8_t> good = ThreeClasses().Build();
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {{"being converted", 0, 0x3F}, {"being converted, other order", 0, 0x7F},
                 {"byte 1 not 15", 1, 14},     {"version 2", 0, 2},
                 {"version 6", 0, 6},          {"header length not 192", 512, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Offset 512 marks the case that lies in the scrambled block. It must be unscrambled,
        // changed and scrambled again, so that the header length of 190 is the only thing wrong
        // with it.
        if (c.at == 512) {
            UnscrambleHeaderBlock(&bytes[512]);
            bytes[512 + 6] = 190;
            ScrambleHeaderBlock(&bytes[512]);
        } else
            bytes[c.at] = c.value;
        EXPECT_EQ(Open(bytes), LibraryNotALibrary) << c.what;
        EXPECT_FALSE(m_reader.IsOpen());
        // A refused open must leave the file byte for byte as it was.
        EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), bytes) << c.what;
    }
    // A file shorter than one block has no complete directory header and is refused in the same
    // way.
    EXPECT_EQ(Open(std::vector<uint8_t>(100, 0)), LibraryNotALibrary);
}

TEST_F(OldLibraryReaderTest, WritesStayInTheirChain) {
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        OldLibraryWriter writer = ThreeClasses();
        writer.otherOrder = other;
        std::vector<uint8_t> original = writer.Build();
        ASSERT_EQ(Open(original), 0);
        // Records read and written back unchanged leave the file as it was.
        for (int32_t record : {writer.items[1], OldDirectoryRecord, OldHeaderRecord}) {
            MemoryBlock same;
            ASSERT_EQ(m_reader.ReadRecord(record, same, false, true), 0);
            ASSERT_EQ(m_reader.WriteRecord(record, same), 0);
            EXPECT_EQ(FirstDifference(ReadFileBytes(Path("OLD.LBS")), original), -1) << record;
        }
        int32_t alpha = writer.items[2]; // 508 bytes with one spare block
        MemoryBlock block;
        ASSERT_EQ(m_reader.ReadRecord(alpha, block, false, true), 0);
        // Grown into the spare block: written, and read back as grown.
        std::vector<uint8_t> grown = OldTestRecord(4, 900, 9);
        MemoryBlock source;
        ASSERT_TRUE(source.ResizeZeroed(static_cast<int32_t>(grown.size())));
        std::memcpy(source.Data(), grown.data(), grown.size());
        // The length is set apart from the size of the block, since WriteRecord is to take the
        // record's real length.
        source.SetLength(static_cast<int32_t>(grown.size()));
        ASSERT_EQ(m_reader.WriteRecord(alpha, source), 0);
        std::vector<uint8_t> got = Record(alpha);
        ASSERT_EQ(got.size(), grown.size());
        EXPECT_TRUE(std::equal(got.begin() + 6, got.end(), grown.begin() + 6));
        EXPECT_EQ(ReadOld16(got.data() + 2, false), 2);
        // Beyond the chain: 1005 and the file as it was.
        std::vector<uint8_t> before = ReadFileBytes(Path("OLD.LBS"));
        // 1100 + 24 = 1124 bytes exceed the 1016 that Alpha's two blocks hold. The size has to be
        // checked before the first block is written, or the file would be left half changed.
        std::vector<uint8_t> huge = OldTestRecord(4, 1100, 9);
        ASSERT_TRUE(source.ResizeZeroed(static_cast<int32_t>(huge.size())));
        std::memcpy(source.Data(), huge.data(), huge.size());
        source.SetLength(static_cast<int32_t>(huge.size()));
        EXPECT_EQ(m_reader.WriteRecord(alpha, source), LibraryDataFileDamaged);
        EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), before);
        // The directory written back keeps the file fields of block 0.
        MemoryBlock directory;
        ASSERT_EQ(m_reader.ReadRecord(OldDirectoryRecord, directory, false, true), 0);
        // Bytes 24 to 31 hold fields of the file, such as its number of blocks. They are spoiled
        // in memory to show that the write keeps the stored ones.
        std::memset(directory.Data() + 24, 0xEE, 8);
        ASSERT_EQ(m_reader.WriteRecord(OldDirectoryRecord, directory), 0);
        std::vector<uint8_t> after = ReadFileBytes(Path("OLD.LBS"));
        EXPECT_TRUE(std::equal(after.begin() + 24, after.begin() + 32, before.begin() + 24));
        EXPECT_EQ(m_reader.DirectoryCount(), 3);
        // The header block stays scrambled when written.
        m_reader.MarkSettingsChanged();
        EXPECT_TRUE(m_reader.IsSettingsChanged());
        m_reader.Close();
        String255 folder = Folder();
        // Opened directly and not through Open, which would write the original bytes over the file
        // and lose the mark under test.
        ASSERT_EQ(m_reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, false, false, nullptr), 0);
        EXPECT_TRUE(m_reader.IsSettingsChanged());
        EXPECT_EQ(m_reader.GetItemFlags(writer.items[0]), 1u); // the mark makes every class protected
        // The number lies in the header block, so reading it correctly shows that the block was
        // scrambled again after the change.
        EXPECT_EQ(m_reader.LibraryNumber(), 0x12345678u);
        m_reader.Close();
    }
}

TEST_F(OldLibraryReaderTest, TheRecordCacheHolds79RecordsInUse) {
    OldLibraryWriter writer;
    for (int i = 0; i < 85; ++i)
        writer.classes.push_back({"C" + std::to_string(100 + i), "", 13, 0, OldTestRecord(13, 10), false, 0});
    ASSERT_EQ(Open(writer.Build()), 0);
    MemoryBlock* block = nullptr;
    // The loop stops one short of CacheSize: that many records can be in use at once, and the next
    // request gives CacheFull because no entry in use is given up.
    for (int i = 0; i < OldLibraryReader::CacheSize - 1; ++i)
        ASSERT_EQ(m_reader.ReadCachedRecord(writer.items[i], true, block), 0) << i;
    EXPECT_EQ(m_reader.ReadCachedRecord(writer.items[80], true, block), CacheFull);
    // One released: its entry is taken for the new record.
    m_reader.ReleaseItem(writer.items[5]);
    EXPECT_EQ(m_reader.ReadCachedRecord(writer.items[80], true, block), 0);
    // The 24-byte header and a payload of 10.
    EXPECT_EQ(block->Length(), 34);
    int32_t temporary = 0;
    MemoryBlock* none = nullptr;
    // Temporary items take their entries from the same cache, which the record just read has
    // filled again.
    EXPECT_EQ(m_reader.CreateTemporaryItem(none, temporary), CacheFull);
    m_reader.DropCachedItems();
    EXPECT_EQ(m_reader.CreateTemporaryItem(none, temporary), 0);
    EXPECT_EQ(temporary, OldFirstTemporary);
    EXPECT_TRUE(m_reader.IsTemporaryItem(temporary));
    EXPECT_EQ(m_reader.GetItemFlags(temporary), 0u);
    m_reader.Close();
    EXPECT_EQ(m_reader.ReadCachedRecord(writer.items[0], true, block), FileNotOpen);
}

TEST_F(OldLibraryReaderTest, ACancelledWaitForTheWriteLockGives1028) {
    std::vector<uint8_t> bytes = ThreeClasses().Build();
    WriteFileBytes(Path("OLD.LBS"), bytes);
    DiskFile other;
    String255 folder = Folder();
    ASSERT_EQ(other.Open(String255("OLD.LBS"), &folder, false, false), 0);
    // The lock is held through a second handle on the same file, so the reader's shared open has
    // to wait for it.
    ASSERT_TRUE(LockByte(other, 511));
    // The poll reports a cancel at once, so the wait ends with ErrorLocked and does not depend on
    // a time limit.
    SetReportOutputPoll([](bool, bool& answer) {
        answer = true;
        return true;
    });
    EXPECT_EQ(m_reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, true, false, nullptr),
              ErrorLocked);
    EXPECT_FALSE(m_reader.IsOpen());
    UnlockByte(other, 511);
    // The poll is shared by the whole program, so it must be cleared here or it would cancel waits
    // in later tests too. The open that follows also shows that the reader can be used again after
    // the failed one.
    SetReportOutputPoll(nullptr);
    EXPECT_EQ(m_reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, true, false, nullptr), 0);
    other.Close();
}

} // namespace

namespace {

// Libraries of 2,000 classes of sizes from a few bytes to 20 KB, in both
// orders and both chain layouts: every class is found by name and reads
// back as written.
TEST_F(OldLibraryReaderTest, TwoThousandClassesReadBack) {
    for (bool other : {false, true}) {
        OldLibraryWriter writer;
        writer.otherOrder = other;
        writer.backwards = other;
        writer.version = other ? 4 : 5;
        for (int i = 0; i < OldDirectoryEntryLimit; ++i) {
            // Multiples of 97, 0 included, get 20000 bytes, which with the header make 40 blocks.
            // The others get 1 to 700 bytes, so one or two blocks: i = 1 gives 38.
            int32_t payload = i % 97 == 0 ? 20000 : (i * 37) % 700 + 1;
            writer.classes.push_back(
                {"CLASS" + std::to_string(10000 + i), "d" + std::to_string(i),
                 static_cast<uint8_t>(i % 5 == 0 ? 1 : 13), static_cast<uint8_t>(i % 200),
                 OldTestRecord(static_cast<uint8_t>(6 + i % 2), payload, static_cast<uint8_t>(i)), false, 0});
        }
        std::vector<uint8_t> bytes = writer.Build();
        // An item number is a block number kept in two bytes of its directory entry, so the
        // library must stay within the range that can be numbered.
        ASSERT_LT(bytes.size() / 512, 64000u);
        ASSERT_EQ(Open(bytes), 0);
        ASSERT_EQ(m_reader.DirectoryCount(), OldDirectoryEntryLimit);
        for (size_t c = 0; c < writer.classes.size(); ++c) {
            int32_t item = 0, type = 0;
            ASSERT_TRUE(
                m_reader.FindItem(String255(writer.classes[c].name.c_str()), item, type, false, false));
            ASSERT_EQ(item, writer.items[c]);
            std::vector<uint8_t> got = Record(item);
            const std::vector<uint8_t>& want = writer.classes[c].record;
            ASSERT_EQ(got.size(), want.size()) << c;
            ASSERT_TRUE(std::equal(got.begin() + 6, got.end(), want.begin() + 6)) << c;
        }
        m_reader.Close();
    }
}

// Mutated libraries: single bytes of the directory, the header and the
// class chains changed at random (a fixed seed). Opening, listing and
// reading every record must end with a result, never a crash or a read
// outside a block (run under the sanitizers in CI).
TEST_F(OldLibraryReaderTest, MutatedLibrariesAreReadSafely) {
    OldLibraryWriter writer = ThreeClasses();
    // 3024 bytes make a chain of six blocks, so that random changes also hit links in the middle
    // of a chain.
    writer.classes.push_back({"LONG", "", 13, 0, OldTestRecord(7, 3000), false, 0});
    std::vector<uint8_t> good = writer.Build();
    uint32_t seed = 12345;
    // A generator written out here gives the same changes on every platform, so a failing round
    // can be repeated. The low 8 bits are dropped because in this kind of generator they repeat
    // after short periods.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        int changes = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        // A refusal is a valid result, and it leaves the reader closed, so the next round can open
        // at once.
        if (Open(bytes) != 0)
            continue;
        int32_t item = 0, type = 0;
        String255 name;
        int listed = 0;
        // The limit lies above the 2,000 entries a directory can have and bounds the walk if a
        // changed directory leads it in circles. The codes returned inside are ignored, as both
        // success and failure are acceptable.
        while (m_reader.NextItemByName(item, &name, type, false, false) && listed++ < 3000) {
            MemoryBlock block;
            m_reader.ReadRecord(item, block, false, false);
            m_reader.GetItemFlags(item);
            m_reader.GetDescription(item, name);
        }
        MemoryBlock block;
        m_reader.ReadRecord(OldDirectoryRecord, block, false, false);
        m_reader.Close();
    }
}

} // namespace
