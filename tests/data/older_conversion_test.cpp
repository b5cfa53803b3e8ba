// The plan of the first conversion step of an older file, over files of the
// test writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_errors.h"
#include "data/records/older_conversion.h"
#include "older_file_writer.h"

namespace {

using namespace older_test;

// Block numbers of the fixture: header 0, names 1 and 2, definitions 3
// (variant 0) and 4 (variant 1), file information 5, reserved 6 and 7, free
// 8 and 9 (9 in use after all: a record block).
class OlderConversionTest : public ::testing::Test {
protected:
    // The calls run in the order that gives the block numbers above, because the expected values
    // of the tests name those blocks literally. A block added or moved here shifts every later
    // number.
    void SetUp() override {
        std::vector<std::string> names(60);
        names[0] = "INVOICES";
        names[1] = "CUSTOMERS";
        writer.WriteNames(names);
        writer.AddVariant0(1, 20, {{1, 4}, {5, 0}}, {{4, 1, 0, 0}});
        writer.AddVariant1(2, 'K', 12, 9, {{0, 4, 0}}, 0, {{0, 0, 4, 5}});
        uint32_t information = writer.NewBlock();
        writer.Pack(information, writer.At(0).data() + OlderHeaderFileInformation);
        // The header points to block 6 and block 6 to block 7. Writing the second link through
        // reserved - 1 works because the two blocks are made one right after the other.
        for (int i = 0; i < 2; ++i) {
            uint32_t reserved = writer.NewBlock();
            writer.At(reserved)[MarkerOffset] = 255;
            writer.At(reserved)[MarkerOffset + 1] = 253;
            if (i == 0)
                writer.Pack(reserved, writer.At(0).data() + OlderHeaderReserved);
            else
                writer.Pack(reserved, writer.At(reserved - 1).data() + OlderReservedNext);
        }
        // Block 8 is linked to block 9 first, and then 9 is marked as a record block, so a walk of
        // the free chain meets a block in use after one step.
        uint32_t free = writer.NewBlock();
        uint32_t inUse = writer.NewBlock();
        writer.Link(free, inUse);
        writer.At(inUse)[MarkerOffset] = MarkerRecordBlock;
        writer.Pack(free, writer.At(0).data() + OlderHeaderFreeChain);
        // Three is the chain head, block 8, plus the two never-used blocks of the segment, whose
        // size is 12 with 10 used.
        WriteBigEndian32(3, writer.At(0).data() + OlderHeaderFreeCount);
        WriteBigEndian32(1, writer.At(0).data() + OlderHeaderSharedBlocks);
        writer.SetSegment(1, 12, 10);
        // The header is parsed last because it is a reading of block 0 as it stands now. A test
        // that changes block 0 afterwards has to read it again.
        ASSERT_EQ(ReadOlderHeader(writer.At(0).data(), header), 0);
    }

    OlderFileWriter writer;
    OlderHeader header;
};

TEST_F(OlderConversionTest, RoomCountsFreeHeadAndNeverUsedBlocks) {
    // 16 + 2 slots; the free chain gives its head only (the next block is
    // in use), the segment its 2 never-used blocks.
    EXPECT_EQ(OlderConversionRoomMissing(writer.Reader(), header), 18 - 1 - 2);

    // A file without slots still needs 16 blocks. With size 1 and one block used nothing is spare;
    // with size 30 there are 29 spare blocks, and the answer stays at 0 instead of becoming 16 -
    // 29 = -13.
    OlderFileWriter empty;
    empty.SetSegment(1, 1, 1);
    OlderHeader emptyHeader;
    ASSERT_EQ(ReadOlderHeader(empty.At(0).data(), emptyHeader), 0);
    EXPECT_EQ(OlderConversionRoomMissing(empty.Reader(), emptyHeader), 16);
    empty.SetSegment(1, 30, 1);
    ASSERT_EQ(ReadOlderHeader(empty.At(0).data(), emptyHeader), 0);
    EXPECT_EQ(OlderConversionRoomMissing(empty.Reader(), emptyHeader), 0);
}

TEST_F(OlderConversionTest, ThePlanByHand) {
    OlderHeaderPlan plan;
    ASSERT_EQ(PlanOlderHeaderConversion(writer.Reader(), writer.At(0).data(), header, plan), 0);

    // Every byte not set here must be zero in the planned header. The counts are big-endian words,
    // so a small value shows up in the last byte only, such as byte 35 for the word at 32.
    Block golden{};
    golden[0] = '*';
    golden[1] = 1;
    writer.Pack(5, golden.data() + 12); // file information
    writer.Pack(6, golden.data() + 8);  // reserved chain
    golden[35] = 3;                     // free count
    writer.Pack(8, golden.data() + 36); // free chain
    golden[43] = 1;                     // shared blocks
    golden[83] = 12, golden[87] = 10;   // segment 1: size, used
    golden[510] = golden[511] = 255;
    EXPECT_EQ(std::vector<uint8_t>(plan.header, plan.header + BlockSize),
              std::vector<uint8_t>(golden.begin(), golden.end()));
    EXPECT_FALSE(plan.reservedCleared);

    // The old header is kept as a block of its own: its first OlderHeaderBytes bytes unchanged,
    // the rest cleared, and an end marker that tells it from the new header.
    Block preserved = writer.At(0);
    std::fill(preserved.begin() + OlderHeaderBytes, preserved.end(), 0);
    preserved[510] = preserved[511] = 251;
    EXPECT_EQ(std::vector<uint8_t>(plan.preserved, plan.preserved + BlockSize),
              std::vector<uint8_t>(preserved.begin(), preserved.end()));

    // The comparison covers order too: file information first, then the reserved chain, then the
    // name blocks. Definition blocks 3 and 4 and the free blocks 8 and 9 get no mark.
    std::vector<std::pair<int32_t, int>> marks;
    for (const OlderMarkEdit& edit : plan.marks)
        marks.emplace_back(edit.address.block, edit.marker);
    EXPECT_EQ(marks,
              (std::vector<std::pair<int32_t, int>>{{5, 252}, {6, 253}, {7, 253}, {1, 254}, {2, 254}}));
}

TEST_F(OlderConversionTest, ARepeatedStepTakesItsOwnMarks) {
    // A run that stopped after the marks and before block 0.
    writer.At(6)[MarkerOffset] = 253;
    // Both reserved blocks now carry 253 in both marker bytes instead of 255 and 253. The plan has
    // to accept either form, or a second run would drop a good chain.
    writer.At(7)[MarkerOffset] = 253;
    OlderHeaderPlan plan;
    ASSERT_EQ(PlanOlderHeaderConversion(writer.Reader(), writer.At(0).data(), header, plan), 0);
    EXPECT_FALSE(plan.reservedCleared);
    EXPECT_EQ(plan.marks.size(), 5u);
}

// Damage to the reserved chain does not stop the conversion: the plan succeeds with a zero chain
// address and says so in reservedCleared.
TEST_F(OlderConversionTest, ABrokenReservedChainIsCleared) {
    struct Case {
        const char* what;
        void (*damage)(OlderFileWriter&);
    } cases[] = {
        {"other markers", [](OlderFileWriter& w) { w.At(7)[MarkerOffset + 1] = 0; }},
        {"loop", [](OlderFileWriter& w) { w.Pack(6, w.At(7).data() + OlderReservedNext); }},
        {"self", [](OlderFileWriter& w) { w.Pack(6, w.At(6).data() + OlderReservedNext); }},
        {"unreadable", [](OlderFileWriter& w) { w.Pack(900, w.At(7).data() + OlderReservedNext); }},
    };
    for (const Case& c : cases) {
        // SetUp is called again by hand on a new writer, so that the damage of one case is not
        // carried into the next. The damage touches blocks 6 and 7 only, which leaves the parsed
        // header valid.
        writer = OlderFileWriter();
        SetUp();
        c.damage(writer);
        OlderHeaderPlan plan;
        ASSERT_EQ(PlanOlderHeaderConversion(writer.Reader(), writer.At(0).data(), header, plan), 0) << c.what;
        EXPECT_TRUE(plan.reservedCleared) << c.what;
        EXPECT_EQ(ReadBigEndian32(plan.header + HeaderReservedAddress), 0u) << c.what;
        // A chain that loops must not add marks for each round of the walk, so the number of marks
        // stays bounded.
        EXPECT_LE(plan.marks.size(), 16u) << c.what;
    }
}

// Block 900 does not exist. Unlike the reserved chain, the name chain cannot be dropped, so the
// whole plan is refused.
TEST_F(OlderConversionTest, AnUnreadableNameBlockRefuses) {
    writer.Pack(900, writer.At(1).data() + NextBlockOffset);
    OlderHeaderPlan plan;
    EXPECT_EQ(PlanOlderHeaderConversion(writer.Reader(), writer.At(0).data(), header, plan), DataFileRefused);
}

} // namespace
