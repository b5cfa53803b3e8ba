// The entries of a library's tables: each reads the loaded table and each
// assignment writes the whole table back into its system table, whose
// stored bytes the tests compare with fixtures written from the tables'
// layouts.

#include <gtest/gtest.h>

#include <string>

#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/system_tables.h"
#include "library/store/library.h"
#include "notation/core/notation_token.h"
#include "notation/items/library_preferences_item.h"
#include "notation/items/library_table_items.h"
#include "tests/notation/class_fixture.h"

namespace {

// The common header of a table of the header length and data size, in this
// machine's (little-endian) order.
Bytes TableHeader(uint8_t kind, int16_t headerLength, int32_t dataSize) {
    // Bytes not set below stay zero, and the fixtures compare all 24, so a writer that fills one
    // of the others fails the test.
    Bytes header(24, 0);
    header[0] = 3;
    header[1] = kind;
    // Low byte first: header length 504 is 0x01F8 and gives F8 01, and data size 950 gives B6 03
    // 00 00 from byte 8 on.
    header[6] = static_cast<uint8_t>(headerLength);
    header[7] = static_cast<uint8_t>(headerLength >> 8);
    for (int i = 0; i < 4; ++i)
        header[8 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    header[12] = 1; // element data size
    header[20] = 1; // entry data size
    return header;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    // A range running past the end gives an empty result, so a table that is too short shows up as
    // a failed comparison and not as a read beyond the buffer.
    if (from + count > bytes.size())
        return {};
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// Works on the open library m_first: Entry reaches the loaded tables through the notation, Stored
// fetches what was written to the system tables.
class LibraryTableEntriesTest : public ClassNotationTest {
protected:
    // A failed read is reported but does not stop the test, as EXPECT_TRUE goes on. Callers that
    // slice the block therefore assert its size first.
    Bytes Stored(const char* table) {
        Bytes block;
        EXPECT_TRUE(ReadSystemTable(m_first, table, block)) << table;
        return block;
    }
    // Entry n, counted from 1, is asked of the preferences by group and number. The preferences
    // item is deleted before the entry is returned, so the entry has to work without it. The
    // caller deletes the entry.
    NotationItem* Entry(int16_t group, int32_t n) {
        NotationItem* preferences = MakeLibraryPreferencesItem(m_caller, m_first, nullptr, 0);
        NotationItem* entry = AskItem(preferences, group, MemberByNumber, 0, {n});
        delete preferences;
        return entry;
    }
};

TEST_F(LibraryTableEntriesTest, AWindowFontMapsToAnInstalledFaceAtTheSetsSize) {
    // The pitch found here is compared with the stored byte further down, so the expected value
    // follows the installed font and is not fixed in the test.
    uint8_t pitch = 0, charSet = 0;
    ASSERT_TRUE(FindInstalledFont("System", pitch, charSet));
    struct Case {
        int16_t group;
        const char* table;
        uint8_t size;
    };
    // The window fonts are stored with size 12 and the report fonts with 10; otherwise both sets
    // go through the same steps.
    for (Case c : {Case{GroupPropertyWindowFonts, SystemTableWindowFonts, 12},
                   Case{GroupPropertyReportFonts, SystemTableReportFonts, 10}}) {
        NotationItem* font = Entry(c.group, 3);
        ASSERT_NE(font, nullptr);
        // An unknown face and an empty name are both refused with 0, and neither may disturb the
        // mapping read next.
        EXPECT_EQ(AskInteger(font, 690, PropertyAssign, 0, {"No Such Face"}), 0);
        EXPECT_EQ(AskInteger(font, 690, PropertyAssign, 0, {""}), 0);
        EXPECT_EQ(AskText(font, 690), "Helv") << "the default mapping is kept";
        // The loaded size of font 3 (index 2) is spoiled with 20. The stored entry must still
        // carry 12 or 10, which shows that the assignment takes the set's size and not the one it
        // finds.
        m_first->m_fonts[c.group == GroupPropertyReportFonts ? 1 : 0][2].size = 20;
        EXPECT_EQ(AskInteger(font, 690, PropertyAssign, 0, {"System"}), 1);
        EXPECT_EQ(AskText(font, 690), "System");
        EXPECT_EQ(AskInteger(font, 690, PropertyLength, 0), 255);

        // Entry 2 (font 3) of the stored table: the face in 28 bytes, the
        // set's size, the face's pitch byte.
        Bytes stored = Stored(c.table);
        // 24 bytes of common header, 16 fonts of 30 bytes and 2 closing bytes make 506.
        ASSERT_EQ(stored.size(), 506u);
        // The fonts count as part of the header here: its length is 24 + 480 = 504 and the data
        // size is 0.
        EXPECT_EQ(Slice(stored, 0, 24), TableHeader(0, 504, 0));
        Bytes face = {'S', 'y', 's', 't', 'e', 'm', 0, 0, 0, 0, 0, 0, 0, 0,
                      0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0};
        face.push_back(c.size);
        face.push_back(pitch);
        // Each entry is 28 + 1 + 1 = 30 bytes, so entry 2 starts at byte 84.
        EXPECT_EQ(Slice(stored, 24 + 2 * 30, 30), face) << c.table;
        EXPECT_EQ(Slice(stored, 24, 6), (Bytes{'A', 'r', 'i', 'a', 'l', 0})) << "entry 0 kept";
        delete font;
    }
}

// Colour n is user colour n - 1: colour 1 is the fixed colour 0.
TEST_F(LibraryTableEntriesTest, ColoursAreWrittenBackAndColourOneStaysFixed) {
    NotationItem* first = Entry(GroupPropertyColours, 1);
    NotationItem* fifth = Entry(GroupPropertyColours, 5);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(fifth, nullptr);
    // The assignment to colour 1 is answered with 1 although it changes nothing; only reading the
    // colour back shows that it stayed 0.
    EXPECT_EQ(AskInteger(first, 691, PropertyAssign, 0, {0x00FF00}), 1);
    EXPECT_EQ(AskInteger(first, 691, 0, 0), 0);
    EXPECT_EQ(AskInteger(fifth, 691, PropertyAssign, 0, {0x123456}), 1);
    EXPECT_EQ(AskInteger(fifth, 691, 0, 0), 0x123456);
    EXPECT_EQ(m_first->m_colours[4], 0x123456u);

    Bytes stored = Stored(SystemTableColours);
    // The 62 data bytes are a count word and 15 colours of 4 bytes. The fixed colour 0 has no
    // place in the record.
    ASSERT_EQ(stored.size(), 24u + 62 + 2);
    EXPECT_EQ(Slice(stored, 0, 24), TableHeader(0, 24, 62));
    // The count is a two-byte word, so the first colour begins at byte 26 of the table.
    EXPECT_EQ(Slice(stored, 24, 2), (Bytes{15, 0}));
    // Colour 4 of the record's 15 (colours 1-15) is user colour 4.
    EXPECT_EQ(Slice(stored, 26 + 3 * 4, 4), (Bytes{0x56, 0x34, 0x12, 0}));
    delete fifth;
    delete first;
}

TEST_F(LibraryTableEntriesTest, ADateFormatGrowsTheTableAndReadsExpanded) {
    NotationItem* entry = Entry(GroupPropertyDateFormats, 25);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(AskInteger(entry, 444, PropertyAssign, 0, {"Y-M-D"}), 1);
    EXPECT_EQ(AskText(entry, 444), "Y-M-D");
    // The expanded text is only checked for being there, while the plain read above gives the
    // format as it was assigned.
    EXPECT_FALSE(AskText(entry, 444, PropertyDescription).empty());
    Bytes stored = Stored(SystemTableDateFormats);
    // Kind 13, header 40, 25 elements of 38 bytes; the count behind the
    // common header; entry 25 holds its words 0, the length and the text.
    ASSERT_EQ(stored.size(), 40u + 25 * 38 + 2);
    // The header length of 40 covers the 24 common bytes and 16 more, which begin with the element
    // count. The elements follow from byte 40.
    EXPECT_EQ(Slice(stored, 0, 24), TableHeader(13, 40, 25 * 38));
    EXPECT_EQ(Slice(stored, 24, 2), (Bytes{25, 0}));
    // Bytes 0 to 3 are the two zero words, byte 4 is the length and the text starts at byte 5,
    // with zeros behind it up to 38.
    Bytes element(38, 0);
    element[4] = 5;
    for (int i = 0; i < 5; ++i)
        element[5 + i] = static_cast<uint8_t>("Y-M-D"[i]);
    // Entry 25 is element 24 and starts at 40 + 912 = 952, just behind the 24 elements before it.
    EXPECT_EQ(Slice(stored, 40 + 24 * 38, 38), element);
    delete entry;
}

TEST_F(LibraryTableEntriesTest, AFormatEntryMustPassItsTablesCheck) {
    NotationItem* number = Entry(GroupPropertyNumberFormats, 2);
    ASSERT_NE(number, nullptr);
    // The longest number format taken is 80 characters. With 81 the assignment answers 0 and the
    // old format stays; with 80 it answers 1 and the text is read back in full.
    std::string long81(81, '0');
    EXPECT_EQ(AskInteger(number, 444, PropertyAssign, 0, {long81.c_str()}), 0);
    EXPECT_EQ(AskText(number, 444), "0.00") << "nothing stored";
    std::string long80(80, '0');
    EXPECT_EQ(AskInteger(number, 444, PropertyAssign, 0, {long80.c_str()}), 1);
    EXPECT_EQ(AskText(number, 444), long80);
    delete number;

    // The masks: every entry assigned, so the whole table is known.
    for (int n = 1; n <= 30; ++n) {
        NotationItem* mask = Entry(GroupPropertyInputMasks, n);
        ASSERT_NE(mask, nullptr);
        // An empty mask is a valid value and answers 1, unlike an empty font face.
        EXPECT_EQ(AskInteger(mask, 444, PropertyAssign, 0, {n == 2 ? "##:##" : ""}), 1) << n;
        delete mask;
    }
    Bytes stored = Stored("#MASKS");
    // The data is one count byte, 6 bytes for mask 2 (its length and five characters) and one zero
    // length byte for each of the 29 empty masks, 36 in all.
    Bytes fixture = TableHeader(0, 24, 1 + 6 + 29);
    Bytes data = {30, 0, 5, '#', '#', ':', '#', '#'};
    // The eight bytes listed reach to the end of mask 2; the 28 zeros added are the lengths of
    // masks 3 to 30.
    data.resize(1 + 6 + 29, 0);
    fixture.insert(fixture.end(), data.begin(), data.end());
    // These are the two bytes behind the data that the other tables' sizes count as + 2.
    fixture.insert(fixture.end(), {0, 0});
    EXPECT_EQ(stored, fixture);
}

TEST_F(LibraryTableEntriesTest, AColourMapWordTakesAPaletteIndexOrAStandardColour) {
    NotationItem* last = Entry(GroupPropertyColourMap, 272);
    NotationItem* first = Entry(GroupPropertyColourMap, 1);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AskInteger(last, 701, PropertyAssign, 0, {200}), 1);
    EXPECT_EQ(AskInteger(last, 701, 0, 0), 200);
    // The expected index is worked out with the same colour functions, so the test does not depend
    // on where the palette holds the colour.
    const int white = NearestPaletteIndex(StandardColourRGB(2015));
    EXPECT_EQ(AskInteger(first, 701, PropertyAssign, 0, {2015}), 1);
    // An index such as 200 is kept as given, but a standard colour number is turned into a palette
    // index before it is stored, so 2015 itself is never read back.
    EXPECT_EQ(AskInteger(first, 701, 0, 0), white);
    EXPECT_EQ(m_first->m_colourMap[1], white) << "word 1 is map entry 0";
    Bytes stored = Stored(SystemTableColourMap);
    // 546 bytes are 273 words: word 0, which stays zero, and the words of entries 1 to 272.
    ASSERT_EQ(stored.size(), 24u + 546 + 2);
    EXPECT_EQ(Slice(stored, 0, 24), TableHeader(0, 24, 546));
    EXPECT_EQ(Slice(stored, 24, 4), (Bytes{0, 0, static_cast<uint8_t>(white), 0}));
    // Word 272 is the last one: it takes data bytes 544 and 545.
    EXPECT_EQ(Slice(stored, 24 + 2 * 272, 2), (Bytes{200, 0}));
    delete first;
    delete last;
}

TEST_F(LibraryTableEntriesTest, EveryEntryAnswersItsNumberAndGroup) {
    NotationItem* colour = Entry(GroupPropertyColours, 5);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(AskText(colour, PropertyName), "5");
    // The same number comes as text from the name and as an integer from property 25.
    EXPECT_EQ(AskInteger(colour, 25, 0, 0), 5);
    EXPECT_EQ(PathOf(colour), Path("$root.$libs.FIRST.$prefs.$colours.5"));
    NotationItem* group = AskItem(colour, 24, 0, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(PathOf(group), Path("$root.$libs.FIRST.$prefs.$colours"));
    delete group;
    // Property 0 gives an item for the same entry that the caller must delete; Equals compares
    // what the items refer to.
    NotationItem* again = AskItem(colour, 0, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Equals(nullptr, colour));
    delete again;
    delete colour;

    // A path to an entry is stored as tokens and read back to the same
    // entry: the entry writes its number.
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$clib.$prefs.$colourmap.272", chain), 0);
    // The buffer is larger than the path needs. The length comes back from the writer, and only
    // that many bytes are read again.
    Bytes token(1000);
    int32_t length = 0;
    ASSERT_TRUE(
        chain->WriteChainTokens(m_caller, static_cast<int32_t>(token.size()), token.data(), length, true));
    NotationItem* read = nullptr;
    ASSERT_TRUE(BuildNotationChainFromTokens(read, m_caller, token.data(), 0, length));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Kind(), NotationPaletteEntryItem);
    EXPECT_TRUE(read->Equals(nullptr, chain));
    // The path read back still starts at $clib: the tokens keep the way the path was written and
    // do not replace it by the library's name.
    EXPECT_EQ(PathOf(read), Path("$clib.$prefs.$colourmap.272"));
    delete read;
    delete chain;

    // An entry beyond its table answers as the base: a date format 31.
    NotationItem* beyond = MakeDateFormatTableItem(m_caller, m_first, 31, nullptr, 0);
    // The item is made directly, without asking the group for the number, so reading and assigning
    // each have to cope with a number outside the table.
    EXPECT_EQ(AskText(beyond, 444), "");
    EXPECT_EQ(AskInteger(beyond, 444, PropertyAssign, 0, {"D m Y"}), 0);
    delete beyond;
}

TEST_F(LibraryTableEntriesTest, AnEntryOfAClosedLibraryWritesNothing) {
    Library* third = OpenLib("THIRD.LBS");
    ASSERT_NE(third, nullptr);
    // Made directly because Entry only serves m_first.
    NotationItem* entry = MakeFormatTableItem(m_caller, third, 1, NotationFormatTableItem, nullptr, 0);
    // Reading a value while the library is open shows that the empty text after closing comes from
    // the closing and not from a bad entry.
    EXPECT_EQ(AskText(entry, 444), "0");
    CloseLibrary(nullptr, third, true);
    // The entry outlives its library. From here on it must read as empty, refuse assignments and
    // give no item for itself, and it can still be deleted.
    EXPECT_EQ(AskText(entry, 444), "");
    EXPECT_EQ(AskInteger(entry, 444, PropertyAssign, 0, {"0.0"}), 0);
    EXPECT_EQ(AskItem(entry, 0, 0, 0), nullptr);
    delete entry;
}

// What the entries wrote is what the library reads when it opens again,
// and so are the preferences' copies of its settings.
TEST_F(LibraryTableEntriesTest, WrittenTablesAreReadBackWhenTheLibraryOpensAgain) {
    // A case with a text is assigned and compared as text; a null text selects the number.
    struct Case {
        int16_t group;
        int32_t n;
        int16_t property;
        const char* text; // or the number below
        int32_t number;
    };
    // Font 16, mask 30 and colour map word 272 are the last entries of their tables, so a table
    // cut short in writing or reading would lose them.
    const Case cases[] = {
        {GroupPropertyWindowFonts, 3, 690, "System", 0}, {GroupPropertyReportFonts, 16, 690, "System", 0},
        {GroupPropertyColours, 5, 691, nullptr, 0x123456}, {GroupPropertyDateFormats, 25, 444, "Y-M-D", 0},
        {GroupPropertyNumberFormats, 2, 444, "0.000", 0},  {GroupPropertyInputMasks, 30, 444, "##:##", 0},
        {GroupPropertyColourMap, 272, 701, nullptr, 200},
    };
    for (const Case& c : cases) {
        NotationItem* entry = Entry(c.group, c.n);
        ASSERT_NE(entry, nullptr);
        if (c.text != nullptr)
            EXPECT_EQ(AskInteger(entry, c.property, PropertyAssign, 0, {c.text}), 1) << c.group;
        else
            EXPECT_EQ(AskInteger(entry, c.property, PropertyAssign, 0, {c.number}), 1) << c.group;
        delete entry;
    }
    NotationItem* preferences = MakeLibraryPreferencesItem(m_caller, m_first, nullptr, 0);
    EXPECT_EQ(AskInteger(preferences, 696, PropertyAssign, 0, {321}), 1);
    EXPECT_EQ(AskInteger(preferences, 869, PropertyAssign, 0, {1950}), 1);
    delete preferences;

    // Every item made for the library has been deleted by now, and m_first may not be used again
    // until the library is reopened.
    CloseLibrary(nullptr, m_first, true);
    String255 folder = Folder();
    m_first = nullptr;
    ASSERT_EQ(::OpenLibrary(nullptr, m_first, String255("FIRST.LBS"), &folder, false, false, false, nullptr,
                            nullptr, false, false),
              0);
    SetCurrentLibrary(nullptr, m_first, false);
    // The caller's context still holds the closed library and must be given the new one before
    // Entry uses it.
    m_caller.m_library = m_first;
    for (const Case& c : cases) {
        NotationItem* entry = Entry(c.group, c.n);
        ASSERT_NE(entry, nullptr);
        if (c.text != nullptr)
            EXPECT_EQ(AskText(entry, c.property), c.text) << c.group;
        else
            EXPECT_EQ(AskInteger(entry, c.property, 0, 0), c.number) << c.group;
        delete entry;
    }
    // The earlier item belonged to the closed library, so the settings are read through a new one.
    preferences = MakeLibraryPreferencesItem(m_caller, m_first, nullptr, 0);
    EXPECT_EQ(AskInteger(preferences, 696, 0, 0), 321);
    EXPECT_EQ(AskInteger(preferences, 869, 0, 0), 1950);
    delete preferences;
}

} // namespace
