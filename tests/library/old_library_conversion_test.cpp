// The conversion of older libraries into library files: opened through
// LibraryFile::Open, which converts a file of the older format after the
// user agreed, on libraries of the test writer. The old file is never
// changed unless the conversion as a whole succeeds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/rows/record_definition.h"
#include "data/data_errors.h"
#include "library/content/line_item_reader.h"
#include "library/content/old_record_kinds.h"
#include "library/content/old_search_record.h"
#include "library/library_errors.h"
#include "library/manage/system_tables.h"
#include "library/older/old_library_conversion.h"
#include "library/older/old_library_reader.h"
#include "library/store/class_store.h"
#include "library/store/library_hooks.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"

namespace {

// Gives an empty vector for a file that isn't there, so comparing with the original bytes also
// notices a lost file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, because the tests write a new older library over the converted one of the round
// before.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A system table's record as the older file stores it, its chain words at
// 2 to 5 (the chain's block count and last block) left out: in the other
// order the common header is turned and marked.
std::vector<uint8_t> StoredRecord(std::vector<uint8_t> record, bool otherOrder) {
    // Byte 0 gets the mark 0x40, and the header's word at 6 and its four longs at 8, 12, 16 and 20
    // are turned. Data from byte 24 on stays as it is, so the record must have at least 24 bytes.
    if (otherOrder) {
        record[0] |= 0x40;
        SwapOld16(record.data() + 6);
        for (int at = 8; at < 24; at += 4)
            SwapOld32(record.data() + at);
    }
    // The zeros read the same in both byte orders, so clearing after the turn is right for either.
    std::fill(record.begin() + 2, record.begin() + 6, 0);
    return record;
}

// The other half of the comparison with StoredRecord: the same four bytes are cleared in what the
// library returns. A result under six bytes is passed on unchanged and fails the comparison
// instead of being written past its end.
std::vector<uint8_t> WithoutChainWords(std::vector<uint8_t> stored) {
    if (stored.size() >= 6)
        std::fill(stored.begin() + 2, stored.begin() + 6, 0);
    return stored;
}

// A file class definition of n fields of a few types.
OldDefinitionBuilder FileClass(int fields, int seed) {
    // The name carries the seed and the field's number, and the seed also shifts the cycle of
    // types: FileClass(3, 1) has F1_1, F1_2 and F1_3 with types 26, 23 and 24. Type 21 gets length
    // 30, the others 8.
    OldDefinitionBuilder definition;
    const uint8_t types[] = {21, 26, 23, 24};
    for (int n = 0; n < fields; ++n)
        definition.fields.push_back({"F" + std::to_string(seed) + "_" + std::to_string(n + 1), "",
                                     types[(n + seed) % 4], 0,
                                     static_cast<uint16_t>(types[(n + seed) % 4] == 21 ? 30 : 8), n == 0, 0});
    definition.mode = 1;
    definition.connections = {static_cast<uint8_t>(1 + seed % 5)};
    return definition;
}

// A search class of n lines: conditions, with an AND between every two.
OldSearchBuilder SearchClass(int lines, int seed) {
    OldSearchBuilder search;
    // The options don't count as a line: a class made with 5 lines is expected to read back with
    // 5.
    search.AddOptions(seed % 2 == 0, true, 1000 + seed);
    for (int n = 0; n < lines; ++n) {
        // Lines at odd n are the ANDs, written with -1 and 0 in place of a group and field. Five
        // lines give conditions at 0, 2 and 4; an even count ends with an AND.
        if (n % 2 == 1) {
            search.Add(80, -1, 0);
            continue;
        }
        // Groups stay in 1 to 7 and fields in 1 to 30. With seed 2 the condition at n = 4 is on
        // group 3, field 5, with the text "t4".
        search.Add(80, static_cast<int16_t>(1 + seed % 7), static_cast<uint16_t>(1 + n % 30));
        search.AddText(84, "t" + std::to_string(n));
    }
    return search;
}

class OldLibraryConversionTest : public LibraryTest {
protected:
    // The step hook outlives a test, so it is taken off first; a test that ended early would
    // otherwise stop the conversions of later ones. Libraries are closed before the base class
    // tears down.
    void TearDown() override {
        SetOldConversionStepHook(nullptr);
        CloseAll();
        LibraryTest::TearDown();
    }

    // Opens the file as a library, converting it when it is older.
    int16_t OpenConverting(LibraryFile* library, const char* name, int16_t* result = nullptr) {
        String255 folder = Folder();
        return library->Open(nullptr, String255(name), &folder, 0, false, false, false, false, result);
    }
    // Calls the conversion directly, without an open around it. The result starts at -1 to show
    // that it is written on every path, and whatever the code, the library object must end up with
    // no data file attached.
    int16_t Convert(const char* name) {
        LibraryFile* library = NewLibraryObject();
        String255 folder = Folder();
        int16_t result = -1;
        int16_t code = ConvertOldLibrary(library, nullptr, String255(name), &folder, 0, false, &result);
        EXPECT_EQ(result, code);
        EXPECT_EQ(library->DataFileLink(), nullptr);
        return code;
    }
    // Counts in m_messages, which gathers over the whole test. A test with its own responder has
    // to add the numbers itself, and one that counts per round clears the list first.
    int Asked508() const { return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), 508)); }
    // The files of the test folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives one library with a file class numbered 7, a search class whose check word is wrong,
    // and two system tables. The other tests damage or mark this one, so they rely on its four
    // classes and their order.
    static OldLibraryWriter Sample(bool otherOrder, uint8_t version) {
        OldLibraryWriter writer;
        writer.otherOrder = otherOrder;
        writer.version = version;
        writer.flags[0] = 1; // setting 3
        writer.flags[4] = 0; // setting 5 is on
        writer.flags[5] = 9; // setting 6
        std::vector<uint8_t> definition = FileClass(3, 1).Build(otherOrder);
        std::vector<uint8_t> search = SearchClass(5, 2).Build(otherOrder);
        std::vector<uint8_t> table = OldTestRecord(13, 700, 4);
        std::vector<uint8_t> small = OldTestRecord(13, 80, 8);
        // Version 3 in this machine's order keeps the sections of a record in another order. The
        // two system tables are left as built.
        if (version == 3 && !otherOrder) {
            definition = OlderSectionOrder(definition);
            search = OlderSectionOrder(search);
        }
        writer.classes.push_back({"CUSTOMERS", "the customers", 1, 7, definition, false, 0, true});
        writer.classes.push_back({"FINDER", "", 4, 0, search, true, 0, true});
        writer.classes.push_back({"#NFORMS", "numbers", 13, 0, table, false, 0});
        // The second table's older name is used in version 3 only; the conversion then has to
        // store it under another name.
        writer.classes.push_back({version == 3 ? "#WFONTS" : "#DFORMS", "", 13, 0, small, false, 1});
        return writer;
    }
};

TEST_F(OldLibraryConversionTest, AnOlderLibraryConvertsOnOpenKeepingEverything) {
    struct Case {
        bool other;
        uint8_t version;
    } cases[] = {{false, 4}, {true, 4}, {false, 5}, {true, 5}, {false, 3}, {true, 3}};
    for (Case c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.other ? " other order" : ""));
        // The question must come once per library, so messages of the round before are dropped.
        m_messages.clear();
        OldLibraryWriter writer = Sample(c.other, c.version);
        WriteFileBytes(Path("OLD.LBS"), writer.Build());
        // The mode is unlike a usual default, so the check at the end can tell kept permissions
        // from those of a newly made file.
        ASSERT_EQ(::chmod(Path("OLD.LBS").c_str(), 0640), 0);
        LibraryFile* library = NewLibraryObject();
        int16_t result = -1;
        ASSERT_EQ(OpenConverting(library, "OLD.LBS", &result), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Asked508(), 1);
        // The store must be back to converted content once the conversion is over; the refused and
        // the stopped conversion are held to the same.
        EXPECT_TRUE(ClassStore().ConvertedContent());
        // Settings, access names and settings words.
        FullValueCell cell;
        library->GetSetting(1, cell);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        // GetText gives a pointer and a length, so the length bounds the string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "DATA.DF1");
        String255 text;
        std::vector<int32_t> flags;
        for (int16_t n = 2; n <= 7; ++n) {
            FullValueCell setting;
            library->GetSetting(n, setting);
            flags.push_back(setting.GetInteger());
        }
        // Settings 2 to 7 in order. Setting 3 is the 1 from flags[0], setting 5 reads 1 because
        // its old flag is 0, and setting 6 reads 1 although the old byte was 9, so any such value
        // comes back as plain on.
        EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 0, 1, 1, 0}));
        library->GetAccessName(8, text);
        EXPECT_EQ(Text(text), "Guest");
        int16_t word = 0;
        library->GetSettingsWord(8, word);
        EXPECT_EQ(word, 18);
        // The file class keeps its number and its fields.
        int32_t item = 0, type = 0;
        ASSERT_TRUE(library->FindItem(String255("CUSTOMERS"), item, type, true, true));
        // A file class is referred to by its number, so the 7 has to survive the conversion.
        EXPECT_EQ(item, 7);
        EXPECT_EQ(type, ClassTypeFile);
        library->GetDescription(item, text);
        EXPECT_EQ(Text(text), "the customers");
        EXPECT_EQ(library->GetItemFlags(item), 0u);
        RecordDefinition* definition = nullptr;
        // The definition is handed to the caller, who deletes it after use.
        ASSERT_TRUE(DefinitionOfFileClass(library, item, definition));
        ASSERT_EQ(definition->FieldCount(), 3);
        definition->FieldName(3, text);
        EXPECT_EQ(Text(text), "F1_3");
        delete definition;
        // The search class, protected by its wrong check word.
        ASSERT_TRUE(library->FindItem(String255("FINDER"), item, type, true, true));
        EXPECT_EQ(type, ClassTypeSearch);
        // Classes other than file classes get new item numbers above 256, out of the way of the
        // file classes' own numbers.
        EXPECT_GT(item, 256);
        EXPECT_EQ(library->GetItemFlags(item), 1u);
        LineItemReader lines;
        int16_t error = -1;
        lines.LineItemReaderForItem(library, item, &error);
        ASSERT_EQ(error, 0);
        // Three conditions and the two ANDs between them; the options are not among the lines.
        EXPECT_EQ(lines.UsedLineCount(false), 5);
        lines.Close();
        // System tables byte for byte in column 10; the version-3 font
        // table under its name of this version.
        std::vector<uint8_t> stored;
        ASSERT_TRUE(ReadSystemTable(library, "#NFORMS", stored));
        // The record is kept in the older file's byte order, so the expected bytes depend on
        // c.other and are not turned back.
        EXPECT_EQ(WithoutChainWords(stored), StoredRecord(OldTestRecord(13, 700, 4), c.other));
        // Version 3 has one font table name for both orders. The conversion tells them apart by
        // the byte order: "#MAWFONTS" for the other order, "#WIWFONTS" for this one. Later
        // versions keep "#DFORMS".
        const char* fonts = c.version != 3 ? "#DFORMS" : c.other ? "#MAWFONTS" : "#WIWFONTS";
        ASSERT_TRUE(ReadSystemTable(library, fonts, stored)) << fonts;
        EXPECT_EQ(WithoutChainWords(stored), StoredRecord(OldTestRecord(13, 80, 8), c.other));
        library->Close();
        // The file is a library of this version now, its permissions kept.
        struct stat status;
        ASSERT_EQ(::stat(Path("OLD.LBS").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        // One file only: neither the library under construction nor a copy of the old one stays
        // behind.
        EXPECT_EQ(Files(), std::vector<std::string>{"OLD.LBS"});
        LibraryFile* reopened = NewLibraryObject();
        // Opened without the converting path, so this succeeds only if the file on disk is already
        // a library of the new format.
        ASSERT_EQ(OpenLibrary(reopened, "OLD.LBS", false), 0);
        int32_t freeBlocks = -1;
        EXPECT_EQ(reopened->CheckClassIndex(freeBlocks), 0);
        reopened->Close();
    }
}

TEST_F(OldLibraryConversionTest, NoGives1AndLeavesTheFileAsItWas) {
    std::vector<uint8_t> bytes = Sample(false, 4).Build();
    WriteFileBytes(Path("OLD.LBS"), bytes);
    SetMessageBoxResponder([this](int32_t number, const CountedString&) {
        // This responder replaces the fixture's, so it records the number itself; Asked508 would
        // otherwise find nothing.
        m_messages.push_back(number);
        return false;
    });
    // The direct call returns the refusal itself. Opening gives "not a library" instead and hands
    // the refusal out through result, so a caller can tell a No from a foreign file.
    EXPECT_EQ(Convert("OLD.LBS"), LibraryUnknownItem);
    LibraryFile* library = NewLibraryObject();
    int16_t result = -1;
    EXPECT_EQ(OpenConverting(library, "OLD.LBS", &result), LibraryNotALibrary);
    EXPECT_EQ(result, LibraryUnknownItem);
    // One question for each of the two attempts: a No is not remembered.
    EXPECT_EQ(Asked508(), 2);
    EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), bytes);
    EXPECT_EQ(Files(), std::vector<std::string>{"OLD.LBS"});
    EXPECT_TRUE(ClassStore().ConvertedContent());
}

TEST_F(OldLibraryConversionTest, TheQuestionNamesALongPathByItsEnd) {
    // A folder name of 150 characters alone is longer than the 145 the whole message may have, so
    // the path must be shortened.
    std::string folder = m_folder + "/" + std::string(150, 'f');
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder + "/OLD.LBS", Sample(false, 4).Build());
    std::string asked;
    SetMessageBoxResponder([&asked](int32_t number, const CountedString& text) {
        if (number == 508)
            asked.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
        return false;
    });
    LibraryFile* library = NewLibraryObject();
    String255 folderText((folder + "/").c_str());
    EXPECT_EQ(ConvertOldLibrary(library, nullptr, String255("OLD.LBS"), &folderText, 0, false, nullptr),
              LibraryUnknownItem);
    EXPECT_LE(asked.size(), 145u);
    // The start of the path is what gives way. The 40 letters before the file name show that the
    // end of the folder is still there, followed by the whole sentence.
    EXPECT_EQ(asked.substr(0, 3), "...");
    EXPECT_NE(asked.find(std::string(40, 'f') + "/OLD.LBS was made by an older version"), std::string::npos)
        << asked;
}

TEST_F(OldLibraryConversionTest, ADamagedClassHalfwayGivesItsErrorAndTheOriginalStays) {
    OldLibraryWriter writer = Sample(false, 4);
    std::vector<uint8_t> bytes = writer.Build();
    // "CUSTOMERS" converts before "FINDER", whose chain ends too soon.
    int32_t finder = writer.items[1];
    // Byte 12 of the record's header holds a data length. 0x4000 makes it claim 16,384 bytes more
    // or less, far beyond the blocks its chain has.
    WriteOld16(&bytes[static_cast<size_t>(finder) * 512 + 12], 0x4000, false);
    WriteFileBytes(Path("OLD.LBS"), bytes);
    // A file of the user's where the new library might be built.
    WriteFileBytes(Path("OLD.LBS~new"), {'m', 'i', 'n', 'e'});
    EXPECT_EQ(Convert("OLD.LBS"), OldRecordDamaged);
    EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), bytes);
    EXPECT_EQ(Files(), (std::vector<std::string>{"OLD.LBS", "OLD.LBS~new"}));
    // The conversion must find another name for its own work: this file may be neither written
    // over nor deleted when it cleans up.
    EXPECT_EQ(ReadFileBytes(Path("OLD.LBS~new")), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST_F(OldLibraryConversionTest, ClassRecordsShorterThanTheirKindsHeaderGive1107AndTheFileStays) {
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> record;
    } cases[] = {
        {"window", 2, OldTestRecord(2, 100)},
        {"report", 3, OldTestRecord(3, 100)},
        {"menu", 5, OldTestRecord(5, 100)},
        {"search class of the earlier form", 4, OldTestRecord(4, 100)},
    };
    for (const Case& c : cases) {
        OldLibraryWriter writer = Sample(false, 5);
        // "ZZ" comes after the sample's good classes by name, so those don't save the library from
        // being refused as a whole.
        writer.classes.push_back({"ZZ", "", c.type, 0, c.record, false, 0});
        std::vector<uint8_t> bytes = writer.Build();
        WriteFileBytes(Path("OLD.LBS"), bytes);
        EXPECT_EQ(Convert("OLD.LBS"), LibraryNotALibrary) << c.what;
        EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), bytes) << c.what;
        EXPECT_EQ(Files(), std::vector<std::string>{"OLD.LBS"}) << c.what;
    }
    // Files that are no older library at all are left alone too.
    std::vector<uint8_t> converting = Sample(false, 4).Build();
    // Byte 0 of the file holds the format version; 0x3F is none of the older ones.
    converting[0] = 0x3F;
    WriteFileBytes(Path("OLD.LBS"), converting);
    EXPECT_EQ(Convert("OLD.LBS"), LibraryNotALibrary);
    // The four damaged classes were each asked about. The last file adds no question, as it is
    // recognised as foreign before the user is troubled.
    EXPECT_EQ(Asked508(), 4);
}

TEST_F(OldLibraryConversionTest, TheLibraryMarkProtectsEveryClass) {
    OldLibraryWriter writer = Sample(true, 4);
    // Only "FINDER" has a wrong check word in the sample. With the mark set, the other three
    // classes must come out protected too.
    writer.mark = 1;
    WriteFileBytes(Path("OLD.LBS"), writer.Build());
    LibraryFile* library = NewLibraryObject();
    ASSERT_EQ(OpenConverting(library, "OLD.LBS"), 0);
    EXPECT_TRUE(library->IsSettingsChanged());
    int32_t item = 0, type = 0, count = 0;
    String255 name;
    // Item 0 starts the walk, and each call goes on from the item it gave before.
    while (library->NextItemByName(item, &name, type, true, true)) {
        EXPECT_EQ(library->GetItemFlags(item), 1u) << Text(name);
        ++count;
    }
    // Guards the loop above: with no class found, its checks would never have run.
    EXPECT_EQ(count, 4);
}

// Lets the first steps pass, so the exception comes when part of the new library has been built.
void StopAtStep(int32_t step) {
    if (step == 2)
        throw std::runtime_error("stopped");
}

// Stops at step 0, which for a version-3 file comes in its pass over the blocks, before any class
// is converted.
void StopInTheBlockPass(int32_t step) {
    if (step == 0)
        throw std::runtime_error("stopped");
}

TEST_F(OldLibraryConversionTest, StoppedHalfwayTheOriginalConvertsAtTheNextOpen) {
    for (uint8_t version : {4, 3}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = Sample(false, version).Build();
        WriteFileBytes(Path("OLD.LBS"), bytes);
        // Version 3 has the additional block pass, so it is stopped there; version 4 is stopped
        // later, between classes.
        SetOldConversionStepHook(version == 3 ? StopInTheBlockPass : StopAtStep);
        LibraryFile* library = NewLibraryObject();
        // The exception has to travel out of Open, and the clean-up has to happen on the way, as
        // the checks below show.
        EXPECT_THROW(OpenConverting(library, "OLD.LBS"), std::runtime_error);
        // Taken off before the second attempt, which would otherwise stop at the same step.
        SetOldConversionStepHook(nullptr);
        EXPECT_TRUE(ClassStore().ConvertedContent());
        EXPECT_EQ(ReadFileBytes(Path("OLD.LBS")), bytes);
        EXPECT_EQ(Files(), std::vector<std::string>{"OLD.LBS"});
        // A fresh object is used, so nothing left in the interrupted one can help or hinder the
        // second conversion.
        LibraryFile* again = NewLibraryObject();
        ASSERT_EQ(OpenConverting(again, "OLD.LBS"), 0);
        int32_t item = 0, type = 0;
        EXPECT_TRUE(again->FindItem(String255("FINDER"), item, type, true, true));
        again->Close();
    }
}

// The version-3 pass on a file of this machine's order, in place: the
// fixes of each record kind and the last fix of window elements.
TEST_F(OldLibraryConversionTest, TheVersion3PassFixesRecordsOfThisOrder) {
    OldLibraryWriter writer;
    writer.version = 3;
    // A definition whose bytes 28 to 31 are set.
    OldDefinitionBuilder definition = FileClass(2, 0);
    definition.classWord = 0x0102;
    std::vector<uint8_t> named = definition.Build();
    // Sets one byte within 28 to 31 by hand; the pass must bring all four to zero.
    named[29] = 7;
    // A window: header 48, two 22-byte elements.
    std::vector<uint8_t> window(48 + 44 + 2, 0);
    window[0] = 1, window[1] = 2;
    WriteOld16(&window[6], 48, false);
    WriteOld32(&window[8], 44, false);
    WriteOld32(&window[12], 1, false);
    WriteOld32(&window[20], 1, false);
    WriteOld16(&window[24], 2, false);
    // 0x0E has bits 1, 2 and 3 set, so the pass can be seen to keep bit 3 and drop the other two.
    // Bytes 42 and 44 get values other than 0 and 1, to tell a moved flag from a copied byte.
    window[30] = 0x0E, window[31] = 0, window[42] = 5, window[43] = 0, window[44] = 9;
    uint8_t* first = &window[48];
    // The first element is of kind 3 with nothing at byte 6, which calls for the fill-in with
    // 0xFFFF; its byte 13 and the word at 14 are set so that their changes show.
    first[10] = 3, first[13] = 4;
    WriteOld16(first + 14, 1, false);
    uint8_t* second = &window[70];
    second[10] = 5;
    // 0x0084 is bit 7 together with bit 2, the pair that the pass must leave alone.
    WriteOld16(second + 16, 0x0084, false);
    // A report: 112 header bytes.
    std::vector<uint8_t> report(114, 0);
    report[0] = 1, report[1] = 3;
    WriteOld16(&report[6], 112, false);
    WriteOld32(&report[12], 1, false);
    WriteOld32(&report[20], 1, false);
    report[34] = report[35] = 1;
    // A pattern over the header's last 12 bytes, 100 to 111, shows whether every one of them is
    // cleared.
    std::memset(&report[100], 0xAA, 12);
    // A field record: header 32, one entry whose first data byte is set.
    std::vector<uint8_t> field(32 + 4 + 9 + 1, 0);
    field[0] = 1, field[1] = 5;
    WriteOld16(&field[6], 32, false);
    WriteOld32(&field[12], 1, false);
    WriteOld32(&field[16], 4, false);
    WriteOld32(&field[20], 9, false);
    std::memset(&field[24], 0x55, 8);
    // Offset 1 skips the reserved byte, so the entry begins at its counted name.
    WriteOld32(&field[32], 1, false);
    uint8_t entry[] = {0x66, 2, 'M', 'X', 0, 0, 2, 0, 0x77}; // reserved byte, then name, 2 bytes, count, data
    std::memcpy(&field[36], entry, sizeof entry);
    // All changes above were made at the places of the newer section order. Turning the sections
    // comes last, or the offsets would hit other bytes.
    writer.classes.push_back({"DEF", "", 1, 3, OlderSectionOrder(named), false, 0});
    writer.classes.push_back({"WIN", "", 2, 0, OlderSectionOrder(window), false, 0});
    writer.classes.push_back({"REP", "", 3, 0, OlderSectionOrder(report), false, 0});
    writer.classes.push_back({"FLD", "", 5, 0, OlderSectionOrder(field), false, 0});
    WriteFileBytes(Path("V3.LBS"), writer.Build());
    OldLibraryReader reader;
    String255 folder = Folder();
    bool inPlace = false;
    // Opening alone runs the pass: inPlace reports that the file itself was changed, and both the
    // reader and byte 0 on disk then say version 4.
    ASSERT_EQ(reader.OpenOldLibrary(nullptr, String255("V3.LBS"), &folder, false, false, &inPlace), 0);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(Asked508(), 1);
    EXPECT_EQ(reader.FileVersion(), 4);
    EXPECT_EQ(ReadFileBytes(Path("V3.LBS"))[0], 4);
    // Reads a class through the reader and copies its bytes out, because the block that holds them
    // ends with the call.
    auto record = [&](const char* name) {
        int32_t item = 0, type = 0;
        EXPECT_TRUE(reader.FindItem(String255(name), item, type, true, true)) << name;
        MemoryBlock block;
        EXPECT_EQ(reader.ReadRecord(item, block, false, true), 0) << name;
        return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
    };
    std::vector<uint8_t> def = record("DEF");
    EXPECT_EQ(std::vector<uint8_t>(def.begin() + 28, def.begin() + 32), std::vector<uint8_t>(4, 0));
    // The texts are back after the element array's end: the field names read.
    NamedEntryRecord fields;
    MemoryBlock holder;
    ASSERT_TRUE(holder.ResizeZeroed(static_cast<int32_t>(def.size())));
    std::memcpy(holder.Data(), def.data(), def.size());
    holder.SetLength(static_cast<int32_t>(def.size()));
    int16_t error = 0;
    // 10 is the size of a field's element and 48 that of the definition's header. Names are found
    // by offset behind the elements, so a section left in its old place would give a wrong name.
    fields.Attach(holder, nullptr, 10, 1, 48, &error);
    String255 text;
    fields.GetName(2, text);
    EXPECT_EQ(Text(text), "F0_2");
    std::vector<uint8_t> win = record("WIN");
    // Old 0x0E with 0 in byte 31 gives 0x08. Bytes 30 and 31 feed each other, so both old values
    // have to be read before either is written.
    EXPECT_EQ(win[30], 0x08); // bit 3 kept, bit 0 from byte 31 (0)
    EXPECT_EQ(win[31], 1);    // old byte 30 was set
    EXPECT_EQ(win[43], 1);    // old byte 42 was set
    EXPECT_EQ(win[42], 0);
    EXPECT_EQ(win[44], 0);
    EXPECT_EQ(win[48 + 13], 0);
    // The fill-in applies here because the kind is 3 and the word was 0.
    EXPECT_EQ(ReadOld16(&win[48 + 6], false), 0xFFFF);  // kind 3 with 0 at 6
    EXPECT_EQ(ReadOld16(&win[48 + 14], false), 12);     // the last fix
    EXPECT_EQ(ReadOld16(&win[70 + 16], false), 0x0084); // bit 7 with bit 2
    std::vector<uint8_t> rep = record("REP");
    EXPECT_EQ(rep[34] | rep[35], 0);
    EXPECT_EQ(std::vector<uint8_t>(rep.begin() + 100, rep.begin() + 112), std::vector<uint8_t>(12, 0));
    std::vector<uint8_t> fld = record("FLD");
    EXPECT_EQ(std::vector<uint8_t>(fld.begin() + 24, fld.begin() + 32), std::vector<uint8_t>(8, 0));
    // Both bytes were set to 0x66 and 0x77 above, so a zero can only come from the pass.
    EXPECT_EQ(fld[36], 0);     // the reserved byte
    EXPECT_EQ(fld[36 + 8], 0); // the first data byte of the entry
    reader.Close();
}

// Libraries of many classes of every converted kind, in versions 3 to 5
// and both byte orders, converted and compared class by class with the
// model. ZERVA_OLD_LIBRARY_CLASSES sets the class count and asks for the
// full sizes (2,000 classes: file classes of up to 255 fields, search
// classes of up to 500 lines, system tables of 100 bytes to 20 KB); without
// it a few seconds' worth of smaller classes run.
TEST_F(OldLibraryConversionTest, RealDataLibrariesConvertClassByClass) {
    const char* setting = std::getenv("ZERVA_OLD_LIBRARY_CLASSES");
    bool full = setting != nullptr;
    // At least 3, so that each kind occurs; a setting that is no number counts as 0 and is raised
    // to 3. The upper end is what an older directory can hold.
    int classes = std::clamp(full ? std::atoi(setting) : 24, 3, OldDirectoryEntryLimit);
    const int mostFields = full ? 255 : 120, mostLines = full ? 500 : 60, largestTable = full ? 20000 : 6000;
    for (uint8_t version : {3, 4, 5})
        for (bool other : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (other ? " other order" : ""));
            OldLibraryWriter writer;
            writer.version = version;
            writer.otherOrder = other;
            // Tied to the byte order, so both values of backwards are covered without doubling the
            // number of rounds.
            writer.backwards = other;
            struct Model {
                std::string name;
                int kind;
                int size;
            };
            std::vector<Model> models;
            for (int i = 0; i < classes; ++i) {
                // Starting at 10000 keeps the names equally long, so their order as text is the
                // order of i.
                std::string name = "C" + std::to_string(10000 + i);
                int kind = i % 3;
                std::vector<uint8_t> record;
                int size = 0;
                uint8_t type = 13;
                if (kind == 0) {
                    // Class 0 gets the most fields; among the file classes, the next to do so is
                    // 291. The others have 1 to 40 fields, class 3 for instance 4.
                    size = i % 97 == 0 ? mostFields : 1 + i % 40;
                    record = FileClass(size, i).Build(other);
                    type = 1;
                } else if (kind == 1) {
                    // Class 1 gets the most lines and the others 1 to 25, so long and short chains
                    // of blocks lie side by side.
                    size = i % 89 == 1 ? mostLines : 1 + i % 25;
                    record = SearchClass(size, i).Build(other);
                    type = 4;
                } else {
                    // Class 2 is the largest table. The others have 76 to 975 bytes, class 5 for
                    // instance 261, which never falls below the 24 header bytes StoredRecord
                    // needs.
                    size = i % 83 == 2 ? largestTable : 76 + (i * 37) % 900;
                    // The fill value wraps after 255; the check below casts i in the same way.
                    record = OldTestRecord(13, size, static_cast<uint8_t>(i));
                }
                if (version == 3 && !other && kind != 2)
                    record = OlderSectionOrder(record);
                // File classes get the numbers 1 to 99 in turn, so with more than 99 of them
                // numbers repeat, the first time at i = 297. The checks therefore look classes up
                // by name and expect no particular number.
                OldClassSpec spec{name,   "d" + std::to_string(i),
                                  type,   static_cast<uint8_t>(kind == 0 ? 1 + (i / 3) % 99 : 0),
                                  record, false,
                                  0,      kind != 2};
                writer.classes.push_back(spec);
                models.push_back({name, kind, size});
            }
            WriteFileBytes(Path("BIG.LBS"), writer.Build());
            LibraryFile* library = NewLibraryObject();
            ASSERT_EQ(OpenConverting(library, "BIG.LBS"), 0);
            // Closed and opened again without converting, so the comparison reads what reached the
            // disk.
            library->Close();
            LibraryFile* reopened = NewLibraryObject();
            ASSERT_EQ(OpenLibrary(reopened, "BIG.LBS", false), 0);
            int32_t freeBlocks = -1;
            EXPECT_EQ(reopened->CheckClassIndex(freeBlocks), 0);
            for (size_t i = 0; i < models.size(); ++i) {
                // Model i describes the class added as number i, so the description and the names
                // can be worked out again from i alone.
                const Model& model = models[i];
                int32_t item = 0, type = 0;
                ASSERT_TRUE(reopened->FindItem(String255(model.name.c_str()), item, type, true, true))
                    << model.name;
                String255 text;
                reopened->GetDescription(item, text);
                ASSERT_EQ(Text(text), "d" + std::to_string(i));
                if (model.kind == 0) {
                    RecordDefinition* definition = nullptr;
                    ASSERT_TRUE(DefinitionOfFileClass(reopened, item, definition)) << model.name;
                    ASSERT_EQ(definition->FieldCount(), model.size) << model.name;
                    // The last field is asked for, as a text section cut short or moved would show
                    // there first.
                    definition->FieldName(static_cast<int16_t>(model.size), text);
                    EXPECT_EQ(Text(text), "F" + std::to_string(i) + "_" + std::to_string(model.size));
                    delete definition;
                } else if (model.kind == 1) {
                    LineItemReader lines;
                    int16_t error = -1;
                    lines.LineItemReaderForItem(reopened, item, &error);
                    ASSERT_EQ(error, 0);
                    // Trailing AND lines count; the reader keeps them.
                    ASSERT_EQ(lines.UsedLineCount(false), model.size) << model.name;
                    lines.SetCurrentLine(1);
                    String255 four;
                    lines.GetColumn4Text(four, false);
                    EXPECT_EQ(Text(four), "t0");
                    lines.Close();
                } else {
                    std::vector<uint8_t> stored;
                    ASSERT_TRUE(ReadSystemTable(reopened, model.name.c_str(), stored));
                    // Only the header depends on the byte order, so the expected record is built
                    // anew from the size and the fill value.
                    ASSERT_EQ(WithoutChainWords(stored),
                              StoredRecord(OldTestRecord(13, model.size, static_cast<uint8_t>(i)), other))
                        << model.name;
                }
                reopened->UnloadItem(item);
            }
            reopened->Close();
        }
}

} // namespace

namespace {

// A version-4 library laid out by hand from the offset tables, with a class
// of each kind the conversion takes (a system table, a file class, a search
// class): the test writer writes the same bytes, and the library converts.
TEST_F(OldLibraryConversionTest, AHandMadeLibraryOfEachKindEqualsTheWritersAndConverts) {
    const uint32_t number = 0x01020304;
    // Five blocks of 512 bytes: the directory, the library header and one block for each of the
    // three classes.
    std::vector<uint8_t> file(5 * 512, 0);
    // Block 0: the directory of three entries, sorted by name.
    uint8_t* b0 = file.data();
    b0[0] = 4, b0[1] = 15, b0[2] = 1;
    b0[6] = 128;
    b0[8] = 30;  // three entries
    b0[12] = 11; // reserved byte, "#T", "F", "S" with empty descriptions
    b0[24] = 5;  // blocks of the file
    b0[32] = 3;
    b0[46] = 3;
    std::memcpy(b0 + 47, "D.X", 3);
    // The offsets count into the entry data: 1 skips the reserved byte, "#T" takes 4 bytes with
    // its count and its empty description, and "F" takes 3, which gives 1, 5 and 8.
    const uint8_t types[] = {13, 1, 4}, fileClasses[] = {0, 2, 0}, offsets[] = {1, 5, 8};
    for (int i = 0; i < 3; ++i) {
        uint8_t* entry = b0 + 128 + 10 * i;
        entry[0] = types[i];
        entry[1] = fileClasses[i];
        entry[2] = static_cast<uint8_t>(2 + i); // the item: its first block
        // The check word depends on the library number and the item, so it has to use the number
        // stored in block 1. With another number the class would count as protected.
        WriteOld16(entry + 4, OldCheckWord(number, static_cast<uint16_t>(2 + i)), false);
        entry[6] = offsets[i];
    }
    // Byte 158 is the 128-byte header plus 30 bytes of entries. The literal is split before the F
    // because F is a hexadecimal digit: written together, "\x01F" would be one character.
    std::memcpy(b0 + 158,
                "\0\x02#T\0\x01"
                "F\0\x01S\0",
                11);
    // The block's type from byte 1 is repeated in its tail, here and in the other blocks.
    b0[510] = 15;
    // Block 1: the library header.
    uint8_t* b1 = file.data() + 512;
    b1[0] = 3, b1[1] = 14, b1[2] = 1, b1[4] = 1, b1[6] = 192;
    WriteOld32(b1 + 26, number, false);
    for (int n = 1; n <= 8; ++n)
        b1[30 + 2 * n] = static_cast<uint8_t>(10 + n);
    b1[48] = 1, b1[49] = 'O';
    b1[510] = 14, b1[511] = 1;
    // Block 2: the system table "#T", three bytes of element data.
    uint8_t* b2 = file.data() + 1024;
    b2[0] = 1, b2[1] = 13, b2[2] = 1, b2[4] = 2, b2[6] = 24, b2[12] = 3;
    b2[24] = 9, b2[25] = 8, b2[26] = 7;
    b2[510] = 13, b2[511] = 1;
    // Block 3: the file class "F": one indexed character field "ID" of 20.
    uint8_t* b3 = file.data() + 1536;
    // Header 48 and one element of 10 end at 58. The texts begin at 59, as one byte lies between
    // the two sections, and the 5 at byte 12 is their length.
    b3[0] = 3, b3[1] = 1, b3[2] = 1, b3[4] = 3, b3[6] = 48, b3[8] = 10, b3[12] = 5, b3[20] = 1;
    b3[24] = 1, b3[44] = 0xE8, b3[45] = 0x03;
    b3[48] = 21, b3[50] = 20, b3[52] = 1, b3[54] = 1;
    // A reserved byte, the counted name "ID" and an empty second text. The element's offset 1
    // points past the reserved byte to the count.
    std::memcpy(b3 + 59, "\0\x02ID\0", 5);
    b3[510] = 1, b3[511] = 1;
    // Block 4: the search class "S": a head on group 2, field 3, and its
    // column-4 text "ab".
    uint8_t* b4 = file.data() + 2048;
    // Header 40 and two elements of 10 bytes end at 60, so with the byte between them the texts
    // start at 61.
    b4[0] = 3, b4[1] = 4, b4[2] = 1, b4[4] = 4, b4[6] = 40, b4[8] = 20, b4[12] = 5, b4[20] = 1, b4[24] = 2;
    // The first element is the condition, with its group at 42 and its field at 44. The second
    // one, at 50, has the text and its offset 1.
    b4[40] = 80, b4[42] = 2, b4[44] = 3;
    b4[50] = 84, b4[56] = 1;
    std::memcpy(b4 + 61, "\0\x02\0ab", 5);
    b4[510] = 4, b4[511] = 1;
    // Comes after all fields of the block are in place, because it changes the bytes they were
    // written to.
    ScrambleHeaderBlock(b1);

    OldLibraryWriter writer;
    writer.libraryNumber = number;
    // The same 11 to 18 as in block 1 above.
    for (int n = 0; n < 8; ++n)
        writer.words[n] = static_cast<uint16_t>(11 + n);
    // Names the writer fills in by itself would differ from the hand-made header, which has only
    // the first.
    for (auto& name : writer.names)
        name.clear();
    writer.names[0] = "O";
    writer.dataFile = "D.X";
    std::vector<uint8_t> table(27, 0);
    table[0] = 1, table[1] = 13, table[6] = 24, table[12] = 3;
    table[24] = 9, table[25] = 8, table[26] = 7;
    OldDefinitionBuilder definition;
    definition.fields.push_back({"ID", "", 21, 0, 20, true, 0});
    // Added in the reverse of the order by name, while the hand-made file has its directory and
    // blocks as "#T", "F", "S". Equal bytes show that the writer does the sorting.
    writer.classes.push_back(
        {"S", "", 4, 0, OldSearchBuilder().Add(80, 2, 3).AddText(84, "ab").Build(), false, 0});
    writer.classes.push_back({"F", "", 1, 2, definition.Build(), false, 0});
    writer.classes.push_back({"#T", "", 13, 0, table, false, 0});
    std::vector<uint8_t> written = writer.Build();
    // Must come before the comparison, which takes the second range to be as long as the first.
    ASSERT_EQ(written.size(), file.size());
    auto differs = std::mismatch(written.begin(), written.end(), file.begin());
    // The position found leads straight to the block and field at fault. The int casts print the
    // bytes as numbers and not as characters.
    ASSERT_EQ(differs.first, written.end())
        << "first difference at byte " << (differs.first - written.begin()) << ": " << int(*differs.first)
        << " for " << int(*differs.second);

    WriteFileBytes(Path("HAND.LBS"), file);
    LibraryFile* library = NewLibraryObject();
    ASSERT_EQ(OpenConverting(library, "HAND.LBS"), 0);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(library->FindItem(String255("F"), item, type, true, true));
    // The file class number from the directory entry, not the block number 3.
    EXPECT_EQ(item, 2);
    RecordDefinition* fields = nullptr;
    ASSERT_TRUE(DefinitionOfFileClass(library, item, fields));
    ASSERT_EQ(fields->FieldCount(), 1);
    String255 text;
    fields->FieldName(1, text);
    EXPECT_EQ(Text(text), "ID");
    FieldType fieldType;
    fields->FieldType(1, fieldType);
    EXPECT_EQ(fieldType.valueType, 21);
    EXPECT_EQ(fieldType.length, 20);
    delete fields;
    ASSERT_TRUE(library->FindItem(String255("S"), item, type, true, true));
    LineItemReader lines;
    int16_t error = -1;
    lines.LineItemReaderForItem(library, item, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(lines.UsedLineCount(false), 1);
    lines.SetCurrentLine(1);
    VariableReference reference;
    // The reference is set up before the reader fills it and cleared once its values are checked.
    reference.Init();
    lines.GetReference(reference);
    EXPECT_EQ(reference.m_group, 2);
    EXPECT_EQ(reference.m_field, 3);
    reference.Clear();
    lines.GetColumn4Text(text, false);
    EXPECT_EQ(Text(text), "ab");
    lines.Close();
    std::vector<uint8_t> stored;
    ASSERT_TRUE(ReadSystemTable(library, "#T", stored));
    // Compared whole, the chain words at 2 to 5 included: the table is stored exactly as its 27
    // bytes stood in the older file.
    EXPECT_EQ(stored, std::vector<uint8_t>(b2, b2 + 27));
    library->GetAccessName(0, text);
    EXPECT_EQ(Text(text), "O");
}

} // namespace
