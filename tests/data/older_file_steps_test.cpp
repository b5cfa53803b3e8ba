// Opening an older data file: the header brought to this format, then the
// older slot table moved into the slot directory, over files of the test
// writer on disk. The files after each step are compared with bytes written
// by hand from the offset tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/record_buffer.h"
#include "older_file_writer.h"
#include "shell/app/program_message_box.h"
#include "tests/data/older_file_fixture.h"

namespace {

using namespace older_test;
using Bytes = std::vector<uint8_t>;

// The fixture's blocks: header 0, names 1 and 2, the definitions of slot 1
// (variant 0) in 3 and slot 2 (variant 1) in 4, the file information 5, a
// reserved block 6, the free block 7 heading the free chain, blocks 8 to 29
// never used.
constexpr int32_t FileBlocks = 30;
constexpr int32_t UsedBlocks = 8;
constexpr uint32_t NamesFirst = 1, NamesSecond = 2, DefinitionA = 3, DefinitionB = 4, Information = 5,
                   Reserved = 6, FreeHead = 7;

OlderFileWriter TwoSlotFile(int slots = 2) {
    OlderFileWriter writer(true);
    std::vector<std::string> names(60);
    for (int i = 0; i < slots; ++i)
        names[static_cast<size_t>(i)] = "SLOT" + std::to_string(i + 1);
    names[0] = "INVOICES";
    if (slots >= 2)
        names[1] = "CUSTOMERS";
    writer.WriteNames(names);
    writer.AddVariant0(1, 20, {{1, 4}, {5, 0}}, {{4, 1, 0, 0}});
    writer.AddVariant1(2, 'K', 12, 9, {{0, 4, 0}}, 0, {{0, 0, 4, 5}});
    uint32_t information = writer.NewBlock();
    for (int i = 0; i < 256; ++i)
        writer.At(information)[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    writer.Pack(information, writer.At(0).data() + OlderHeaderFileInformation);
    uint32_t reserved = writer.NewBlock();
    writer.At(reserved)[MarkerOffset] = 255;
    writer.At(reserved)[MarkerOffset + 1] = 253;
    writer.Pack(reserved, writer.At(0).data() + OlderHeaderReserved);
    uint32_t free = writer.NewBlock();
    writer.Pack(free, writer.At(0).data() + OlderHeaderFreeChain);
    // More slots than two share the definition of slot 2.
    for (int slot = 3; slot <= slots; ++slot)
        writer.SetSlot(slot, DefinitionB);
    WriteBigEndian32(1 + FileBlocks - UsedBlocks, writer.At(0).data() + OlderHeaderFreeCount);
    WriteBigEndian32(0, writer.At(0).data() + OlderHeaderSharedBlocks);
    writer.SetSegment(1, FileBlocks, UsedBlocks);
    while (writer.Blocks().size() < static_cast<size_t>(FileBlocks))
        writer.NewBlock();
    return writer;
}

Bytes Image(OlderFileWriter& writer) {
    Bytes bytes;
    for (const Block& block : writer.Blocks())
        bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

uint8_t* BlockOf(Bytes& image, uint32_t block) {
    return image.data() + static_cast<size_t>(block) * BlockSize;
}

void PackB(uint32_t block, uint8_t* out) {
    PackBlockAddress(true, 1, 0, static_cast<int32_t>(block), out);
}

// The file after the first step, by hand: the current header, the older
// header preserved in the free block it took, and the marks.
Bytes AfterFirstStep(const Bytes& before) {
    Bytes image = before;
    uint8_t* header = BlockOf(image, 0);
    std::fill(header, header + BlockSize, 0);
    header[HeaderStatus] = '*';
    header[HeaderLayout] = 1;
    PackB(Reserved, header + HeaderReservedAddress);
    PackB(Information, header + HeaderFileInformation);
    WriteBigEndian32(FileBlocks - UsedBlocks, header + HeaderFreeCount); // the free block taken
    PackB(FreeHead, header + HeaderPreservedOlderHeader);
    WriteBigEndian32(FileBlocks, header + HeaderSegmentTable);
    WriteBigEndian32(UsedBlocks, header + HeaderSegmentTable + 4);
    header[510] = header[511] = 255;
    uint8_t* preserved = BlockOf(image, FreeHead);
    std::copy(before.begin(), before.begin() + OlderHeaderBytes, preserved);
    preserved[510] = preserved[511] = 251;
    for (uint32_t names : {NamesFirst, NamesSecond})
        BlockOf(image, names)[510] = BlockOf(image, names)[511] = 254;
    BlockOf(image, Information)[510] = BlockOf(image, Information)[511] = 252;
    BlockOf(image, Reserved)[510] = BlockOf(image, Reserved)[511] = 253;
    return image;
}

class OlderFileStepsTest : public OlderFileFixture {
protected:
    OlderFileStepsTest() : OlderFileFixture(2000000) {}
    void TearDown() override {
        ::unsetenv("ZERVA_OLDER_STOP_AT_SLOT");
        OlderFileFixture::TearDown();
    }
    // The names and older definition addresses of the slot directory's
    // records 1 to 60.
    std::vector<std::pair<int, std::string>> MovedSlots() {
        std::vector<std::pair<int, std::string>> moved;
        DataFile* file = m_file;
        DataSession session(m_manager, m_context, nullptr);
        std::vector<int32_t> slots;
        EXPECT_TRUE(file->ListSlots(&session, slots));
        for (int32_t slot : slots)
            if (slot <= OlderSlotCount)
                moved.emplace_back(slot, file->GetSlotName(&session, slot));
        return moved;
    }
};

TEST_F(OlderFileStepsTest, DeclinedRefusedOrReadOnlyLeaveTheFileAsItWas) {
    OlderFileWriter writer = TwoSlotFile();
    const Bytes before = Image(writer);
    Write(before);

    m_answer = false;
    EXPECT_EQ(Open(), OlderConversionDeclined);
    EXPECT_EQ(m_asked, MessageOpenAsDataFile);
    EXPECT_EQ(Disk(), before);

    m_asked = 0;
    EXPECT_EQ(Open(true), FileAccessDenied);
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(Disk(), before);

    // A status none of the three, or block 0 not marked as a header.
    for (int offset : {OlderHeaderStatus, MarkerOffset + 1}) {
        Bytes refused = before;
        refused[static_cast<size_t>(offset)] = '#';
        Write(refused);
        m_answer = true;
        EXPECT_EQ(Open(), DataFileRefused) << offset;
        EXPECT_EQ(Disk(), refused) << offset;
    }
}

TEST_F(OlderFileStepsTest, FirstStepGivesTheHeaderWrittenByHand) {
    OlderFileWriter writer = TwoSlotFile();
    const Bytes before = Image(writer);
    Write(before);
    // The second step stopped before its first slot: the first step stays.
    ::setenv("ZERVA_OLDER_STOP_AT_SLOT", "1", 1);
    EXPECT_EQ(Open(), OlderConversionNoRoom);
    EXPECT_EQ(m_asked, MessageOpenAsDataFile);
    Bytes after = Disk();
    ASSERT_EQ(after.size(), before.size());
    const Bytes expected = AfterFirstStep(before);
    for (uint32_t block = 0; block < static_cast<uint32_t>(FileBlocks); ++block)
        EXPECT_TRUE(std::equal(expected.begin() + block * BlockSize,
                               expected.begin() + (block + 1) * BlockSize, after.begin() + block * BlockSize))
            << "block " << block;
}

TEST_F(OlderFileStepsTest, SecondStepMovesTheSlotsAndFreesTheOlderBlocks) {
    OlderFileWriter writer = TwoSlotFile();
    const Bytes before = Image(writer);
    Write(before);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ((MovedSlots()), (std::vector<std::pair<int, std::string>>{{1, "INVOICES"}, {2, "CUSTOMERS"}}));
    Close();

    Bytes after = Disk();
    const Bytes first = AfterFirstStep(before);
    const uint8_t* header = BlockOf(after, 0);
    EXPECT_EQ(header[HeaderStatus], '*');
    EXPECT_EQ(ReadBigEndian32(header + HeaderPreservedOlderHeader), 0u);
    // The definitions, the file information and the reserved block are as
    // the first step left them.
    for (uint32_t block : {DefinitionA, DefinitionB, Information, Reserved})
        EXPECT_TRUE(std::equal(first.begin() + block * BlockSize, first.begin() + (block + 1) * BlockSize,
                               after.begin() + block * BlockSize))
            << "block " << block;
    // The header by hand: the first step's fields, the preserved copy gone,
    // and the name blocks and the copy, freed in this order, head segment
    // 1's free chain: 7, then 2, then 1.
    EXPECT_EQ(header[HeaderLayout], 1);
    uint8_t packed[4];
    PackB(Reserved, packed);
    EXPECT_TRUE(std::equal(packed, packed + 4, header + HeaderReservedAddress));
    PackB(Information, packed);
    EXPECT_TRUE(std::equal(packed, packed + 4, header + HeaderFileInformation));
    EXPECT_EQ(ReadBigEndian32(header + HeaderFreeChain), 0u);
    EXPECT_EQ(ReadBigEndian32(header + HeaderOlderSharedBlocks), 0u);
    EXPECT_EQ(ReadBigEndian32(header + HeaderSegmentTable + SegmentEntryBlocks),
              static_cast<uint32_t>(FileBlocks));
    PackB(FreeHead, packed);
    EXPECT_TRUE(std::equal(packed, packed + 4, header + HeaderSegmentTable + SegmentEntryFreeChain));
    const uint32_t used = ReadBigEndian32(header + HeaderSegmentTable + SegmentEntryUsed);
    EXPECT_EQ(ReadBigEndian32(header + HeaderFreeCount), 3 + (FileBlocks - used));
    EXPECT_EQ(header[510], 255);
    EXPECT_EQ(header[511], 255);
    // The freed blocks: zero but for the link of their chain.
    for (auto [block, next] :
         {std::pair<uint32_t, uint32_t>{FreeHead, NamesSecond}, {NamesSecond, NamesFirst}, {NamesFirst, 0}}) {
        Bytes expected(BlockSize, 0);
        if (next != 0)
            PackB(next, expected.data() + NextBlockOffset);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), BlockOf(after, block))) << "block " << block;
    }

    // A second open finds nothing left to convert and asks nothing.
    m_asked = 0;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(MovedSlots().size(), 2u);
}

TEST_F(OlderFileStepsTest, SecondStepStoppedHalfWayMovesOnlyTheRestLater) {
    OlderFileWriter writer = TwoSlotFile(7);
    Write(Image(writer));
    ::setenv("ZERVA_OLDER_STOP_AT_SLOT", "4", 1);
    EXPECT_EQ(Open(), OlderConversionNoRoom);
    ::unsetenv("ZERVA_OLDER_STOP_AT_SLOT");
    // Slots 1 to 3 were moved and their entries of the preserved table set
    // to 0; the rest waits.
    Bytes after = Disk();
    RecordAddress preserved;
    UnpackBlockAddress(true, BlockOf(after, 0) + HeaderPreservedOlderHeader, preserved);
    ASSERT_EQ(preserved.block, static_cast<int32_t>(FreeHead));
    const uint8_t* table = BlockOf(after, FreeHead) + OlderHeaderSlotTable;
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_EQ(ReadBigEndian32(table + 4 * slot) == 0, slot <= 3) << slot;

    m_asked = 0;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(m_asked, 0); // the header was converted already
    std::vector<std::pair<int, std::string>> moved = MovedSlots();
    ASSERT_EQ(moved.size(), 7u);
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_EQ(moved[static_cast<size_t>(slot - 1)].first, slot);
    EXPECT_EQ(moved[3].second, "SLOT4");
}

// An older file without slots needs 16 blocks of room. With none free and
// segment 1 at its largest, the conversion is refused with 1269 and the
// file left as it was.
TEST_F(OlderFileStepsTest, TooLittleRoomIsRefusedBeforeAnythingChanges) {
    OlderFileWriter writer(true);
    writer.WriteNames(std::vector<std::string>(60));
    writer.SetSegment(1, MaxSegmentBlocks, MaxSegmentBlocks);
    const Bytes before = Image(writer);
    Write(before);
    std::filesystem::resize_file(m_path, static_cast<uintmax_t>(MaxSegmentBlocks) * BlockSize);
    EXPECT_EQ(Open(), OlderConversionNoRoom);
    EXPECT_EQ(std::filesystem::file_size(m_path), static_cast<uintmax_t>(MaxSegmentBlocks) * BlockSize);
    std::ifstream in(m_path, std::ios::binary);
    Bytes start(before.size());
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, before);

    // 16 never-used blocks are room enough.
    OlderFileWriter roomy(true);
    roomy.WriteNames(std::vector<std::string>(60));
    roomy.SetSegment(1, 19, 3);
    while (roomy.Blocks().size() < 19)
        roomy.NewBlock();
    Write(Image(roomy));
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(MovedSlots().empty());
}

// A writer killed at each write of the conversion in turn: the next open
// finds the file whole, older or converted, and converts it.
TEST_F(OlderFileStepsTest, AWriterKilledAtAnyWriteLeavesAFileTheNextOpenConverts) {
    OlderFileWriter writer = TwoSlotFile();
    const Bytes before = Image(writer);
    bool sawOlder = false;
    bool sawConverted = false;
    for (int write = 1; write <= 40; ++write) {
        Write(before);
        std::filesystem::remove(m_path + "~journal");
        std::filesystem::remove(m_path + "~writer");
        pid_t child = ::fork();
        if (child == 0) {
            ::setenv("ZERVA_CRASH_AT_WRITE", std::to_string(write).c_str(), 1);
            int16_t code = Open();
            Close();
            ::_exit(code == 0 ? 0 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        bool killed = WIFSIGNALED(status);
        Bytes left = Disk();
        sawOlder = sawOlder || (killed && left[OlderHeaderStatus] == '$' && left[0] != '*');
        sawConverted = sawConverted || (killed && left[HeaderStatus] == '*');
        ASSERT_EQ(Open(), 0) << "killed at write " << write;
        EXPECT_EQ((MovedSlots()),
                  (std::vector<std::pair<int, std::string>>{{1, "INVOICES"}, {2, "CUSTOMERS"}}))
            << "killed at write " << write;
        Close();
        if (!killed) {
            // Every write of the conversion was a crash point.
            EXPECT_GT(write, 6);
            break;
        }
    }
    EXPECT_TRUE(sawOlder);
    EXPECT_TRUE(sawConverted);
}

} // namespace
