// The data file object: opening by status, the header, allocation, the
// update lock and the users of a multi-user file, across processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "data/files/lock_list.h"
#include "data/files/national_ordering.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "shell/app/program_message_box.h"
#include "tests/data/helper_process.h"

namespace {

// A new file's first open uses all of its ten blocks: the header, the lock
// list (1), the file information (2) and the seven blocks of the slot and
// index directories (3 to 9).
constexpr int32_t FirstOpenBlocks = 11;

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-datafile-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_path = m_folder + "/ORDERS.DF1";
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(2000000);
    }
    void TearDown() override {
        SetMessageBoxResponder(nullptr);
        SetInternalOpen(false);
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    void StartEnvironment() {
        if (m_context == nullptr) {
            ASSERT_EQ(OpenDataEnvironment(m_context), 0);
        }
        m_manager = TheStorageManager();
    }
    // Creates the file with no data context of this process open after.
    void CreateFile(const char* name = "ORDERS.DF1") {
        StartEnvironment();
        m_path = m_folder + "/" + name;
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(m_manager->CreateDataFile(m_context, String255(name), &folder, 0, false, false, nullptr),
                  0);
    }
    int16_t Open(bool multiUser, bool readOnly = false, bool forLibrary = false) {
        StartEnvironment();
        return m_manager->OpenDataFile(m_context, m_file, String255(m_path.c_str()), nullptr, multiUser,
                                       readOnly, forLibrary, nullptr);
    }
    void Close() {
        if (m_file != nullptr)
            m_manager->CloseDataFile(m_file, false);
        m_file = nullptr;
    }
    std::vector<uint8_t> Block(int32_t block) const { return ReadFileBlock(m_path, block); }
    // The whole file as it lies, and the file made those bytes again.
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFileBytes(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void PatchFile(int64_t offset, const std::vector<uint8_t>& bytes) const {
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void PatchWord(int64_t offset, int32_t value) const {
        std::vector<uint8_t> bytes(4);
        WriteBigEndian32(value, bytes.data());
        PatchFile(offset, bytes);
    }
    void PatchAddress(int64_t offset, int16_t segment, int32_t block) const {
        std::vector<uint8_t> bytes(4);
        PackBlockAddress(true, segment, 0, block, bytes.data());
        PatchFile(offset, bytes);
    }
    uint32_t CounterInFile() const { return ReadBigEndian32(&Block(0)[HeaderChangeCounter]); }

    std::string m_folder;
    std::string m_path;
    DataContext* m_context = nullptr;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
};

TEST_F(DataFileTest, StatusDecidesHowTheFileOpens) {
    struct Case {
        const char* name;
        uint8_t status;
        bool readOnly;
        bool forLibrary;
        bool internal;
        bool answer; // the user's answer to a question
        int16_t code;
        int32_t asked; // the question asked, 0 for none
        uint8_t after; // the status byte afterwards
    } cases[] = {
        {"library as library", '+', false, true, false, false, 0, 0, '+'},
        {"library as data file", '+', false, false, false, false, 0, 0, '+'},
        {"data file as data file", '*', false, false, false, false, 0, 0, '*'},
        {"data file read-only as library", '*', true, true, false, false, 0, 0, '*'},
        {"data file internally as library", '*', false, true, true, false, 0, 0, '*'},
        {"data file as library, yes", '*', false, true, false, true, 0, MessageOpenAsLibrary, '+'},
        {"data file as library, no", '*', false, true, false, false, DataFileDeclined, MessageOpenAsLibrary,
         '*'},
        {"consent read-only", '(', true, false, false, true, FileAccessDenied, 0, '('},
        {"consent as data file, yes", '(', false, false, false, true, 0, MessageOpenAsDataFile, '*'},
        {"consent as library, yes", '(', false, true, false, true, 0, MessageOpenAsLibrary, '+'},
        {"data only as data file", ',', false, false, false, false, 0, 0, ','},
        {"data only read-only as library", ',', true, true, false, false, FileAccessDenied, 0, ','},
        {"data only as library", ',', false, true, false, false, DataFileRefused, 0, ','},
        {"older format 3", 3, false, false, false, false, DataFileRefused, 0, 3},
        {"older format 5 swapped", 5 | 0x40, false, false, false, false, DataFileRefused, 0, 5 | 0x40},
        {"older header", 'Z', false, false, false, false, DataFileRefused, 0, 'Z'},
    };
    CreateFile();
    std::vector<uint8_t> fresh = Block(0);
    for (const Case& c : cases) {
        std::vector<uint8_t> header = fresh;
        header[HeaderStatus] = c.status;
        PatchFile(0, header);
        SetInternalOpen(c.internal);
        int32_t asked = 0;
        SetMessageBoxResponder([&](int32_t number, const CountedString& text) {
            asked = number;
            EXPECT_NE(
                std::string(reinterpret_cast<const char*>(text.Text()), text.Length()).find("ORDERS.DF1"),
                std::string::npos);
            return c.answer;
        });
        EXPECT_EQ(Open(false, c.readOnly, c.forLibrary), c.code) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        Close();
        EXPECT_EQ(Block(0)[HeaderStatus], c.after) << c.name;
    }
    // Wrong markers refuse the file whatever its status.
    std::vector<uint8_t> header = fresh;
    header[MarkerOffset] = 0;
    PatchFile(0, header);
    EXPECT_EQ(Open(false), DataFileRefused);
}

TEST_F(DataFileTest, FirstOpenMakesTheLockListAndTheFileInformation) {
    ASSERT_TRUE(WriteOrderingValue("NATORD1", "aA"));
    ASSERT_TRUE(WriteOrderingValue("NATORD2", "eE"));
    CreateFile();
    // The manager builds the program's own order the same way.
    EXPECT_EQ(m_manager->OrderingTable()['a'], 95);
    EXPECT_EQ(m_manager->OrderingTable()['A'], 96);
    ASSERT_EQ(Open(false), 0);
    Close();
    std::vector<uint8_t> header = Block(0);
    RecordAddress lockList;
    RecordAddress information;
    UnpackBlockAddress(true, &header[HeaderLockList], lockList);
    UnpackBlockAddress(true, &header[HeaderFileInformation], information);
    EXPECT_EQ(lockList.segment, 1);
    EXPECT_EQ(lockList.block, 1);
    EXPECT_EQ(information.block, 2);
    std::vector<uint8_t> list = Block(lockList.block);
    EXPECT_EQ(list[MarkerOffset], MarkerNumberList);
    EXPECT_EQ(list[MarkerOffset + 1], MarkerNumberList);
    EXPECT_EQ(ReadBigEndian32(list.data()), 0u);
    std::vector<uint8_t> order = Block(information.block);
    EXPECT_EQ(order[MarkerOffset], MarkerFileInformation);
    EXPECT_EQ(order[MarkerOffset + 1], MarkerFileInformation);
    // "a" and "A" sort together where "a" stood; the upper-case letters after
    // "A" moved up one place.
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[65], 'B');
    EXPECT_EQ(order[95], 'a');
    EXPECT_EQ(order[96], 'A');
    EXPECT_EQ(std::count(order.begin(), order.begin() + 256, 'E'), 1);
    // The directories take the rest of the first ten blocks: their records
    // and one root page for each of the four directory indexes.
    int pages = 0;
    for (int32_t block = 3; block < FirstOpenBlocks; ++block) {
        uint8_t marker = Block(block)[MarkerOffset];
        EXPECT_TRUE(marker == MarkerRecordBlock || marker == MarkerIndexPage) << block;
        pages += marker == MarkerIndexPage;
    }
    EXPECT_EQ(pages, 4);
    // Segment 1 grew once for the directories: what is not used is free.
    int32_t blocks = ReadBigEndian32(&header[SegmentEntryOffset(1) + SegmentEntryBlocks]);
    EXPECT_EQ(blocks, 10 + GrowthBlocks);
    EXPECT_EQ(ReadBigEndian32(&header[SegmentEntryOffset(1) + SegmentEntryUsed]), FirstOpenBlocks);
    EXPECT_EQ(ReadBigEndian32(&header[HeaderFreeCount]), blocks - FirstOpenBlocks);

    // A second open reads the order back and derives the ordering table.
    ASSERT_EQ(Open(false), 0);
    EXPECT_EQ(std::memcmp(m_file->NationalOrder(), order.data(), 256), 0);
    EXPECT_EQ(m_file->OrderingTable()['a'], 95);
    EXPECT_EQ(m_file->OrderingTable()['A'], 96);
    EXPECT_EQ(m_file->OrderingTable()[0], 0);
}

TEST(NationalOrdering, GroupsAndTable) {
    uint8_t order[256];
    for (int i = 0; i < 256; ++i)
        order[i] = static_cast<uint8_t>(i);
    const uint8_t group[] = {'c', 'a'};
    ApplyOrderingGroup(order, group, 2); // at the place of "c"
    EXPECT_EQ(order['a'], 'b');
    EXPECT_EQ(order['b'], 'c');
    EXPECT_EQ(order['c'], 'a');
    EXPECT_EQ(order['d'], 'd');
    uint8_t table[256];
    BuildOrderingTable(order, table);
    EXPECT_EQ(table['c'], 'b');
    EXPECT_EQ(table['a'], 'c');
    EXPECT_EQ(table[255], 255); // byte 255 is past the searched range
}

TEST_F(DataFileTest, BlocksComeFromChainsThenUnusedBlocksThenGrowth) {
    CreateFile();
    ASSERT_EQ(Open(false), 0); // blocks 0 to 9
    Close();
    // The file grows to 17 blocks: 10 to 13 in use, 12 on the general chain,
    // 11 on segment 1's chain, 14 to 16 never used.
    std::vector<uint8_t> used(BlockSize, 0);
    PatchFile(16 * BlockSize, used);
    used[MarkerOffset] = used[MarkerOffset + 1] = MarkerRecordBlock;
    for (int32_t block : {10, 13})
        PatchFile(block * BlockSize, used);
    PatchWord(SegmentEntryOffset(1) + SegmentEntryBlocks, 17);
    PatchWord(SegmentEntryOffset(1) + SegmentEntryUsed, 14);
    PatchWord(HeaderFreeCount, 5);
    PatchAddress(HeaderFreeChain, 1, 12);
    PatchAddress(SegmentEntryOffset(1) + SegmentEntryFreeChain, 1, 11);

    ASSERT_EQ(Open(false), 0);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    std::vector<int32_t> order;
    for (int i = 0; i < 6; ++i) {
        RecordAddress address;
        uint8_t* data = nullptr;
        ASSERT_TRUE(m_file->AllocateBlock(&session, address, data)) << i;
        EXPECT_EQ(address.segment, 1);
        std::memcpy(data, used.data(), BlockSize);
        BlockCache::MarkDirty(data);
        order.push_back(address.block);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{12, 11, 14, 15, 16, 17}));
    EXPECT_EQ(m_file->SegmentInfo(1).size, 57);
    EXPECT_EQ(m_file->SegmentInfo(1).used, 18);
    EXPECT_EQ(m_file->FreeBlockCount(), 39);
    EXPECT_FALSE(m_file->IsDamaged());
    EXPECT_EQ(std::filesystem::file_size(m_path), 57u * BlockSize); // grown directly
    ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    Close();
    std::vector<uint8_t> header = Block(0);
    EXPECT_EQ(ReadBigEndian32(&header[SegmentEntryOffset(1) + SegmentEntryBlocks]), 57u);
    EXPECT_EQ(ReadBigEndian32(&header[SegmentEntryOffset(1) + SegmentEntryUsed]), 18u);
    EXPECT_EQ(ReadBigEndian32(&header[HeaderFreeCount]), 39u);
    EXPECT_EQ(ReadBigEndian32(&header[HeaderFreeChain]), 0u);
    // The growth's blocks no allocation took are zeros on the disk: free
    // blocks a later update takes without reading them.
    for (int32_t block = 18; block < 57; ++block) {
        std::vector<uint8_t> bytes = Block(block);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) << block;
    }
}

TEST_F(DataFileTest, ADamagedChainHeadIsDroppedAndAllocationGoesOn) {
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    Close();
    PatchAddress(HeaderFreeChain, 1, 1); // the lock list's block, in use
    ASSERT_EQ(Open(false), 0);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    RecordAddress address;
    ASSERT_TRUE(m_file->AllocateBlockAddress(&session, address));
    EXPECT_EQ(address.block, FirstOpenBlocks);
    EXPECT_TRUE(m_file->IsDamaged());
    EXPECT_EQ(m_file->GeneralFreeChain().segment, 0);
    ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    Close();
    EXPECT_EQ(Block(0)[HeaderDamageFlag], 1);
    EXPECT_EQ(ReadBigEndian32(&Block(0)[HeaderFreeChain]), 0u);
}

// The link of the free block a chain hands out becomes the chain's head in
// the header, which the next open refuses when it names no block of the
// file: such a link ends the chain as damage, and the file opens again.
TEST_F(DataFileTest, AFreeBlockLinkNamingNoBlockOfTheFileEndsItsChain) {
    struct Case {
        const char* name;
        int16_t segment;
        int32_t block;
        bool sound;
        int32_t next; // the block the first allocation after the reopen takes
    } cases[] = {
        {"a free block of the segment", 1, 16, true, 16},
        {"the first block past the segment", 1, 17, false, 14},
        {"far past the segment", 1, 0x2000, false, 14},
        {"the header", 1, 0, false, 14},
        {"a segment not listed", 3, 5, false, 14},
    };
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    Close();
    // 17 blocks: 10, 11 and 13 in use, 12 heads segment 1's chain, 14 to 16
    // never used.
    std::vector<uint8_t> used(BlockSize, 0);
    PatchFile(16 * BlockSize, used);
    used[MarkerOffset] = used[MarkerOffset + 1] = MarkerRecordBlock;
    for (int32_t block : {10, 11, 13})
        PatchFile(block * BlockSize, used);
    PatchWord(SegmentEntryOffset(1) + SegmentEntryBlocks, 17);
    PatchWord(SegmentEntryOffset(1) + SegmentEntryUsed, 14);
    PatchWord(HeaderFreeCount, 4);
    PatchAddress(SegmentEntryOffset(1) + SegmentEntryFreeChain, 1, 12);
    const std::vector<uint8_t> start = FileBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(start);
        PatchAddress(12 * BlockSize + NextBlockOffset, c.segment, c.block);
        ASSERT_EQ(Open(false), 0);
        {
            DataSession session(m_manager, m_context, nullptr);
            ASSERT_EQ(session.BeginUpdate(true), 0);
            RecordAddress address;
            uint8_t* data = nullptr;
            ASSERT_TRUE(m_file->AllocateBlock(&session, address, data));
            EXPECT_EQ(address.block, 12);
            std::memcpy(data, used.data(), BlockSize);
            BlockCache::MarkDirty(data);
            EXPECT_EQ(m_file->IsDamaged(), !c.sound);
            ASSERT_EQ(session.EndUpdate(true, false, true), 0);
        }
        Close();
        EXPECT_EQ(Block(0)[HeaderDamageFlag], c.sound ? 0 : 1);
        ASSERT_EQ(Open(false), 0) << "the header the allocation wrote opens";
        {
            DataSession session(m_manager, m_context, nullptr);
            ASSERT_EQ(session.BeginUpdate(true), 0);
            RecordAddress address;
            ASSERT_TRUE(m_file->AllocateBlockAddress(&session, address));
            EXPECT_EQ(address.segment, 1);
            EXPECT_EQ(address.block, c.next);
            ASSERT_EQ(session.EndUpdate(false, false, true), 0);
        }
        Close();
    }
}

TEST_F(DataFileTest, DamageFoundOutsideAnUpdateIsWrittenAtOnce) {
    CreateFile();
    ASSERT_EQ(Open(true), 0);
    uint32_t counter = CounterInFile();
    m_file->SetDamageFlag(nullptr);
    EXPECT_TRUE(m_file->IsDamaged());
    EXPECT_EQ(Block(0)[HeaderDamageFlag], 1);
    EXPECT_EQ(CounterInFile(), counter + 1);
    EXPECT_EQ(m_file->UpdateHolder(), nullptr);
}

// Flushing writes the update's blocks and keeps the update and its lock.
TEST_F(DataFileTest, FlushingAnUpdateWritesItsBlocksAndGoesOn) {
    CreateFile();
    ASSERT_EQ(Open(true), 0);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    RecordAddress address;
    uint8_t* data = nullptr;
    ASSERT_TRUE(m_file->AllocateBlock(&session, address, data));
    data[MarkerOffset] = MarkerRecordBlock;
    BlockCache::MarkDirty(data);
    EXPECT_EQ(session.FlushUpdate(true), 0);
    EXPECT_EQ(Block(address.block)[MarkerOffset], MarkerRecordBlock);
    EXPECT_EQ(ReadBigEndian32(&Block(0)[SegmentEntryOffset(1) + SegmentEntryUsed]), FirstOpenBlocks + 1);
    EXPECT_TRUE(session.IsUpdating());
    EXPECT_EQ(m_file->UpdateHolder(), &session);
    EXPECT_EQ(session.EndUpdate(true, false, true), 0);
    EXPECT_EQ(m_file->UpdateHolder(), nullptr);
}

TEST_F(DataFileTest, FreeingChainsBlocksOrLowersTheUsedCount) {
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    const int32_t first = FirstOpenBlocks;
    for (int i = 0; i < 3; ++i) { // blocks first to first + 2
        RecordAddress address;
        uint8_t* data = nullptr;
        ASSERT_TRUE(m_file->AllocateBlock(&session, address, data));
        data[MarkerOffset] = MarkerRecordBlock;
        BlockCache::MarkDirty(data);
    }
    int32_t freeCount = m_file->FreeBlockCount();
    m_file->FreeBlock(&session, 1, first + 2); // the last used block
    EXPECT_EQ(m_file->SegmentInfo(1).used, first + 2);
    EXPECT_EQ(m_file->SegmentInfo(1).freeChain.segment, 0);
    m_file->FreeBlock(&session, 1, first);
    EXPECT_EQ(m_file->SegmentInfo(1).freeChain.block, first);
    m_file->FreeBlock(&session, 1, 0);     // the header is never freed
    m_file->FreeBlock(&session, 1, first); // already free: nothing
    EXPECT_EQ(m_file->FreeBlockCount(), freeCount + 2);
    EXPECT_EQ(session.PendingError(), 0);
    RecordAddress again;
    ASSERT_TRUE(m_file->AllocateBlockAddress(&session, again));
    EXPECT_EQ(again.block, first);
    EXPECT_EQ(session.EndUpdate(true, false, true), 0);
}

// Record blocks given back inside an update wait for its commit and then
// head the free chain, the last given back first; an update that does not
// commit leaves the chain as it was.
TEST_F(DataFileTest, BlocksGivenBackInAnUpdateJoinTheChainAtItsCommitInTheirOrder) {
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    const int32_t first = FirstOpenBlocks;
    const int blocks = 40;
    {
        DataSession session(m_manager, m_context, nullptr);
        ASSERT_EQ(session.BeginUpdate(true), 0);
        for (int i = 0; i < blocks; ++i) {
            RecordAddress address;
            uint8_t* data = nullptr;
            ASSERT_TRUE(m_file->AllocateBlock(&session, address, data));
            ASSERT_EQ(address.block, first + i);
            data[MarkerOffset] = MarkerRecordBlock;
            BlockCache::MarkDirty(data);
        }
        ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    }
    // Every third block but the last, in an order of their own.
    std::vector<int32_t> freed;
    for (int i = 0; i < blocks - 1; i += 3)
        freed.push_back(first + (i * 7) % (blocks - 1));
    const int32_t freeCount = m_file->FreeBlockCount();
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        DataSession session(m_manager, m_context, nullptr);
        ASSERT_EQ(session.BeginUpdate(true), 0);
        for (int32_t block : freed)
            m_file->FreeRecordBlockWhenWritten(&session, 1, block);
        EXPECT_EQ(m_file->SegmentInfo(1).freeChain.segment, 0); // nothing chained yet
        ASSERT_EQ(session.EndUpdate(commit, false, true), 0);
        EXPECT_EQ(m_file->FreeBlockCount(), freeCount + (commit ? static_cast<int32_t>(freed.size()) : 0));
    }
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    for (size_t n = freed.size(); n-- > 0;) {
        RecordAddress again;
        ASSERT_TRUE(m_file->AllocateBlockAddress(&session, again));
        EXPECT_EQ(again.segment, 1);
        EXPECT_EQ(again.block, freed[n]);
    }
    RecordAddress past;
    ASSERT_TRUE(m_file->AllocateBlockAddress(&session, past));
    EXPECT_EQ(past.block, first + blocks);
    EXPECT_EQ(session.EndUpdate(true, false, true), 0);
}

TEST_F(DataFileTest, NoBlockPastTheLargestSegment) {
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    Close();
    PatchWord(SegmentEntryOffset(1) + SegmentEntryBlocks, MaxSegmentBlocks);
    PatchWord(SegmentEntryOffset(1) + SegmentEntryUsed, MaxSegmentBlocks);
    PatchWord(HeaderFreeCount, 0);
    ASSERT_EQ(Open(false), 0);
    auto size = std::filesystem::file_size(m_path);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    RecordAddress address;
    EXPECT_FALSE(m_file->AllocateBlockAddress(&session, address));
    EXPECT_EQ(session.EndUpdate(true, false, true), NoBlockAllocated);
    EXPECT_EQ(std::filesystem::file_size(m_path), size);
}

// A damaged segment table may name far more blocks than the file holds, or
// a use below zero: taking a never-used block walks no further than the
// file's end (each block past it would be a failed read and a header write).
TEST_F(DataFileTest, NeverUsedBlocksEndAtTheFileEnd) {
    struct Case {
        const char* name;
        int32_t used; // 0 for the file's end
        bool damaged;
    } cases[] = {
        {"use at the file end", 0, false},
        {"use below zero", -9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateFile();
        ASSERT_EQ(Open(false), 0);
        Close();
        const auto size = std::filesystem::file_size(m_path);
        const int32_t blocks = static_cast<int32_t>(size / BlockSize);
        // Every block the file holds is in use.
        std::vector<uint8_t> used(BlockSize, 0);
        used[MarkerOffset] = used[MarkerOffset + 1] = MarkerRecordBlock;
        for (int32_t block = FirstOpenBlocks; block < blocks; ++block)
            PatchFile(static_cast<int64_t>(block) * BlockSize, used);
        PatchWord(SegmentEntryOffset(1) + SegmentEntryBlocks, MaxSegmentBlocks);
        PatchWord(SegmentEntryOffset(1) + SegmentEntryUsed, c.used == 0 ? blocks : c.used);
        ASSERT_EQ(Open(false), 0);
        DataSession session(m_manager, m_context, nullptr);
        ASSERT_EQ(session.BeginUpdate(true), 0);
        RecordAddress address;
        EXPECT_FALSE(m_file->AllocateBlockAddress(&session, address));
        EXPECT_EQ(m_file->SegmentInfo(1).used, blocks);
        EXPECT_EQ(m_file->IsDamaged(), c.damaged);
        EXPECT_EQ(session.EndUpdate(true, false, true), NoBlockAllocated);
        EXPECT_EQ(std::filesystem::file_size(m_path), size);
        Close();
        std::filesystem::remove(m_path);
    }
}

// A header field out of range refuses the open with 503 before anything is
// written: a negative size of segment 1 used to make the lock list's new
// block a growth of 40 zero blocks at a wrapped offset.
TEST_F(DataFileTest, AHeaderFieldOutOfRangeIsRefusedWithTheFileAsItWas) {
    struct Case {
        const char* name;
        int offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"segment 1 size negative", SegmentEntryOffset(1) + SegmentEntryBlocks, {0xFF, 0xFF, 0xFF, 0xF6}},
        {"segment 1 size of 2^31 blocks", SegmentEntryOffset(1) + SegmentEntryBlocks, {0x80, 0, 0, 0}},
        {"segment 1 used beyond its size", SegmentEntryOffset(1) + SegmentEntryUsed, {0, 0, 0x10, 0}},
        {"segment 2 size negative", SegmentEntryOffset(2) + SegmentEntryBlocks, {0xFF, 0, 0, 0}},
        {"address layout 7", HeaderLayout, {7}},
        // Layout B: block bits 0-15, then segment and the high block bits.
        {"lock list beyond the file", HeaderLockList, {0x13, 0x88, 0x00, 0x01}},
        {"file information beyond 2^16 blocks", HeaderFileInformation, {0x00, 0x02, 0x00, 0x71}},
        {"slot directory in a segment not listed", HeaderSlotDirectory257, {0x00, 0x03, 0x00, 0x03}},
        {"index directory at the header", HeaderIndexDirectory, {0x00, 0x00, 0x00, 0x01}},
        {"free chain head beyond the file", HeaderFreeChain, {0x01, 0x00, 0x00, 0x01}},
        {"segment 1 chain head beyond the file",
         SegmentEntryOffset(1) + SegmentEntryFreeChain,
         {0x7F, 0xFF, 0x00, 0x01}},
        {"a scrambled header", 2, std::vector<uint8_t>(MarkerOffset - 2, 0xA5)},
    };
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    Close();
    const std::vector<uint8_t> sound = FileBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(sound);
        PatchFile(c.offset, c.bytes);
        const std::vector<uint8_t> before = FileBytes();
        EXPECT_EQ(Open(false), DataFileRefused);
        EXPECT_EQ(m_file, nullptr);
        EXPECT_TRUE(FileBytes() == before);
        Close();
    }
}

TEST_F(DataFileTest, AnAbandonedUpdateRestoresTheHeader) {
    CreateFile();
    ASSERT_EQ(Open(false), 0);
    std::vector<uint8_t> before = Block(0);
    int32_t used = m_file->SegmentInfo(1).used;
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    RecordAddress address;
    ASSERT_TRUE(m_file->AllocateBlockAddress(&session, address));
    EXPECT_EQ(m_file->SegmentInfo(1).used, used + 1);
    EXPECT_EQ(session.EndUpdate(false, false, true), 0);
    EXPECT_EQ(m_file->SegmentInfo(1).used, used);
    EXPECT_EQ(m_file->UpdateHolder(), nullptr);
    EXPECT_EQ(Block(0), before);
}

// Segment files are named from segment 1's name; a segment the header lists
// must be there, and one it no longer lists is closed.
TEST_F(DataFileTest, SegmentFilesFollowTheHeader) {
    struct Case {
        const char* name;
        const char* segment2;
    } cases[] = {{"ORDERS.DF1", "orders.df2"}, {"STOCK", "STOCK.ZD2"}, {"PARTS.DD1", "PARTS.DD2"}};
    for (const Case& c : cases) {
        CreateFile(c.name);
        ASSERT_EQ(Open(false), 0);
        Close();
        PatchWord(SegmentEntryOffset(2) + SegmentEntryBlocks, 10);
        EXPECT_EQ(Open(false), SegmentFileMissing) << c.name;
        Close();
        std::ofstream(m_folder + "/" + c.segment2, std::ios::binary) << std::string(10 * BlockSize, '\0');
        ASSERT_EQ(Open(true), 0) << c.name;
        EXPECT_EQ(m_file->SegmentCount(), 2);
        EXPECT_TRUE(m_file->Segment(2).IsOpen());

        // Another program removes segment 2 from the table and commits; the
        // next update reads the header again.
        PatchWord(SegmentEntryOffset(2) + SegmentEntryBlocks, 0);
        PatchWord(HeaderChangeCounter, static_cast<int32_t>(CounterInFile() + 1));
        DataSession session(m_manager, m_context, nullptr);
        ASSERT_EQ(session.BeginUpdate(true), 0);
        ASSERT_TRUE(m_file->ReadHeader(&session, false, true));
        EXPECT_EQ(m_file->SegmentCount(), 1);
        EXPECT_FALSE(m_file->Segment(2).IsOpen());
        EXPECT_EQ(session.EndUpdate(false, false, false), 0);
        Close();
    }
}

// An update that takes more blocks than the cache holds, growing the file,
// and is then abandoned: every block within the old segment size and the
// header are as they were, and the change counter did not move.
TEST_F(DataFileTest, AnAbandonedLargeUpdateLeavesTheOldBlocks) {
    SetCacheMemoryFigure(1000000); // 5 entries
    CreateFile();
    ASSERT_EQ(Open(true), 0);
    ASSERT_EQ(m_manager->Cache().Budget(), 5);
    std::vector<std::vector<uint8_t>> before;
    const int32_t size = m_file->SegmentInfo(1).size;
    const int32_t used = m_file->SegmentInfo(1).used;
    for (int32_t block = 0; block < size; ++block)
        before.push_back(Block(block));
    uint32_t counter = CounterInFile();
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    for (int i = 0; i < 60; ++i) {
        RecordAddress address;
        uint8_t* data = nullptr;
        ASSERT_TRUE(m_file->AllocateBlock(&session, address, data)) << i;
        std::memset(data, 0xAB, BlockSize);
        BlockCache::MarkDirty(data);
    }
    EXPECT_GT(m_file->SegmentInfo(1).size, size);
    EXPECT_EQ(session.EndUpdate(false, false, true), 0);
    for (int32_t block = 0; block < size; ++block)
        EXPECT_EQ(Block(block), before[static_cast<size_t>(block)]) << block;
    EXPECT_EQ(CounterInFile(), counter);
    EXPECT_EQ(m_file->SegmentInfo(1).size, size);
    EXPECT_EQ(m_file->SegmentInfo(1).used, used);
}

TEST_F(DataFileTest, ExclusiveUseNests) {
    CreateFile();
    ASSERT_EQ(Open(true), 0);
    OpenDataFile mine(m_context, m_file, true);
    OpenDataFile other(m_context, m_file, true);
    EXPECT_EQ(m_file->BeginExclusiveUse(m_context, &mine), 0);
    EXPECT_EQ(m_file->BeginExclusiveUse(m_context, &mine), 0);
    EXPECT_EQ(m_file->ExclusiveLevel(), 2);
    EXPECT_EQ(m_file->BeginExclusiveUse(m_context, &other), 1);
    EXPECT_EQ(m_file->EndExclusiveUse(&other, true), 2);
    EXPECT_EQ(m_file->EndExclusiveUse(&mine, false), 1);
    EXPECT_EQ(m_file->EndExclusiveUse(&mine, true), 1); // the unlock worked
    EXPECT_EQ(m_file->ExclusiveLevel(), 0);
}

TEST_F(DataFileTest, SwitchingModeWaitsForTheUpdateAndDropsCachedBlocks) {
    CreateFile();
    ASSERT_EQ(Open(true), 0);
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    ASSERT_TRUE(m_file->ReadHeader(&session, false, true));
    EXPECT_EQ(m_file->SwitchMode(false), ErrorLocked); // the update holds the lock
    EXPECT_TRUE(m_file->IsMultiUser());
    EXPECT_EQ(session.EndUpdate(false, false, false), 0);
    // Blocks held by an update refuse it too.
    DataSession holder(m_manager, m_context, nullptr);
    ASSERT_EQ(holder.BeginUpdate(true), 0);
    uint8_t* held = nullptr;
    ASSERT_TRUE(m_manager->Cache().GetBlock(&holder, m_file, 1, 1, held, false));
    EXPECT_EQ(m_file->SwitchMode(false), ErrorLocked);
    EXPECT_EQ(holder.EndUpdate(false, false, false), 0);

    uint8_t* data = nullptr;
    ASSERT_TRUE(m_manager->Cache().GetBlock(&session, m_file, 1, 2, data, false));
    EXPECT_EQ(m_file->SwitchMode(false), 0);
    EXPECT_FALSE(m_file->IsMultiUser());
    EXPECT_EQ(m_manager->Cache().Lookup(m_file->Segment(1), 2), nullptr);
    EXPECT_EQ(m_file->SwitchMode(true), 0);
    EXPECT_TRUE(m_file->IsAlone()); // registered again

    // Through a link: exclusive use first, then the switch; a refused switch
    // ends the exclusive use again.
    OpenDataFile link(m_context, m_file, true);
    ASSERT_EQ(holder.BeginUpdate(true), 0);
    ASSERT_TRUE(m_file->ReadHeader(&holder, false, true));
    EXPECT_EQ(link.SetMultiUser(m_context, false), 1);
    EXPECT_EQ(m_file->ExclusiveLevel(), 0);
    EXPECT_EQ(holder.EndUpdate(false, false, false), 0);
    EXPECT_EQ(link.SetMultiUser(m_context, false), 0);
    EXPECT_FALSE(m_file->IsMultiUser());
    EXPECT_EQ(m_file->ExclusiveLevel(), 0);
}

TEST_F(DataFileTest, TheUpdateLockOrdersWritersOfTwoProcesses) {
    CreateFile();
    // The other program: 'o' opens and changes block 2 inside an update that
    // holds the lock, 'c' commits it after a pause, 'e' runs an update that
    // changes nothing.
    DataContext* context = nullptr;
    DataFile* file = nullptr;
    DataSession* session = nullptr;
    std::string path = m_path;
    Helper other([&](char command) -> char {
        StorageManager* manager = TheStorageManager();
        if (command == 'o') {
            if (!OpenAsAnotherProgram(path, context, file))
                return 'n';
            manager = TheStorageManager();
            session = new DataSession(manager, context, nullptr);
            session->BeginUpdate(true);
            uint8_t* data = nullptr;
            if (!file->ReadHeader(session, false, true) ||
                !manager->Cache().GetBlock(session, file, 1, 2, data, false))
                return 'n';
            data[300] = 0x5A;
            BlockCache::MarkDirty(data);
            return 'y';
        }
        if (command == 'c') {
            ::usleep(300000);
            return session->EndUpdate(true, false, true) == 0 ? 'y' : 'n';
        }
        if (command == 'e') {
            session->BeginUpdate(true);
            bool ok = file->ReadHeader(session, false, true);
            return session->EndUpdate(true, false, true) == 0 && ok ? 'y' : 'n';
        }
        return '?';
    });
    ASSERT_EQ(Open(true), 0);
    uint8_t* data = nullptr;
    DataSession reader(m_manager, m_context, nullptr);
    ASSERT_TRUE(m_manager->Cache().GetBlock(&reader, m_file, 1, 2, data, false));
    EXPECT_EQ(data[300], 0);
    uint32_t counter = CounterInFile();
    int32_t generation = m_file->CacheGeneration();

    ASSERT_EQ(other.Ask('o'), 'y');
    DataSession writer(m_manager, m_context, nullptr);
    ASSERT_EQ(writer.BeginUpdate(true), 0);
    EXPECT_FALSE(m_file->AcquireUpdateLock(&writer, false)); // held by the other program
    EXPECT_EQ(writer.EndUpdate(false, false, false), ErrorLocked);

    other.Send('c');
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(writer.BeginUpdate(true), 0);
    ASSERT_TRUE(m_file->AcquireUpdateLock(&writer, true)); // waits for the commit
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(other.Answer(), 'y');
    EXPECT_EQ(CounterInFile(), counter + 1);
    EXPECT_GT(m_file->CacheGeneration(), generation);
    ASSERT_TRUE(m_manager->Cache().GetBlock(&writer, m_file, 1, 2, data, false));
    EXPECT_EQ(data[300], 0x5A);
    EXPECT_EQ(writer.EndUpdate(true, false, true), 0);
    EXPECT_EQ(CounterInFile(), counter + 1); // nothing written, no bump

    EXPECT_EQ(other.Ask('e'), 'y');
    EXPECT_EQ(CounterInFile(), counter + 1);
}

TEST_F(DataFileTest, AProgramIsAloneUntilAnotherOpensTheFile) {
    CreateFile();
    DataContext* context = nullptr;
    DataFile* file = nullptr;
    std::string path = m_path;
    auto run = [&](char command) -> char {
        if (command == 'o') {
            if (!OpenAsAnotherProgram(path, context, file))
                return 'n';
            return file->IsAlone() ? 'a' : 's';
        }
        if (command == 'x') {
            TheStorageManager()->CloseDataFile(file, false);
            return 'y';
        }
        return '?';
    };
    Helper first(run);
    Helper second(run);
    ASSERT_EQ(Open(true), 0);
    EXPECT_TRUE(m_file->IsAlone());
    // A lock of this program survives the other's open, which is not alone.
    NumberList* list = m_file->LockList();
    DataSession session(m_manager, m_context, nullptr);
    ASSERT_TRUE(list->AddRecordLock({&session, RecordAddress{1, 3, 77}, false}));

    EXPECT_EQ(first.Ask('o'), 's');
    EXPECT_FALSE(m_file->IsAlone());
    ASSERT_EQ(list->Acquire(), 0);
    EXPECT_EQ(list->Count(), 1);
    ASSERT_EQ(list->Release(&session), 0);
    EXPECT_EQ(first.Ask('x'), 'y');
    EXPECT_TRUE(m_file->IsAlone());

    EXPECT_EQ(second.Ask('o'), 's');
    EXPECT_FALSE(m_file->IsAlone());
    OpenDataFile link(m_context, m_file, true);
    EXPECT_EQ(m_file->BeginExclusiveUse(m_context, &link), 1);
    second.Kill();
    EXPECT_TRUE(m_file->IsAlone());
    EXPECT_EQ(m_file->BeginExclusiveUse(m_context, &link), 0);
    EXPECT_EQ(m_file->EndExclusiveUse(&link, true), 1);
}

// A program that opens the file while another works alone with it waits
// until that exclusive use ends.
TEST_F(DataFileTest, OpeningWaitsWhileAnotherProgramWorksAlone) {
    CreateFile();
    DataContext* context = nullptr;
    DataFile* file = nullptr;
    OpenDataFile* link = nullptr;
    std::string path = m_path;
    Helper other([&](char command) -> char {
        if (command == 'e') {
            if (!OpenAsAnotherProgram(path, context, file))
                return 'n';
            link = new OpenDataFile(context, file, true);
            return file->BeginExclusiveUse(context, link) == 0 ? 'y' : 'n';
        }
        if (command == 'r') {
            ::usleep(300000);
            file->EndExclusiveUse(link, true);
            return 'y';
        }
        return '?';
    });
    ASSERT_EQ(other.Ask('e'), 'y');
    other.Send('r');
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Open(true), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(other.Answer(), 'y');
    EXPECT_FALSE(m_file->IsAlone());
}

TEST_F(DataFileTest, QuestionsNameTheFileAndCutLongPaths) {
    std::string root = m_folder;
    m_folder += "/" + std::string(150, 'd');
    std::filesystem::create_directory(m_folder);
    CreateFile();
    Close();
    std::vector<uint8_t> header = Block(0);
    header[HeaderStatus] = StatusNeedsConsent;
    PatchFile(0, header);
    std::string asked;
    SetMessageBoxResponder([&](int32_t, const CountedString& text) {
        asked.assign(reinterpret_cast<const char*>(text.Text()), text.Length());
        return false;
    });
    EXPECT_EQ(Open(false), DataFileDeclined);
    // Without a resource text the question is the path alone, cut to 145
    // characters with "..." in front.
    EXPECT_EQ(asked.size(), 145u);
    EXPECT_EQ(asked.substr(0, 3), "...");
    EXPECT_EQ(asked.substr(asked.size() - 10), "ORDERS.DF1");
    m_folder = root;
}

} // namespace
