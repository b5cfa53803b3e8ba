/*
 * Tests byte maps between stored character codes and Windows codes, and the separate OEM
 * conversions. A table is filled by request number, from an array, by copying or from a file; once
 * active it translates single codes, byte runs, marked runs and values, and it can be suspended,
 * resumed and inverted. An inactive table gives codes back unchanged. The file test also swaps the
 * process-wide resource library and restores it at the end.
 */
#include "core/text/character_table.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

TEST(CharacterTable, StoredCodesTranslateToWindowsAndBack) {
    ASSERT_EQ(BuildCharacterTables(), 0);
    const CharacterTable& toWindows = StoredToWindowsTable();
    const CharacterTable& toStored = WindowsToStoredTable();
    EXPECT_TRUE(toWindows.IsActive());
    EXPECT_EQ(toWindows.TableNumber(), 1);
    EXPECT_EQ(toWindows.FirstCode(), 128);
    EXPECT_EQ(toWindows.Translate(128), 196);
    EXPECT_EQ(toStored.Translate(196), 128);
    EXPECT_EQ(toWindows.Translate(255), 153);
    // Going out and back through both tables for the 256 codes shows that no two codes share a
    // target, since one of them would then come back wrong.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(toStored.Translate(toWindows.Translate(static_cast<uint8_t>(c))), c) << c;
        EXPECT_EQ(toWindows.Translate(toStored.Translate(static_cast<uint8_t>(c))), c) << c;
        if (c < 128) {
            EXPECT_EQ(toWindows.Translate(static_cast<uint8_t>(c)), c);
        }
    }
}

TEST(CharacterTable, RequestOneIsTheInverseOfRequestZero) {
    CharacterTable inverse;
    ASSERT_TRUE(inverse.Load(1));
    EXPECT_EQ(inverse.Translate(196), 128);
    EXPECT_EQ(inverse.FirstCode(), 128);
    CharacterTable missing;
    // A request with no table leaves the object inactive, and 200 comes back as 200.
    EXPECT_FALSE(missing.Load(5));
    EXPECT_FALSE(missing.IsActive());
    EXPECT_EQ(missing.Translate(200), 200);
}

TEST(CharacterTable, SuspendResumeAndInactiveTables) {
    CharacterTable table;
    ASSERT_TRUE(table.Load(0));
    uint8_t bytes[] = {65, 128, 255};
    // While suspended the table leaves the array as it was, so the same bytes serve for the
    // resumed call, where 128 becomes 196 and 255 becomes 153.
    table.Suspend();
    table.TranslateBytes(bytes, 3);
    EXPECT_EQ(bytes[1], 128);
    table.Resume();
    table.TranslateBytes(bytes, 3);
    EXPECT_EQ(bytes[0], 65);
    EXPECT_EQ(bytes[1], 196);
    EXPECT_EQ(bytes[2], 153);

    CharacterTable inactive;
    // Suspend and Resume on a table that was never loaded must not make it active.
    inactive.Suspend();
    inactive.Resume();
    EXPECT_FALSE(inactive.IsActive());
    uint8_t map[256];
    for (int c = 0; c < 256; ++c)
        map[c] = static_cast<uint8_t>(255 - c);
    inactive.CopyFrom(table);
    inactive.Suspend();
    inactive.Invert(); // inactive: nothing happens
    inactive.Resume();
    EXPECT_EQ(inactive.Translate(128), 196);

    CharacterTable reversed;
    reversed.SetTable(0, map);
    EXPECT_EQ(reversed.Translate(0), 255);
    reversed.Invert();
    EXPECT_EQ(reversed.Translate(255), 0);
    EXPECT_EQ(reversed.FirstCode(), 0);
}

TEST(CharacterTable, MarkedRunsOnly) {
    CharacterTable table;
    ASSERT_TRUE(table.Load(0));
    // A literal (1, 0, 0), a name (2, 0), a literal (3), a token (4).
    uint8_t bytes[] = {128, 128, 128, 128, 128, 128, 128};
    // A nonzero marker opens a run and zeros continue it. Kinds 1 and 3 are translated, so bytes 0
    // to 2 and 5 change; the zero at index 4 belongs to the name, and its byte stays 128.
    const uint8_t markers[] = {1, 0, 0, 2, 0, 3, 4};
    table.TranslateMarkedRuns(bytes, markers, 7);
    const uint8_t expected[] = {196, 196, 196, 128, 128, 196, 128};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(CharacterTable, TranslatesCharacterValuesOnly) {
    CharacterTable table;
    ASSERT_TRUE(table.Load(0));
    ValueCell text;
    const uint8_t stored[] = {'a', 128, 255};
    text.SetData(TypeCharacter, stored, 3, 0);
    table.TranslateValue(text);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    text.GetText(bytes, length, false);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 196);
    EXPECT_EQ(bytes[2], 153);

    ValueCell number;
    // 128 is a code the table changes to 196, so a translation that ignored the type would show
    // here.
    number.SetInteger(128);
    table.TranslateValue(number);
    EXPECT_EQ(number.Type(), TypeInteger);
    EXPECT_EQ(number.GetInteger(), 128);
}

std::string ProgramFolder() {
    char self[4096];
    // readlink adds no terminator, so the returned length bounds the path. On failure the path is
    // empty, find_last_of gives npos, npos + 1 wraps to 0 and the result is an empty string.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? length : 0);
    return path.substr(0, path.find_last_of('/') + 1);
}

TEST(CharacterTable, LoadsTableFiles) {
    platform::HMODULE previous = ResourceLibrary();
    platform::HMODULE library = platform::LoadLibrary(test_support::ResourceLibraryPath().c_str());
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    std::string folder = ProgramFolder() + "externals/chartables/";
    // mkdir makes one level at a time, so the outer folder comes first.
    mkdir((ProgramFolder() + "externals").c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "upper.tbl";
    // Two skipped bytes, first code 250, then the map of 250 to 255.
    const uint8_t file[] = {2, 'x', 'y', 250, 1, 2, 3, 4, 5, 6};
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file, 1, sizeof file, out);
    std::fclose(out);

    CharacterTable table;
    EXPECT_EQ(table.LoadFromFile(String255("upper.tbl")), 0);
    EXPECT_TRUE(table.IsActive());
    EXPECT_EQ(table.TableNumber(), 0);
    EXPECT_EQ(table.Translate(250), 1);
    EXPECT_EQ(table.Translate(255), 6);
    EXPECT_EQ(table.Translate(249), 249);
    EXPECT_EQ(table.LoadFromFile(String255("absent.tbl")), FileNotFound);

    // A file that ends inside its map is refused with the file layer's error.
    out = std::fopen(path.c_str(), "wb");
    // Six bytes reach the entries for codes 250 and 251; those for 252 to 255 are missing.
    std::fwrite(file, 1, 6, out);
    std::fclose(out);
    CharacterTable shortTable;
    EXPECT_NE(shortTable.LoadFromFile(String255("upper.tbl")), 0);
    EXPECT_FALSE(shortTable.IsActive());

    // rmdir removes a folder only when it is empty, so the file goes first and the outer folder
    // last.
    std::remove(path.c_str());
    rmdir(folder.c_str());
    rmdir((ProgramFolder() + "externals").c_str());
    SetResourceLibrary(previous);
    platform::FreeLibrary(library);
}

TEST(OemConversion, TextsBytesAndBlocks) {
    char text[] = {'A', static_cast<char>(0x80), 0, static_cast<char>(0x80), 0};
    OemToAnsiText(text);
    EXPECT_EQ(static_cast<uint8_t>(text[1]), 0xC7); // C cedilla
    EXPECT_EQ(static_cast<uint8_t>(text[3]), 0x80); // after the terminator
    AnsiToOemText(text);
    EXPECT_EQ(static_cast<uint8_t>(text[1]), 0x80);

    // 131071 bytes is more than a 16-bit count can hold, so a conversion that cut the length down
    // would leave bytes unconverted.
    std::string bytes(131071, static_cast<char>(0x80));
    OemToAnsiBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes.find_first_not_of(static_cast<char>(0xC7)), std::string::npos);
    AnsiToOemBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes.find_first_not_of(static_cast<char>(0x80)), std::string::npos);

    MemoryBlock block;
    ASSERT_TRUE(block.Resize(4));
    const uint8_t oem[] = {0x82, 0, 0x82, 0x82};
    std::memcpy(block.Data(), oem, 4);
    // The length also covers the bytes after the 0, yet the conversion stops there.
    block.Header()->length = 4;
    block.OemToAnsi();
    EXPECT_EQ(block.Data()[0], 0xE9); // e acute
    EXPECT_EQ(block.Data()[2], 0x82); // after the first 0 byte
    // A block that was never sized must be accepted too.
    MemoryBlock empty;
    empty.OemToAnsi();
}

} // namespace
