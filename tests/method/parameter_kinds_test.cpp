// Parameter kinds: names, bracket texts, raw texts, shortcut lists and item
// lists compiled, shown and mapped, and the compound readers on damaged
// bytes.
#include <gtest/gtest.h>

#include "core/text/character_table.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/text/field_items.h"
#include "tests/method/parameter_text_fixture.h"

using namespace parameter_text_test;

namespace {

// Runs parameter texts through compiling, showing and mapping, and compares the results with bytes
// written out by hand. The base fixture supplies the scope and the Compile, Show and Map helpers,
// so a test can compile a text and feed the stored bytes back to the other two. Item lists share
// one layout: a count byte, then for each entry its kind, its length and its data. Some tests skip
// the compiler and give hand-built lists straight to the entry readers and writers, which rely on
// that layout.
class ParameterKinds : public ParameterTextTest {};

// The separator goes before each piece but the first, so "1" three times with ";" gives "1;1;1",
// and zero times gives an empty string.
std::string Repeat(const std::string& piece, int times, const std::string& between) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += (i > 0 ? between : "") + piece;
    return text;
}

} // namespace

TEST_F(ParameterKinds, EmptyTextStoresNothingAndShowsNothing) {
    // Kind 21 is left out of this loop because its empty text still stores two bytes, checked
    // below.
    for (int16_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 16, 28, 32, 60, 61, 62, 63, 200}) {
        Compiled compiled = Compile(kind, "");
        EXPECT_EQ(compiled.error, 0) << kind;
        EXPECT_TRUE(compiled.bytes.empty()) << kind;
        EXPECT_EQ(Show(kind, {}), "") << kind;
    }
    EXPECT_EQ(Compile(21, "").bytes, (Bytes{21, 0}));
    // A kind that stores nothing keeps nothing of its text.
    EXPECT_TRUE(Compile(2, "1+2").bytes.empty());
    EXPECT_TRUE(Compile(40, "abc").bytes.empty());
}

TEST_F(ParameterKinds, NamesAndBracketTexts) {
    // Kind 0 keeps an opening bracket as the character itself, while kind 14 stores 31 in its
    // place. Inside the brackets an operator becomes a token, so "1+2" is '1', 1, '2'. A "]"
    // between quotes (39) does not close the bracket.
    struct Case {
        int16_t kind;
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        {0, "a[[b", B("a[[b"), "a[[b"},
        {14, "a[[b", {'a', 31, '[', 'b'}, "a[[b"},
        {0, "Win[1+2]x", {'W', 'i', 'n', '[', '1', 1, '2', ']', 'x'}, "Win[1+2]x"},
        {14, "Win[1+2]x", {'W', 'i', 'n', 31, '1', 1, '2', ']', 'x'}, "Win[1+2]x"},
        // The missing "]" is supplied.
        {0, "x[1", {'x', '[', '1', ']'}, "x[1]"},
        {0, "a[']']b", {'a', '[', 39, ']', 39, ']', 'b'}, "a[']']b"},
        {14, "[[x", {31, '[', 'x'}, "[[x"},
        {16, " raw [text] ", B(" raw [text] "), " raw [text] "},
    };
    // The ASSERT ends the test at the first text that fails to compile, since its bytes would mean
    // nothing; the EXPECTs let the remaining cases run.
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.kind, c.text);
        ASSERT_EQ(compiled.error, 0) << c.text;
        EXPECT_EQ(compiled.bytes, c.bytes) << c.kind << " " << c.text;
        EXPECT_EQ(Show(c.kind, compiled.bytes), c.shown) << c.kind << " " << c.text;
    }
    // The "+" lacks its right operand. The "ab" before the bracket was good, yet no partial bytes
    // may come out.
    Compiled broken = Compile(0, "ab[1+]");
    EXPECT_EQ(broken.error, ErrorOperandOrOperator);
    EXPECT_TRUE(broken.bytes.empty());
}

TEST_F(ParameterKinds, ShortcutLists) {
    Compiled calculation = Compile(21, "1+2");
    ASSERT_EQ(calculation.error, 0);
    // After the leading 21 comes a byte that is 0 for the empty text and 1 here, then the
    // calculation itself.
    EXPECT_EQ(calculation.bytes, (Bytes{21, 1, '1', 1, '2'}));
    EXPECT_EQ(Show(21, calculation.bytes), "1+2");
    // The error range counts from zero and its end is exclusive: 0 to 2 covers "+1", not the whole
    // text.
    Compiled bad = Compile(21, "+1 x");
    EXPECT_EQ(bad.error, ErrorBadShortcutOrCalculation);
    EXPECT_EQ(bad.errorStart, 0);
    EXPECT_EQ(bad.errorEnd, 2);
    // An error further on is the calculation's own.
    EXPECT_EQ(Compile(21, "1++ x").error, ErrorOperandOrOperator);
    Compiled keys = Compile(21, "F5 F6");
    ASSERT_EQ(keys.error, 0);
    ASSERT_EQ(keys.bytes.size(), 6u);
    EXPECT_EQ(Show(21, keys.bytes), "F5 F6");
    // All six stored bytes form a single run: its code 5 stands at the first byte, zeros at the
    // other five, and then comes the four-byte end run.
    EXPECT_EQ(Map(21, keys.bytes), (Bytes{5, 0, 0, 0, 0, 0, 21, 0, 0, 0}));
    Compiled notKey = Compile(21, "F5 nokey");
    EXPECT_EQ(notKey.error, ErrorBadShortcut);
    EXPECT_EQ(notKey.errorStart, 3);
    EXPECT_EQ(notKey.errorEnd, 8);
}

TEST_F(ParameterKinds, ItemListsOfEveryShape) {
    // Read the bytes as a count, then kind, length and data for each entry. "1;;2" is 3 entries:
    // 1, 1, '1', then 16, 0 for the empty one, then 1, 1, '2'. Where a list has a head, the head
    // is counted too, so "1 (2;3)" also starts with 3.
    struct Case {
        int16_t kind;
        const char* text;
        Bytes bytes;
        const char* shown;
    } cases[] = {
        // Two separators in a row keep an empty entry.
        {9, "1;;2", {3, 1, 1, '1', 16, 0, 1, 1, '2'}, "1;;2"},
        {11, "NAME;1", {2, 2, 2, 0x87, 1, 1, 1, '1'}, "Orders:NAME;1"},
        {5, "1 (2;3)", {3, 1, 1, '1', 1, 1, '2', 1, 1, '3'}, "1 (2;3)"},
        {5, "(2;3)", {3, 1, 0, 1, 1, '2', 1, 1, '3'}, "(2;3)"},
        {5, "7", {1, 1, 1, '7'}, "7"},
        {4, "Head (NAME)", {}, ""},
        // An empty head before the bracket is an empty calculation.
        {8, "(1;2)", {3, 1, 0, 1, 1, '1', 1, 1, '2'}, "(1;2)"},
        {8, "1;2", {3, 16, 0, 1, 1, '1', 1, 1, '2'}, "(1;2)"},
        // With and without the brackets: the same entries, no head.
        {62, "(1;2)", {2, 1, 1, '1', 1, 1, '2'}, "1;2"},
        {62, "1;2", {2, 1, 1, '1', 1, 1, '2'}, "1;2"},
        {6, "NAME (CITY)", {}, ""},
        // The head option sits outside the first entry's length.
        {63, "Win /all", {1, 0, 3, 40, 'W', 'i', 'n'}, "Win/all"},
        {63, "Win / EACH", {1, 0, 3, 39, 'W', 'i', 'n'}, "Win/each"},
        {63, "Win", {1, 0, 3, 38, 'W', 'i', 'n'}, "Win"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(c.kind, c.text);
        ASSERT_EQ(compiled.error, 0) << c.kind << " " << c.text << " " << compiled.errorStart << "-"
                                     << compiled.errorEnd;
        if (c.kind == 4 || c.kind == 6)
            continue; // their heads are names or calculations of their own
        EXPECT_EQ(compiled.bytes, c.bytes) << c.kind << " " << c.text;
        EXPECT_EQ(Show(c.kind, compiled.bytes), c.shown) << c.kind << " " << c.text;
    }
    // The head is stored as plain text (kind 0, length 4) and the item as a reference (kind 2,
    // length 2). Showing adds the class name, so the text does not come back exactly as typed.
    Compiled head = Compile(4, "Head (NAME)");
    EXPECT_EQ(head.bytes, (Bytes{2, 0, 4, 'H', 'e', 'a', 'd', 2, 2, 0x87, 1}));
    EXPECT_EQ(Show(4, head.bytes), "Head (Orders:NAME)");
    // Offset 10 is the ";" and offset 11 the "1", so the reported range lies on the separator
    // before the item that is no reference.
    Compiled notReference = Compile(6, "NAME (CITY;1)");
    EXPECT_EQ(notReference.error, ErrorReferenceItemExpected);
    EXPECT_EQ(notReference.errorStart, 10);
    EXPECT_EQ(notReference.errorEnd, 11);
    Compiled afterOption = Compile(63, "Win /all x");
    EXPECT_EQ(afterOption.error, ErrorBadNumber);
    EXPECT_EQ(afterOption.errorStart, 9);
    EXPECT_EQ(afterOption.errorEnd, 10);
}

TEST_F(ParameterKinds, EntryHeadersAtTheirLimits) {
    // A string of n characters stores n + 2 bytes.
    Compiled short255 = Compile(11, "'" + std::string(253, 'x') + "'");
    ASSERT_EQ(short255.error, 0);
    // 253 characters and two quotes make 255 bytes, the largest length a single byte can hold, so
    // the header stays at two bytes.
    ASSERT_EQ(short255.bytes.size(), 1u + 2 + 255);
    EXPECT_EQ(short255.bytes[1], 1);
    EXPECT_EQ(short255.bytes[2], 255);
    Compiled long256 = Compile(11, "'" + std::string(254, 'x') + "';1");
    ASSERT_EQ(long256.error, 0);
    // One byte more needs the long header: the kind with its top bit set (0x81), then the length
    // in two bytes, high byte first, here 1, 0 for 256. The last 3 bytes are the short entry for
    // "1".
    ASSERT_EQ(long256.bytes.size(), 1u + 3 + 256 + 3);
    EXPECT_EQ(long256.bytes[1], 0x81);
    EXPECT_EQ(long256.bytes[2], 1);
    EXPECT_EQ(long256.bytes[3], 0);
    EXPECT_EQ(Show(11, long256.bytes), "'" + std::string(254, 'x') + "';1");
    uint8_t kind = 0;
    int32_t offset = 0, length = 0;
    // Finding the second entry means stepping over the first, so a wrongly read long header would
    // show up here as a wrong offset.
    ASSERT_TRUE(LocateSubParameter(2, long256.bytes.data(), static_cast<int32_t>(long256.bytes.size()), kind,
                                   offset, length, false));
    EXPECT_EQ(offset, 1 + 3 + 256 + 2);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(GetCompoundLength(long256.bytes.data(), 0, static_cast<int32_t>(long256.bytes.size())),
              static_cast<int32_t>(long256.bytes.size()));
}

TEST_F(ParameterKinds, AListHoldsAt255Items) {
    // The count is one byte, so 255 is the highest number of items it can state.
    Compiled most = Compile(11, Repeat("1", 255, ";"));
    ASSERT_EQ(most.error, 0);
    EXPECT_EQ(most.bytes[0], 255);
    Compiled tooMany = Compile(11, Repeat("1", 256, ";"));
    EXPECT_EQ(tooMany.error, ErrorTooManyItems);
    // Each item and its separator take two characters, so item 256 starts at 255 * 2 = 510.
    EXPECT_EQ(tooMany.errorStart, 510);
    EXPECT_TRUE(tooMany.bytes.empty());
}

TEST_F(ParameterKinds, AListFunctionWithALongItemIsMeasuredWhole) {
    // columnlist( with one entry of 300 bytes, then the closing bracket and
    // "+1" after it.
    Bytes item(300, 'z');
    // Offset 0 is the function, 1 the count, 2 to 4 the long header (1, 44 is 256 + 44 = 300), 5
    // to 304 the entry's data, 305 the closing bracket (6), then "+" and '1'.
    Bytes calculation = Join({{87, 1, 0x80 | 12, 1, 44}, item, {6, 1, '1'}});
    const int32_t size = static_cast<int32_t>(calculation.size());
    // Measuring starts at the count byte at offset 1, not at the function before it: count 1,
    // header 3, data 300.
    EXPECT_EQ(GetCompoundLength(calculation.data(), 1, size), 1 + 3 + 300);
    Bytes map = Map(1, calculation);
    // The map has one byte for each stored byte, so the bracket's run is found at the bracket's
    // own offset, 305. A length read wrongly would put this code elsewhere.
    EXPECT_EQ(map[1 + 1 + 3 + 300], RunListClose);
    EXPECT_EQ(map[size - 2], RunStructure);
    EXPECT_EQ(map[size], RunEnd);
}

TEST_F(ParameterKinds, CompoundReadersStayInsideTheBytes) {
    // Entry 1 is sound. Entry 2 starts at offset 4 with its data at 6, and the list ends at 7.
    Bytes list = {2, 1, 1, '1', 1, 9, '2'};
    const int32_t size = static_cast<int32_t>(list.size());
    uint8_t kind = 0;
    int32_t offset = 0, length = 0;
    EXPECT_EQ(GetSubParameterCount(list.data(), size), 2);
    EXPECT_FALSE(LocateSubParameter(3, list.data(), size, kind, offset, length, false));
    // A failed search leaves offset and length at zero, so a caller that goes on to use them gets
    // an empty range.
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(LocateSubParameter(0, list.data(), size, kind, offset, length, false));
    EXPECT_FALSE(LocateSubParameter(1, nullptr, 0, kind, offset, length, false));
    // The second entry claims 9 bytes where one remains.
    ASSERT_TRUE(LocateSubParameter(2, list.data(), size, kind, offset, length, false));
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(Show(9, list), "1;2");
    // A sub-parameter kind shows its entry; a missing one shows nothing.
    EXPECT_EQ(Show(128, list), "1");
    // Kinds from 128 up pick an entry by number: 128 is the first, 129 the second, and 130 would
    // be a third that this list does not have.
    EXPECT_EQ(Show(129, list), "2");
    EXPECT_EQ(Show(130, list), "");
    // The services of the data layer read the same entries at a position.
    Bytes placed = Join({{0xAA, 0xBB}, list});
    int32_t start = 0, end = 0;
    EXPECT_EQ(CountSubParameters(placed.data(), static_cast<int32_t>(placed.size()), 2), 2);
    ASSERT_TRUE(
        LocateSubParameter(placed.data(), static_cast<int32_t>(placed.size()), 2, 1, start, end, kind));
    // Start and end count from the beginning of the buffer, not of the list: 2 bytes in front, 1
    // count and 2 header bytes give 5, and the end is exclusive.
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(kind, 1);
}

TEST_F(ParameterKinds, RunMaps) {
    // A run's code stands at its first byte and zeros at the bytes that continue it, so "abc" maps
    // to 1, 0, 0. The end run 21, 0, 0, 0 follows even when nothing is stored.
    EXPECT_EQ(Map(16, B("abc")), (Bytes{1, 0, 0, 21, 0, 0, 0}));
    EXPECT_EQ(Map(16, {}), (Bytes{21, 0, 0, 0}));
    // count | kind len | token | kind len | 'x' | "]"
    Compiled name = Compile(0, "a[NAME]b");
    EXPECT_EQ(Map(0, name.bytes), (Bytes{1, 5, 2, 0, 5, 1, 21, 0, 0, 0}));
    Compiled list = Compile(9, "NAME;'x'");
    EXPECT_EQ(list.bytes, (Bytes{2, 2, 2, 0x87, 1, 1, 3, 39, 'x', 39}));
    // Count and first kind share a run (5, 0), then come the length (10) and the two-byte
    // reference (2, 0). In the second entry the quotes are structure (5) and only the x between
    // them is literal (1).
    EXPECT_EQ(Map(9, list.bytes), (Bytes{5, 0, 10, 2, 0, 5, 10, 5, 1, 5, 21, 0, 0, 0}));
    Bytes longEntry = Join({{1, 0x80 | 1, 1, 0}, Bytes(256, '7')});
    Bytes map = Map(11, longEntry);
    EXPECT_EQ(map[0], RunStructure);
    EXPECT_EQ(map[1], 0); // the entry kind goes on the count's run
    EXPECT_EQ(map[2], RunLongEntryLength);
    EXPECT_EQ(map[3], RunStructure);
    EXPECT_EQ(map[4], RunLiteral);
}

TEST_F(ParameterKinds, AppendingAndReplacingEntries) {
    MemoryBlock holder;
    ASSERT_TRUE(AppendSubParameter(1, B("1").data(), 1, holder));
    Bytes big(300, '9');
    ASSERT_TRUE(AppendSubParameter(1, big.data(), 300, holder));
    Bytes bytes(holder.Data(), holder.Data() + holder.Length());
    // Count 1, then 2 + 1 for the short entry and 3 + 300 for the long one. The second header
    // therefore starts at offset 4.
    EXPECT_EQ(bytes.size(), 1u + 2 + 1 + 3 + 300);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[4], 0x81);
    // The first entry grows past 255 bytes and takes the long header.
    ReplaceSubParameter(1, 1, big.data(), 300, holder, false);
    bytes.assign(holder.Data(), holder.Data() + holder.Length());
    EXPECT_EQ(bytes.size(), 1u + 2 * (3 + 300));
    EXPECT_EQ(bytes[1], 0x81);
    uint8_t kind = 0;
    int32_t offset = 0, length = 0;
    // The second entry has moved because the first grew in both header and data; it must still be
    // found with its full length.
    ASSERT_TRUE(
        LocateSubParameter(2, bytes.data(), static_cast<int32_t>(bytes.size()), kind, offset, length, false));
    EXPECT_EQ(length, 300);
    MakeCriterionParameter(10, 17, B("abc").data(), 3, holder);
    bytes.assign(holder.Data(), holder.Data() + holder.Length());
    // The holder's former entries are gone. The single entry has length 5: the two numbers 10 and
    // 17, then the three text bytes.
    EXPECT_EQ(bytes, (Bytes{1, 13, 5, 10, 17, 'a', 'b', 'c'}));
}

TEST_F(ParameterKinds, TranslationTouchesOnlyTheLiteralTexts) {
    Compiled name = Compile(0, "ab[NAME+'xy']c");
    ASSERT_EQ(name.error, 0);
    uint8_t shift[256];
    // A shift by one makes any wrongly translated byte visible; the cast wraps 255 round to 0.
    for (int i = 0; i < 256; ++i)
        shift[i] = static_cast<uint8_t>(i + 1);
    CharacterTable table;
    table.SetTable(1, shift);
    // Translation works in place, so it gets a copy. It swaps bytes one for one and the length
    // stays the same.
    Bytes translated = name.bytes;
    table.TranslateTextRuns(translated.data(), static_cast<int32_t>(translated.size()), 0);
    // Name text and string contents move on by one; the bracket, token,
    // operator and quotes stay.
    EXPECT_EQ(translated, (Bytes{'b', 'c', '[', 0x87, 1, 1, 39, 'y', 'z', 39, ']', 'd'}));
}
