// The stored system tables of a library: colours, colour map, font tables,
// format tables and date formats, each written from its offset table in
// both byte orders, read, saved and read back; damaged and short blocks
// fall back to the defaults.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/text/resource_text.h"
#include "core/values/value_environment.h"
#include "library/library_errors.h"
#include "library/manage/colours.h"
#include "platform/draw/gdi_types.h"
#include "library/manage/font_tables.h"
#include "library/manage/format_tables.h"
#include "library/manage/system_tables.h"
#include "platform/gui/menus.h"
#include "shell/app/settings_record.h"
#include "tests/library/library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A byte writer in little-endian (this machine's) or big-endian order.
struct Writer {
    // The order affects U16 and U32 alone; U8, Text and Zeros write the same bytes either way. A
    // fixture built twice with the same calls therefore differs just where the layout has words.
    explicit Writer(bool bigEndian = false) : big(bigEndian) {}
    bool big;
    Bytes bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        if (big) {
            U8(static_cast<uint8_t>(v >> 8));
            U8(static_cast<uint8_t>(v));
        } else {
            U8(static_cast<uint8_t>(v));
            U8(static_cast<uint8_t>(v >> 8));
        }
    }
    // Splits the value into two U16 calls, high half first in big-endian order. 0x11223344 becomes
    // 11 22 33 44, or 44 33 22 11 in little-endian order.
    void U32(uint32_t v) {
        if (big) {
            U16(static_cast<uint16_t>(v >> 16));
            U16(static_cast<uint16_t>(v));
        } else {
            U16(static_cast<uint16_t>(v));
            U16(static_cast<uint16_t>(v >> 16));
        }
    }
    // The count must not be negative: the cast to size_t would turn it into a huge length. Callers
    // that pad a field must keep its text within the field.
    void Zeros(int n) { bytes.insert(bytes.end(), static_cast<size_t>(n), 0); }
    void Text(const std::string& t) { bytes.insert(bytes.end(), t.begin(), t.end()); }
    // The common header: version 3 (with 0x40 in big-endian order), the
    // header length and the four sizes.
    void Header(uint8_t kind, uint16_t h, uint32_t elementArray, uint32_t elementData = 1,
                uint32_t entryTable = 0, uint32_t entryData = 1) {
        // The fields written here add up to 1 + 1 + 4 + 2 + 16 = 24 bytes. A caller that passes a
        // larger h has to write the rest of that header itself, as DateFixture does.
        U8(big ? 0x43 : 0x03);
        U8(kind);
        Zeros(4);
        U16(h);
        U32(elementArray);
        // The two data sizes default to 1 each, which is why the fixtures close with two zero
        // bytes after their elements.
        U32(elementData);
        U32(entryTable);
        U32(entryData);
    }
};

// Fifteen different colours with unequal bytes, so that a swapped word or a shift by one entry
// shows up in a comparison.
const uint32_t UserColours[15] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF,
                                  0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F,
                                  0x101112, 0x131415, 0x161718, 0x191A1B, 0x1C1D1E};

// Lays out a colour table: the header, a count of 15 and fifteen 4-byte colours, 2 + 60 = 62 bytes
// of data. The older form has two more bytes after the count, making 64 and moving the first
// colour from offset 26 to 28.
Bytes ColourFixture(bool big, bool older) {
    Writer w(big);
    w.Header(0, 24, older ? 64 : 62);
    w.U16(15);
    if (older)
        w.Zeros(2);
    for (uint32_t c : UserColours)
        w.U32(c);
    w.Zeros(2);
    return w.bytes;
}

// Adds access to the stored bytes of a table by its name, so that a test can plant a block of its
// own making and look at what the library code wrote in its place.
class SystemTablesTest : public LibraryTest {
protected:
    // Gives the item number of the named table, or 0 when the library has no such item; the two
    // helpers below rely on that 0.
    int32_t Table(Library* library, const char* name) {
        int32_t item = 0;
        int32_t type = 0;
        if (!library->FindItem(String255(name), item, type, true, true))
            return 0;
        return item;
    }
    // Writes the bytes as they are, without WriteSystemTable, so damaged blocks and blocks of the
    // other byte order get into the library unchanged. An existing item keeps its number and gets
    // the new payload.
    int32_t StoreTable(Library* library, const char* name, const Bytes& bytes) {
        int32_t item = Table(library, name);
        if (item == 0)
            item = Create(library, name, ClassTypeSystemTable);
        SetPayload(library, item, bytes);
        return item;
    }
    // A missing table gives an empty vector, the same as a table without payload, so a test can
    // check for both with empty().
    Bytes Stored(Library* library, const char* name) {
        int32_t item = Table(library, name);
        return item == 0 ? Bytes() : Payload(library, item);
    }
};

// ---- Colours ----

TEST_F(SystemTablesTest, ColourRecordsReadAlikeInBothOrdersAndTheOlderFormIsWrittenBackShort) {
    for (bool big : {false, true})
        for (bool older : {false, true}) {
            SCOPED_TRACE(std::to_string(big) + std::to_string(older));
            Bytes fixture = ColourFixture(big, older);
            ColourRecord record;
            bool rewrite = false;
            ASSERT_TRUE(
                ReadColourRecord(fixture.data(), static_cast<int32_t>(fixture.size()), record, rewrite));
            // The rewrite flag follows the older layout and not the byte order: a big-endian block
            // of the current form leaves it false.
            EXPECT_EQ(rewrite, older);
            EXPECT_EQ(record.count, 15);
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(record.colours[i], UserColours[i]) << i;
        }
    // Through a library: the older form loads and is written back as 62
    // bytes of data, exactly as the offset table lays it out.
    Library* library = CreateLibrary();
    // Plants the 90-byte older block (24 + 64 + 2); after the load the stored one must equal the
    // 88-byte current form.
    StoreTable(library, SystemTableColours, ColourFixture(false, true));
    LoadLibraryColours(library);
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(library->m_colours[n], UserColours[n - 1]);
    EXPECT_EQ(Stored(library, SystemTableColours), ColourFixture(false, false));
}

TEST_F(SystemTablesTest, ShortOrMissingColourBlocksGiveTheDefaultUserColours) {
    Bytes fixture = ColourFixture(false, false);
    // The size field says 62 but the block ends inside the colours.
    for (size_t cut : {size_t(0), size_t(10), size_t(40), fixture.size() - 3}) {
        // The cuts end the block before the header, inside it, inside the colours and one byte
        // short of the last colour, which spans offsets 82 to 85 of 88 while 85 bytes remain. With
        // a cut of 0 the data pointer may be null, so the length has to be tested before a byte is
        // read.
        Bytes shortBlock(fixture.begin(), fixture.begin() + static_cast<long>(cut));
        ColourRecord record;
        bool rewrite = false;
        EXPECT_FALSE(
            ReadColourRecord(shortBlock.data(), static_cast<int32_t>(shortBlock.size()), record, rewrite))
            << cut;
        // A failed read still fills the record, so the caller has usable colours in either case.
        EXPECT_EQ(record.colours[0], DefaultCustomColours[0]);
        EXPECT_EQ(record.colours[14], DefaultCustomColours[14]);
    }
    // A library without the table takes the defaults and writes them.
    Library* library = CreateLibrary();
    // Loading has a side effect on a library without the table: it stores the defaults, which the
    // read of the stored block below depends on.
    LoadLibraryColours(library);
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(library->m_colours[n], DefaultCustomColours[n - 1]);
    ColourRecord record;
    bool rewrite = false;
    Bytes stored = Stored(library, SystemTableColours);
    EXPECT_TRUE(ReadColourRecord(stored.data(), static_cast<int32_t>(stored.size()), record, rewrite));
}

TEST_F(SystemTablesTest, ColourMapsReadAlikeInBothOrdersAndLongMapsAreIgnored) {
    for (bool big : {false, true}) {
        Writer w(big);
        w.Header(0, 24, ColourMapSize);
        // This leading word belongs to map[0], and the entries follow it. That is why entry e is
        // read at map[1 + e]: entry 260 holds 260 % 256 = 4.
        w.U16(0);
        for (int e = 0; e < ColourMapEntries; ++e)
            w.U16(static_cast<uint16_t>(e % 256));
        w.Zeros(2);
        ColourMap map;
        ASSERT_TRUE(ReadColourMap(w.bytes.data(), static_cast<int32_t>(w.bytes.size()), map)) << big;
        EXPECT_EQ(map[1 + 5], 5);
        EXPECT_EQ(map[1 + 260], 4);
        // The same block cut short is not read.
        EXPECT_FALSE(ReadColourMap(w.bytes.data(), 24 + 100, map));
    }
    Library* library = CreateLibrary();
    // Has to come before the load: the map built as a fallback takes its user entries from the
    // library's colours, so entry 1 must then point at white.
    SetLibraryUserColour(library, 1, 0xFFFFFF);
    Writer longMap;
    // The block is complete by its own sizes, two bytes more of elements than a map has plus the
    // closing two. What gets it refused is the length of the map, not a missing end.
    longMap.Header(0, 24, ColourMapSize + 2);
    longMap.Zeros(ColourMapSize + 4);
    StoreTable(library, SystemTableColourMap, longMap.bytes);
    ColourMap map;
    // False means that the stored map was not used; the map passed in is filled with the default
    // one all the same, where entries 16 to 271 stand for palette entries 0 to 255.
    EXPECT_FALSE(LoadColourMap(library, map));
    EXPECT_EQ(map[1 + 1], NearestPaletteIndex(0xFFFFFF));
    EXPECT_EQ(map[1 + 16], 0);
    EXPECT_EQ(map[1 + 271], 255);
    // Saved and read back.
    map[1 + 7] = 200;
    ASSERT_EQ(SaveColourMap(map, library), 0);
    ColourMap again;
    EXPECT_TRUE(LoadColourMap(library, again));
    EXPECT_EQ(std::memcmp(map, again, sizeof map), 0);
    // Compares the stored block as a whole, so the header and the closing bytes are covered as
    // well as the entries.
    EXPECT_EQ(Stored(library, SystemTableColourMap), MakeColourMapBlock(map));
}

TEST_F(SystemTablesTest, PaletteLookups) {
    // Entry 0 is black and so is the first entry of the colour cube: a tie
    // gives the lower entry; so does a colour the cube repeats.
    EXPECT_EQ(ProgramPaletteColour(0), 0u);
    EXPECT_EQ(NearestPaletteIndex(0x000000), 0);
    // The loop below shows that no entry before this one is white, so the search gives the lowest
    // of equal entries.
    int white = NearestPaletteIndex(0xFFFFFF);
    EXPECT_EQ(ProgramPaletteColour(white), 0xFFFFFFu);
    for (int n = 0; n < white; ++n)
        EXPECT_NE(ProgramPaletteColour(n), 0xFFFFFFu);
    // Indexes outside 0 to 255 give NoColour and are not wrapped round or clamped.
    EXPECT_EQ(ProgramPaletteColour(256), NoColour);
    EXPECT_EQ(ProgramPaletteColour(-1), NoColour);

    ColourMap map = {};
    EXPECT_EQ(PaletteIndexOfColour(map, StandardColourNone), 0);
    // No entry holds the palette index of colour 2008: the index itself.
    int red = NearestPaletteIndex(StandardColourRGB(2008));
    EXPECT_EQ(PaletteIndexOfColour(map, 2008), red);
    // Two map entries now hold the same palette index. PaletteIndexOfColour answers with the
    // first, 20, and MapPositionOfColour with the last, 30, so the two can't be exchanged for each
    // other.
    map[1 + 20] = static_cast<uint16_t>(red);
    map[1 + 30] = static_cast<uint16_t>(red);
    EXPECT_EQ(PaletteIndexOfColour(map, 2008), 20);
    EXPECT_EQ(MapPositionOfColour(map, StandardColourRGB(2008)), 30);
    // The standard colours run from 2000 to 2015. A constant below the range gives 0, which is
    // black, while one above it gives NoColour.
    EXPECT_EQ(StandardColourRGB(1999), 0u);
    EXPECT_EQ(StandardColourRGB(2016), NoColour);
    // Each standard colour, named as red, green and blue, finds a palette
    // entry of exactly that colour (yellow is yellow, not cyan).
    struct StandardCase {
        int32_t constant;
        int red, green, blue;
    };
    const StandardCase standards[] = {{2000, 0, 0, 0},       {2001, 0x80, 0, 0},    {2004, 0, 0, 0x80},
                                      {2008, 0xFF, 0, 0},    {2009, 0, 0xFF, 0},    {2010, 0xFF, 0xFF, 0},
                                      {2011, 0, 0, 0xFF},    {2013, 0, 0xFF, 0xFF}, {2014, 0xC0, 0xC0, 0xC0},
                                      {2015, 0xFF, 0xFF, 0xFF}};
    for (const StandardCase& c : standards) {
        // RGB packs red into the lowest byte, as GDI does, so yellow is 0x00FFFF and cyan
        // 0xFFFF00. Swapping red and blue would exchange the two.
        uint32_t reference = platform::RGB(c.red, c.green, c.blue);
        EXPECT_EQ(StandardColourRGB(c.constant), reference) << c.constant;
        EXPECT_EQ(ProgramPaletteColour(NearestPaletteIndex(StandardColourRGB(c.constant))), reference)
            << c.constant;
    }

    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = ProgramPaletteColour(i);
    // Entry 15 is already white, so the lowest white entry found above can't lie beyond it.
    EXPECT_EQ(colours[15], 0xFFFFFFu);
}

TEST_F(SystemTablesTest, DefaultColourMapsByDisplayClass) {
    ColourMap map;
    // The second argument is the display class, which DisplayClassOfBits gives for a number of
    // bits per pixel: 1 gives class 1, 4 class 2 and 8 class 3.
    BuildDefaultColourMap(map, 3);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1 + 0], 0);
    for (int e = 1; e <= 15; ++e)
        EXPECT_EQ(ProgramPaletteColour(map[1 + e]), DefaultCustomColours[e - 1]) << e;
    // The tail of the map is the palette itself, one entry for each index: entry 116 holds 100.
    for (int p = 0; p < 256; ++p)
        EXPECT_EQ(map[1 + 16 + p], p);
    // Classes 1 and 2 take the highest exact entry: white is in the cube
    // after the standard colours.
    BuildDefaultColourMap(map, 1);
    // Entry 15 is the last user colour, white by default. White is also palette entry 15, so an
    // index above 15 shows that the later match was taken.
    EXPECT_GT(map[1 + 15], 15);
    EXPECT_EQ(ProgramPaletteColour(map[1 + 15]), 0xFFFFFFu);
    EXPECT_EQ(DisplayClassOfBits(1), 1);
    EXPECT_EQ(DisplayClassOfBits(4), 2);
    EXPECT_EQ(DisplayClassOfBits(8), 3);
}

// ---- Font tables ----

Bytes FontFixture(bool big, uint16_t headerLength = FontTableHeaderLength) {
    // Builds sixteen entries of 30 bytes: the face padded with zeros to 28, then size and
    // pitch-and-family. These are bytes, so the two orders differ in the header alone.
    Writer w(big);
    // The element array size is 0 because the entries are covered by the header length. A reader
    // has to check that length to know that they are there.
    w.Header(0, headerLength, 0);
    // The empty face between two used ones checks that a gap neither ends the table nor moves the
    // entries after it.
    const char* faces[3] = {"Arial", "", "Courier"};
    for (int n = 0; n < 16; ++n) {
        std::string face = n < 3 ? faces[n] : "";
        w.Text(face);
        w.Zeros(28 - static_cast<int>(face.size()));
        // Size and pitch-and-family: the first 30 bytes of a FontSpec.
        if (face.empty()) {
            // An entry without a face has size and pitch 0 too, which makes it 30 zero bytes.
            w.Zeros(2);
        } else {
            w.U8(12);
            w.U8(34);
        }
    }
    w.Zeros(2);
    return w.bytes;
}

TEST_F(SystemTablesTest, FontTablesReadAlikeInBothOrders) {
    for (bool big : {false, true}) {
        Bytes fixture = FontFixture(big);
        FontSpec entries[16];
        ASSERT_TRUE(ReadFontTable(fixture.data(), static_cast<int32_t>(fixture.size()), entries)) << big;
        EXPECT_STREQ(entries[0].face, "Arial");
        EXPECT_EQ(entries[0].size, 12);
        EXPECT_EQ(entries[0].pitchAndFamily, 34);
        EXPECT_STREQ(entries[1].face, "");
        EXPECT_STREQ(entries[2].face, "Courier");
        // A block that ends inside the entries is not read.
        EXPECT_FALSE(ReadFontTable(fixture.data(), 300, entries));
    }
    // The entries are the same as before and just the length field differs; a header length of 500
    // is refused even though the block itself is complete.
    Bytes other = FontFixture(false, 500);
    FontSpec entries[16];
    EXPECT_FALSE(ReadFontTable(other.data(), static_cast<int32_t>(other.size()), entries));
}

TEST_F(SystemTablesTest, ANewLibraryGetsItsWindowFontsAtOnce) {
    Library* library = CreateLibrary();
    LoadLibraryFontSet(library, false);
    Bytes stored = Stored(library, SystemTableWindowFonts);
    // The header, sixteen entries and the closing bytes: 24 + 16 * 30 + 2 = 506.
    ASSERT_EQ(stored.size(), 506u);
    FontSpec entries[16];
    ASSERT_TRUE(ReadFontTable(stored.data(), static_cast<int32_t>(stored.size()), entries));
    const char* faces[5] = {"Arial", "Courier", "Helv", "MS Sans Serif", "System"};
    for (int n = 0; n < 5; ++n) {
        EXPECT_STREQ(entries[n].face, faces[n]);
        EXPECT_EQ(entries[n].size, 12);
    }
    for (int n = 5; n < 16; ++n) {
        // The stored table and the loaded set differ for unused entries. Stored, the face is
        // empty; loaded, it is "System" with the used flag 0, so code that picks a font by such an
        // index still gets a face.
        EXPECT_STREQ(entries[n].face, "") << n;
        EXPECT_EQ(library->m_fontUsed[0][n], 0);
        EXPECT_STREQ(library->m_fonts[0][n].face, "System");
    }
    uint8_t pitch = 0;
    uint8_t charSet = 0;
    ASSERT_TRUE(FindInstalledFont("System", pitch, charSet));
    // The default depends on the installed System font. With the variable Swiss pitch it is entry
    // 4, the stored "System"; otherwise it is 5, the first unused entry, which carries the same
    // face in memory.
    EXPECT_EQ(library->m_fontDefaultIndex[0], pitch == PitchVariableSwiss ? 4 : 5);
    EXPECT_EQ(library->m_fontDefaultSize[0], 12);

    String255 name;
    FontMapping::GetPlatformFontName(library, false, 3, name);
    EXPECT_EQ(Text(name), "MS Sans Serif");
    // An index past the sixteen entries gives an empty name, and so does the unused entry 7 below,
    // although its loaded face is "System".
    FontMapping::GetPlatformFontName(library, false, 16, name);
    EXPECT_EQ(Text(name), "");
    FontMapping::GetPlatformFontName(library, false, 7, name);
    EXPECT_EQ(Text(name), "");

    // The report set: "Times" in entry 4, default "Courier" of pitch 49.
    LoadLibraryFontSet(library, true);
    EXPECT_STREQ(library->m_fonts[1][4].face, "Times");
    EXPECT_EQ(library->m_fonts[1][4].size, 10);
}

TEST_F(SystemTablesTest, AFontTableOfAnotherHeaderLengthCountsAsMissing) {
    Library* library = CreateLibrary();
    // A big-endian table with the expected header length loads, so the refusal further down is due
    // to the length and not to the byte order.
    StoreTable(library, SystemTableWindowFonts, FontFixture(true));
    FontSpec entries[16];
    EXPECT_TRUE(LoadFontMapping(library, false, entries, false));
    EXPECT_STREQ(entries[2].face, "Courier");
    StoreTable(library, SystemTableWindowFonts, FontFixture(false, 480));
    // The entries passed in are overwritten with the default set on failure: "Courier" in entry 2
    // came from the table, "System" in entry 4 comes from the defaults.
    EXPECT_FALSE(LoadFontMapping(library, false, entries, false));
    EXPECT_STREQ(entries[4].face, "System");
    // A name of another type is refused when the set is written.
    Library* second = CreateLibrary("SECOND.LBS");
    // Takes the name of the report font table for a window class, so the save must return an error
    // and not overwrite that class.
    Create(second, SystemTableReportFonts, ClassTypeWindow);
    EXPECT_EQ(SaveFontMapping(second, true), LibraryNameOfOtherType);
}

TEST_F(SystemTablesTest, TheFontListNamesSystemFixedAndTheInstalledFaces) {
    std::vector<std::string> lines;
    FillFontList(lines, false);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\t\x02System Fixed");
    bool arial = false;
    // The expected line is joined from pieces because a hex escape takes in the hex digits that
    // follow it: \x04 before 164 and \x02 before the A of Arial would each be read as a longer
    // escape.
    for (const std::string& line : lines)
        arial = arial || line == std::string("\x04") + "164\t\x02" + "Arial";
    EXPECT_TRUE(arial);
    int16_t width = 0, second = 0, height = 0, fourth = 0;
    SystemFontMetrics(width, second, height, fourth);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // Width and height depend on the font of the machine and are just checked for being positive,
    // while the second and fourth values are fixed at 8 and 12.
    EXPECT_EQ(second, 8);
    EXPECT_EQ(fourth, 12);
}

TEST_F(SystemTablesTest, TheLibrarysFontsBecomeMenuLines) {
    Library* library = CreateLibrary();
    StoreTable(library, SystemTableWindowFonts, FontFixture(false));
    platform::HMENU menu = platform::CreatePopupMenu();
    // The command number of a line is the base plus the entry's index, not its position in the
    // menu. The empty entry 1 gets no line, so the two lines are 500 and 502, and 502 - 500 leads
    // back to entry 2.
    ListLibraryFonts(menu, library, false, 500);
    ASSERT_EQ(platform::GetMenuItemCount(menu), 2);
    EXPECT_EQ(platform::GetMenuItemID(menu, 0), 500u);
    EXPECT_EQ(platform::GetMenuItemID(menu, 1), 502u);
    char text[40];
    platform::GetMenuString(menu, 1, text, sizeof text, platform::MF_BYPOSITION);
    EXPECT_STREQ(text, "Courier");
    platform::DestroyMenu(menu);
}

TEST_F(SystemTablesTest, BlocksOfTheOtherOrderAreMadeNativeByName) {
    Bytes colours = ColourFixture(true, false);
    // The name tells which layout the data has. Under this one the count and the fifteen colours
    // are swapped as well as the header.
    NativeOrderSystemTable(colours, String255(SystemTableColours));
    EXPECT_EQ(colours, ColourFixture(false, false));
    // Another name only has its header made native and the bit cleared.
    Bytes fonts = FontFixture(true);
    // Swapping the header is enough here because the entries hold no words.
    NativeOrderSystemTable(fonts, String255(SystemTableWindowFonts));
    EXPECT_EQ(fonts, FontFixture(false));
    Writer big(true);
    big.Header(0, 24, ColourMapSize);
    Writer little(false);
    little.Header(0, 24, ColourMapSize);
    // Runs one step past the entries because the leading word of the map comes first; that word
    // has to be swapped too.
    for (int e = 0; e <= ColourMapEntries; ++e) {
        big.U16(static_cast<uint16_t>(e));
        little.U16(static_cast<uint16_t>(e));
    }
    big.Zeros(2);
    little.Zeros(2);
    NativeOrderSystemTable(big.bytes, String255(SystemTableColourMap));
    EXPECT_EQ(big.bytes, little.bytes);
}

TEST_F(SystemTablesTest, ABlockOfTheOtherOrderReadIsWrittenBackNative) {
    // A table stored in the other byte order, read and written back: the
    // block stored is the native one, its data swapped where the table's
    // layout has words, and it reads back as before.
    struct Case {
        const char* name;
        Bytes other;
        Bytes native;
    };
    const Case cases[] = {
        {SystemTableWindowFonts, FontFixture(true), FontFixture(false)},
        {SystemTableReportFonts, FontFixture(true), FontFixture(false)},
        {SystemTableColours, ColourFixture(true, false), ColourFixture(false, false)},
    };
    Library* library = CreateLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreTable(library, c.name, c.other);
        Bytes block;
        ASSERT_TRUE(ReadSystemTable(library, c.name, block));
        // Reading hands back the block in the order it was stored in. The change to the native
        // order happens in WriteSystemTable, so code that uses a block straight after reading it
        // has to handle both orders.
        EXPECT_EQ(block, c.other);
        ASSERT_EQ(WriteSystemTable(library, c.name, block), 0);
        EXPECT_EQ(Stored(library, c.name), c.native);
    }
    FontSpec entries[16];
    ASSERT_TRUE(LoadFontMapping(library, true, entries, false));
    EXPECT_STREQ(entries[2].face, "Courier");
    LoadLibraryColours(library);
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(library->m_colours[n], UserColours[n - 1]);
    // A block whose sizes run past its end is refused, and the stored one
    // stays.
    Bytes fonts = FontFixture(true);
    // The first 100 bytes keep the header whole, but the length it gives reaches past them. The
    // write has to find that out before it touches the stored block.
    Bytes cut(fonts.begin(), fonts.begin() + 100);
    EXPECT_EQ(WriteSystemTable(library, SystemTableWindowFonts, cut), LibraryRecordDamaged);
    EXPECT_EQ(Stored(library, SystemTableWindowFonts), FontFixture(false));
}

// ---- Format tables ----

Bytes FormatFixture(bool big, uint8_t count, const std::vector<std::string>& entries) {
    // The data is built first because the header needs its size. It consists of bytes and text, so
    // this writer's order makes no difference.
    Writer data;
    data.U8(count);
    for (const std::string& e : entries) {
        // Entries are stored one after another, a length byte and then the text, without padding.
        // With the one entry "0.00" the data is 1 + 1 + 4 = 6 bytes and the block 24 + 6 + 2 = 32.
        data.U8(static_cast<uint8_t>(e.size()));
        data.Text(e);
    }
    Writer w(big);
    w.Header(0, 24, static_cast<uint32_t>(data.bytes.size()));
    w.bytes.insert(w.bytes.end(), data.bytes.begin(), data.bytes.end());
    w.Zeros(2);
    return w.bytes;
}

TEST_F(SystemTablesTest, FormatTablesReadAlikeInBothOrdersAndRoundTrip) {
    for (bool big : {false, true}) {
        // The first byte says 30 although three entries follow; the entries that the data does not
        // reach are read as empty.
        Bytes fixture = FormatFixture(big, 30, {"0.00", "", "#,##0"});
        FormatEntries entries;
        ASSERT_TRUE(ReadFormatTable(fixture.data(), static_cast<int32_t>(fixture.size()), entries));
        EXPECT_EQ(Text(entries[0]), "0.00");
        EXPECT_EQ(Text(entries[1]), "");
        EXPECT_EQ(Text(entries[2]), "#,##0");
        EXPECT_EQ(Text(entries[3]), "");
    }
    // A length byte past the end of the data reads only what is there.
    Bytes cut = FormatFixture(false, 30, {"0.00"});
    // Offset 24 holds the count and 25 the length of the first entry. Of the 6 data bytes 4 are
    // left after it, so a length of 200 still gives "0.00" and does not take in the closing bytes.
    cut[24 + 1] = 200;
    FormatEntries entries;
    ASSERT_TRUE(ReadFormatTable(cut.data(), static_cast<int32_t>(cut.size()), entries));
    EXPECT_EQ(Text(entries[0]), "0.00");
    // Too short for its size field, or a first byte other than 30: invalid.
    Bytes fixture = FormatFixture(false, 30, {"0.00"});
    // The data of this fixture ends at 24 + 6 = 30, so 27 bytes cut into the entry.
    EXPECT_FALSE(ReadFormatTable(fixture.data(), 27, entries));
    Bytes wrongCount = FormatFixture(false, 29, {"0.00"});
    EXPECT_FALSE(ReadFormatTable(wrongCount.data(), static_cast<int32_t>(wrongCount.size()), entries));

    Library* library = CreateLibrary();
    // Plants a table that the reader refuses, so what the load gives must be the default texts.
    // Entries are numbered from 1 here, while the array filled by ReadFormatTable starts at 0.
    StoreTable(library, SystemTableNumberFormats, wrongCount);
    LoadFormatTable(library, FormatTableNumbers);
    String255 text;
    GetFormatTableEntry(library, FormatTableNumbers, 1, text);
    String255 expected;
    LoadResourceText(TextDefaultNumberFormats, expected);
    EXPECT_EQ(Text(text), Text(expected));
    // The defaults were written at once; a change saved reads back.
    SetFormatTableEntry(library, FormatTableNumbers, 30, String255("0.000"));
    ASSERT_EQ(SaveFormatTable(library, FormatTableNumbers), 0);
    // Blanks the entry in memory after the save, so that the "0.000" found after loading can have
    // come from the stored table alone.
    SetFormatTableEntry(library, FormatTableNumbers, 30, String255(""));
    LoadFormatTable(library, FormatTableNumbers);
    GetFormatTableEntry(library, FormatTableNumbers, 30, text);
    EXPECT_EQ(Text(text), "0.000");
    // A number past the thirty entries gives an empty text and no error.
    GetFormatTableEntry(library, FormatTableNumbers, 31, text);
    EXPECT_EQ(Text(text), "");
}

TEST_F(SystemTablesTest, FormatChecksAndReferences) {
    String255 message;
    std::string eighty(80, '0');
    EXPECT_TRUE(ValidateFormatPicture(String255(eighty.c_str()), FormatTableNumbers, message));
    // A picture may have 80 characters; the 81st makes it fail, with the reason put into the
    // message.
    EXPECT_FALSE(ValidateFormatPicture(String255((eighty + "0").c_str()), FormatTableNumbers, message));
    String255 tooLong;
    LoadResourceText(ErrorPictureTooLong, tooLong);
    EXPECT_EQ(Text(message), Text(tooLong));
    EXPECT_TRUE(ValidateMaskPicture(String255(""), message));
    EXPECT_FALSE(ValidateMaskPicture(String255("##*"), message));
    EXPECT_FALSE(message.IsEmpty());

    Library* library = CreateLibrary();
    for (int16_t table = FormatTableNumbers; table <= FormatTableMasks; ++table)
        LoadFormatTable(library, table);
    // Every default validates as its kind.
    for (int16_t table = FormatTableNumbers; table <= FormatTableMasks; ++table)
        for (int n = 1; n <= 30; ++n) {
            String255 entry;
            GetFormatTableEntry(library, table, n, entry);
            if (entry.IsEmpty())
                continue;
            // Masks have a validator of their own, without a table argument; the other tables
            // share one and tell it which kind of picture to expect.
            bool valid = table == FormatTableMasks ? ValidateMaskPicture(entry, message)
                                                   : ValidateFormatPicture(entry, table, message);
            EXPECT_TRUE(valid) << table << " " << n << " " << Text(entry) << ": " << Text(message);
        }
    String255 text;
    // A text that equals a table entry is replaced by a reference to it, 05 for entry 5. One that
    // matches none is kept with a 1 in front, so the first character tells the two forms apart. An
    // empty text stays empty.
    GetFormatTableEntry(library, FormatTableNumbers, 5, text);
    EXPECT_TRUE(EncodeFormatReference(library, text, FormatTableNumbers, false));
    EXPECT_EQ(Text(text), "05");
    String255 other("0.0000");
    EXPECT_TRUE(EncodeFormatReference(library, other, FormatTableNumbers, false));
    EXPECT_EQ(Text(other), "10.0000");
    String255 empty;
    EXPECT_TRUE(EncodeFormatReference(library, empty, FormatTableNumbers, false));
    EXPECT_EQ(Text(empty), "");
    // A table number that does not exist is refused.
    EXPECT_FALSE(EncodeFormatReference(library, other, 6, false));
}

// ---- Date formats ----

Bytes DateFixture(bool big, const std::vector<std::string>& entries, int16_t countOverride = -1) {
    Writer w(big);
    int count = static_cast<int>(entries.size());
    // The header length of 40 takes in the 24 common bytes, the count and 14 zeros. An element is
    // 2 + 2 + 1 + 33 = 38 bytes, and a text may not be longer than 33.
    w.Header(13, 40, static_cast<uint32_t>(38 * count));
    // The override puts in a count that disagrees with the element array size, which is still
    // worked out from the real entries; -1 keeps the real count.
    w.U16(static_cast<uint16_t>(countOverride >= 0 ? countOverride : count));
    w.Zeros(14);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The two bytes of this word differ, so a reader that forgets to swap it gives 0x0201
        // instead of 0x0102.
        w.U16(static_cast<uint16_t>(0x0102 + i));
        w.U16(0);
        w.U8(static_cast<uint8_t>(entries[i].size()));
        w.Text(entries[i]);
        w.Zeros(33 - static_cast<int>(entries[i].size()));
    }
    w.Zeros(2);
    return w.bytes;
}

// Takes numbers so that code bytes and plain characters can stand side by side in one list.
std::string Coded(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

TEST_F(SystemTablesTest, DateFormatRecordsReadAlikeInBothOrders) {
    for (bool big : {false, true}) {
        Bytes fixture = DateFixture(big, {"D m Y", "H:N"});
        Bytes record;
        ASSERT_TRUE(ReadDateFormats(fixture.data(), static_cast<int32_t>(fixture.size()), record)) << big;
        // The record is the whole block in native order, header included, so both fixtures must
        // end up as the little-endian one.
        EXPECT_EQ(record, DateFixture(false, {"D m Y", "H:N"}));
        // A count that does not match the element array, or a block too
        // short for its elements, is not valid.
        Bytes wrong = DateFixture(big, {"D m Y", "H:N"}, 3);
        EXPECT_FALSE(ReadDateFormats(wrong.data(), static_cast<int32_t>(wrong.size()), record));
        // The elements need 40 + 76 = 116 bytes and 90 are given.
        EXPECT_FALSE(ReadDateFormats(fixture.data(), 40 + 50, record));
    }
    // NativeOrderSystemTable swaps the count and the words.
    Bytes block = DateFixture(true, {"D m Y"});
    NativeOrderSystemTable(block, String255(SystemTableDateFormats));
    EXPECT_EQ(block, DateFixture(false, {"D m Y"}));
}

TEST_F(SystemTablesTest, DateFormatEntriesEncodeGrowAndSave) {
    Library* library = CreateLibrary();
    LoadDateFormats(library);
    EXPECT_EQ(DateFormatCount(library), 19);
    String255 text;
    GetDateFormatEntry(library, 1, text, false);
    // "D m Y": day, blank, month abbreviation, blank, year; flags day,
    // month and year.
    EXPECT_EQ(Text(text), Coded({7, ' ', 5, ' ', 2, 0x70, 1}));
    // The last argument asks for the text with its words, which drops the flag byte and the
    // closing 1 of the coded form.
    GetDateFormatEntry(library, 1, text, true);
    EXPECT_EQ(Text(text), "D m Y");

    // A word used twice is replaced once.
    SetDateFormatEntry(library, 2, String255("D/D"));
    GetDateFormatEntry(library, 2, text, false);
    // The second D stays a letter, and the flag byte has the day's bit, 0x10, without those that
    // month and year added to make 0x70 above.
    EXPECT_EQ(Text(text), Coded({7, '/', 'D', 0x10, 1}));

    // Entries run from 1 to 30. Setting 31 or 0 does nothing, as the unchanged count shows.
    SetDateFormatEntry(library, 31, String255("Y"));
    SetDateFormatEntry(library, 0, String255("Y"));
    EXPECT_EQ(DateFormatCount(library), 19);
    // Setting an entry past the end extends the list to it: the count goes from 19 to 25, and 20
    // to 24 come into being as empty entries.
    SetDateFormatEntry(library, 25, String255("Y-M"));
    EXPECT_EQ(DateFormatCount(library), 25);
    GetDateFormatEntry(library, 22, text, true);
    EXPECT_EQ(Text(text), "");
    ASSERT_EQ(SaveDateFormats(library), 0);
    Bytes stored = Stored(library, SystemTableDateFormats);
    Bytes record;
    ASSERT_TRUE(ReadDateFormats(stored.data(), static_cast<int32_t>(stored.size()), record));
    // The count follows the 24 common header bytes, with its low byte first in the native record.
    EXPECT_EQ(record[24], 25);
    // Emptying the last entry drops it (and the empty ones before it).
    SetDateFormatEntry(library, 25, String255(""));
    ASSERT_EQ(SaveDateFormats(library), 0);
    EXPECT_EQ(DateFormatCount(library), 19);
}

TEST_F(SystemTablesTest, RandomDateFormatsEncodeAndDecodeBack) {
    const ValueTexts& texts = GetValueTexts();
    // The seed is fixed so that a failing round can be run again.
    std::mt19937 random(7);
    std::string literals = " /-.:,";
    for (int round = 0; round < 1000; ++round) {
        // Each word at most once, with literals between: what encodes back
        // to the same text.
        std::vector<int> words;
        // Takes each of the twenty words with a chance of one in four. About three rounds in a
        // thousand draw none, and the empty format then has to pass the same checks.
        for (int w = 1; w <= 20; ++w)
            if (random() % 4 == 0)
                words.push_back(w);
        std::shuffle(words.begin(), words.end(), random);
        std::string format;
        for (int w : words) {
            // Tested before a word is added, so the finished format can be longer than 20
            // characters.
            if (format.size() > 20)
                break;
            format += std::string(reinterpret_cast<const char*>(texts.formatWords[w].Text()),
                                  texts.formatWords[w].Length());
            // A literal after each word keeps neighbours apart; two words that touch could be read
            // as a different word when the text is encoded.
            format += literals[random() % literals.size()];
        }
        String255 encoded;
        EncodeDateFormat(String255(format.c_str()), encoded);
        // The coded form ends in a byte of 1 whichever words the format holds.
        ASSERT_EQ(encoded.At(encoded.Length()), 1);
        String255 decoded;
        ExpandDateFormat(encoded, decoded);
        ASSERT_EQ(Text(decoded), format) << round;
    }
}

TEST_F(SystemTablesTest, LoadingAllTablesOfANewLibraryWritesEachOnce) {
    Library* library = CreateLibrary();
    LoadLibrarySystemTables(library);
    // The one load call above must have created the table behind each of these names, since a
    // missing one comes back empty.
    for (const char* name : {SystemTableWindowFonts, SystemTableReportFonts, SystemTableColours,
                             SystemTableDateFormats, SystemTableColourMap, SystemTableNumberFormats,
                             SystemTableBooleanFormats, SystemTableTextFormats, SystemTableMasks})
        EXPECT_FALSE(Stored(library, name).empty()) << name;
    // A name of another type is refused.
    Library* other = CreateLibrary("OTHER.LBS");
    // A menu class now holds the name of the colour table, so the save has to fail and leave that
    // class alone.
    Create(other, SystemTableColours, ClassTypeMenu);
    EXPECT_EQ(SaveColours(other), LibraryNameOfOtherType);
    // The colour map of a reopened library reads as it was written.
    library->m_colourMap[1 + 3] = 77;
    // The changed entry has to be saved before the refresh, which takes the map from the stored
    // table again; 77 must still be there afterwards.
    ASSERT_EQ(SaveColourMap(library->m_colourMap, library), 0);
    RefreshSystemTable(library, String255(SystemTableColourMap));
    EXPECT_EQ(library->m_colourMap[1 + 3], 77);
}

} // namespace
