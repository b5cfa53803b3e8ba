// Older search-class records: read through the older-library reader in
// both byte orders, their element walks and attributes, the older parameter
// texts turned into the current token form, and the conversion of a whole
// class into item lines.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/rows/record_definition.h"
#include "library/content/line_item_reader.h"
#include "library/content/old_search_record.h"
#include "library/older/old_library_reader.h"
#include "method/store/class_method_table.h"
#include "method/text/parameter_kinds.h"
#include "tests/library/library_fixture.h"
#include "tests/library/old_library_writer.h"

namespace {

// The text passes through std::string, so a literal would end at its first zero byte. Sequences
// that contain zeros are therefore written as number lists in the tests below.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// An older compound block of one comparison: the extra leading byte, the
// count, then kind 13, the length, the code, the value kind and the text.
std::vector<uint8_t> OldComparison(uint8_t code, uint8_t valueKind, const std::string& text) {
    // The length byte counts the code, the value kind and the text. For "a_b%" it is 2 + 4 = 6,
    // and the text starts at index 6 of the block. Being one byte, it limits the text to 253
    // characters.
    std::vector<uint8_t> block{9, 1, 13, static_cast<uint8_t>(2 + text.size()), code, valueKind};
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

// The token form of a reference of the address to a group and field.
std::vector<uint8_t> TokenOf(const ItemAddress& address, int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    MakeVariableReference(group, field, address, reference, false);
    uint8_t token[256];
    int32_t length = 0;
    // EXPECT is used because an ASSERT can only stand in a function that returns void.
    EXPECT_TRUE(reference.EncodeToken(256, token, length));
    return std::vector<uint8_t>(token, token + length);
}

// Joins a marker and one or more tokens into a single run for the expected values.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class OldSearchRecordTest : public LibraryTest {
protected:
    // The record is given back first, then its reader closes, then the libraries. A test that
    // stops at a failed assertion has skipped its own clean-up, so this must cope with either
    // state; after a normal end the release and the close simply run again.
    void TearDown() override {
        m_record.Release();
        m_reader.Close();
        CloseAll();
        LibraryTest::TearDown();
    }

    // A writer library holding the search record; the record is opened.
    void OpenRecord(const OldSearchBuilder& builder, bool otherOrder) {
        OldLibraryWriter writer;
        writer.otherOrder = otherOrder;
        OldClassSpec spec{"FIND", "", 4, 0, builder.Build(otherOrder), false, 0};
        // The builder has already laid the record out in the wanted byte order, so the writer is
        // told to store it as it comes and not turn it a second time.
        spec.storedOrder = true;
        writer.classes.push_back(spec);
        std::vector<uint8_t> bytes = writer.Build();
        {
            std::ofstream out(Path("OLD.LBS"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        String255 folder = Folder();
        ASSERT_EQ(m_reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, false, false, nullptr), 0);
        int16_t error = -1;
        m_record.Release();
        // The item number is taken from the writer after Build and belongs to the only class in
        // the file.
        m_record.OpenFromOldLibrary(m_reader, writer.items[0], &error);
        ASSERT_EQ(error, 0);
    }

    // The sample class: options, a referenced file class, a comment, a
    // condition with every attribute, an AND and an OR, an empty line.
    static OldSearchBuilder Sample(bool otherOrder = false) {
        OldSearchBuilder builder;
        OldDefinitionBuilder variables;
        variables.fields.push_back({"COUNT", "10", 26, 0, 4, false, 0});
        variables.fields.push_back({"NAME", "", 21, 0, 30, false, 0});
        builder.prefix = variables.Build(otherOrder);
        // Tag 80 starts a new line, and its first number tells what the line is: above 0 a
        // condition on that group, -1 an AND, -2 an OR, -3 a comment and 0 an empty line. For a
        // connective the second number is the level.
        builder.AddOptions(true, false, 250)
            .Add(64, 3, 0)
            .Add(80, -3)
            .AddText(83, "Customers in town")
            .Add(80, 3, 2)
            .Add(81, -4, 0xA000)
            .Add(82, 0, 0x4000)
            .AddData(96, OldComparison(21, 0, "a_b%"))
            .AddText(84, "four")
            .AddText(85, "five")
            .Add(200)
            .Add(80, -1, 0)
            .Add(80, 3, 5)
            .Add(80, -2, 1)
            .Add(80, 0);
        return builder;
    }

    OldLibraryReader m_reader;
    OldSearchRecord m_record;
};

// Runs the same checks on both byte orders, so no expected value may depend on the order the
// record was stored in. Asking for attributes must leave the selected element where it was.
TEST_F(OldSearchRecordTest, ElementsAndAttributesReadAlikeInEitherOrder) {
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        OldSearchBuilder builder = Sample(other);
        // Data of more than 0xFFFE bytes is held behind a 32-bit length.
        builder.AddData(84, std::vector<uint8_t>(70000, 'x'), 0, 0, true);
        OpenRecord(builder, other);
        ASSERT_EQ(m_record.Count(), 16);
        // Both flags start as the opposite of what the record holds, so a call that wrote nothing
        // would fail the checks.
        bool first = false, second = true;
        int32_t value = 0;
        m_record.GetOptions(first, second, value);
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(value, 250);
        m_record.SelectElement(5);
        EXPECT_TRUE(m_record.IsConditionHead());
        int16_t a = 0, b = 0;
        m_record.HeadWords(a, b);
        EXPECT_EQ(a, 3);
        EXPECT_EQ(b, 2);
        uint8_t position = 0;
        bool flags[4];
        // Tag 81 holds -4 and 0xA000. The position is the number without its sign, 4, and the four
        // top bits of the second word, 1010, give the flags from the highest bit down.
        ASSERT_TRUE(m_record.GetPosition(position, flags));
        EXPECT_EQ(position, 4);
        EXPECT_TRUE(flags[0]);
        EXPECT_FALSE(flags[1]);
        EXPECT_TRUE(flags[2]);
        EXPECT_FALSE(flags[3]);
        // Tag 82 holds 0x4000, which has bit 14 set and bit 15 clear.
        EXPECT_TRUE(m_record.Flag14());
        EXPECT_FALSE(m_record.Flag15());
        String255 text;
        ASSERT_TRUE(m_record.GetText4(text));
        EXPECT_EQ(Text(text), "four");
        ASSERT_TRUE(m_record.GetText5(text));
        EXPECT_EQ(Text(text), "five");
        const uint8_t* data = nullptr;
        int32_t length = 0;
        ASSERT_TRUE(m_record.GetConditionData(data, length));
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), OldComparison(21, 0, "a_b%"));
        // The getters above walked on to the attributes in elements 6 to 10, yet the selection has
        // to be back on the head, or the next getter would start in the wrong place.
        EXPECT_EQ(m_record.CurrentElement(), 5);
        // The long text after the last head belongs to it.
        m_record.SelectElement(15);
        ASSERT_TRUE(m_record.GetText4(text));
        // The element holds 70000 bytes, and a String255 takes the first 255 of them.
        EXPECT_EQ(text.Length(), 255);
        // Tag 200 ends the run of attributes: the AND head owns none.
        m_record.SelectElement(12);
        // Element 12 is directly followed by the next head, so there is nothing to find; the text
        // "four" of the condition before it must not be picked up.
        EXPECT_FALSE(m_record.GetText4(text));
        m_record.SelectElement(3);
        ASSERT_TRUE(m_record.GetCommentText(text));
        EXPECT_EQ(Text(text), "Customers in town");
        EXPECT_EQ(OldSearchRecord::DataKind(96), 7);
        EXPECT_EQ(OldSearchRecord::DataKind(84), 16);
        // The record and the reader are closed inside the loop because the next pass writes the
        // same file name again.
        m_record.Release();
        m_reader.Close();
    }
}

// Damages the last text of a valid record and checks that the loss stays local: the text before it
// still reads, and the damaged one gives an empty text.
TEST_F(OldSearchRecordTest, DataThatRunsPastTheElementDataReadsAsNone) {
    OldSearchBuilder builder;
    builder.Add(80, 1, 1).AddText(84, "abc").AddText(85, "xyz");
    std::vector<uint8_t> record = builder.Build();
    // The second text's length: a 32-bit length far beyond the record.
    size_t data = record.size() - 5;
    // A 32-bit length needs four more bytes, and the element data length at header offset 12 must
    // grow with them, from 11 to 15. Otherwise the new length itself would lie outside the data
    // and a different check would be tested.
    record.resize(record.size() + 4);
    WriteOld32(&record[12], ReadOld32(&record[12], false) + 4, false);
    // 0xFFFF in place of the short length says that a 32-bit length follows. The value written
    // there is close to the largest signed number, so adding it to a position without care would
    // overflow.
    WriteOld16(&record[data], 0xFFFF, false);
    WriteOld32(&record[data + 2], 0x7FFFFFF0, false);
    OldLibraryWriter writer;
    writer.classes.push_back({"FIND", "", 4, 0, record, false, 0});
    std::vector<uint8_t> bytes = writer.Build();
    {
        std::ofstream out(Path("OLD.LBS"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    String255 folder = Folder();
    ASSERT_EQ(m_reader.OpenOldLibrary(nullptr, String255("OLD.LBS"), &folder, false, false, nullptr), 0);
    int16_t error = -1;
    m_record.OpenFromOldLibrary(m_reader, writer.items[0], &error);
    ASSERT_EQ(error, 0);
    m_record.SelectElement(1);
    String255 text;
    ASSERT_TRUE(m_record.GetText4(text));
    EXPECT_EQ(Text(text), "abc");
    // The element is present, so the getter answers true, but its data cannot be read and the text
    // is empty. GetElementData on the element itself answers false.
    EXPECT_TRUE(m_record.GetText5(text));
    EXPECT_TRUE(text.IsEmpty());
    m_record.SelectElement(3);
    int32_t position = 0, length = 0;
    EXPECT_FALSE(m_record.GetElementData(position, length));
}

// Options are looked for from the first element up to the first head. In the second case the
// values true, true and 7 stand behind a head and are not reached; in the third the element is
// found but has too few bytes, and those are 0xFF so that a partial read would show.
TEST_F(OldSearchRecordTest, OptionsWithoutTheirElementAreTheDefaults) {
    struct Case {
        const char* what;
        OldSearchBuilder builder;
    } cases[] = {
        {"no element", OldSearchBuilder().Add(80, 1, 1)},
        {"a head comes first", OldSearchBuilder().Add(80, 1, 1).AddOptions(true, true, 7)},
        {"seven data bytes", OldSearchBuilder().AddData(17, std::vector<uint8_t>(7, 0xFF))},
    };
    for (const Case& c : cases) {
        OpenRecord(c.builder, false);
        // Set to the opposite of the defaults, so the checks show that the defaults were really
        // written.
        bool first = true, second = false;
        int32_t value = 0;
        m_record.GetOptions(first, second, value);
        EXPECT_FALSE(first) << c.what;
        EXPECT_TRUE(second) << c.what;
        EXPECT_EQ(value, 100000) << c.what;
        m_record.Release();
        m_reader.Close();
    }
    // Tags below 64 are passed over on the way to the options.
    OpenRecord(OldSearchBuilder().Add(5).AddOptions(false, false, 3), false);
    bool first = true, second = true;
    int32_t value = 0;
    m_record.GetOptions(first, second, value);
    EXPECT_FALSE(second);
    EXPECT_EQ(value, 3);
}

// A connective gives its own level. A condition gives one more than the higher level of the
// connectives beside it: element 4 stands between an AND of level 2 and an OR of level 0 and gives
// 3, and element 6 has just the OR before it and gives 1.
TEST_F(OldSearchRecordTest, ConnectiveLevels) {
    // Heads: cond, AND level 2, cond, OR level 0, cond; and a lone cond.
    OpenRecord(
        OldSearchBuilder().Add(80, 1, 1).Add(80, -1, 2).Add(81, -1, 0).Add(80, 1, 2).Add(80, -2, 0).Add(80, 1,
                                                                                                        3),
        false);
    struct Case {
        int32_t element;
        int16_t level;
    } cases[] = {{1, 3}, {2, 2}, {4, 3}, {5, 0}, {6, 1}};
    for (Case c : cases) {
        m_record.SelectElement(c.element);
        EXPECT_EQ(m_record.ConnectiveLevel(), c.level) << c.element;
    }
    m_record.Release();
    m_reader.Close();
    // With no connective on either side there is nothing to stand under, so the level is 0.
    OpenRecord(OldSearchBuilder().Add(80, 1, 1), false);
    m_record.SelectElement(1);
    EXPECT_EQ(m_record.ConnectiveLevel(), 0);
}

// The older texts use the two wildcards the other way round, so "a_b%" becomes "a%b_". Codes 15
// and 21 are changed and code 20 is not; value kind 5 blocks the change as well. Text in square
// brackets is left alone for value kind 0 but changed for 17.
TEST(OldSearchTexts, WildcardsOfPatternComparisons) {
    struct Case {
        uint8_t code;
        uint8_t valueKind;
        const char* before;
        const char* after;
    } cases[] = {
        {21, 0, "a_b%", "a%b_"},     {15, 16, "%x_", "_x%"},   {21, 0, "[x_]", "[x_]"},
        {21, 0, "a%[x_]", "a_[x_]"}, {21, 17, "[x_]", "[x%]"}, {20, 0, "a_b%", "a_b%"},
        {21, 5, "a_b%", "a_b%"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = OldComparison(c.code, c.valueKind, c.before);
        // The result tells whether a byte was changed, not whether the block was walked, so a text
        // without a change in it gives false.
        bool changed = FixOldWildcards(block.data(), static_cast<int32_t>(block.size()));
        EXPECT_EQ(block, OldComparison(c.code, c.valueKind, c.after)) << c.before;
        EXPECT_EQ(changed, std::string(c.before) != c.after) << c.before;
    }
    // Two entries, the second cut short: the walk ends at it.
    std::vector<uint8_t> two = OldComparison(21, 0, "a_");
    two[1] = 2;
    // This entry claims 40 bytes and has four. Its characters at 12 and 13 must stay as they are,
    // while the complete entry before it, with its text at 6 and 7, is still converted.
    std::vector<uint8_t> second{13, 40, 21, 0, '_', '_'};
    two.insert(two.end(), second.begin(), second.end());
    FixOldWildcards(two.data(), static_cast<int32_t>(two.size()));
    EXPECT_EQ(two[6], 'a');
    EXPECT_EQ(two[7], '%');
    EXPECT_EQ(two[12], '_');
    // A count above what the block holds reads only what is there.
    std::vector<uint8_t> counted = OldComparison(21, 0, "_");
    // The count promises 200 entries and one is there. That one is converted, which gives true,
    // and the walk stops at the end of the block.
    counted[1] = 200;
    EXPECT_TRUE(FixOldWildcards(counted.data(), static_cast<int32_t>(counted.size())));
}

class OldEntryTextTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_address.m_library = CreateLibrary();
        m_address.m_word2 = 0x40000000 + 300;
    }
    void TearDown() override {
        CloseAll();
        LibraryTest::TearDown();
    }
    std::vector<uint8_t> Convert(int16_t kind, const std::vector<uint8_t>& text) {
        MemoryBlock out;
        // Returns a copy because the block is destroyed with this call. For an empty text the
        // pointer may be null, together with length 0.
        ConvertOldEntryText(kind, text.data(), static_cast<int32_t>(text.size()), m_address, out);
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Length());
    }
    // A compound block of kind-12 entries.
    static std::vector<uint8_t> Entries(std::initializer_list<std::vector<uint8_t>> runs) {
        MemoryBlock block;
        // Builds the expected block with the library's own append function, one entry per run, so
        // an empty list of runs gives an empty block.
        for (const auto& run : runs)
            EXPECT_TRUE(AppendSubParameter(12, run.data(), static_cast<int32_t>(run.size()), block));
        return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
    }

    ItemAddress m_address;
};

// An item "+" takes the next two bytes as group and field, "*" takes a name up to the comma, and
// "-" adds a second reference to the one before it. Each finished run becomes an entry: 2 for a
// plain reference, 26 for one with a number, 25 for a name and 24 for a pair.
TEST_F(OldEntryTextTest, NameListsBecomeTokenRuns) {
    std::vector<uint8_t> ref35 = TokenOf(m_address, 3, 5);
    std::vector<uint8_t> ref36 = TokenOf(m_address, 3, 6);
    std::vector<uint8_t> refComma = TokenOf(m_address, 3, ',');
    // The number after "/" is stored high byte first and takes at most four digits, so "123456"
    // gives 1234, which is 0x04 0xD2; other characters between digits are skipped. The top bit of
    // the group byte is dropped, so 0x83 means group 3. Group and field are read by position, so a
    // field byte of 44 is not taken for the comma it looks like.
    struct Case {
        const char* what;
        std::vector<uint8_t> text;
        std::vector<uint8_t> block;
    } cases[] = {
        {"+GF/12", Bytes("+\x03\x05/12"), Entries({Concat({{26, 0, 12}, ref35})})},
        {"+GF", Bytes("+\x03\x05"), Entries({Concat({{2}, ref35})})},
        {"top bit of the group", Bytes("+\x83\x05"), Entries({Concat({{2}, ref35})})},
        {"digits beyond 9999", Bytes("+\x03\x05/123456"), Entries({Concat({{26, 0x04, 0xD2}, ref35})})},
        {"other characters in the number", Bytes("+\x03\x05/1x2"), Entries({Concat({{26, 0, 12}, ref35})})},
        {"a field byte equal to a comma", Bytes("+\x03,,*N"),
         Entries({Concat({{2}, refComma}), {25, 1, 'N'}})},
        {"a field byte equal to a comma, numbered", Bytes("+\x03,/7"),
         Entries({Concat({{26, 0, 7}, refComma})})},
        {"*", Bytes("*NAME"), Entries({{25, 4, 'N', 'A', 'M', 'E'}})},
        {"\"/\" last is kept", Bytes("*AB/"), Entries({{25, 3, 'A', 'B', '/'}})},
        {"\"/\" first is no number", Bytes("/12,*X"), Entries({{25, 1, 'X'}})},
        {"- pairs with the reference before", Bytes("+\x03\x05,-\x03\x06"),
         Entries({Concat({{24}, ref35, ref36})})},
        {"* flushes the run before", Bytes("+\x03\x05,*B"), Entries({Concat({{2}, ref35}), {25, 1, 'B'}})},
        {"other items are skipped", Bytes("xyz,,*B"), Entries({{25, 1, 'B'}})},
        {"empty", Bytes(""), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(3, c.text), c.block) << c.what;
    // Kind 10 holds the same sort of list as kind 3 and must give the same result.
    EXPECT_EQ(Convert(10, Bytes("*NAME")), Entries({{25, 4, 'N', 'A', 'M', 'E'}}));
}

// For some kinds the older text carries one extra byte in front, which is removed; the others are
// copied unchanged. 59 and 64 are the neighbours just outside the tested 60 and 63.
TEST_F(OldEntryTextTest, OtherKindsLoseTheirFirstByteOrAreCopied) {
    for (int16_t kind : {4, 7, 9, 11, 60, 63})
        EXPECT_EQ(Convert(kind, {1, 2, 3}), (std::vector<uint8_t>{2, 3})) << kind;
    for (int16_t kind : {1, 2, 12, 59, 64})
        EXPECT_EQ(Convert(kind, {1, 2, 3}), (std::vector<uint8_t>{1, 2, 3})) << kind;
    // With no byte to remove the result stays empty and the length must not go below 0.
    EXPECT_TRUE(Convert(7, {}).empty());
}

// With the older numbering, groups 1 to 8 with field 0 become group 100 and field 230 plus the old
// group, so 3 gives 233. Groups 0 and 9 lie outside that range, a field other than 0 is an
// ordinary reference, and without the flag nothing is renumbered.
TEST_F(OldEntryTextTest, ReferencesFromOlderNumbers) {
    struct Case {
        int32_t group;
        int16_t field;
        bool numbered;
        int32_t wantGroup;
        int16_t wantField;
    } cases[] = {{3, 0, true, 100, 233}, {1, 0, true, 100, 231}, {8, 0, true, 100, 238},
                 {9, 0, true, 9, 0},     {0, 0, true, 0, 0},     {3, 5, true, 3, 5},
                 {3, 0, false, 3, 0},    {42, 7, false, 42, 7}};
    for (Case c : cases) {
        VariableReference reference;
        reference.Init();
        // A leftover value that no case expects, so a group that is not written would be noticed,
        // also in the case where 0 is wanted.
        reference.m_group = 77;
        MakeVariableReference(c.group, c.field, m_address, reference, c.numbered);
        EXPECT_EQ(reference.m_group, c.wantGroup) << c.group << " " << c.field;
        EXPECT_EQ(reference.m_field, c.wantField) << c.group << " " << c.field;
        EXPECT_EQ(reference.m_library, m_address.m_library);
        EXPECT_EQ(reference.m_word2, m_address.m_word2);
        EXPECT_EQ(reference.m_ownerObject, nullptr);
    }
}

// Follows the sample class through the whole conversion: options and referenced class, then one
// line for each head with its attributes in the columns, then the variables from the prefix. The
// results are read after closing and opening again, so they also have to survive being stored.
TEST_F(OldSearchRecordTest, AClassConvertsIntoItemLines) {
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        OpenRecord(Sample(other), other);
        // Each pass needs its own file name because the library of the first pass is still there
        // during the second.
        LibraryFile* library = CreateLibrary(other ? "NEW2.LBS" : "NEW1.LBS");
        int32_t item = Create(library, "FIND", ClassTypeSearch);
        LineItemReader reader;
        int16_t error = -1;
        reader.LineItemReaderForItem(library, item, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(ConvertOldSearchClass(m_record, reader), 0);
        reader.Close();
        // Unloaded so that the reader opened next gets the item as it was saved.
        library->UnloadItem(item);

        reader.LineItemReaderForItem(library, item, &error);
        ASSERT_EQ(error, 0);
        bool first = false, second = true;
        int32_t value = 0;
        reader.GetLineOptions(first, second, value);
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(value, 250);
        // This comes from the element with tag 64, which names file class 3.
        EXPECT_TRUE(reader.IsSubReference(3));
        // Comment, condition, AND, condition, OR; the empty line last is
        // dropped on saving.
        ASSERT_EQ(reader.UsedLineCount(false), 5);
        std::vector<int16_t> kinds;
        for (int32_t n = 1; n <= 5; ++n) {
            reader.SetCurrentLine(n);
            kinds.push_back(reader.CurrentKind());
        }
        // The kinds follow from the first number of each head: -3 gives 3, a group gives 1, -1
        // gives 4 and -2 gives 5.
        EXPECT_EQ(kinds, (std::vector<int16_t>{3, 1, 4, 1, 5}));
        String255 text;
        reader.SetCurrentLine(1);
        reader.GetColumn8Text(text, false);
        EXPECT_EQ(Text(text), "Customers in town");
        reader.SetCurrentLine(2);
        VariableReference reference;
        reference.Init();
        reader.GetReference(reference);
        EXPECT_EQ(reference.m_group, 3);
        EXPECT_EQ(reference.m_field, 2);
        reference.Clear();
        uint8_t position = 0;
        bool flags[4];
        reader.GetColumn6Bits(position, flags);
        EXPECT_EQ(position, 4);
        EXPECT_TRUE(flags[0] && !flags[1] && flags[2] && !flags[3]);
        // Flags 14 and 15 of the older record arrive as bits 0 and 1 of column 7.
        EXPECT_TRUE(reader.Column7Bit0());
        EXPECT_FALSE(reader.Column7Bit1());
        reader.GetColumn4Text(text, false);
        EXPECT_EQ(Text(text), "four");
        reader.GetColumn5Text(text, false);
        EXPECT_EQ(Text(text), "five");
        // The condition: the leading byte dropped, the wildcards swapped.
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        reader.GetDataBytes(bytes, length);
        // The expected bytes are made from the older form: the wildcards are already swapped in
        // the text, and erasing the first byte leaves the count of 1 in front.
        std::vector<uint8_t> want = OldComparison(21, 0, "a%b_");
        want.erase(want.begin());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), want);
        reader.SetCurrentLine(3);
        EXPECT_EQ(reader.GetLevel(), 0);
        reader.SetCurrentLine(5);
        EXPECT_EQ(reader.GetLevel(), 1);
        // The class's variables, their initial texts as token values.
        ClassMethodTable table;
        ASSERT_EQ(table.OpenForItem(reader), 0);
        RecordDefinition* variables = table.GetClassVariables(true);
        ASSERT_NE(variables, nullptr);
        ASSERT_EQ(variables->FieldCount(), 2);
        variables->FieldName(1, text);
        EXPECT_EQ(Text(text), "COUNT");
        variables->FieldText(1, text);
        // The initial text "10" has moved to column 7 as bytes, so the field's text must be empty
        // or the value would be held twice.
        EXPECT_TRUE(text.IsEmpty());
        uint8_t kind = 0;
        variables->FieldColumn7Bytes(1, kind, bytes, length, false);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), Bytes("10"));
        variables->FieldColumn7Bytes(2, kind, bytes, length, false);
        EXPECT_EQ(length, 0);
        // The definition belongs to the caller, and the table is closed before the reader it was
        // opened on.
        delete variables;
        table.Close();
        reader.Close();
        m_record.Release();
        m_reader.Close();
    }
}

TEST_F(OldSearchRecordTest, AnOrLevelTheNestingDoesNotAllowStaysAtZero) {
    // An OR asking for level 3 between two conditions, with no connective
    // of level 2 to stand under.
    OpenRecord(OldSearchBuilder().Add(80, 1, 1).Add(80, -2, 3).Add(80, 1, 2), false);
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "FIND", ClassTypeSearch);
    LineItemReader reader;
    int16_t error = -1;
    reader.LineItemReaderForItem(library, item, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(ConvertOldSearchClass(m_record, reader), 0);
    reader.SetCurrentLine(2);
    EXPECT_EQ(reader.CurrentKind(), LineOr);
    EXPECT_EQ(reader.GetLevel(), 0);
    reader.Close();
}

// Covers the plain path: two heads with no attributes, then tag 99, which gives no line of its
// own, then a comment head without text. Three heads therefore make three lines.
TEST_F(OldSearchRecordTest, AHeadWithoutAttributesGivesKindAndReferenceOnly) {
    OpenRecord(OldSearchBuilder().Add(80, 2, 9).Add(80, 2, 10).Add(99).Add(80, -3), false);
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "FIND", ClassTypeSearch);
    LineItemReader reader;
    int16_t error = -1;
    reader.LineItemReaderForItem(library, item, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(ConvertOldSearchClass(m_record, reader), 0);
    ASSERT_EQ(reader.UsedLineCount(false), 3);
    reader.SetCurrentLine(1);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    reader.GetDataBytes(bytes, length);
    EXPECT_EQ(length, 0);
    // Starts at a value the line does not have, so the 0 below shows that the position was
    // written.
    uint8_t position = 9;
    bool flags[4];
    reader.GetColumn6Bits(position, flags);
    EXPECT_EQ(position, 0);
    bool first = true, second = false;
    int32_t value = 0;
    reader.GetLineOptions(first, second, value);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    // The record has no options element, so the line options are the same defaults that the older
    // record reports.
    EXPECT_EQ(value, 100000);
    reader.Close();
}

} // namespace

namespace {

// The two record builders of the test writer against records laid out by
// hand from the offset tables, so that the tests above read what the older
// format holds.
TEST(OldRecordLayout, TheBuildersLayRecordsOutAsTheOffsetTablesSay) {
    // A definition of one indexed field "ID" with the second text "7".
    std::vector<uint8_t> definition(48 + 10 + 1 + 6, 0);
    definition[0] = 3;                            // version
    definition[1] = 1;                            // kind
    definition[6] = 48;                           // header length
    definition[8] = 10;                           // element array: one field
    definition[12] = 6;                           // element data: reserved byte, "ID", "7"
    definition[20] = 1;                           // entry data: the reserved byte
    definition[24] = 1;                           // field count
    definition[26] = 2;                           // class mode
    definition[32] = 4;                           // connected to file class 4
    definition[44] = 0xE8, definition[45] = 0x03; // 1000 records expected
    uint8_t* field = &definition[48];
    // In order: value type 21, length 20, indexed, key length 8, and the offset 1 of the texts,
    // which steps over the reserved byte of the element data.
    field[0] = 21, field[2] = 20, field[4] = 1, field[5] = 8, field[6] = 1;
    // The digit 7 is written as an escape because a plain 7 after the escape for 1 would be read
    // as part of it.
    std::memcpy(&definition[59], "\0\x02ID\x01\x37", 6);
    OldDefinitionBuilder builder;
    builder.fields.push_back({"ID", "7", 21, 0, 20, true, 8});
    builder.mode = 2;
    builder.connections = {4};
    EXPECT_EQ(builder.Build(), definition);

    // A search record: a condition head on group 2, field 3 and its
    // column-4 text "ab", with no prefix.
    std::vector<uint8_t> search(40 + 20 + 1 + 5, 0);
    search[0] = 3, search[1] = 4, search[6] = 40;
    search[8] = 20; // two elements
    search[12] = 5; // element data: reserved byte, length 2, "ab"
    search[20] = 1; // entry data: the reserved byte
    search[24] = 2; // element count
    uint8_t* head = &search[40];
    head[0] = 80, head[2] = 2, head[4] = 3;
    uint8_t* text = &search[50];
    text[0] = 84, text[6] = 1;
    // Unlike the texts of a definition, this one has a two-byte length, which is why a zero stands
    // between the 2 and the letters.
    std::memcpy(&search[61], "\0\x02\0ab", 5);
    EXPECT_EQ(OldSearchBuilder().Add(80, 2, 3).AddText(84, "ab").Build(), search);
    // The other order: every number turned, byte 0 marked.
    std::vector<uint8_t> other = OldSearchBuilder().Add(80, 2, 3).AddText(84, "ab").Build(true);
    // 0x43 is version 3 with the bit 0x40 that marks the other order.
    EXPECT_EQ(other[0], 0x43);
    // In the other order the low byte comes last, so each small number is looked for at the end of
    // its field: bytes 6 and 7 hold the header length, and the text's four-byte offset ends at 50
    // + 9.
    EXPECT_EQ(other[7], 40);
    EXPECT_EQ(other[25], 2);
    EXPECT_EQ(other[40 + 3], 2);
    EXPECT_EQ(other[50 + 9], 1);
    EXPECT_EQ(other[63], 2);
}

} // namespace
