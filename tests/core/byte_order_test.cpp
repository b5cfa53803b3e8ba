/*
 * Tests numbers stored as bytes: big-endian writes and reads, in-place swaps, unaligned copies,
 * and a block address packed into four bytes. The packing has two layouts chosen by a flag, and
 * unpacking needs the flag used for packing.
 */
#include "core/memory/byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Bytes4 = std::array<uint8_t, 4>;

TEST(ByteOrder, BigEndianWritersAndReaders) {
    Bytes4 out{};
    WriteBigEndian32(0x01020304, out.data());
    EXPECT_EQ(out, (Bytes4{1, 2, 3, 4}));
    EXPECT_EQ(ReadBigEndian32(out.data()), 0x01020304u);
    // The value is wider than 16 bits; its top digit is dropped and 0x2345 is stored.
    WriteBigEndian16(0x12345, out.data());
    EXPECT_EQ(out[0], 0x23);
    EXPECT_EQ(out[1], 0x45);
    EXPECT_EQ(ReadBigEndian16(out.data()), 0x2345);

    Bytes4 swap{1, 2, 3, 4};
    SwapBytes32(swap.data());
    EXPECT_EQ(swap, (Bytes4{4, 3, 2, 1}));
    SwapBytes16(swap.data());
    EXPECT_EQ(swap, (Bytes4{3, 4, 2, 1}));

    uint8_t buffer[11] = {};
    double value = 2.5, back = 0;
    // Offset 3 is misaligned for a double, and 3 + 8 bytes fill the buffer of 11 exactly.
    WriteUnaligned8(&value, buffer + 3);
    ReadUnaligned8(buffer + 3, &back);
    EXPECT_EQ(back, 2.5);
}

TEST(PackedBlockAddress, HandWrittenVectors) {
    // Both layouts hold 19 bits of block, 9 of offset and 4 of segment. For block 0x50003 the low
    // half 0x0003 comes first; the other 16 bits are, from the top, block 5, segment 2, offset 3
    // (0xA403, low byte first) without the flag, and offset 3, block 5, segment 2 (0x01D2, high
    // byte first) with it.
    struct {
        bool flag;
        int16_t segment, offset;
        int32_t block;
        Bytes4 stored;
    } cases[] = {
        {false, 1, 0, 1, {0x01, 0x00, 0x00, 0x02}},
        {true, 1, 0, 1, {0x00, 0x01, 0x00, 0x01}},
        // block 0x7FFFF, offset 511, segment 15: every bit set in both forms
        {false, 15, 511, 0x7FFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {true, 15, 511, 0x7FFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        // block 0x50003, offset 3, segment 2
        {false, 2, 3, 0x50003, {0x03, 0x00, 0x03, 0xA4}},
        {true, 2, 3, 0x50003, {0x00, 0x03, 0x01, 0xD2}},
    };
    for (const auto& c : cases) {
        Bytes4 packed{};
        PackBlockAddress(c.flag, c.segment, c.offset, c.block, packed.data());
        EXPECT_EQ(packed, c.stored) << c.block << " flag " << c.flag;
        BlockAddress unpacked;
        UnpackBlockAddress(c.flag, c.stored.data(), unpacked);
        EXPECT_EQ(unpacked.segment, c.segment);
        EXPECT_EQ(unpacked.offset, c.offset);
        EXPECT_EQ(unpacked.block, c.block);
    }
}

TEST(PackedBlockAddress, RoundTripsInBothLayoutsAndTheFormsDiffer) {
    for (int32_t block : {0, 1, 65535, 65536, 300000, 524287})
        for (int16_t offset : {0, 1, 256, 511})
            for (int16_t segment : {0, 1, 9, 15}) {
                Bytes4 little{}, big{};
                PackBlockAddress(false, segment, offset, block, little.data());
                PackBlockAddress(true, segment, offset, block, big.data());
                for (bool flag : {false, true}) {
                    BlockAddress a;
                    UnpackBlockAddress(flag, flag ? big.data() : little.data(), a);
                    ASSERT_EQ(a.block, block);
                    ASSERT_EQ(a.offset, offset);
                    ASSERT_EQ(a.segment, segment);
                }
                // Some addresses are stored alike in both layouts, such as all bits clear, so the
                // difference is asked of one that gives FF FF 00 F3 and FF FF 80 79.
                if (block == 524287 && offset == 256 && segment == 9) {
                    EXPECT_NE(little, big);
                }
            }
}

} // namespace
