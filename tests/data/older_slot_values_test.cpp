// The values the third conversion step gives a slot, from definitions of the
// test writer, compared with bytes written by hand from the offset tables.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"
#include "data/records/older_slot_values.h"
#include "older_file_writer.h"

namespace {

using namespace older_test;

// The block number is packed into the four-byte form in which the reader takes a definition's
// address. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
// value.
OlderDefinition Read(OlderFileWriter& writer, uint32_t block) {
    uint8_t packed[4];
    writer.Pack(block, packed);
    OlderDefinition definition;
    EXPECT_EQ(ReadOlderDefinition(writer.Reader(), writer.LayoutB(), packed, definition), 0);
    return definition;
}

TEST(OlderSlotValues, SharedVariant) {
    OlderFileWriter writer;
    // The first field has 20 bytes from offset 9 and so ends at 29, where the variable part
    // starts. The second has a length of 65000, which comes out as the unlimited character length.
    uint32_t first = writer.AddVariant1(2, 'K', 33, 29, {{0, 4, 50}, {12, 4, 51}, {3, 20, 52}}, 1,
                                        {{0, 0, 20, 9}, {0, 0, 65000, OlderVariableOffset}}, 2);
    // Counts: 7 records, 9 blocks (2 of them the definition's), highest 11,
    // 500 data bytes.
    WriteBigEndian32(7, writer.At(first).data() + 20);
    WriteBigEndian32(9, writer.At(first).data() + 24);
    WriteBigEndian32(11, writer.At(first).data() + 28);
    WriteBigEndian32(500, writer.At(first).data() + 32);
    OlderDefinition definition = Read(writer, first);

    uint8_t slot[222];
    BuildOlderSlotDefinition(definition, slot);
    // The 222 bytes are compared whole, so a byte that should stay zero is checked too. The counts
    // are big-endian: 500 is 0x01F4, stored as 1 and 0xF4 in the last two of four bytes.
    std::vector<uint8_t> golden(222, 0);
    golden[3] = 7;
    golden[7] = 11;
    golden[11] = 7; // 9 blocks less the definition's 2
    golden[14] = 0x01, golden[15] = 0xF4;
    golden[18] = 0x01, golden[19] = 0xF4;
    golden[23] = 33;
    golden[24] = 1;
    golden[25] = 1;
    golden[177] = 12; // connection 1
    EXPECT_EQ(std::vector<uint8_t>(slot, slot + 222), golden);

    // A damaged block count gives no count of record blocks: unknown.
    for (int32_t damaged : {INT32_MIN, 1}) {
        // INT32_MIN would overflow if the definition's 2 blocks were simply taken off, and 1 is
        // fewer than those 2. Both have to end as -1.
        OlderDefinition broken = definition;
        broken.blockCount = damaged;
        BuildOlderSlotDefinition(broken, slot);
        EXPECT_EQ(static_cast<int32_t>(ReadBigEndian32(slot + 8)), -1) << damaged;
    }

    OlderLayout layout = BuildOlderLayout(definition, true);
    EXPECT_EQ(layout.kind, 'K');
    EXPECT_EQ(layout.headerLength, 9);
    EXPECT_EQ(layout.variableStart, 29);
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_FALSE(layout.fields[0].variable);
    EXPECT_EQ(layout.fields[0].offset, 9);
    EXPECT_TRUE(layout.fields[1].variable);
    EXPECT_EQ(layout.fields[1].length, OlderUnlimitedCharacterLength);

    struct Expected {
        int index;
        int16_t field;
        uint8_t unique, key;
        uint32_t root;
    } expected[] = {{1, -1, 1, 4, 50}, {2, -2, 0, 4, 51}, {3, 3, 0, 20, 52}};
    // The entry with 0 becomes field -1 and is the only unique one. The entry with 12, connection
    // 1 above, becomes -2, and a plain field number stays as it is.
    for (const Expected& e : expected) {
        uint8_t index[23];
        BuildOlderIndexDefinition(definition, e.index, index);
        std::vector<uint8_t> want(23, 0);
        WriteBigEndian16(e.field, want.data());
        want[2] = e.unique;
        writer.Pack(e.root, want.data() + 8);
        WriteBigEndian32(-1, want.data() + 12);
        want[16] = e.key;
        want[17] = static_cast<uint8_t>(e.key + 4);
        // An index entry takes the key and 4 more bytes, and 510 bytes of a block are shared out
        // among them. A key of 4 gives 510 / 8 = 63 entries, a key of 20 gives 510 / 24 = 21.
        WriteBigEndian16(510 / (e.key + 4), want.data() + 18);
        WriteBigEndian16(510 / (e.key + 4), want.data() + 20);
        want[22] = 1;
        EXPECT_EQ(std::vector<uint8_t>(index, index + 23), want) << e.index;
    }
    // The first number goes into the high byte and the second into the low one: 2 * 256 + 3 = 515.
    EXPECT_EQ(OlderIndexNumber(2, 3), 515);
}

TEST(OlderSlotValues, ChainVariant) {
    OlderFileWriter writer;
    uint32_t block = writer.AddVariant0(4, 27, {{1, 4}, {5, 0}}, {{4, 1, 0, 30}, {4, 0, 9, 31}}, 120);
    // The addresses of the first record and of the end are put straight into the definition's
    // block. This has to happen before Read, which parses the block as it stands.
    PackBlockAddress(true, 1, 0, 40, writer.At(block).data() + 18);
    PackBlockAddress(true, 1, 44, 46, writer.At(block).data() + 22);
    OlderDefinition definition = Read(writer, block);
    uint8_t slot[222];
    BuildOlderSlotDefinition(definition, slot);
    EXPECT_EQ(ReadBigEndian32(slot + 0), 120u);
    EXPECT_EQ(static_cast<int32_t>(ReadBigEndian32(slot + 8)), -1); // unknown
    // This kind of definition has 120 records of 27 bytes, so the data length can be worked out as
    // 3240. The number of record blocks cannot be taken from it and is set to -1.
    EXPECT_EQ(ReadBigEndian32(slot + 12), 27u * 120u);
    EXPECT_EQ(ReadBigEndian32(slot + 16), 0u);
    EXPECT_EQ(slot[24], 1);
    EXPECT_EQ(slot[25], 0);
    EXPECT_EQ(ReadBigEndian32(slot + 174), 9u);

    OlderLayout layout = BuildOlderLayout(definition, true);
    EXPECT_EQ(layout.recordLength, 27);
    EXPECT_EQ(layout.headerLength, 9);
    EXPECT_EQ(layout.first.block, 40);
    EXPECT_EQ(layout.end.block, 46);
    EXPECT_EQ(layout.end.offset, 44);
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_EQ(layout.fields[1].offset, 5);
    // The last field starts at offset 5 and runs to the end of the record, 27 - 5 = 22 bytes.
    EXPECT_EQ(layout.fields[1].length, 22);

    uint8_t index[23];
    BuildOlderIndexDefinition(definition, 2, index);
    EXPECT_EQ(static_cast<int16_t>(ReadBigEndian16(index)), -2);
    EXPECT_EQ(index[2], 0);
}

} // namespace
