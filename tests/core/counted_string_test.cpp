/*
 * Pins down the byte layout of counted strings and the results of editing, searching and parsing
 * them. Capacity and length are stored with the characters, so text that does not fit is cut or
 * refused instead of making the string grow. Positions count from 1, and a search answers 0 when
 * nothing is found. Short literals are run through the calls and compared by way of Str; the hex
 * helpers at the end work on plain character and byte arrays.
 */
#include "core/memory/counted_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by Length() and not up to the terminator, so a stray NUL inside the string would show up
// in a comparison.
std::string Str(CountedString& s) { return std::string(s.CText(), s.Length()); }

TEST(CountedString, LayoutIsCapacityLengthCharacters) {
    CountedText<10> s("abc");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 'a');
    EXPECT_EQ(sizeof(s), 13u); // capacity + 3: room for CText's terminator
    // A string filled to its capacity is the case that needs the spare byte: 2 bytes of header, 3
    // characters and the terminator.
    CountedText<3> full("xyz");
    EXPECT_STREQ(full.CText(), "xyz");
}

TEST(CountedString, AssignmentCutsAtCapacity) {
    CountedText<5> s;
    s.AssignCText("abcdefgh");
    EXPECT_EQ(Str(s), "abcde");
    s.SetBytes("uvwxyz", -1); // a negative count takes capacity bytes
    EXPECT_EQ(Str(s), "uvwxy");
    s.SetBytes("xyz", 2);
    EXPECT_EQ(Str(s), "xy");
    s.Init(300); // a capacity beyond the storage is cut to it
    EXPECT_EQ(s.Capacity(), 5);
    // The character 0 stands for no character: the result is empty, not a string of length 1
    // holding a NUL.
    s.InitWithChar(4, 0);
    EXPECT_EQ(s.Length(), 0);
    s.InitWithChar(4, 'q');
    EXPECT_EQ(Str(s), "q");

    // The calls above passed 4, and the rows below expect up to five characters, so the capacity
    // is set to 5 again.
    s.Init(5);
    // The source has 11 characters. A count of 50 from position 7 stops at its end, while starts
    // of 0 and 12 lie just outside it and give an empty string.
    CountedText<20> source("hello world");
    struct {
        int start, count;
        const char* expected;
    } cases[] = {{7, 5, "world"}, {7, 50, "world"}, {0, 3, ""}, {12, 1, ""}, {1, 5, "hello"}};
    for (const auto& c : cases) {
        s.AssignSubstring(source, c.start, c.count);
        EXPECT_EQ(Str(s), std::string(c.expected).substr(0, 5)) << c.start;
    }
}

TEST(CountedString, AppendAndInsertCutAtCapacity) {
    CountedText<12> s("abcde");
    CountedText<20> ten("0123456789");
    // 5 of the 12 places are taken, so only the first 7 digits still fit.
    s.Append(ten);
    EXPECT_EQ(Str(s), "abcde0123456");
    s.AppendChar('!');
    EXPECT_EQ(s.Length(), 12);

    CountedText<10> full("0123456789");
    CountedText<4> four("WXYZ");
    full.Insert(four, 3);
    EXPECT_EQ(Str(full), "0123456789"); // full: nothing changes

    CountedText<10> nearlyFull("01234567");
    nearlyFull.Insert(four, 3);
    EXPECT_EQ(Str(nearlyFull), "01WX234567"); // first 2 inserted, whole tail kept

    CountedText<10> small("ab");
    small.Insert(four, 3); // at length + 1 appends
    EXPECT_EQ(Str(small), "abWXYZ");
    small.Insert(four, 8); // beyond length + 1: nothing
    EXPECT_EQ(Str(small), "abWXYZ");
    small.InsertChar('-', 1);
    EXPECT_EQ(Str(small), "-abWXYZ");
    // 7 of 10 places are used, so the first three characters, -ab, go in before position 2. Source
    // and target are the same memory here, so characters must not be read after the tail has been
    // moved over them.
    small.Insert(small, 2); // into itself
    EXPECT_EQ(Str(small), "--ababWXYZ"); // only what fits of itself
}

TEST(CountedString, Delete) {
    CountedText<20> s("abcdef");
    s.Delete(7, 1); // at length + 1: nothing
    EXPECT_EQ(Str(s), "abcdef");
    s.Delete(3, 2);
    EXPECT_EQ(Str(s), "abef");
    // A count beyond the end removes everything from the position on.
    s.Delete(2, 100);
    EXPECT_EQ(Str(s), "a");
}

TEST(CountedString, SearchAndCompare) {
    CountedText<20> text("abcdef");
    CountedText<20> tail("ef");
    CountedText<20> longer("abcdefg");
    CountedText<20> empty;
    // The match starts at the last position where two characters still fit; a search loop that
    // ended one step early would miss it.
    EXPECT_EQ(FindSubstring(tail, text), 5); // ends at the last character
    EXPECT_EQ(FindSubstring(longer, text), 0);
    // An empty pattern counts as not found, so callers cannot take 0 to mean that the pattern had
    // characters.
    EXPECT_EQ(FindSubstring(empty, text), 0);
    EXPECT_EQ(FindChar('c', text), 3);
    EXPECT_EQ(FindChar('z', text), 0);

    CountedText<20> prefix("abc");
    // When one string begins with the other, the longer one is the greater.
    EXPECT_EQ(text.Compare(prefix), 1);
    EXPECT_EQ(prefix.Compare(text), -1);
    EXPECT_EQ(text.Compare(text), 0);
    CountedText<20> high("\xE9"); // e acute sorts above ASCII as an unsigned byte
    EXPECT_EQ(high.Compare(text), 1);

    CountedText<20> upper("ABCDEF");
    CountedText<20> accented("\xC9T\xC9");
    CountedText<20> accentedLower("\xE9t\xE9");
    EXPECT_EQ(upper.CompareNoCase(text), 0);
    EXPECT_EQ(accented.CompareNoCase(accentedLower), 0);
    EXPECT_EQ(CompareBytesNoCase("abd", "ABC", 3), 1);
    EXPECT_EQ(CompareBytesNoCase("abc", "ABD", 3), -1);
}

TEST(CountedString, CaseTablesAreWindows1252) {
    EXPECT_EQ(UpperCaseChar('a'), 'A');
    EXPECT_EQ(UpperCaseChar(0xE9), 0xC9); // e acute
    // This pair and s caron below do not lie 0x20 apart like the ASCII letters: subtracting 0x20
    // from 0xFF would give 0xDF, the sharp s. Hence the need for tables.
    EXPECT_EQ(UpperCaseChar(0xFF), 0x9F); // y diaeresis
    EXPECT_EQ(UpperCaseChar(0x9A), 0x8A); // s caron
    // The division sign stands among the accented letters, and subtracting 0x20 would turn it into
    // the multiplication sign 0xD7.
    EXPECT_EQ(UpperCaseChar(0xF7), 0xF7); // division sign
    EXPECT_EQ(UpperCaseChar(0xDF), 0xDF); // sharp s has no capital here
    EXPECT_EQ(LowerCaseChar(0xC0), 0xE0);
    EXPECT_TRUE(IsLetterChar(0xE9));
    EXPECT_FALSE(IsLetterChar(0xD7));
    EXPECT_FALSE(IsLetterChar('1'));
    CountedText<10> s("mix\xE0");
    s.UpperCase();
    EXPECT_EQ(Str(s), "MIX\xC0");
}

TEST(CountedString, Trim) {
    struct {
        const char* text;
        bool leading, trailing;
        const char* expected;
    } cases[] = {
        {"  ab  ", true, true, "ab"}, {"  ab  ", true, false, "ab  "},
        {"  ab  ", false, true, "  ab"}, {"    ", true, true, ""}, {"    ", false, true, ""},
    };
    for (const auto& c : cases) {
        CountedText<20> s(c.text);
        s.Trim(c.leading, c.trailing);
        EXPECT_EQ(Str(s), c.expected) << '"' << c.text << '"';
    }
}

TEST(CountedString, SubstituteDollar) {
    CountedText<13> s("File $ gone");
    CountedText<12> name("ab");
    s.SubstituteDollar(name);
    EXPECT_EQ(Str(s), "File ab gone");

    CountedText<12> tight("File $ gone");
    CountedText<12> longName("abc");
    // Unlike Append, this call inserts nothing in part: a text that does not fit leaves the
    // placeholder standing.
    tight.SubstituteDollar(longName); // 11 + 3 > 12: unchanged
    EXPECT_EQ(Str(tight), "File $ gone");

    CountedText<12> empty;
    // An empty insert just removes the placeholder, so the blanks on both sides of it remain.
    tight.SubstituteDollar(empty);
    EXPECT_EQ(Str(tight), "File  gone");

    CountedText<40> two("$ of $");
    CountedText<10> dollar("$5");
    CountedText<10> ten("10");
    // Has to come before the first insert. Without the marks the second call would find the dollar
    // sign brought in by $5 and produce 105 of $.
    two.MarkPlaceholders();
    two.SubstitutePlaceholder(dollar); // an insert's own '$' is not a placeholder
    two.SubstitutePlaceholder(ten);
    EXPECT_EQ(Str(two), "$5 of 10");
}

TEST(CountedString, WriteAtColumn) {
    CountedText<30> s;
    CountedText<10> abc("abc");
    // With the third argument true the text ends just before the column: six blanks and three
    // characters fill positions 1 to 9.
    s.WriteAtColumn(abc, 10, true, false);
    EXPECT_EQ(Str(s), "      abc");

    CountedText<30> over("0123456789");
    // With it false the text starts at the column and overwrites positions 3 to 5; what follows is
    // kept.
    over.WriteAtColumn(abc, 3, false, false);
    EXPECT_EQ(Str(over), "01abc56789");

    CountedText<12> cut("x");
    // 12 less 10 leaves two characters, so the string ends at length 11, one short of its
    // capacity.
    cut.WriteAtColumn(abc, 10, false, false); // cut to capacity - column characters
    EXPECT_EQ(Str(cut), "x        ab");

    CountedText<5> narrow;
    CountedText<20> wide("abcdefghij");
    narrow.WriteAtColumn(wide, -10, false, false); // never past the capacity
    EXPECT_EQ(narrow.Length(), 5);

    CountedText<30> marker("a");
    marker.WriteAtColumn(abc, 7, true, true);
    // The last argument writes a tab and two marker bytes, the first holding column 7, in place of
    // padding. The literal is split because abc are hex digits and would be read as part of the
    // \x01 escape.
    EXPECT_EQ(Str(marker), std::string("a\t\x07\x01" "abc"));
    // Each of the three bytes becomes one blank, so the length stays the same.
    marker.BlankTabMarkers();
    EXPECT_EQ(Str(marker), "a   abc");
}

TEST(CountedString, StripMenuMarkers) {
    // The text from the tab on is dropped along with the ampersand. The literal is split since the
    // C of Ctrl is a hex digit.
    CountedText<30> s("&Open...\t\x02" "Ctrl+O");
    s.StripMenuMarkers();
    EXPECT_EQ(Str(s), "Open...");
}

TEST(CountedString, TakeTrailingNumber) {
    // The first character always stays in the string, so 45 yields 5 and leaves 4. Blanks before
    // the number go with it, and a result of 0 can simply mean that there was none.
    struct {
        const char* text;
        int32_t number;
        const char* rest;
    } cases[] = {
        {"Name 12", 12, "Name"}, {"45", 5, "4"}, {"x123456", 123456, "x"},
        {"abc", 0, "abc"}, {"", 0, ""}, {"a  7", 7, "a"},
    };
    for (const auto& c : cases) {
        CountedText<30> s(c.text);
        EXPECT_EQ(s.TakeTrailingNumber(), c.number) << c.text;
        EXPECT_EQ(Str(s), c.rest) << c.text;
    }
}

TEST(HexDigits, AppendAndParse) {
    char text[32] = "x=";
    AppendHexDigits(text, 0x1A2B, 4);
    EXPECT_STREQ(text, "x=1A2B");
    char negative[32] = "";
    // Only the lowest six hex digits of the 32-bit value are written, so -1 gives FFFFFF and not
    // eight digits.
    AppendHexDigits(negative, -1, 6);
    EXPECT_STREQ(negative, "FFFFFF");

    uint8_t out[4] = {};
    EXPECT_EQ(HexTextToBytes(out, 4, "00FF7A"), 3);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x7A);
    struct {
        // Refused are an odd number of digits, a character that is no hex digit, lower case, five
        // bytes for room of four, and any byte without room. An empty text is no error and gives 0
        // bytes.
        const char* text;
        int32_t capacity;
    } bad[] = {{"ABC", 4}, {"0G", 4}, {"0a", 4}, {"0011223344", 4}, {"00", 0}};
    for (const auto& b : bad)
        EXPECT_EQ(HexTextToBytes(out, b.capacity, b.text), -1) << b.text;
    EXPECT_EQ(HexTextToBytes(out, 4, ""), 0);
}

} // namespace
