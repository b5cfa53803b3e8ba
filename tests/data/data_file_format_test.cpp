// The bytes of a data file: packed addresses, new headers, segment names.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/counted_string.h"
#include "data/files/data_file_format.h"

namespace {

struct PackedCase {
    int16_t segment;
    int16_t entry;
    int32_t block;
    uint8_t layoutA[4];
    uint8_t layoutB[4];
};

// Worked by hand from the two layouts: A is block low word little-endian,
// then entry | segment << 9 | block high bits << 13 little-endian; B is block
// low word big-endian, then segment | block high bits << 4 | entry << 7
// big-endian.
const PackedCase PackedCases[] = {
    {1, 0, 1, {0x01, 0x00, 0x00, 0x02}, {0x00, 0x01, 0x00, 0x01}},
    {15, 511, 524287, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {2, 5, 0x12345, {0x45, 0x23, 0x05, 0x24}, {0x23, 0x45, 0x02, 0x92}},
    {1, 32, 10, {0x0A, 0x00, 0x20, 0x02}, {0x00, 0x0A, 0x10, 0x01}},
};

TEST(DataFileFormat, PackedAddressesInBothLayouts) {
    for (const PackedCase& item : PackedCases) {
        uint8_t packed[4];
        PackBlockAddress(false, item.segment, item.entry, item.block, packed);
        EXPECT_EQ(0, std::memcmp(packed, item.layoutA, 4)) << item.block;
        PackBlockAddress(true, item.segment, item.entry, item.block, packed);
        EXPECT_EQ(0, std::memcmp(packed, item.layoutB, 4)) << item.block;
        RecordAddress address;
        UnpackBlockAddress(false, item.layoutA, address);
        EXPECT_EQ(address.segment, item.segment);
        EXPECT_EQ(address.offset, item.entry);
        EXPECT_EQ(address.block, item.block);
        UnpackBlockAddress(true, item.layoutB, address);
        EXPECT_EQ(address.segment, item.segment);
        EXPECT_EQ(address.offset, item.entry);
        EXPECT_EQ(address.block, item.block);
    }
}

TEST(DataFileFormat, AnAddressWithoutSegmentIsNone) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    const uint8_t noSegmentA[4] = {0x05, 0x00, 0x07, 0x00}; // block 5, entry 7, segment 0
    const uint8_t noSegmentB[4] = {0x00, 0x05, 0x03, 0x80}; // block 5, entry 7, segment 0
    RecordAddress address;
    for (bool layout : {false, true}) {
        UnpackBlockAddress(layout, zero, address);
        EXPECT_EQ(address.segment, 0);
    }
    UnpackBlockAddress(false, noSegmentA, address);
    EXPECT_EQ(address.segment, 0);
    UnpackBlockAddress(true, noSegmentB, address);
    EXPECT_EQ(address.segment, 0);
}

TEST(DataFileFormat, CreateSizing) {
    struct {
        int64_t length;
        int64_t blocks;
    } cases[] = {{0, 10}, {5120, 10}, {5121, 11}, {1000000, 1954}, {268435456, 524288}, {268435457, 524289}};
    for (const auto& item : cases)
        EXPECT_EQ(BlocksForNewDataFile(item.length), item.blocks) << item.length;
}

TEST(DataFileFormat, NewHeaderMatchesTheOffsetTable) {
    // A 10-block data file, written by hand from the header table.
    uint8_t expected[512] = {};
    expected[0] = '*';
    expected[1] = 1;
    expected[35] = 9;    // free count 9 at 32
    expected[83] = 10;   // entry 1: size 10 at 80
    expected[87] = 1;    // used count 1 at 84
    expected[92] = 0x02; // 512 at 92
    expected[510] = expected[511] = 255;
    uint8_t header[512] = {};
    BuildNewHeader(header, false, 10);
    EXPECT_EQ(0, std::memcmp(header, expected, 512));

    // A large request writes 20 blocks: size 20, free count 19.
    uint8_t large[512] = {};
    BuildNewHeader(large, true, 1954);
    EXPECT_EQ(large[0], '+');
    EXPECT_EQ(ReadBigEndian32(large + HeaderFreeCount), 19u);
    EXPECT_EQ(ReadBigEndian32(large + SegmentEntryOffset(1)), 20u);
}

TEST(DataFileFormat, SegmentNames) {
    struct {
        const char* segment1;
        int segment;
        int variant;
        bool creating;
        const char* expected;
    } cases[] = {
        {"/data/orders.df1", 2, 0, false, "ORDERS.DF2"},
        {"/data/orders.df1", 9, 0, false, "ORDERS.DF9"},
        {"/data/orders.df1", 10, 0, false, "ORDERS.DF0"},
        {"/data/orders.df1", 11, 0, false, "ORDERS.DFB"},
        {"/data/orders.df1", 15, 0, false, "ORDERS.DFF"},
        {"C:\\DATA\\ORDERS.ZD1", 3, 0, false, "ORDERS.ZD3"},
        {"x.dd1.df1", 2, 0, false, "X.DD1.DF2"}, // ".DF1" is looked for first
        {"ORDERS", 2, 0, false, "ORDERS.DF2"},
        {"ORDERS", 2, 1, false, "ORDERS.ZD2"},
        {"ORDERS", 10, 2, false, "ORDERS.DD0"},
        {"ORDERS", 11, 0, true, "ORDERS.DFB"},
    };
    for (const auto& item : cases) {
        String255 name(item.segment1);
        String255 out;
        SegmentFileName(name, item.segment, item.variant, item.creating, out);
        EXPECT_STREQ(out.CText(), item.expected) << item.segment1 << " " << item.segment;
    }
    EXPECT_EQ(SegmentNameVariants(String255("a/orders.df1")), 1);
    EXPECT_EQ(SegmentNameVariants(String255("a.dd1/orders")), 3); // a folder's name does not count
}

} // namespace
