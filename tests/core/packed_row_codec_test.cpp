// The packed-row codec alone: a row written by hand from the format's offset
// table, walked by the reader and written again by the writer; the length
// prefixes and the narrowed integers; damaged rows the walk refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/packed_row_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Seen {
    int column;
    uint8_t lead;
    Bytes data;
    bool operator==(const Seen&) const = default;
};

bool Walk(const Bytes& row, std::vector<Seen>& seen) {
    seen.clear();
    return WalkPackedEntries(row.data(), static_cast<int32_t>(row.size()),
                             [&seen](int column, uint8_t lead, const uint8_t* data, int32_t count) {
                                 seen.push_back({column, lead, Bytes(data, data + count)});
                             });
}

// Header word 1 = 7; column 1 an empty text, 2 the integer 300, 3 to 5 a
// run of defaults, 6 the text "abc", 7 a long binary at address 00 00 01 02,
// 8 the integer 1, 9 the byte 5, 10 a null integer; the end byte.
const Bytes HandWritten = {
    0x04, 0x00, 0x00, 0x00, 0x07, // header length 4, word 1
    0x21,                         // column 1: empty, type 1
    0x71, 0x01, 0x2C,             // column 2: fixed, type 17 (16 bits)
    0x00, 0x03,                   // columns 3 to 5: run of defaults
    0x81, 0x03, 'a',  'b',  'c',  // column 6: variable, type 1, n = 3
    0xAC, 0x00, 0x00, 0x01, 0x02, // column 7: long value, type 12
    0xC7,                         // column 8: the integer 1
    0x67, 0x05,                   // column 9: fixed, type 7 (byte)
    0x44,                         // column 10: null, type 4
    0xE0,                         // end
};

} // namespace

TEST(PackedRowCodecTest, TheHandWrittenRowReadsAndWritesBack) {
    std::vector<Seen> seen;
    ASSERT_TRUE(Walk(HandWritten, seen));
    std::vector<Seen> expected = {
        {1, 0x21, {}},
        {2, 0x71, {0x01, 0x2C}},
        {6, 0x81, {'a', 'b', 'c'}},
        {7, 0xAC, {0x00, 0x00, 0x01, 0x02}},
        {8, 0xC7, {}},
        {9, 0x67, {0x05}},
        {10, 0x44, {}},
    };
    EXPECT_EQ(seen, expected);

    // The reader's view of single entries: sizes and where the data lies.
    PackedEntry entry;
    int32_t limit = static_cast<int32_t>(HandWritten.size()) - 1;
    ASSERT_TRUE(ReadPackedEntry(HandWritten.data(), limit, 9, entry));
    EXPECT_TRUE(IsPackedRunLead(entry.lead));
    EXPECT_EQ(entry.size, 2);
    EXPECT_EQ(PackedRunLength(HandWritten.data(), 9), 3);
    ASSERT_TRUE(ReadPackedEntry(HandWritten.data(), limit, 11, entry));
    EXPECT_EQ(PackedEntryKind(entry.lead), PackedKindVariable);
    EXPECT_EQ(PackedEntryFieldType(entry.lead), FieldTypeCharacter);
    EXPECT_EQ(entry.size, 5);
    EXPECT_EQ(entry.data, 13);
    EXPECT_EQ(entry.dataLength, 3);
    ASSERT_TRUE(ReadPackedEntry(HandWritten.data(), limit, 16, entry));
    EXPECT_TRUE(IsPackedLongValueLead(entry.lead));
    EXPECT_EQ(entry.size, 5);
    ASSERT_TRUE(ReadPackedEntry(HandWritten.data(), limit, limit, entry));
    EXPECT_TRUE(IsPackedEndLead(entry.lead));

    // Finding a column's entry: inside a run it is the run, past the last
    // entry it is the end.
    const int32_t first = 5;
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 1), 5);
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 2), 6);
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 4), 9);
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 6), 11);
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 10), 24);
    EXPECT_EQ(FindPackedColumn(HandWritten.data(), limit, first, 40), limit);

    Bytes written;
    PackedRowWriter writer(written);
    writer.BeginRow(4);
    writer.HeaderWord(1, 7);
    writer.Entry(PackedLead(PackedLeadEmpty, FieldTypeCharacter), nullptr, 0);
    writer.Integer(300);
    writer.SkipTo(6);
    const uint8_t abc[] = {'a', 'b', 'c'};
    writer.Entry(PackedLead(PackedLeadVariable, FieldTypeCharacter), abc, 3);
    const uint8_t address[] = {0x00, 0x00, 0x01, 0x02};
    writer.Entry(PackedLead(PackedLeadLongValue, FieldTypeBinary), address, 4);
    writer.Integer(1);
    writer.Integer(5);
    writer.Entry(PackedLead(PackedLeadNull, FieldTypeInteger), nullptr, 0);
    EXPECT_EQ(writer.Column(), 11);
    writer.End();
    EXPECT_EQ(written, HandWritten);
}

TEST(PackedRowCodecTest, PrefixesRunsAndNarrowedIntegers) {
    // Length prefixes: one byte to 253, FE and 16 bits to 65535, FF and 32.
    struct PrefixCase {
        int32_t length;
        Bytes prefix;
    };
    for (const PrefixCase& c :
         {PrefixCase{253, {0xFD}}, PrefixCase{254, {0xFE, 0x00, 0xFE}}, PrefixCase{65535, {0xFE, 0xFF, 0xFF}},
          PrefixCase{65536, {0xFF, 0x00, 0x01, 0x00, 0x00}}}) {
        Bytes row;
        PackedRowWriter writer(row);
        writer.BeginRow(0);
        Bytes data(static_cast<size_t>(c.length), 'x');
        writer.Entry(PackedLead(PackedLeadVariable, FieldTypeBinary), data.data(), c.length);
        writer.End();
        ASSERT_EQ(row.size(), 1 + 1 + c.prefix.size() + data.size() + 1) << c.length;
        EXPECT_EQ(Bytes(row.begin() + 2, row.begin() + 2 + static_cast<long>(c.prefix.size())), c.prefix)
            << c.length;
        std::vector<Seen> seen;
        ASSERT_TRUE(Walk(row, seen)) << c.length;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data, data);
    }

    // A gap of more columns than one run covers takes several runs.
    Bytes row;
    PackedRowWriter writer(row);
    writer.BeginRow(0);
    writer.SkipTo(300);
    writer.Integer(0);
    writer.End();
    EXPECT_EQ(row, (Bytes{0x00, 0x00, 0xFF, 0x00, 0x2C, 0x27, 0xE0}));
    std::vector<Seen> seen;
    ASSERT_TRUE(Walk(row, seen));
    EXPECT_EQ(seen, (std::vector<Seen>{{300, 0x27, {}}}));

    struct IntegerCase {
        int32_t value;
        Bytes entry;
    };
    for (const IntegerCase& c : {IntegerCase{0, {0x27}}, IntegerCase{1, {0xC7}}, IntegerCase{2, {0x67, 0x02}},
                                 IntegerCase{255, {0x67, 0xFF}}, IntegerCase{256, {0x71, 0x01, 0x00}},
                                 IntegerCase{-1, {0x71, 0xFF, 0xFF}}, IntegerCase{-32767, {0x71, 0x80, 0x01}},
                                 IntegerCase{-32768, {0x64, 0xFF, 0xFF, 0x80, 0x00}},
                                 IntegerCase{32768, {0x64, 0x00, 0x00, 0x80, 0x00}}}) {
        uint8_t lead = 0;
        uint8_t bytes[4];
        int32_t count = NarrowPackedInteger(c.value, lead, bytes);
        Bytes entry = {lead};
        for (int32_t i = 0; i < count; ++i)
            entry.push_back(bytes[i]);
        EXPECT_EQ(entry, c.entry) << c.value;
    }
}

TEST(PackedRowCodecTest, DamagedRowsAreRefused) {
    struct DamageCase {
        const char* what;
        Bytes row;
        bool sound;
    };
    const DamageCase cases[] = {
        {"the empty row", {0x00, 0xE0}, true},
        {"a lead that reads as the end", {0x00, 0x60}, true},
        {"no end byte", {0x00, 0x27, 0x27}, false},
        {"a run cut off", {0x00, 0x00}, false},
        {"text longer than the row", {0x00, 0x81, 0x05, 'a', 0xE0}, false},
        {"a 16-bit prefix cut off", {0x00, 0x81, 0xFE, 0x00}, false},
        {"a 32-bit prefix cut off", {0x00, 0x81, 0xFF, 0x00, 0x00, 0x00}, false},
        {"a long value cut off", {0x00, 0xAC, 0x00, 0x00, 0xE0}, false},
        {"a fixed value cut off", {0x00, 0x64, 0x00, 0x00, 0xE0}, false},
        {"a header longer than the row", {0x09, 0x00, 0xE0}, false},
    };
    for (const DamageCase& c : cases) {
        std::vector<Seen> seen;
        EXPECT_EQ(Walk(c.row, seen), c.sound) << c.what;
    }
}

TEST(PackedRowCodecTest, ColumnLengthCodesAreReadOnlyInsideTheRow) {
    // Each row is a header of length 0, an empty column 1 and the counted
    // entry under test at offset 2; the row ends where its bytes end.
    struct LengthCase {
        const char* what;
        Bytes code;    // the length code and its extension
        int32_t given; // data bytes present after them
        bool sound;
        int16_t prefix;
        int32_t length;
    };
    const LengthCase cases[] = {
        {"code 253", {0xFD}, 253, true, 2, 253},
        {"code 254", {0xFE, 0x01, 0x00}, 256, true, 4, 256},
        {"code 255", {0xFF, 0x00, 0x01, 0x00, 0x00}, 65536, true, 6, 65536},
        {"code 0", {0x00}, 0, true, 2, 0},
        {"no code", {}, 0, false, 0, 0},
        {"cut after code 254", {0xFE}, 0, false, 0, 0},
        {"cut after code 255", {0xFF}, 0, false, 0, 0},
        {"cut in the 16-bit extension", {0xFE, 0x01}, 0, false, 0, 0},
        {"cut in the 32-bit extension", {0xFF, 0x00, 0x01, 0x00}, 0, false, 0, 0},
        {"cut in the data of code 253", {0xFD}, 252, false, 0, 0},
        {"cut in the data of code 254", {0xFE, 0x01, 0x00}, 255, false, 0, 0},
        {"cut in the data of code 255", {0xFF, 0x00, 0x01, 0x00, 0x00}, 65535, false, 0, 0},
        {"a 32-bit length past any row", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, false, 0, 0},
    };
    const int32_t offset = 2;
    for (const LengthCase& c : cases) {
        Bytes row = {0x00, 0x21, PackedLead(PackedLeadVariable, FieldTypeBinary)};
        row.insert(row.end(), c.code.begin(), c.code.end());
        row.insert(row.end(), static_cast<size_t>(c.given), 'x');
        int32_t limit = static_cast<int32_t>(row.size());
        int16_t prefix = -1;
        int32_t length = -1;
        EXPECT_EQ(ReadPackedColumnLength(row.data(), limit, offset, prefix, length), c.sound) << c.what;
        EXPECT_EQ(prefix, c.prefix) << c.what;
        EXPECT_EQ(length, c.length) << c.what;

        // The entry reader takes the same view of the entry.
        PackedEntry entry;
        ASSERT_EQ(ReadPackedEntry(row.data(), limit, offset, entry), c.sound) << c.what;
        if (c.sound) {
            EXPECT_EQ(entry.data, offset + c.prefix) << c.what;
            EXPECT_EQ(entry.dataLength, c.length) << c.what;
            EXPECT_EQ(entry.size, c.prefix + c.length) << c.what;
        }
        // With the end byte the whole row walks exactly when the entry is
        // sound.
        row.push_back(PackedEndByte);
        std::vector<Seen> seen;
        EXPECT_EQ(Walk(row, seen), c.sound) << c.what;
    }
}
