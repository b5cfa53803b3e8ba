// Style values: defaults from the library's font sets, colours through the
// colour map, pens, packed font and attribute words, packed group values,
// and measures in inches and centimetres.

#include <gtest/gtest.h>

#include <string>

#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/style_value.h"
#include "tests/library/library_fixture.h"

namespace {

// Builds style values by hand and compares what the getters, packers and unpackers make of them.
// The kind of a value decides which of its numbers a, b and c count, so a number read under
// another kind gives a fallback instead. Colours and fonts are held as indexes: the answer comes
// from the library's colour map and font sets, which a test has to fill or load before it reads
// through them. Measures need neither library nor style value and are tested as plain text and
// numbers.
class StyleValueTest : public LibraryTest {};

// Sets the fields directly, past SetDefault and the unpackers. For StyleFontSizeStyle a is the
// font index, b the size and c the style.
StyleValue Value(int16_t kind, int32_t a, int32_t b = 0, int32_t c = 0) {
    StyleValue value;
    value.kind = kind;
    value.a = a;
    value.b = b;
    value.c = c;
    return value;
}

TEST_F(StyleValueTest, ColoursComeFromTheLibrarysMapWithinOneTo271) {
    Library* library = CreateLibrary();
    BuildDefaultColourMap(library->m_colourMap, 3);
    // Entry n of the map sits at index n + 1, so colour 100 is read from index 101 and gives
    // palette entry 9.
    library->m_colourMap[1 + 100] = 9;
    EXPECT_EQ(Value(StyleForeColour, 100).GetForeColour(library), ProgramPaletteColour(9));
    EXPECT_EQ(Value(StyleForeColour, 0).GetForeColour(library), NoColour);
    EXPECT_EQ(Value(StyleForeColour, 272).GetForeColour(library), NoColour);
    EXPECT_EQ(Value(StyleBackColour, 100).GetBackColour(library), ProgramPaletteColour(9));
    // A getter asked for a value of another kind falls back, here to white; the kind 12 getter
    // below answers an index out of range with 0, not NoColour.
    EXPECT_EQ(Value(StyleForeColour, 100).GetBackColour(library), 0xFFFFFFu);
    EXPECT_EQ(Value(StyleColour13, 100).GetColourKind13(library), ProgramPaletteColour(9));
    EXPECT_EQ(Value(StyleColour12, 272).GetColourKind12(library), 0u);
}

TEST_F(StyleValueTest, LineStylesGivePens) {
    struct Case {
        int32_t style;
        int16_t width, pattern, mode;
    };
    // Style 6 gives width 7. Styles 8, 9 and 12 give patterns 20, 21 and 24, the style plus 12.
    // Style 15 has width 0, and 16 and -1 fall back to the pen of style 0.
    const Case cases[] = {{0, 1, 0, 0},    {6, 7, 0, 6},   {7, 1, 0, 7},   {8, 1, 20, 8}, {9, 1, 21, 9},
                          {12, 1, 24, 12}, {13, 1, 0, 13}, {15, 0, 0, 15}, {16, 1, 0, 0}, {-1, 1, 0, 0}};
    for (const Case& c : cases) {
        PenSpec pen{};
        Value(StyleLine, c.style).GetPenSpec(pen);
        EXPECT_EQ(pen.width, c.width) << c.style;
        EXPECT_EQ(pen.height, c.width) << c.style;
        EXPECT_EQ(pen.pattern, c.pattern) << c.style;
        EXPECT_EQ(pen.mode, c.mode) << c.style;
    }
    PenSpec pen{};
    // A value that is no line gives the pen of style 0, although its a is 3.
    Value(StyleFont, 3).GetPenSpec(pen);
    EXPECT_EQ(pen.width, 1);
    EXPECT_EQ(pen.mode, 0);
}

TEST_F(StyleValueTest, PackedAttributeWords) {
    struct Case {
        int16_t kind;
        uint16_t word;
        int32_t a;
    };
    // The size is in the low six bits, where 61 stands for 72. Fore and back colour are the low
    // and next four bits of 0x35. A line takes 1 to 7 from the low byte, or 8 to 15 from a high
    // byte of 1 to 8; 8 in the low byte or 9 in the high byte gives 0.
    const Case cases[] = {
        {StyleFontSize, 61, 72},      {StyleFontSize, 60, 60},       {StyleShort, 0, 15},
        {StyleShort, 4, 3},           {StyleForeColour, 0x35, 5},    {StyleBackColour, 0x35, 3},
        {StyleLine, 0x0007, 7},       {StyleLine, 0x0008, 0},        {StyleLine, 0x0100, 8},
        {StyleLine, 0x0800, 15},      {StyleLine, 0x0900, 0},        {StyleFont, 0x03C0, 15},
        {StyleFontStyle, 0xF800, 31}, {StyleByte10, 0xABCD, 0xABCD},
    };
    for (const Case& c : cases) {
        StyleValue value;
        value.UnpackAttributeWord(c.kind, c.word);
        EXPECT_EQ(value.kind, c.kind);
        EXPECT_EQ(value.a, c.a) << c.kind << " " << c.word;
    }
    StyleValue both;
    both.UnpackAttributeWord(StyleFontSizeStyle, static_cast<uint16_t>(3 << 11 | 2 << 6 | 61));
    EXPECT_EQ(both.a, 2);
    EXPECT_EQ(both.b, 72);
    EXPECT_EQ(both.c, 3);
    StyleValue unknown = Value(StyleNone, 42);
    // A kind without an unpacking rule still replaces the kind but leaves a as it was.
    unknown.UnpackAttributeWord(12, 0xFFFF);
    EXPECT_EQ(unknown.kind, 12);
    EXPECT_EQ(unknown.a, 42);
}

TEST_F(StyleValueTest, PackedFontWordsAndGroupValues) {
    uint32_t word = 0;
    // The font takes the low 16 bits, the size starts at bit 16 and the style at bit 25. A size of
    // 300 needs nine bits, so it just fits below the style.
    Value(StyleFontSizeStyle, 3, 300, 5).PackFontWord(StyleFontSizeStyle, word);
    EXPECT_EQ(word, 3u | 300u << 16 | 5u << 25);
    // A value that does not supply the part leaves the word as it was.
    Value(StyleFontStyle, 9).PackFontWord(StyleFontSize, word);
    EXPECT_EQ(word, 3u | 300u << 16 | 5u << 25);
    Value(StyleFontSize, 10).PackFontWord(StyleFontSize, word);
    EXPECT_EQ(word, 3u | 10u << 16 | 5u << 25);
    Value(StyleInteger, 77).PackFontWord(StyleInteger, word);
    EXPECT_EQ(word, 77u);
    StyleValue back;
    // A style of 127 sets the top bit of the word and must not come back negative.
    back.UnpackFontWord(StyleFontSizeStyle, 3u | 300u << 16 | 127u << 25);
    EXPECT_EQ(back.a, 3);
    EXPECT_EQ(back.b, 300);
    EXPECT_EQ(back.c, 127);

    // Negative groups must keep their sign through the packing, and the value beside them must
    // stay untouched.
    for (int32_t group : {0, 3, 7, -8, -1}) {
        StyleValue packed;
        packed.MakePacked(group, 0x0ABCDEF);
        int32_t g = 0;
        int32_t v = 0;
        packed.GetPackedParts(g, v);
        EXPECT_EQ(g, group);
        EXPECT_EQ(v, 0x0ABCDEF);
    }
}

TEST_F(StyleValueTest, DifferencesAndFontsOfTheLibrarysSets) {
    EXPECT_TRUE(Value(StyleFontSizeStyle, 1, 12, 0).Differs(Value(StyleFontSizeStyle, 1, 12, 1)));
    // Under StyleInteger b and c don't count, while under StyleFontSizeStyle a change in c alone
    // is a difference.
    EXPECT_FALSE(Value(StyleInteger, 5, 1, 2).Differs(Value(StyleInteger, 5, 3, 4)));
    EXPECT_TRUE(Value(StyleInteger, 5).Differs(Value(StyleByte8, 5)));
    EXPECT_FALSE(Value(StyleNone, 1).Differs(Value(StyleNone, 2)));

    Library* library = CreateLibrary();
    LoadLibraryFontSet(library, false);
    LoadLibraryFontSet(library, true);
    StyleValue value;
    value.SetDefault(StyleFontSizeStyle, library, false);
    EXPECT_EQ(value.a, library->m_fontDefaultIndex[0]);
    EXPECT_EQ(value.b, 12);
    value.SetDefault(StyleShort, library, false);
    EXPECT_EQ(value.a, 1);
    value.SetDefault(StyleFontSize, library, true);
    EXPECT_EQ(value.a, 10);

    value.SetFromFont(library, false, library->m_fonts[0][1]);
    EXPECT_EQ(value.kind, StyleFontSizeStyle);
    EXPECT_EQ(value.a, 1);
    FontSpec font{};
    value.b = 20;
    value.c = 3;
    // The font index is looked up in the set asked for, so index 1 taken from the window set names
    // the face of entry 1 in the report set. The extra spacing is passed on for the report set and
    // is 0 for the window set.
    value.GetFontSpec(font, library, true);
    EXPECT_STREQ(font.face, library->m_fonts[1][1].face);
    EXPECT_EQ(font.size, 20);
    EXPECT_EQ(font.extraSpacing, 3);
    value.GetFontSpec(font, library, false);
    EXPECT_EQ(font.extraSpacing, 0);
    EXPECT_EQ(Value(StyleFontSize, 14).GetFontSize(), 14);
    EXPECT_EQ(Value(StyleInteger, 14).GetFontSize(), 10);
    EXPECT_EQ(Value(StyleInteger, 14).GetFontStyle(), 10);
}

TEST_F(StyleValueTest, MeasuresInInchesAndCentimetres) {
    struct Case {
        const char* text;
        bool metric;
        bool ok;
        int32_t thousandths;
    };
    // Measures are read into thousandths of an inch: 2.54 cm is 1000. The upper limit of 30000 is
    // 30 inches or 76.2 cm, and 0.0015 inches, 1.5 thousandths, is cut to 1.
    const Case cases[] = {{"2.54", true, true, 1000},  {"1", false, true, 1000},   {"30", false, true, 30000},
                          {"30.001", false, false, 0}, {"-1", false, false, 0},    {"abc", false, false, 0},
                          {"0.0015", false, true, 1},  {"76.2", true, true, 30000}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, which shows that a refused text sets the result to 0.
        int32_t value = -5;
        EXPECT_EQ(ParseMeasure(String255(c.text), value, c.metric), c.ok) << c.text;
        EXPECT_EQ(value, c.thousandths) << c.text;
    }
    String255 text;
    FormatMeasure(1000, true, text, true);
    EXPECT_EQ(Text(text), "2.54 cms");
    FormatMeasure(1500, true, text, false);
    EXPECT_EQ(Text(text), "1.50 ins");
    FormatMeasure(1500, false, text, false);
    EXPECT_EQ(Text(text), "1.50");
}

} // namespace
