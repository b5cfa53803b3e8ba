// The stored forms of older data files: header, name table, slot
// definitions of both variants, the OlderLayout and the fields of an older
// record, read from files of the test writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_errors.h"
#include "data/records/older_format.h"
#include "older_file_writer.h"

namespace {

using namespace older_test;

// Numbers from 1, so that element 0 is "SLOT1", the name WriteNames puts at slot 1.
std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("SLOT" + std::to_string(i));
    return names;
}

// Writes a header in the layout without B, then changes single bytes of it, so each later result
// hangs on the byte just changed.
TEST(OlderHeader, StatusAndMarkersDecide) {
    OlderFileWriter writer(false);
    writer.SetSegment(1, 40, 12);
    writer.SetSegment(2, 8, 3);
    uint32_t definition = writer.AddVariant0(7, 10, {{0, 0}}, {});
    OlderHeader header;
    ASSERT_EQ(ReadOlderHeader(writer.At(0).data(), header), 0);
    EXPECT_FALSE(header.layoutB);
    // The writer stores no count, only the size and used entries of segments 1 and 2. The arrays
    // count from 0, so segmentSize[1] belongs to segment 2.
    EXPECT_EQ(header.segmentCount, 2);
    EXPECT_EQ(header.segmentSize[1], 8);
    EXPECT_EQ(header.segmentUsed[0], 12);
    EXPECT_TRUE(header.SlotUsed(7));
    // Slot 8 was never set, so its four address bytes are still the zeros of a new block, which
    // mean no definition.
    EXPECT_FALSE(header.SlotUsed(8));
    RecordAddress address;
    // Slot 7 is entry 6 here, since slotTable starts at slot 1. The layout flag must be the
    // writer's own, or the packed bytes unpack to another address.
    UnpackBlockAddress(false, header.slotTable[6], address);
    EXPECT_EQ(address.segment, 1);
    EXPECT_EQ(address.block, static_cast<int32_t>(definition));

    for (uint8_t status : {'%', '&'}) {
        writer.At(0)[OlderHeaderStatus] = status;
        EXPECT_EQ(ReadOlderHeader(writer.At(0).data(), header), 0) << status;
    }
    writer.At(0)[OlderHeaderStatus] = '#';
    EXPECT_EQ(ReadOlderHeader(writer.At(0).data(), header), DataFileRefused);
    writer.At(0)[OlderHeaderStatus] = '$';
    // Clears one of the two marker bytes and leaves the other; a single wrong one is enough for a
    // refusal.
    writer.At(0)[MarkerOffset] = 0;
    EXPECT_EQ(ReadOlderHeader(writer.At(0).data(), header), DataFileRefused);
}

// The second block holds either slots 31 to 60 or slots 30 to 59. Nothing passed to ReadOlderNames
// says which, so it must tell from the entries themselves.
TEST(OlderNames, SecondBlockMayRepeatEntry30) {
    for (bool repeat : {false, true}) {
        OlderFileWriter writer;
        writer.WriteNames(Names(60), repeat);
        // Indexed by slot number, so entry 0 stays unused. A new array in each round keeps names
        // of the first form from showing up in the second.
        std::string names[61];
        // Blocks 1 and 2 are the name table because WriteNames is the first to add blocks after
        // the header, block 0.
        ReadOlderNames(writer.At(1).data(), writer.At(2).data(), names);
        EXPECT_EQ(names[1], "SLOT1");
        EXPECT_EQ(names[30], "SLOT30");
        EXPECT_EQ(names[31], "SLOT31") << repeat;
        EXPECT_EQ(names[59], "SLOT59") << repeat;
        // Thirty entries beginning with slot 30 end at 59, so the repeating form has no place for
        // slot 60 and its name comes back empty.
        EXPECT_EQ(names[60], repeat ? "" : "SLOT60");
    }
}

// Checks the writer against bytes set by hand first, then the reader against the writer, so an
// offset error shared by both would still show.
TEST(OlderDefinition, Variant0AsWritten) {
    OlderFileWriter writer;
    // Kind byte and record number (code 4 at 1), a text of 10, a number in
    // 8 bytes with parameter 2 (code 10), a date of 4 to the end.
    std::vector<Variant0Field> fields = {{1, 4}, {5, 0}, {15, 10}, {23, 3}};
    // The third index has a connected slot instead of a field offset. Root blocks 30 to 32 do not
    // exist in this file: reading a definition does not follow them.
    std::vector<Variant0Index> indexes = {{4, 1, 0, 30}, {10, 5, 0, 31}, {4, 0, 9, 32}};
    uint32_t block = writer.AddVariant0(3, 27, fields, indexes, 120);

    // The block by hand from the offset table.
    Block golden{};
    golden[3] = 4;                  // F
    golden[5] = 27;                 // L
    golden[9] = 120;                // record count
    golden[84] = 0, golden[85] = 1; // index 1's field offset
    golden[86] = 0, golden[87] = 5; // index 2's
    golden[109] = 4, golden[110] = 10, golden[111] = 4;
    golden[132] = 0, golden[133] = 9; // index 3 connects slot 9
    golden[155] = 1, golden[157] = 5, golden[159] = 15, golden[161] = 23;
    // Odd fields take the low half of a byte and even ones the high half, so codes 10 and 3 give
    // 0x3A and not 0xA3.
    golden[394] = 0x04, golden[395] = 0x3A; // nibbles: 4, 0 / 10, 3
    golden[510] = 3, golden[511] = 255;
    // The roots go through Pack because their bytes depend on the layout; blocks 30, 31 and 32
    // land at bytes 30, 34 and 38.
    for (int i = 1; i <= 3; ++i)
        writer.Pack(29 + i, golden.data() + 26 + 4 * i);
    // Compares the whole block, so a stray write into a byte that should stay zero fails too.
    EXPECT_EQ(writer.At(block), golden);

    uint8_t packed[4];
    writer.Pack(block, packed);
    OlderDefinition definition;
    ASSERT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), 0);
    EXPECT_EQ(definition.variant, 0);
    EXPECT_EQ(definition.recordLength, 27);
    // Not stored as such: it comes from the record length times the record count, 3240 here.
    EXPECT_EQ(definition.dataBytes, 27 * 120);
    // Variant 0 is written without a connection count; the one counted here is index 3, with its
    // nonzero slot.
    EXPECT_EQ(definition.connectionCount, 1);
    ASSERT_EQ(definition.indexes.size(), 3u);
    // In this variant the field of an index is its byte offset in the record, not a field number.
    EXPECT_EQ(definition.indexes[1].field, 5);
    EXPECT_EQ(definition.indexes[2].connectedSlot, 9);
    ASSERT_EQ(definition.fields.size(), 4u);
    struct Expected {
        uint8_t type, parameter;
        int32_t offset, length;
    } expected[] = {{4, 0, 1, 4}, {0, 0, 5, 10}, {1, 2, 15, 8}, {3, 0, 23, 4}};
    // Lengths are not stored either: each field runs to the next offset and the last to the record
    // length, so 5 - 1 = 4, 15 - 5 = 10, 23 - 15 = 8 and 27 - 23 = 4. Code 10 splits into type 1
    // with parameter 2.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(definition.fields[k].storedType, expected[k].type) << k;
        EXPECT_EQ(definition.fields[k].parameter, expected[k].parameter) << k;
        EXPECT_EQ(definition.fields[k].offset, expected[k].offset) << k;
        EXPECT_EQ(definition.fields[k].length, expected[k].length) << k;
    }
}

TEST(OlderDefinition, Variant0TablesOverlapAndAreBounded) {
    OlderFileWriter writer;
    // Thirteen indexes are needed for the overlap: the offset of index 13 lies at 82 + 26 = 108
    // and 109, and key lengths start at 109. The low byte 02 of 0x0102 is thus overwritten by key
    // length 6.
    std::vector<Variant0Index> indexes(13, Variant0Index{6, 0x0102, 0, 0});
    uint32_t block = writer.AddVariant0(4, 200, {{1, 4}}, indexes);
    uint8_t packed[4];
    writer.Pack(block, packed);
    OlderDefinition definition;
    ASSERT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), 0);
    ASSERT_EQ(definition.indexes.size(), 13u);
    // Index 13's field offset ends in byte 109, index 1's key length.
    EXPECT_EQ(definition.indexes[12].field, 0x0106);
    EXPECT_EQ(definition.indexes[0].keyLength, 6);

    // 120 is the limit: the offsets then fill bytes 154 to 393, right up to the type codes at 394.
    // Equal offsets are accepted.
    std::vector<Variant0Field> many(120, Variant0Field{1, 0});
    block = writer.AddVariant0(5, 200, many, {});
    writer.Pack(block, packed);
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), 0);
    // Only the count changes, in place, so the packed address still holds. A 121st offset would
    // lie in the type codes.
    WriteBigEndian16(121, writer.At(block).data() + 2);
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), SlotRecordDamaged);
    // A field offset past the record.
    block = writer.AddVariant0(6, 10, {{11, 0}}, {});
    writer.Pack(block, packed);
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), SlotRecordDamaged);
}

TEST(OlderDefinition, Variant1AlongItsChain) {
    OlderFileWriter writer;
    // The fixed fields end at 25 + 8 = 33, which is also the variable start given below. The last
    // two have no place of their own in the record.
    std::vector<Variant1Field> fields = {{0, 0, 20, 5},
                                         {1, 2, 8, 25},
                                         {0, 0, 65000, OlderVariableOffset},
                                         {18, 0, 65000, OlderVariableOffset}};
    std::vector<Variant1Index> indexes = {{0, 4, 50}, {12, 4, 51}, {1, 20, 52}};
    // These tables would fit in one block; asking for 2 makes the reader follow a link.
    uint32_t first = writer.AddVariant1(2, 0x41, 33, 33, indexes, 1, fields, 2);
    uint8_t packed[4];
    writer.Pack(first, packed);
    OlderDefinition definition;
    ASSERT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), 0);
    EXPECT_EQ(definition.variant, 1);
    EXPECT_EQ(definition.kind, 0x41);
    EXPECT_EQ(definition.definitionBlocks, 2);
    EXPECT_EQ(definition.connectionCount, 1);
    ASSERT_EQ(definition.indexes.size(), 3u);
    // With one connection stored, the first byte of the second index is read as a slot, while that
    // of the third is a field number.
    EXPECT_EQ(definition.indexes[1].connectedSlot, 12);
    EXPECT_EQ(definition.indexes[2].field, 1);
    // Stored as 24, since the writer adds 4 to each key length; the reader takes it off again.
    EXPECT_EQ(definition.indexes[2].keyLength, 20);
    ASSERT_EQ(definition.fields.size(), 4u);
    EXPECT_EQ(definition.fields[1].offset, 25);
    EXPECT_TRUE(definition.fields[2].variable);
    // Both fields store 65000; the stored type, 0 or 18, decides which unlimited length it
    // becomes.
    EXPECT_EQ(definition.fields[2].length, OlderUnlimitedCharacterLength);
    EXPECT_EQ(definition.fields[3].length, OlderUnlimitedOtherLength);
}

TEST(OlderDefinition, Variant1Bounds) {
    struct Case {
        int indexes;
        int fields;
        int blocks; // 0: as many as needed
        int16_t code;
    } cases[] = {
        {25, 255, 0, 0},                 // the field table at 248 fills 2288 bytes
        {24, 10, 0, 0},                  // directly after the index table
        {26, 1, 0, SlotRecordDamaged},   // more indexes than the table holds
        {25, 255, 4, SlotRecordDamaged}, // the chain ends before the fields do
    };
    // For 26 indexes the writer fills 25 table entries but still stores the count 26, which is
    // what the reader must refuse. With 24, the fields begin 8 bytes before 248.
    for (const Case& c : cases) {
        OlderFileWriter writer;
        std::vector<Variant1Index> indexes(static_cast<size_t>(c.indexes), Variant1Index{1, 4, 0});
        std::vector<Variant1Field> fields(static_cast<size_t>(c.fields), Variant1Field{0, 0, 4, 5});
        uint32_t first = writer.AddVariant1(1, 1, 9, 9, indexes, 0, fields, c.blocks);
        uint8_t packed[4];
        writer.Pack(first, packed);
        OlderDefinition definition;
        EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), c.code)
            << c.indexes << " " << c.fields << " " << c.blocks;
        // The fields are compared only after success; a refused definition promises nothing about
        // its contents.
        if (c.code == 0) {
            EXPECT_EQ(definition.fields.size(), static_cast<size_t>(c.fields));
        }
    }
}

TEST(OlderDefinition, DamagedChainsAndMarksEnd) {
    OlderFileWriter writer;
    std::vector<Variant1Field> fields(255, Variant1Field{0, 0, 4, 5});
    // 25 indexes and 255 fields need five blocks, the longest chain a definition can have, so the
    // loop below is cut by that limit and not by a missing link.
    uint32_t first = writer.AddVariant1(1, 1, 9, 9, std::vector<Variant1Index>(25), 0, fields);
    uint8_t packed[4];
    writer.Pack(first, packed);
    OlderDefinition definition;
    // A chain that loops on its first block ends after five blocks.
    writer.Link(first, first);
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), 0);
    EXPECT_EQ(definition.definitionBlocks, 5);
    // A link to a block that cannot be read.
    writer.Link(first, 9999);
    // The first block itself is still readable; the failure comes from the reader function
    // returning false for the next one.
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), SlotRecordDamaged);
    // Marks other than slot and 255.
    for (uint8_t slot : {uint8_t{0}, uint8_t{64}}) {
        // AddVariant0 writes a valid mark for slot 1, which is then overwritten, so nothing but
        // the mark is wrong.
        uint32_t block = writer.AddVariant0(1, 10, {{1, 4}}, {});
        writer.At(block)[MarkerOffset] = slot;
        writer.Pack(block, packed);
        EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, packed, definition), SlotRecordDamaged);
    }
    // Four zero bytes are how Pack writes "no block"; they are refused and not taken as the
    // header, block 0.
    uint8_t none[4] = {};
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), true, none, definition), SlotRecordDamaged);
}

// The form is a head of 24 bytes and 10 bytes for each field: type, variable flag, then length and
// offset in 4 bytes each, high byte first. Two fields make 44 bytes.
TEST(OlderLayoutValue, StoredFormByHand) {
    OlderLayout layout;
    layout.kind = 0x41;
    layout.recordLength = 300;
    layout.headerLength = 9;
    layout.variableStart = 29;
    layout.first = RecordAddress{1, 0, 7};
    layout.end = RecordAddress{1, 44, 9};
    layout.fields = {{32, false, 20, 9}, {38, true, 0x7FFFFFF0, 0}};
    std::vector<uint8_t> bytes = WriteOlderLayout(layout, true);
    std::vector<uint8_t> golden(44, 0);
    golden[0] = 0x41;
    golden[4] = 0x01, golden[5] = 0x2C; // 300
    golden[9] = 9;
    golden[13] = 29;
    PackBlockAddress(true, 1, 0, 7, golden.data() + 14);
    PackBlockAddress(true, 1, 44, 9, golden.data() + 18);
    golden[23] = 2;
    golden[24] = 32, golden[29] = 20, golden[33] = 9;
    // The second entry begins at 24 + 10 = 34. Its offset, bytes 40 to 43, is 0 and needs no line
    // here.
    golden[34] = 38, golden[35] = 1, golden[36] = 0x7F, golden[37] = 0xFF, golden[38] = 0xFF,
    golden[39] = 0xF0;
    EXPECT_EQ(bytes, golden);

    OlderLayout read;
    ReadOlderLayout(bytes.data(), static_cast<int32_t>(bytes.size()), true, read);
    EXPECT_EQ(read.recordLength, 300);
    EXPECT_EQ(read.end.offset, 44);
    EXPECT_EQ(read.end.block, 9);
    ASSERT_EQ(read.fields.size(), 2u);
    EXPECT_TRUE(read.fields[1].variable);
    // Too short for its fields: none.
    ReadOlderLayout(bytes.data(), 43, true, read);
    // One byte short of 44 drops both fields, though the first would fit, and clears those left
    // from the read above. The head is kept.
    EXPECT_EQ(read.recordLength, 300);
    EXPECT_TRUE(read.fields.empty());
    ReadOlderLayout(bytes.data(), 23, true, read);
    // 23 bytes do not even hold the head, so the 300 of the earlier read must be reset as well.
    EXPECT_EQ(read.recordLength, 0);
}

// Variable fields have no stored offset: they are found by walking the length prefixes from
// variableStart, so one bad prefix loses those after it. Fixed fields are checked on their own,
// which is why the last can survive, as in 8 + 4 = 12 bytes of the fourth record. There 8 +
// 0x7FFFFFFF would overflow 32 signed bits, so the length has to be held against the bytes left.
TEST(OlderRecordFields, PrefixesAreCutAtTheRecordEnd) {
    OlderLayout layout;
    layout.variableStart = 3;
    layout.fields = {
        {32, false, 2, 1}, {32, true, 0, 0}, {32, true, 0, 0}, {32, true, 0, 0}, {32, false, 4, 8}};
    struct Case {
        std::vector<uint8_t> record;
        std::vector<OlderFieldSpan> spans;
    } cases[] = {
        // 253 is a length; then a 16-bit and a 32-bit prefix.
        {{0, 'a', 'b', 2, 'x', 'y', 254, 0, 1, 'z', 255, 0, 0, 0, 0},
         {{1, 2}, {4, 2}, {9, 1}, {15, 0}, {8, 4}}},
        // The second variable field runs past the end: it and the rest are
        // empty; the fixed field past the end is empty too.
        {{0, 'a', 'b', 1, 'x', 253, 'q'}, {{1, 2}, {4, 1}, {0, 0}, {0, 0}, {0, 0}}},
        // A 16-bit prefix cut in its middle.
        {{0, 'a', 'b', 254, 0}, {{1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        // A 32-bit prefix whose length passes the end.
        {{0, 'a', 'b', 255, 0x7F, 0xFF, 0xFF, 0xFF, 'p', 'q', 'r', 's'},
         {{1, 2}, {0, 0}, {0, 0}, {0, 0}, {8, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<OlderFieldSpan> spans =
            LocateOlderFields(layout, c.record.data(), static_cast<int32_t>(c.record.size()));
        // Each field gets a span even when it is cut, so positions match those in the layout.
        ASSERT_EQ(spans.size(), c.spans.size());
        for (size_t k = 0; k < spans.size(); ++k) {
            // The offset tells two empty cases apart: a stored length of 0 keeps its place, as
            // {15, 0} in the first record, while a cut field gives {0, 0}.
            EXPECT_EQ(spans[k].offset, c.spans[k].offset) << k;
            EXPECT_EQ(spans[k].length, c.spans[k].length) << k;
        }
    }
}

} // namespace
