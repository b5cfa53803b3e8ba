// Library files: creating and opening them, the settings block and its
// stored form, error mapping, copying, space and the class index check.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/memory/byte_order.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/context/data_file_admin.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "data/files/shared_error_text.h"
#include "library/library_errors.h"
#include "library/store/class_index.h"
#include "library/store/settings_block.h"
#include "tests/library/library_fixture.h"

// Checks library files from the stored bytes up to whole-file copies. The tests without a fixture
// work on plain buffers, comparing the settings block's stored form and the class index check
// value with golden files and with the rules written out a second time. The fixture tests create a
// library in a temporary folder, change it, then close it or open a second object on the same
// file, so that what they read comes from disk. Raw bytes are compared after the files are closed.
// The piecewise copy is declared outside the unnamed namespace because inside it the name would
// mean another function.
int16_t CopyDiskFileInPieces(DiskFile& source, DiskFile& target, std::vector<int32_t>* pieces);

namespace {

// Reads to the end of the file, the empty braces being the end iterator. A file that can't be
// opened gives an empty vector and no error, so callers check the size before they index.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so no tail of a longer earlier file stays behind the new bytes.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    // Room for a blank, two hex digits and the closing zero, the longest piece the loop prints.
    char part[4];
    for (size_t n = 0; n < count; ++n) {
        std::snprintf(part, sizeof part, n == 0 ? "%02X" : " %02X", bytes[n]);
        text += part;
    }
    return text;
}

class LibraryFileTest : public LibraryTest {};

// The golden files beside this test, written from the offset tables by a
// program of their own.
std::string GoldenPath(const char* name) {
    return std::string(ZERVA_LIBRARY_GOLDEN) + "/" + name;
}

TEST(SettingsBlockForm, TheGoldenBlockIsStoredAsTheGoldenStoredForm) {
    std::vector<uint8_t> block = ReadFileBytes(GoldenPath("settings_block.bin"));
    std::vector<uint8_t> stored = ReadFileBytes(GoldenPath("settings_block_stored.bin"));
    // Both sizes must hold before the calls below, which get bare pointers and no length.
    ASSERT_EQ(block.size(), 512u);
    ASSERT_EQ(stored.size(), 512u);
    uint8_t made[SettingsBlockSize];
    ScrambleSettingsBlock(block.data(), made);
    EXPECT_EQ(std::vector<uint8_t>(made, made + SettingsBlockSize), stored);
    // The way back starts from the golden stored bytes, not from the ones just made, so an error
    // made alike in both directions can't cancel itself out.
    uint8_t read[SettingsBlockSize];
    UnscrambleSettingsBlock(stored.data(), read);
    EXPECT_EQ(std::vector<uint8_t>(read, read + SettingsBlockSize), block);
    // The number is held twice in the block; both copies are read from the unscrambled bytes.
    EXPECT_EQ(SettingsLibraryNumber(read), 0x12345678u);
    EXPECT_EQ(SettingsLibraryNumberCopy(read), 0x12345678u);
}

TEST(ClassIndexCheckValue, TheGoldenValuesHold) {
    std::ifstream in(GoldenPath("check_values.txt"));
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # carry no case and are not counted.
        if (line.empty() || line[0] == '#')
            continue;
        unsigned library = 0;
        int item = 0;
        unsigned flags = 0;
        unsigned value = 0;
        // The library number, the flags and the expected value are hexadecimal, the item number is
        // decimal. A line with fewer than four readable fields ends the test instead of being
        // compared with zeros.
        ASSERT_EQ(std::sscanf(line.c_str(), "%x %d %x %x", &library, &item, &flags, &value), 4) << line;
        EXPECT_EQ(ClassIndexCheckValue(library, item, flags), value) << line;
        ++cases;
    }
    // Without the count, a file cut short or holding comments alone would pass with nothing
    // compared.
    EXPECT_EQ(cases, 6);
}

TEST_F(LibraryFileTest, TheClassIndexAndItsSlotAreNamedByText25013) {
    String255 text;
    LoadResourceText(TextClassIndexName, text);
    EXPECT_EQ(Text(text), "Class index");
    LibraryFile* library = CreateLibrary();
    // The lookups below work on the data file link and the class index directly, so the test holds
    // the session itself for as long as they run.
    LibrarySessionScope scope(*library);
    int32_t slot = 0;
    // The same name is looked up as a slot of the data file here and as the name of the file class
    // below; the two must agree.
    EXPECT_TRUE(FindSlotByName(library->DataFileLink(), String255("Class index"), slot, true));
    EXPECT_GT(slot, 0);
    String255 name;
    GetFileClassName(ClassIndex::Address(library), GroupClassIndex, name, false);
    EXPECT_EQ(Text(name), "Class index");
}

// The stored form of the settings block, pinned byte for byte: a block with
// a library number, two settings words and an access name.
TEST(SettingsBlockForm, TheStoredFormIsPinnedAndReadsBackExactly) {
    uint8_t block[SettingsBlockSize] = {};
    uint8_t stored[SettingsBlockSize] = {};
    ScrambleSettingsBlock(block, stored);
    // The zero block: the marker, then (i * 37 + 0x5A) mod 256 at P(i).
    EXPECT_EQ(stored[0], 0xA7);
    // P(i) is 1 + (i - 1) * 200 mod 511. Byte 1 gives 37 + 90 = 127 at position 1, byte 2 gives 74
    // + 90 = 164 at 201, and byte 3 gives 111 + 90 = 201 at 401. As 200 and 511 share no factor,
    // the bytes 1 to 511 fill the positions 1 to 511 without meeting.
    EXPECT_EQ(stored[1], 0x7F);
    EXPECT_EQ(stored[201], 0xA4);
    EXPECT_EQ(stored[401], static_cast<uint8_t>(3 * 37 + 0x5A));

    // The library number goes to offset 4 and its copy to offset 24, with the eight settings words
    // between them: word n is at 8 + 2 * (n - 1), which puts word 8 at 22.
    WriteBigEndian32(0x12345678, block + 4);
    WriteBigEndian32(0x12345678, block + 24);
    WriteBigEndian16(0x0102, block + 8); // word 1
    WriteBigEndian16(-1, block + 22);    // word 8
    // Access names take 16 bytes each from offset 28, a length byte and then the text, so name 1
    // starts at 44.
    block[28 + 16] = 3;                  // access name 1: "ABC"
    std::memcpy(block + 28 + 16 + 1, "ABC", 3);
    // A value in byte 1 enters the running sum of every later byte, so this one change moves
    // nearly the whole stored form.
    block[1] = 1;
    ScrambleSettingsBlock(block, stored);
    // Hand-computed from the offset table: byte i goes to 1 + (i - 1) * 200
    // mod 511 as ((B[i] ^ (i * 37)) + 0x5A + B[1] + ... + B[i - 1]).
    auto expected = [&](int i) {
        uint8_t sum = 0x5A;
        for (int k = 1; k < i; ++k)
            sum = static_cast<uint8_t>(sum + block[k]);
        return static_cast<uint8_t>((block[i] ^ static_cast<uint8_t>(i * 37)) + sum);
    };
    // The indexes take in bytes of both library numbers, both words, the name's length and
    // letters, and two zero bytes, one of them the last of the block.
    for (int i : {1, 4, 5, 6, 7, 8, 9, 22, 23, 24, 27, 44, 45, 47, 100, 511})
        EXPECT_EQ(stored[1 + ((i - 1) * 200) % 511], expected(i)) << "block byte " << i;
    // Literal bytes, so that a slip made both in the lambda and in the scrambling would still
    // show.
    EXPECT_EQ(Hex(stored, 12), "A7 7E DA 92 6B BE 11 64 B7 0A 5D B0");

    uint8_t back[SettingsBlockSize];
    UnscrambleSettingsBlock(stored, back);
    EXPECT_EQ(std::memcmp(back, block, SettingsBlockSize), 0);
    // Without the marker the block reads as zeros: no library number.
    stored[0] = 0;
    UnscrambleSettingsBlock(stored, back);
    EXPECT_EQ(SettingsLibraryNumber(back), 0u);
}

TEST(ClassIndexCheckValue, TheRuleIsPinned) {
    struct Case {
        uint32_t library;
        int32_t item;
        uint32_t flags;
    };
    // The first two cases differ in the flags alone. Items 256 and 257 need more than one byte, so
    // a rule that dropped the upper bits of the item number would fail.
    const Case cases[] = {{0x12345678, 1, 0}, {0x12345678, 1, 1}, {0x12345678, 257, 2}, {1, 256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.library << " " << c.item << " " << c.flags);
        // The offset table's rule, written out here once more.
        uint32_t h = c.library * 0x9E3779B1u + 0x7F4A7C15u;
        h = (h ^ static_cast<uint32_t>(c.item)) * 0x85EBCA77u;
        // A rotation left by 13: the 13 bits pushed out at the top come back at the bottom, so
        // none are lost.
        h = (h << 13) | (h >> 19);
        h = (h ^ c.flags) * 0xC2B2AE3Du;
        h = h ^ (h >> 16) ^ 0x5A17C0DEu;
        EXPECT_EQ(ClassIndexCheckValue(c.library, c.item, c.flags), h);
    }
    // Golden values: a change of the rule would make every stored class
    // read as protected.
    EXPECT_EQ(ClassIndexCheckValue(0x12345678, 1, 0), 0xCA5F1BF6u);
    EXPECT_EQ(ClassIndexCheckValue(0x12345678, 257, 2), 0x4B0E9AD6u);
    EXPECT_EQ(ClassIndexCheckValue(1, 256, 0), 0xD8E56349u);
    // The value must depend on the flags and on the library number: one step in either gives
    // another value for the same item.
    EXPECT_NE(ClassIndexCheckValue(0x12345678, 1, 0), ClassIndexCheckValue(0x12345678, 1, 1));
    EXPECT_NE(ClassIndexCheckValue(0x12345678, 1, 0), ClassIndexCheckValue(0x12345679, 1, 0));
}

TEST_F(LibraryFileTest, ANewLibraryHasOneSettingsRecordWithTheLibraryNumberTwice) {
    LibraryFile* library = CreateLibrary();
    ASSERT_NE(library->DataFileLink(), nullptr);
    EXPECT_NE(library->LibraryNumber(), 0u);
    // Status '+' in the header of segment 1.
    library->Close();
    // Read after the close, so the status byte is the one a closed library leaves on disk.
    std::vector<uint8_t> bytes = ReadFileBytes(Path("TEST.LBS"));
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(bytes[HeaderStatus], '+');

    library = ReopenLibrary();
    uint32_t number = library->LibraryNumber();
    EXPECT_NE(number, 0u);
    // One record, 256, of type 14.
    int32_t item = 0;
    int32_t type = 0;
    // The walk by name starts at item 0 and finds nothing, although the next check shows that the
    // settings record exists: a library with no classes lists none.
    EXPECT_FALSE(library->NextItemByName(item, nullptr, type, true, true));
    EXPECT_TRUE(library->ItemExists(ItemSettingsBlock));
    int32_t settingsType = 0;
    library->GetItemType(ItemSettingsBlock, settingsType);
    EXPECT_EQ(settingsType, ClassTypeSettings);
    {
        LibrarySessionScope scope(*library);
        ClassIndex index(*library);
        // The index itself does hold the record: it is the first entry, and the step after it
        // fails, so it is also the only one.
        ASSERT_EQ(index.FirstByName(String255("")), 0);
        EXPECT_EQ(index.CurrentItem(), ItemSettingsBlock);
        EXPECT_NE(index.Step(2, 0), 0);
    }
    int16_t error = 0;
    // The block can be used only if error is 0, hence the assertion before the reads. The two
    // offsets are the ones WriteBigEndian32 fills in the stored form test.
    LibraryHeaderBlock header(library, true, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ReadBigEndian32(header.Block() + 4), number);
    EXPECT_EQ(ReadBigEndian32(header.Block() + 24), number);
    header.CloseBlock();
}

TEST_F(LibraryFileTest, SettingsWordsAccessNamesAndSettingsLastAcrossReopening) {
    LibraryFile* library = CreateLibrary();
    library->SetSettingsWord(1, 0x0102);
    library->SetSettingsWord(8, -2);
    // Valid words are 1 to 8. By the block's layout word 0 would fall on offset 6, inside the
    // library number, and word 9 on offset 24, its copy, so writing either would spoil the file as
    // a library.
    library->SetSettingsWord(0, 99); // writes nothing
    library->SetSettingsWord(9, 99);
    library->SetAccessName(0, String255("Master"));
    // An access name keeps 15 characters, what a 16-byte place holds beside its length byte; the
    // rest is cut without an error.
    library->SetAccessName(3, String255("A name longer than fifteen"));
    FullValueCell setting;
    setting.SetInteger(1965);
    library->SetSetting(40, setting, true);
    // Setting words, names and settings doesn't raise the changed mark; it has to be set by its
    // own call, and it outlasts the close.
    EXPECT_FALSE(library->IsSettingsChanged());
    library->MarkSettingsChanged();
    EXPECT_TRUE(library->IsSettingsChanged());
    library->Close();

    library = ReopenLibrary();
    EXPECT_TRUE(library->IsSettingsChanged());
    // Starts at 7 to show that reading word 0 stores a 0 in the result and doesn't leave it
    // untouched.
    int16_t word = 7;
    library->GetSettingsWord(0, word);
    EXPECT_EQ(word, 0);
    library->GetSettingsWord(1, word);
    EXPECT_EQ(word, 0x0102);
    library->GetSettingsWord(8, word);
    EXPECT_EQ(word, -2);
    library->GetSettingsWord(2, word);
    EXPECT_EQ(word, 0);
    String255 name;
    library->GetAccessName(0, name);
    EXPECT_EQ(Text(name), "Master");
    library->GetAccessName(3, name);
    EXPECT_EQ(Text(name), "A name longer t");
    library->GetAccessName(1, name);
    EXPECT_EQ(Text(name), "");
    FullValueCell read;
    library->GetSetting(40, read);
    EXPECT_EQ(read.GetInteger(), 1965);
}

// An edit's changes are saved by its one save, over what the settings item
// held: another library object on the same file reads them, and what the
// edit left alone is as it was.
TEST_F(LibraryFileTest, AnEditSavesItsChangesTogetherOverTheSettingsItemsOthers) {
    LibraryFile* library = CreateLibrary();
    // Word 2 and access name 1 are set before the edit and not touched by it. They would be lost
    // if the save wrote a fresh block instead of changing the stored one.
    library->SetSettingsWord(2, 0x0304);
    library->SetAccessName(1, String255("Before"));
    {
        LibrarySettingsEdit edit(*library);
        FullValueCell setting;
        setting.SetInteger(1965);
        edit.SetSetting(40, setting);
        edit.SetAccessName(0, String255("A name longer than fifteen"));
        edit.SetSettingsWord(1, -2);
        edit.SetSettingsWord(9, 99); // writes nothing
        edit.MarkSettingsChanged();
        EXPECT_EQ(edit.Save(), 0);
    }
    // The library object the edit was made on sees the change too, without being reopened.
    EXPECT_TRUE(library->IsSettingsChanged());
    LibraryFile* other = ReopenLibrary();
    EXPECT_TRUE(other->IsSettingsChanged());
    FullValueCell read;
    other->GetSetting(40, read);
    EXPECT_EQ(read.GetInteger(), 1965);
    String255 name;
    other->GetAccessName(0, name);
    EXPECT_EQ(Text(name), "A name longer t");
    other->GetAccessName(1, name);
    EXPECT_EQ(Text(name), "Before");
    int16_t word = 0;
    other->GetSettingsWord(1, word);
    EXPECT_EQ(word, -2);
    other->GetSettingsWord(2, word);
    EXPECT_EQ(word, 0x0304);
}

// A setting saved is in the file at once, not only when the library
// closes: another library object on the same file reads it.
TEST_F(LibraryFileTest, ASettingSavedIsWrittenAtOnce) {
    LibraryFile* library = CreateLibrary();
    FullValueCell setting;
    setting.SetInteger(17);
    library->SetSetting(31, setting, true);
    FullValueCell unsaved;
    unsaved.SetInteger(5);
    // With false as the last argument the setting is not saved by this call, yet the same object
    // reads it back below.
    library->SetSetting(32, unsaved, false);
    LibraryFile* other = ReopenLibrary();
    FullValueCell read;
    other->GetSetting(31, read);
    EXPECT_EQ(read.GetInteger(), 17);
    library->GetSetting(32, read);
    EXPECT_EQ(read.GetInteger(), 5);
    FullValueCell empty;
    // A library object that was never opened answers with an empty character value instead of
    // failing.
    LibraryFile closed;
    closed.GetSetting(31, empty);
    EXPECT_EQ(empty.Type(), TypeCharacter);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(LibraryFileTest, AFileWhoseLibraryNumbersAreZeroOrDifferIsNotALibrary) {
    struct Case {
        const char* what;
        uint32_t first;
        uint32_t second;
    };
    // The zero pair is equal, so only the test for zero can refuse it; the other two pairs are
    // refused because the numbers differ, by as little as one.
    const Case cases[] = {{"zero", 0, 0}, {"differing", 0x1234, 0x1235}, {"zero copy", 0x1234, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Later rounds create over the file the round before left behind, so a create has to
        // accept an existing file.
        LibraryFile* library = CreateLibrary("BAD.LBS");
        {
            int16_t error = 0;
            LibraryHeaderBlock header(library, true, error);
            ASSERT_EQ(error, 0);
            WriteBigEndian32(static_cast<int32_t>(c.first), header.Block() + 4);
            WriteBigEndian32(static_cast<int32_t>(c.second), header.Block() + 24);
            // Saving the header block writes to the data file, so it is done within a session, and
            // the block is closed before the session ends.
            LibrarySessionScope scope(*library);
            ASSERT_EQ(header.Save(true), 0);
            header.CloseBlock();
        }
        library->Close();
        LibraryFile* reopened = NewLibraryObject();
        EXPECT_EQ(OpenLibrary(reopened, "BAD.LBS", false), LibraryNotALibrary);
        EXPECT_EQ(reopened->DataFileLink(), nullptr);
        // A refused open must leave nothing of the library in the shared class cache; the library
        // that made the file is closed by now as well.
        EXPECT_EQ(ClassStore().Cache().Count(), 0u);
    }
}

TEST_F(LibraryFileTest, OpeningWhatIsNoLibraryGives1107AndAFailedCreateLeavesNoFile) {
    WriteFileBytes(Path("TEXT.LBS"), std::vector<uint8_t>(2000, 'x'));
    LibraryFile* library = NewLibraryObject();
    String255 folder = Folder();
    // Without the no-convert flag the conversion of older libraries is
    // asked, which reads none yet: the open error stays.
    EXPECT_EQ(library->Open(nullptr, String255("TEXT.LBS"), &folder, 0, false, false, false, false, nullptr),
              LibraryNotALibrary);
    EXPECT_EQ(library->Open(nullptr, String255("TEXT.LBS"), &folder, 0, false, false, false, true, nullptr),
              LibraryNotALibrary);
    EXPECT_EQ(library->DataFileLink(), nullptr);
    // A missing file with the no-convert flag: not a library either.
    EXPECT_EQ(OpenLibrary(library, "MISSING.LBS", false), LibraryNotALibrary);

    // A data file marked as a library but without the settings record.
    ASSERT_EQ(CreateDataFile(String255("EMPTY.LBS"), &folder, 0, false, true, nullptr), 0);
    EXPECT_EQ(OpenLibrary(library, "EMPTY.LBS", false), LibraryNotALibrary);
    EXPECT_EQ(library->DataFileLink(), nullptr);

    // A create into a folder that does not exist fails and leaves nothing.
    String255 missing((m_folder + "/nowhere/").c_str());
    EXPECT_NE(library->Open(nullptr, String255("NEW.LBS"), &missing, 0, false, true, false, true, nullptr),
              0);
    EXPECT_EQ(library->DataFileLink(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/nowhere/NEW.LBS"));
}

TEST_F(LibraryFileTest, MapErrorTurnsDataFileErrorsIntoLibraryErrors) {
    LibraryFile* library = CreateLibrary();
    struct Case {
        int16_t code;
        int16_t mapped;
    };
    // Several data file codes share one library code, 0 stays 0, and not finding something is no
    // error here. 1234 shows that a code without a rule passes unchanged, while 5 becomes the code
    // for an error already explained.
    const Case cases[] = {
        {0, 0},       {1206, 1005},      {1009, 1005},        {503, 1107},  {1271, 1056},
        {1010, 1056}, {1029, 1056},      {1262, 1056},        {1263, 1056}, {1265, 1056},
        {1234, 1234}, {DataNotFound, 0}, {5, ErrorExplained},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library->MapError(c.code), c.mapped) << c.code;
}

TEST_F(LibraryFileTest, CopyingGoesInPiecesOf4096AtTheOffsetsTheyWereReadFrom) {
    std::vector<uint8_t> bytes(10000);
    // n * 7 alone repeats every 256 bytes; adding n / 256 shifts each stretch, so a piece written
    // at a wrong offset shows up as a difference.
    for (size_t n = 0; n < bytes.size(); ++n)
        bytes[n] = static_cast<uint8_t>(n * 7 + n / 256);
    WriteFileBytes(Path("SOURCE.BIN"), bytes);
    DiskFile source;
    DiskFile target;
    String255 folder = Folder();
    ASSERT_EQ(source.Open(String255("SOURCE.BIN"), &folder, true, false), 0);
    ASSERT_EQ(target.Create(String255("TARGET.BIN"), &folder, false), 0);
    std::vector<int32_t> pieces;
    EXPECT_EQ(CopyDiskFileInPieces(source, target, &pieces), 0);
    // 10000 bytes make two full pieces and a rest of 10000 - 8192 = 1808; the last piece is not
    // padded.
    EXPECT_EQ(pieces, (std::vector<int32_t>{4096, 4096, 1808}));
    source.Close();
    target.Close();
    EXPECT_EQ(ReadFileBytes(Path("TARGET.BIN")), bytes);
}

TEST_F(LibraryFileTest, CopyToFileCopiesEverySegmentToTheTargetsSegmentNames) {
    LibraryFile* library = CreateLibrary("TWO.DF1");
    int segment = 0;
    {
        LibrarySessionScope scope(*library);
        // The library's file is segment 1, so the added one is reported as 2.
        ASSERT_EQ(AddSegment(library->DataFileLink(), String255(""), 20, segment, nullptr), 0);
    }
    EXPECT_EQ(segment, 2);
    // Classes large enough to reach into segment 2.
    for (int n = 0; n < 6; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Big%d", n);
        int32_t item = Create(library, name, ClassTypeReport);
        // Each class is filled with its own number, so classes mixed up in the copy would be
        // noticed. Together they hold 18000 bytes.
        SetPayload(library, item, std::vector<uint8_t>(3000, static_cast<uint8_t>(n)));
    }
    {
        LibrarySessionScope scope(*library);
        EXPECT_EQ(GetSegmentCount(library->DataFileLink()), 2);
    }
    DiskFile target;
    String255 folder((m_folder + "/copy/").c_str());
    std::filesystem::create_directory(m_folder + "/copy");
    ASSERT_EQ(target.Create(String255("COPY.DF1"), &folder, false), 0);
    // Only the first target file is handed over; the second is made by the copy, named after the
    // target as COPY.DF2 and not after the source.
    EXPECT_EQ(library->CopyToFile(target), 0);
    target.Close();
    // Both sides are closed before the bytes are compared, so nothing is still waiting to be
    // written.
    library->Close();
    EXPECT_EQ(ReadFileBytes(m_folder + "/copy/COPY.DF1"), ReadFileBytes(Path("TWO.DF1")));
    EXPECT_EQ(ReadFileBytes(m_folder + "/copy/COPY.DF2"), ReadFileBytes(Path("TWO.DF2")));

    // The copy opens as the same library, with every class.
    LibraryFile* copy = NewLibraryObject();
    EXPECT_EQ(copy->Open(nullptr, String255("COPY.DF1"), &folder, 0, false, false, false, true, nullptr), 0);
    for (int n = 0; n < 6; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Big%d", n);
        int32_t item = 0;
        int32_t type = 0;
        ASSERT_TRUE(copy->FindItem(String255(name), item, type, true, true)) << name;
        EXPECT_EQ(Payload(copy, item), std::vector<uint8_t>(3000, static_cast<uint8_t>(n)));
    }
}

TEST_F(LibraryFileTest, FileNameSpaceCheckAndLock) {
    LibraryFile* library = CreateLibrary();
    String255 name;
    library->GetFileName(name, true);
    EXPECT_NE(Text(name).find("TEST.LBS"), std::string::npos);
    String255 folder = Folder();
    // File names are compared without regard to case.
    EXPECT_TRUE(library->IsSameFile(String255("test.lbs"), &folder));
    EXPECT_FALSE(library->IsSameFile(String255("OTHER.LBS"), &folder));

    int64_t total = 0;
    int32_t freeBlocks = 0;
    int64_t used = 0;
    library->GetSpaceFigures(total, freeBlocks, used);
    EXPECT_EQ(total, 20);
    EXPECT_GT(used, 2);
    // Used and free blocks need not add up to the total, but may not exceed it.
    EXPECT_LE(used + freeBlocks, total);

    // The argument is the total wanted, not an addition: asking for 10 of 20 succeeds, and asking
    // for 64 then gives 64, not 84.
    EXPECT_EQ(library->ReserveSpace(10), 0);
    EXPECT_EQ(library->ReserveSpace(64), 0);
    library->GetSpaceFigures(total, freeBlocks, used);
    EXPECT_EQ(total, 64);

    Create(library, "Window", ClassTypeWindow);
    // Starts at -1 so that a check which leaves the result alone fails the test below.
    int32_t freeAfterCheck = -1;
    EXPECT_EQ(library->CheckClassIndex(freeAfterCheck), 0);
    EXPECT_GT(freeAfterCheck, 0);
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_TRUE(library->FindItem(String255("Window"), item, type, true, true));

    EXPECT_EQ(library->LockFile(), 0);
    library->UnlockFile(false);

    LibraryFile closed;
    // On a library that isn't open these calls return 1 instead of touching a file.
    EXPECT_EQ(closed.CheckClassIndex(freeAfterCheck), 1);
    EXPECT_EQ(closed.LockFile(), 1);
    DiskFile nowhere;
    EXPECT_EQ(closed.CopyToFile(nowhere), 1);
}

} // namespace
