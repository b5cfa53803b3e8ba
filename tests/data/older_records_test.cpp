// Records of the older layouts read from the blocks of the test writer:
// pieces of shared blocks and fixed-length records of chain blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/data_errors.h"
#include "data/records/older_records.h"
#include "older_file_writer.h"

namespace {

using namespace older_test;
using Piece = OlderFileWriter::Piece;

// A literal passed here turns into a string first and so ends at its first zero byte. Pieces that
// need special leading bytes are therefore written as byte lists instead.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string TextOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Byte 0 of a block counts used space in units of two bytes, byte 1 counts pieces. One unit is the
// block's own head and each piece needs at least one more, so 2 units with 1 piece pass while 1
// unit with 1 piece fails. The piece count may reach 24 but not 25, and 241 units pass only when
// the check is not strict.
TEST(SharedBlock, ShapesThatAreDamaged) {
    struct Case {
        uint8_t marker, used, count;
        bool strict;
        int16_t code;
    } cases[] = {
        {128, 2, 1, false, 0},    {128, 1, 1, false, 23},    {128, 0, 0, false, 23},
        {128, 240, 24, false, 0}, {128, 240, 25, false, 23}, {128, 250, 13, false, 23},
        {128, 241, 1, true, 23},  {128, 241, 1, false, 0},   {129, 0, 0, true, 0},
        {130, 2, 1, false, 23},
    };
    for (const Case& c : cases) {
        Block block{};
        block[MarkerOffset] = c.marker;
        block[0] = c.used;
        block[1] = c.count;
        SharedBlockShape shape;
        EXPECT_EQ(CheckSharedBlock(block.data(), c.strict, shape), c.code)
            << int(c.marker) << " " << int(c.used) << " " << int(c.count);
        // The used length is checked only for accepted blocks with marker 128. The accepted block
        // with marker 129 has zero in both counts.
        if (c.code == 0 && c.marker == 128) {
            EXPECT_EQ(shape.usedLength, c.used * 2);
        }
    }
}

class SharedRecordTest : public ::testing::Test {
protected:
    OlderFileWriter writer;
    OlderLayout layout;
    void SetUp() override {
        layout.kind = 'K';
        layout.recordLength = 6;
    }
    // The address names a piece by its index from 0 within the block, and the pieces must belong
    // to slot 5. The sharedBlocks argument bounds how many pieces a chain may run through, so a
    // test can lower it to end a loop early.
    int16_t Read(uint32_t block, int16_t piece, OlderRecordImage& image, int32_t sharedBlocks = 4) {
        return ReadSharedRecord(writer.Reader(), true, 5,
                                RecordAddress{1, piece, static_cast<int32_t>(block)}, sharedBlocks, layout,
                                image);
    }
};

TEST_F(SharedRecordTest, PiecesAcrossBlocks) {
    // Block B holds the last piece behind a piece of another slot; block A
    // the first, behind an empty piece.
    uint32_t b = writer.AddSharedBlock({{0xC0 | 7, 0, 0, Bytes("other")}, {0x80 | 5, 0, 0, Bytes("tail")}});
    uint32_t a = writer.AddSharedBlock({{192, 0, 0, {}}, {0x40 | 5, b, 1, Bytes("Khead.")}});
    OlderRecordImage image;
    ASSERT_EQ(Read(a, 1, image), 0);
    EXPECT_FALSE(image.rowForm);
    EXPECT_EQ(TextOf(image.data), "Khead.tail");

    // Rewritten in the row form: the mark is skipped.
    uint32_t c = writer.AddSharedBlock({{0xC0 | 5, 0, 0, {255, 255, 'r', 'o', 'w', '!'}}});
    ASSERT_EQ(Read(c, 0, image), 0);
    EXPECT_TRUE(image.rowForm);
    EXPECT_EQ(TextOf(image.data), "row!");
}

TEST_F(SharedRecordTest, BrokenChainsAreDamage) {
    OlderRecordImage image;
    // The next piece is another slot's: the record would end short.
    uint32_t other = writer.AddSharedBlock({{0xC0 | 9, 0, 0, Bytes("xx")}});
    // The link leads to an existing piece, but its mark carries slot 9 where the chain is of slot
    // 5. The read fails as a whole instead of returning the bytes gathered so far.
    uint32_t a = writer.AddSharedBlock({{0x40 | 5, other, 0, Bytes("Khead.")}});
    EXPECT_EQ(Read(a, 0, image), DataDamaged);
    // A link to a piece index the block does not have.
    uint32_t b = writer.AddSharedBlock({{0x40 | 5, other, 3, Bytes("Khead.")}});
    EXPECT_EQ(Read(b, 0, image), DataDamaged);
    // A first piece without its first mark, and a piece index out of range.
    uint32_t c = writer.AddSharedBlock({{0x80 | 5, 0, 0, Bytes("Khead.")}});
    EXPECT_EQ(Read(c, 0, image), DataDamaged);
    // The block has one piece, so index 0 fails on its missing first mark and index 1 on the
    // range.
    EXPECT_EQ(Read(c, 1, image), DataDamaged);
    // An older record shorter than the record length or of another kind.
    uint32_t d = writer.AddSharedBlock({{0xC0 | 5, 0, 0, Bytes("Kab")}, {0xC0 | 5, 0, 0, Bytes("Xabcdef")}});
    EXPECT_EQ(Read(d, 0, image), DataDamaged);
    EXPECT_EQ(Read(d, 1, image), DataDamaged);
    // A block that cannot be read.
    uint32_t e = writer.AddSharedBlock({{0x40 | 5, 4000, 0, Bytes("Khead.")}});
    EXPECT_EQ(Read(e, 0, image), DataDamaged);
}

TEST_F(SharedRecordTest, LoopsEndAfterTheBound) {
    // A piece that links to itself: 24 pieces for each shared block, then 23.
    uint32_t a = writer.NewBlock();
    writer.Blocks().pop_back();
    uint32_t built = writer.AddSharedBlock({{0x40 | 5, a, 0, Bytes("Khead.")}});
    ASSERT_EQ(built, a);
    OlderRecordImage image;
    EXPECT_EQ(Read(a, 0, image, 1), DataDamaged);
    EXPECT_EQ(Read(a, 0, image, 0), DataDamaged);
    // Two pieces that link to each other.
    uint32_t b = writer.NewBlock();
    writer.Blocks().pop_back();
    // The first piece links to block b + 1, which is the one added next, and the middle piece
    // there links back to b. At 24 pieces for each shared block, the bound of 3 lets the read take
    // 72 steps before it gives up.
    writer.AddSharedBlock({{0x40 | 5, b + 1, 0, Bytes("Khead.")}});
    writer.AddSharedBlock({{5, b, 0, Bytes("more")}});
    EXPECT_EQ(Read(b, 0, image, 3), DataDamaged);
}

TEST_F(SharedRecordTest, ACurrentBlockTakesOver) {
    uint32_t current = writer.NewBlock();
    writer.At(current)[MarkerOffset] = MarkerRecordBlock;
    // The link leads into a block with the marker of a current record block, so the older chain
    // stops there without an error. The caller gets the bytes read so far, less the row form's
    // mark, and the address at which to go on.
    uint32_t a = writer.AddSharedBlock({{0x40 | 5, current, 2, {255, 255, 'a', 'b'}}});
    OlderRecordImage image;
    ASSERT_EQ(Read(a, 0, image), 0);
    EXPECT_TRUE(image.continues);
    EXPECT_EQ(image.continuation.block, static_cast<int32_t>(current));
    EXPECT_EQ(image.continuation.offset, 2);
    EXPECT_EQ(TextOf(image.data), "ab");
}

class ChainRecordTest : public ::testing::Test {
protected:
    OlderFileWriter writer;
    OlderLayout layout;
    void SetUp() override { layout.recordLength = 10; }
    // The position is a byte offset into the block's data area here, not a piece index as in
    // shared blocks. Records of 10 bytes follow each other without gaps and may run over into the
    // next block.
    int16_t Read(uint32_t block, int16_t position, OlderRecordImage& image) {
        return ReadChainRecord(writer.Reader(), true, 3,
                               RecordAddress{1, position, static_cast<int32_t>(block)}, layout, image);
    }
};

TEST_F(ChainRecordTest, TheFirstByteTellsTheState) {
    // A chain block holds 506 data bytes, so 1100 bytes fill two blocks and 88 bytes of a third.
    // The record at 500 has 6 bytes in the first block and its last 4 at the start of the second.
    std::vector<uint8_t> bytes(1100, 0);
    // Records at 0, 10, 20, 30, 40; the one at 500 runs into the next block.
    const uint8_t firstBytes[] = {0, 192, 64, 255, 7};
    for (int k = 0; k < 5; ++k) {
        bytes[10 * k] = firstBytes[k];
        for (int i = 1; i < 10; ++i)
            bytes[10 * k + i] = static_cast<uint8_t>('a' + i);
    }
    std::vector<uint32_t> blocks = writer.AddChainBlocks(3, bytes);
    // The continued record names a chain at block 77, entry 1.
    PackBlockAddress(true, 1, 1, 77, writer.At(blocks[0]).data() + 21);
    std::memcpy(writer.At(blocks[0]).data() + 500, "\0ABCDE", 6);
    std::memcpy(writer.At(blocks[1]).data(), "FGHI", 4);

    OlderRecordImage image;
    ASSERT_EQ(Read(blocks[0], 0, image), 0);
    EXPECT_FALSE(image.rowForm);
    // In the older form the state byte stays part of the data, so all 10 bytes come back. The row
    // form drops it and returns 9.
    EXPECT_EQ(image.data.size(), 10u);
    ASSERT_EQ(Read(blocks[0], 10, image), 0);
    EXPECT_TRUE(image.rowForm);
    EXPECT_EQ(TextOf(image.data), "bcdefghij");
    ASSERT_EQ(Read(blocks[0], 20, image), 0);
    EXPECT_TRUE(image.continues);
    EXPECT_EQ(image.continuation.block, 77);
    EXPECT_EQ(TextOf(image.data), "fghij");
    EXPECT_EQ(Read(blocks[0], 30, image), DataDamaged);
    EXPECT_EQ(Read(blocks[0], 40, image), DataDamaged);
    ASSERT_EQ(Read(blocks[0], 500, image), 0);
    EXPECT_EQ(TextOf(image.data), std::string("\0ABCDEFGHI", 10));
}

TEST_F(ChainRecordTest, MarksAndLinksAreChecked) {
    // Exactly 506 bytes fill one block and leave it without a next one. A record of 10 bytes at
    // 500 then lacks 4 bytes, which only a link could supply.
    std::vector<uint8_t> bytes(506, 0);
    std::vector<uint32_t> blocks = writer.AddChainBlocks(3, bytes);
    OlderRecordImage image;
    // A record that runs past the block into none, itself, or a block of
    // another slot.
    EXPECT_EQ(Read(blocks[0], 500, image), DataDamaged);
    writer.Link(blocks[0], blocks[0]);
    EXPECT_EQ(Read(blocks[0], 500, image), DataDamaged);
    std::vector<uint32_t> other = writer.AddChainBlocks(4, bytes);
    writer.Link(blocks[0], other[0]);
    EXPECT_EQ(Read(blocks[0], 500, image), DataDamaged);
    // Slot number in 510 with 511 set, and a position past the data area.
    writer.At(blocks[0])[MarkerOffset + 1] = 3;
    EXPECT_EQ(Read(blocks[0], 0, image), DataDamaged);
    writer.At(blocks[0])[MarkerOffset + 1] = 0;
    // Clearing the byte again makes the same read succeed, so the failure before came from that
    // byte and from nothing else in the block. Valid positions are 0 to 505, which is why 506
    // fails next.
    EXPECT_EQ(Read(blocks[0], 0, image), 0);
    EXPECT_EQ(Read(blocks[0], 506, image), DataDamaged);
}

TEST(OlderRecordWalk, ChainRecordsByTheirLength) {
    OlderFileWriter writer;
    std::vector<uint32_t> blocks = writer.AddChainBlocks(3, std::vector<uint8_t>(1100, 0));
    OlderLayout layout;
    layout.recordLength = 200;
    layout.first = RecordAddress{1, 0, static_cast<int32_t>(blocks[0])};
    // Five records: at 0, 200 and 400 of the first block, then 94 and 294 of
    // the second; the end is the position after the fifth.
    layout.end = RecordAddress{1, 494, static_cast<int32_t>(blocks[1])};
    OlderRecordPosition position;
    std::vector<std::pair<int32_t, int>> seen;
    int16_t code = 0;
    // The position is both input and output: a fresh one starts at the layout's first record, and
    // each call moves it on by one. It must be kept between calls and renewed for another walk, as
    // is done below.
    while ((code = NextOlderChainRecord(writer.Reader(), true, 3, layout, 10, position)) == 0)
        seen.emplace_back(position.address.block, position.address.offset);
    EXPECT_EQ(code, DataNotFound);
    std::vector<std::pair<int32_t, int>> expected = {{static_cast<int32_t>(blocks[0]), 0},
                                                     {static_cast<int32_t>(blocks[0]), 200},
                                                     {static_cast<int32_t>(blocks[0]), 400},
                                                     {static_cast<int32_t>(blocks[1]), 94},
                                                     {static_cast<int32_t>(blocks[1]), 294}};
    EXPECT_EQ(seen, expected);

    // An end the chain never reaches, on a chain that loops: bounded.
    writer.Link(blocks[2], blocks[0]);
    layout.end = RecordAddress{1, 1, 999};
    position = OlderRecordPosition{};
    int records = 0;
    while ((code = NextOlderChainRecord(writer.Reader(), true, 3, layout, 3, position)) == 0)
        ++records;
    EXPECT_EQ(code, DataDamaged);
    // At most three records of 200 bytes can start in one block of 506, so a limit of 3 blocks
    // allows about 9 records before the walk has to report damage.
    EXPECT_LE(records, 3 * 3 + 1);
}

TEST(OlderRecordWalk, SharedRecordsByTheirFirstPieces) {
    OlderFileWriter writer;
    uint32_t a = writer.AddSharedBlock({{0xC0 | 5, 0, 0, Bytes("K1")}, {0xC0 | 6, 0, 0, Bytes("K2")}});
    // Only the third piece starts a record of slot 5: the first is the end of one and the second
    // is empty. Its link to the first block is not followed, since the walk looks for first pieces
    // and does not read the records.
    uint32_t b = writer.AddSharedBlock(
        {{0x80 | 5, 0, 0, Bytes("tail")}, {192, 0, 0, {}}, {0x40 | 5, a, 0, Bytes("K3")}});
    uint32_t current = writer.NewBlock();
    writer.At(current)[MarkerOffset] = MarkerRecordBlock;
    uint32_t c = writer.AddSharedBlock({{0xC0 | 5, 0, 0, Bytes("K4")}});
    // The count is taken after the last block was added, so the walk covers all of them, including
    // the record block it has to pass over.
    std::vector<int32_t> used = {static_cast<int32_t>(writer.Blocks().size())};
    OlderRecordPosition position;
    std::vector<std::pair<int32_t, int>> seen;
    int16_t code = 0;
    while ((code = NextOlderSharedRecord(writer.Reader(), 5, used, position)) == 0)
        seen.emplace_back(position.address.block, position.address.offset);
    EXPECT_EQ(code, DataNotFound);
    std::vector<std::pair<int32_t, int>> expected = {
        {static_cast<int32_t>(a), 0}, {static_cast<int32_t>(b), 2}, {static_cast<int32_t>(c), 0}};
    EXPECT_EQ(seen, expected);
}

TEST(SharedBlockEdits, AnEmptiedPieceKeepsItsPlace) {
    OlderFileWriter writer;
    uint32_t number = writer.AddSharedBlock(
        {{0xC0 | 5, 0, 0, Bytes("aaaa")}, {0xC0 | 5, 0, 0, Bytes("bbbbbb")}, {0xC0 | 6, 0, 0, Bytes("cc")}});
    Block& block = writer.At(number);
    // Each piece has a head of two bytes, its length in units and its mark. The units are 1 for
    // the block's head, 3 for aaaa, 4 for bbbbbb and 2 for cc, 10 in all.
    ASSERT_EQ(block[0], 1 + 3 + 4 + 2);
    bool empty = true;
    // The result is the number of data bytes removed, 6 for bbbbbb. The two-byte head of the piece
    // stays, so the indexes that links and record addresses use for later pieces remain valid.
    EXPECT_EQ(EmptySharedPiece(block.data(), 1, empty), 6);
    EXPECT_FALSE(empty);
    // The third piece moved down behind the emptied one.
    EXPECT_EQ(block[1], 3);
    EXPECT_EQ(block[0], 1 + 3 + 1 + 2);
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(block[9], 192);
    EXPECT_EQ(block[11], 0xC0 | 6);
    EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 14), "cc");
    // The space given up is cleared as well, up to the marker at 510.
    for (int i = 14; i < 510; ++i)
        ASSERT_EQ(block[i], 0) << i;
    // Emptying the last piece drops it and the empty one before it.
    EXPECT_EQ(EmptySharedPiece(block.data(), 2, empty), 2);
    EXPECT_FALSE(empty);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[0], 1 + 3);
    // The block now has a single piece, so index 1 no longer exists and the call answers -1 where
    // a removal gives a byte count.
    EXPECT_EQ(EmptySharedPiece(block.data(), 1, empty), -1);
    EXPECT_EQ(EmptySharedPiece(block.data(), 0, empty), 4);
    EXPECT_TRUE(empty);
    EXPECT_EQ(block[1], 0);
}

TEST(SharedBlockEdits, RemovingSlotsEmptiesTheirPieces) {
    OlderFileWriter writer;
    uint32_t number = writer.AddSharedBlock({{0xC0 | 5, 0, 0, Bytes("aaaa")},
                                             {0xC0 | 6, 0, 0, Bytes("bb")},
                                             {0x40 | 5, 0, 0, Bytes("cc")},
                                             {0x80 | 7, 0, 0, Bytes("dd")}});
    Block& block = writer.At(number);
    // The flags are indexed by slot number, with room for 0 to 60. Slot 0, the number an emptied
    // piece carries, stays unmarked.
    std::vector<bool> marked(61, false);
    marked[5] = true;
    marked[7] = true;
    bool empty = true;
    EXPECT_TRUE(RemoveSlotPieces(block.data(), marked, empty));
    EXPECT_FALSE(empty);
    // Pieces 1 and 3 emptied in place, 4 dropped as trailing empty, then 3.
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[3], 192);
    EXPECT_EQ(block[5], 0xC0 | 6);
    // The return value tells whether a piece was changed. The emptied pieces now carry slot 0, so
    // a second run with the same flags finds nothing to do.
    EXPECT_FALSE(RemoveSlotPieces(block.data(), marked, empty));
    marked[6] = true;
    EXPECT_TRUE(RemoveSlotPieces(block.data(), marked, empty));
    EXPECT_TRUE(empty);
}

TEST(OlderRecordWalk, OnlyRemovedRecordsLetTheStorageGo) {
    OlderFileWriter writer;
    std::vector<uint8_t> bytes(400, 0);
    for (int k = 0; k < 4; ++k)
        bytes[100 * k] = 255;
    std::vector<uint32_t> blocks = writer.AddChainBlocks(3, bytes);
    OlderLayout layout;
    layout.recordLength = 100;
    layout.first = RecordAddress{1, 0, static_cast<int32_t>(blocks[0])};
    layout.end = RecordAddress{1, 400, static_cast<int32_t>(blocks[0])};
    std::vector<int32_t> used = {static_cast<int32_t>(writer.Blocks().size())};
    EXPECT_EQ(OlderRecordsLeft(writer.Reader(), true, 3, 0, layout, used), 0);
    // One record that could not be converted stays.
    writer.At(blocks[0])[200] = 0;
    EXPECT_EQ(OlderRecordsLeft(writer.Reader(), true, 3, 0, layout, used), 1);
    // A walk that never reaches the end keeps the storage too.
    writer.At(blocks[0])[200] = 255;
    // The records start at multiples of 100, so the walk passes from 400 to 500 and never meets
    // 450. An end that is missed must not be taken for proof that no records are left.
    layout.end.offset = 450;
    EXPECT_GT(OlderRecordsLeft(writer.Reader(), true, 3, 0, layout, used), 0);

    uint32_t shared = writer.AddSharedBlock({{192, 0, 0, {}}, {0xC0 | 6, 0, 0, Bytes("K1")}});
    // The block count is renewed because the shared block was added after it was first taken; with
    // the old value the new block would lie outside the range. The layout still has its
    // unreachable end, and slot 5 gives 0 all the same, so shared records are counted by their
    // pieces.
    used[0] = static_cast<int32_t>(writer.Blocks().size());
    EXPECT_EQ(OlderRecordsLeft(writer.Reader(), true, 5, 1, layout, used), 0);
    EXPECT_EQ(OlderRecordsLeft(writer.Reader(), true, 6, 1, layout, used), 1);
    (void)shared;
}

TEST(OlderRecordWalk, TheChainBlocksToGiveBack) {
    OlderFileWriter writer;
    std::vector<uint32_t> blocks = writer.AddChainBlocks(3, std::vector<uint8_t>(1200, 0));
    OlderLayout layout;
    layout.first = RecordAddress{1, 17, static_cast<int32_t>(blocks[0])};
    // The lambda refers to the writer and the layout instead of copying them, so every call sees
    // the links as they stand at that moment. The offset of 17 in the first address does not keep
    // its block from being listed.
    auto numbers = [&](int64_t limit) {
        std::vector<int32_t> out;
        for (const RecordAddress& a : OlderChainBlocks(writer.Reader(), true, 3, layout, limit))
            out.push_back(a.block);
        return out;
    };
    std::vector<int32_t> all(blocks.begin(), blocks.end());
    EXPECT_EQ(numbers(100), all);
    // Round to the start again, or into another slot's block: it ends there.
    writer.Link(blocks[2], blocks[0]);
    EXPECT_EQ(numbers(100), all);
    std::vector<uint32_t> other = writer.AddChainBlocks(4, std::vector<uint8_t>(10, 0));
    writer.Link(blocks[1], other[0]);
    // The second block now links into slot 4. The two blocks passed before that link are still
    // listed, and the foreign one is left out, so another slot's storage is not given back.
    EXPECT_EQ(numbers(100), (std::vector<int32_t>(all.begin(), all.begin() + 2)));
    EXPECT_EQ(numbers(1).size(), 1u);
}

TEST(OlderNumber, LittleEndianWhateverTheMachine) {
    const uint8_t bytes[8] = {0, 0, 0, 0, 0, 0x40, 0x5F, 0x40}; // 125.0
    // Read from the last byte to the first, the bits are 0x405F400000000000, which is 125.0. With
    // 7 bytes there is no whole number to read and the result is 0.0.
    EXPECT_EQ(OlderNumberValue(bytes, 8), 125.0);
    EXPECT_EQ(OlderNumberValue(bytes, 7), 0.0);
}

} // namespace
