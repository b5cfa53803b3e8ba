// The storage manager and its block cache over real data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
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

namespace {

// Memory figures that give the three cache sizes.
constexpr int64_t FigureFor5 = 1000000;
constexpr int64_t FigureFor23 = 1300000;
constexpr int64_t FigureFor59 = 2000000;

constexpr int32_t FileBlocks = 40;
constexpr int32_t LockListBlock = 38;
constexpr int32_t InformationBlock = 39;

class BlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-cache-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_path = m_folder + "/CACHE.DF1";
        WritePatternFile(m_path);
    }
    void TearDown() override {
        for (DataSession* session : m_sessions)
            delete session;
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        SetCacheMemoryFigure(0);
        std::filesystem::remove_all(m_folder);
    }

    // A file whose block b (1 to 37) is filled with the byte b; block 0 is a
    // data file header with a change counter of 0 and no free block, block
    // 38 the empty lock list and block 39 the file-information block. The
    // first open adds the slot and index directories past block 39.
    static void WritePatternFile(const std::string& path) {
        std::vector<uint8_t> bytes(FileBlocks * BlockSize, 0);
        for (int32_t block = 1; block < LockListBlock; ++block)
            std::memset(&bytes[block * BlockSize], block, BlockSize);
        bytes[HeaderStatus] = StatusDataFile;
        bytes[HeaderLayout] = 1;
        WriteBigEndian32(FileBlocks, &bytes[SegmentEntryOffset(1) + SegmentEntryBlocks]);
        WriteBigEndian32(FileBlocks, &bytes[SegmentEntryOffset(1) + SegmentEntryUsed]);
        PackBlockAddress(true, 1, 0, LockListBlock, &bytes[HeaderLockList]);
        PackBlockAddress(true, 1, 0, InformationBlock, &bytes[HeaderFileInformation]);
        bytes[MarkerOffset] = bytes[MarkerOffset + 1] = MarkerHeader;
        uint8_t* lockList = &bytes[LockListBlock * BlockSize];
        lockList[MarkerOffset] = lockList[MarkerOffset + 1] = MarkerNumberList;
        uint8_t* information = &bytes[InformationBlock * BlockSize];
        for (int c = 1; c < 256; ++c)
            information[c] = static_cast<uint8_t>(c);
        information[MarkerOffset] = information[MarkerOffset + 1] = MarkerFileInformation;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    }

    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    uint32_t ChangeCounter() const { return ReadBigEndian32(&FileBytes()[HeaderChangeCounter]); }

    void Start(int64_t figure, bool multiUser = true) {
        SetCacheMemoryFigure(figure);
        ASSERT_EQ(OpenDataEnvironment(m_context), 0);
        m_manager = TheStorageManager();
        String255 name(m_path.c_str());
        ASSERT_EQ(m_manager->OpenDataFile(m_context, m_file, name, nullptr, multiUser, false, false, nullptr),
                  0);
    }

    DataSession* NewSession() {
        DataSession* session = new DataSession(m_manager, m_context, nullptr);
        m_sessions.push_back(session);
        return session;
    }

    BlockCache& Cache() { return m_manager->Cache(); }

    uint8_t* Get(DataSession* session, int32_t block, bool force = false) {
        uint8_t* data = nullptr;
        EXPECT_TRUE(Cache().GetBlock(session, m_file, 1, block, data, force)) << "block " << block;
        return data;
    }

    // Another program changes a block directly and commits.
    void OtherProgramWrites(int32_t block, uint8_t value) {
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<char> bytes(BlockSize, static_cast<char>(value));
        file.seekp(block * BlockSize);
        file.write(bytes.data(), BlockSize);
        uint8_t counter[4];
        WriteBigEndian32(static_cast<int32_t>(ChangeCounterInFile(file) + 1), counter);
        file.seekp(HeaderChangeCounter);
        file.write(reinterpret_cast<char*>(counter), 4);
    }

    static uint32_t ChangeCounterInFile(std::fstream& file) {
        uint8_t counter[4];
        file.seekg(HeaderChangeCounter);
        file.read(reinterpret_cast<char*>(counter), 4);
        return ReadBigEndian32(counter);
    }

    std::string m_folder;
    std::string m_path;
    DataContext* m_context = nullptr;
    StorageManager* m_manager = nullptr;
    DataFile* m_file = nullptr;
    std::vector<DataSession*> m_sessions;
};

TEST(CacheSize, ByMemoryFigure) {
    struct {
        int64_t figure;
        int entries;
    } cases[] = {{0, 5}, {1200000, 5}, {1200001, 23}, {1500000, 23}, {1500001, 59}, {int64_t{1} << 40, 59}};
    for (const auto& item : cases)
        EXPECT_EQ(CacheEntriesForMemoryFigure(item.figure), item.entries) << item.figure;
    // This machine's own figure is far above both thresholds.
    EXPECT_EQ(CacheEntriesForMemoryFigure(CacheMemoryFigure()), 59);
}

TEST_F(BlockCacheTest, ManagerIsSizedByTheFigure) {
    Start(FigureFor23);
    EXPECT_EQ(Cache().EntryCount(), 23);
    CloseDataEnvironment(m_context);
    m_context = nullptr;
    EXPECT_EQ(TheStorageManager(), nullptr);
    Start(FigureFor59);
    EXPECT_EQ(Cache().EntryCount(), 59);
}

TEST_F(BlockCacheTest, HitsAreServedFromMemoryAndForceReadsAgain) {
    Start(FigureFor5);
    DataSession* reader = NewSession();
    uint8_t* first = Get(reader, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 3);
    OtherProgramWrites(3, 0x77); // its counter moves, but nobody checked yet
    uint8_t* again = Get(reader, 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[100], 3);
    EXPECT_EQ(Get(reader, 3, true)[100], 0x77);
}

TEST_F(BlockCacheTest, StaleAfterTheGenerationMoves) {
    Start(FigureFor5);
    DataSession* reader = NewSession();
    DataSession* writer = NewSession();
    EXPECT_EQ(Get(reader, 4)[0], 4);
    ASSERT_EQ(writer->BeginUpdate(false), 0);
    uint8_t* own = Get(writer, 5);
    own[0] = 0x55;
    BlockCache::MarkDirty(own);

    OtherProgramWrites(4, 0x44);
    EXPECT_EQ(Get(reader, 4)[0], 4);
    EXPECT_TRUE(m_file->CheckChangeCounter());
    EXPECT_EQ(Get(reader, 4)[0], 0x44);
    // The writer's own changed block is not read again.
    EXPECT_EQ(Get(writer, 5)[0], 0x55);
    writer->EndUpdate(false, false, false);
}

// The content stamp stands still while blocks are only read, and moves with
// every change the file's bytes may have had for this program: a block
// changed here, changed blocks dropped, and another program's commit once
// it is taken in (ChangeCounterMoved sees it before and leaves it).
TEST_F(BlockCacheTest, TheContentStampMovesWithEveryChangeAndOnlyThen) {
    Start(FigureFor5);
    DataSession* reader = NewSession();
    DataSession* writer = NewSession();
    uint64_t stamp = m_file->ContentStamp();
    Get(reader, 3);
    Get(reader, 4, true);
    EXPECT_EQ(m_file->ContentStamp(), stamp);

    ASSERT_EQ(writer->BeginUpdate(false), 0);
    uint8_t* own = Get(writer, 5);
    own[0] = 0x55;
    BlockCache::MarkDirty(own);
    EXPECT_NE(m_file->ContentStamp(), stamp);
    stamp = m_file->ContentStamp();
    writer->EndUpdate(false, false, false);
    EXPECT_NE(m_file->ContentStamp(), stamp);
    EXPECT_EQ(Get(reader, 5)[0], 5);

    stamp = m_file->ContentStamp();
    EXPECT_FALSE(m_file->ChangeCounterMoved());
    OtherProgramWrites(4, 0x44);
    EXPECT_TRUE(m_file->ChangeCounterMoved());
    EXPECT_TRUE(m_file->ChangeCounterMoved());
    EXPECT_EQ(m_file->ContentStamp(), stamp);
    EXPECT_TRUE(m_file->CheckChangeCounter());
    EXPECT_FALSE(m_file->ChangeCounterMoved());
    EXPECT_NE(m_file->ContentStamp(), stamp);
}

TEST_F(BlockCacheTest, ReadErrorGivesZeroedBytesAndTheSessionError) {
    Start(FigureFor5);
    DataSession* reader = NewSession();
    // Fill every entry with data first, so that the failing read reuses one.
    for (int32_t block = 1; block <= 5; ++block)
        Get(reader, block);
    // Past the end of the file, which the first open grew for the directories.
    int32_t past = static_cast<int32_t>(FileBytes().size() / BlockSize) + 3;
    uint8_t* data = nullptr;
    EXPECT_FALSE(Cache().GetBlock(reader, m_file, 1, past, data, false));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reader->PendingError(), FileShortRead);
    for (int index = 0; index < BlockSize; ++index)
        ASSERT_EQ(data[index], 0) << index;
    // The error stays on the entry, so the next access reads again.
    reader->SetError(0, true);
    EXPECT_FALSE(Cache().GetBlock(reader, m_file, 1, past, data, false));
    EXPECT_EQ(reader->PendingError(), FileShortRead);
}

TEST_F(BlockCacheTest, FullCacheGives1003) {
    struct {
        const char* name;
        void (*occupy)(uint8_t*, DataFile*);
    } cases[] = {
        {"pinned", [](uint8_t* data, DataFile*) { BlockCache::Pin(data); }},
        {"header owned", [](uint8_t* data, DataFile* file) { BlockCache::SetHeaderOwner(data, file); }},
    };
    Start(FigureFor5);
    for (const auto& item : cases) {
        DataSession* session = NewSession();
        std::vector<uint8_t*> taken;
        for (int32_t block = 1; block <= 5; ++block) {
            taken.push_back(Get(session, block));
            item.occupy(taken.back(), m_file);
        }
        uint8_t* data = nullptr;
        EXPECT_FALSE(Cache().GetBlock(session, m_file, 1, 6, data, false)) << item.name;
        EXPECT_EQ(session->PendingError(), CacheFull) << item.name;
        for (uint8_t* block : taken) {
            BlockCache::Unpin(block);
            BlockCache::ClearHeaderOwner(block);
        }
    }
}

// Changed blocks that the write-back cannot write stay dirty and keep their
// entries: the cache is full.
TEST_F(BlockCacheTest, DirtyBlocksThatCannotBeWrittenFillTheCache) {
    Start(FigureFor5);
    DataSession* session = NewSession();
    for (int32_t block = 1; block <= 5; ++block)
        BlockCache::MarkDirty(Get(session, block));
    // Every write of the segment's handle now fails for want of space.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, m_file->Segment(1).Handle()), 0);
    ::close(full);
    uint8_t* data = nullptr;
    EXPECT_FALSE(Cache().GetBlock(session, m_file, 1, 6, data, false));
    EXPECT_EQ(session->PendingError(), CacheFull);
    EXPECT_EQ(Cache().EntryCount(), 5);
}

TEST_F(BlockCacheTest, DirtyBlocksOfNoUpdateAreWrittenToMakeRoom) {
    Start(FigureFor5);
    DataSession* session = NewSession();
    uint32_t counter = ChangeCounter();
    for (int32_t block = 1; block <= 5; ++block) {
        uint8_t* data = Get(session, block);
        data[0] = 0xA0;
        BlockCache::MarkDirty(data);
    }
    EXPECT_EQ(Get(session, 6)[0], 6);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t block = 1; block <= 5; ++block)
        EXPECT_EQ(bytes[block * BlockSize], 0xA0) << block;
    EXPECT_EQ(ChangeCounter(), counter + 1);
    EXPECT_EQ(Cache().EntryCount(), 5);
}

// An update that changes more blocks than the cache holds, kept in extra
// entries or spilled to the temporary file.
struct LargeUpdateCase {
    const char* name;
    int64_t heldBlockMemory;
};

class LargeUpdateTest : public BlockCacheTest, public ::testing::WithParamInterface<LargeUpdateCase> {
protected:
    static constexpr int32_t Changed = 14;

    void ChangeManyBlocks(DataSession* session) {
        Cache().SetHeldBlockMemory(GetParam().heldBlockMemory);
        ASSERT_EQ(session->BeginUpdate(false), 0);
        uint8_t* header = Get(session, 0);
        header[HeaderFreeCount + 3] = 99;
        BlockCache::MarkDirty(header);
        BlockCache::SetHeaderOwner(header, m_file);
        for (int32_t block = 1; block <= Changed; ++block) {
            uint8_t* data = Get(session, block);
            ASSERT_NE(data, nullptr);
            data[10] = 0xC0;
            BlockCache::MarkDirty(data);
        }
        EXPECT_EQ(session->PendingError(), 0);
        if (GetParam().heldBlockMemory == 0) {
            EXPECT_EQ(Cache().EntryCount(), 5);
            EXPECT_GT(Cache().SpilledBlockCount(), 0);
        } else if (GetParam().heldBlockMemory == BlockCache::DefaultHeldBlockMemory) {
            EXPECT_GT(Cache().EntryCount(), 5);
            EXPECT_EQ(Cache().SpilledBlockCount(), 0);
        } else {
            EXPECT_EQ(Cache().EntryCount(), 8);
            EXPECT_GT(Cache().SpilledBlockCount(), 0);
        }
    }
};

TEST_P(LargeUpdateTest, AbandonedLeavesTheFileAsItWas) {
    Start(FigureFor5);
    std::vector<uint8_t> before = FileBytes();
    DataSession* session = NewSession();
    ChangeManyBlocks(session);
    // Nothing of the running update is in the file, and the change counter
    // did not move.
    EXPECT_EQ(FileBytes(), before);
    // Changed blocks come back with their changes, also from the spill file.
    EXPECT_EQ(Get(session, 1)[10], 0xC0);
    EXPECT_EQ(Get(session, 2)[10], 0xC0);
    EXPECT_EQ(session->EndUpdate(false, false, false), 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Cache().EntryCount(), 5);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
    DataSession* reader = NewSession();
    EXPECT_EQ(Get(reader, 1)[10], 1);
    EXPECT_EQ(Get(reader, 0)[HeaderFreeCount + 3], before[HeaderFreeCount + 3]);
    EXPECT_NE(before[HeaderFreeCount + 3], 99);
}

TEST_P(LargeUpdateTest, CommittedWritesEveryBlockAndBumpsOnce) {
    Start(FigureFor5);
    uint32_t counter = ChangeCounter();
    DataSession* session = NewSession();
    ChangeManyBlocks(session);
    EXPECT_EQ(ChangeCounter(), counter);
    EXPECT_EQ(session->EndUpdate(true, false, false), 0);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t block = 1; block <= Changed; ++block) {
        EXPECT_EQ(bytes[block * BlockSize + 10], 0xC0) << block;
        EXPECT_EQ(bytes[block * BlockSize + 11], block) << block;
    }
    EXPECT_EQ(bytes[HeaderFreeCount + 3], 99);
    EXPECT_EQ(ChangeCounter(), counter + 1);
    EXPECT_EQ(Cache().EntryCount(), 5);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    HeldBlocks, LargeUpdateTest,
    ::testing::Values(LargeUpdateCase{"InExtraEntries", BlockCache::DefaultHeldBlockMemory},
                      LargeUpdateCase{"SpilledToAFile", 0}, LargeUpdateCase{"Both", 3 * sizeof(CacheEntry)}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit of hundreds of changed blocks writes neighbouring ones together,
// whether all are spilled or some stay in memory (the index pages, and the
// newest of the others) among spilled ones: the header block takes its
// fields with the pattern blocks after it, each changed block lands whole
// where it belongs, a changed partial block only over its loaded range, and
// the blocks between them stay as they were.
struct LargeCommitCase {
    const char* name;
    int64_t heldBlockMemory;
};

class LargeCommitTest : public BlockCacheTest, public ::testing::WithParamInterface<LargeCommitCase> {};

TEST_P(LargeCommitTest, WritesEachBlockWhereItBelongs) {
    constexpr int32_t First = 100;
    constexpr int32_t Count = 700;
    constexpr int32_t Partial = First + 301;
    Start(FigureFor5);
    std::filesystem::resize_file(m_path, First * BlockSize);
    {
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<char> old(Count * BlockSize, 0x5A);
        file.seekp(First * BlockSize);
        file.write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    const uint32_t counter = ChangeCounter();
    const std::vector<uint8_t> before = FileBytes();
    const std::vector<uint8_t> header(before.begin(), before.begin() + BlockSize);
    auto skipped = [](int32_t block) { return block % 97 == 0 || (block > 450 && block < 460); };
    auto isPage = [](int32_t block) { return block % 4 == 0; };
    auto expected = [&](int32_t block) {
        std::vector<uint8_t> bytes(BlockSize, 0x5A);
        if (block < LockListBlock) {
            std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(block));
            bytes[7] = 0xE7;
        } else if (block == Partial) {
            std::memset(bytes.data() + 100, 0xC3, 50);
        } else if (!skipped(block)) {
            std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(block));
            WriteBigEndian32(block, bytes.data());
            bytes[MarkerOffset] = isPage(block) ? MarkerIndexPage : MarkerRecordBlock;
        }
        return bytes;
    };
    Cache().SetHeldBlockMemory(GetParam().heldBlockMemory);
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    m_file->WriteHeaderBlock(session);
    for (int32_t block = 1; block < LockListBlock; ++block) {
        uint8_t* data = Get(session, block);
        ASSERT_NE(data, nullptr);
        data[7] = 0xE7;
        BlockCache::MarkDirty(data);
    }
    for (int32_t block = First; block < First + Count; ++block) {
        if (skipped(block))
            continue;
        uint8_t* data = nullptr;
        if (block == Partial) {
            ASSERT_TRUE(Cache().GetBlockPart(session, m_file, 1, block, 100, 50, data, false));
            std::memset(data + 100, 0xC3, 50);
        } else {
            data = Get(session, block);
            ASSERT_NE(data, nullptr);
            std::memcpy(data, expected(block).data(), BlockSize);
        }
        BlockCache::MarkDirty(data);
    }
    int inMemory = 0;
    for (int32_t block = First; block < First + Count; ++block)
        inMemory += !skipped(block) && Cache().Lookup(m_file->Segment(1), block) != nullptr ? 1 : 0;
    ASSERT_GT(Cache().SpilledBlockCount(), 400);
    if (GetParam().heldBlockMemory != 0) {
        ASSERT_GT(inMemory, 100);
    }
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
    std::vector<uint8_t> bytes = FileBytes();
    ASSERT_EQ(bytes.size(), static_cast<size_t>((First + Count) * BlockSize));
    EXPECT_EQ(ChangeCounter(), counter + 1);
    for (int32_t offset = 0; offset < BlockSize; ++offset) {
        if (offset < HeaderChangeCounter || offset >= HeaderChangeCounter + 4) {
            ASSERT_EQ(bytes[offset], header[offset]) << "header byte " << offset;
        }
    }
    for (int32_t block = 1; block < First + Count; ++block) {
        if (block >= LockListBlock && block < First)
            continue;
        ASSERT_EQ(std::vector<uint8_t>(&bytes[block * BlockSize], &bytes[block * BlockSize] + BlockSize),
                  expected(block))
            << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(HeldBlocks, LargeCommitTest,
                         ::testing::Values(LargeCommitCase{"AllSpilled", 0},
                                           LargeCommitCase{"HeldAndSpilled", 150 * sizeof(CacheEntry)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockCacheTest, BlockHeldByAnotherUpdatingSession) {
    Start(FigureFor5);
    DataSession* first = NewSession();
    DataSession* second = NewSession();
    DataSession* reader = NewSession();
    ASSERT_EQ(first->BeginUpdate(false), 0);
    ASSERT_EQ(second->BeginUpdate(false), 0);
    uint8_t* data = Get(first, 7);
    data[0] = 0x70;
    BlockCache::MarkDirty(data);
    uint8_t* refused = nullptr;
    EXPECT_FALSE(Cache().GetBlock(second, m_file, 1, 7, refused, false));
    EXPECT_EQ(second->PendingError(), BlockHeldByOtherSession);
    // A session outside any update may read it.
    EXPECT_EQ(Get(reader, 7)[0], 0x70);
    first->EndUpdate(false, false, false);
    second->EndUpdate(false, false, false);
}

TEST_F(BlockCacheTest, CleanHeldBlockCanBeTakenAndIsReadAgain) {
    Start(FigureFor5);
    DataSession* holder = NewSession();
    DataSession* other = NewSession();
    ASSERT_EQ(holder->BeginUpdate(false), 0);
    EXPECT_EQ(Get(holder, 1)[0], 1); // held, clean, least recently used
    for (int32_t block = 2; block <= 6; ++block)
        Get(other, block);
    EXPECT_EQ(Cache().EntryCount(), 5);
    EXPECT_EQ(Get(holder, 1)[0], 1);
    holder->EndUpdate(true, false, false);
}

// Changed blocks of an update are passed over by the search for an entry to
// take; once written (at commit, or by a flush while the update goes on) they
// are taken again in the order they were last used, as if they had never
// left the recency order.
TEST_F(BlockCacheTest, WrittenHeldBlocksAreTakenInTheirRecencyOrder) {
    struct {
        const char* name;
        bool commit; // else flushed, and the update reads on
    } cases[] = {{"committed", true}, {"flushed", false}};
    for (const auto& item : cases) {
        Start(FigureFor5);
        DataSession* writer = NewSession();
        ASSERT_EQ(writer->BeginUpdate(false), 0);
        for (int32_t block = 1; block <= 5; ++block) {
            uint8_t* data = Get(writer, block);
            if (block <= 3)
                BlockCache::MarkDirty(data);
        }
        Get(writer, 6); // passes the changed 1, 2 and 3, takes 4
        EXPECT_EQ(Cache().Lookup(m_file->Segment(1), 4), nullptr) << item.name;
        if (item.commit)
            ASSERT_EQ(writer->EndUpdate(true, false, false), 0);
        else
            ASSERT_EQ(writer->FlushUpdate(false), 0);
        DataSession* reader = item.commit ? NewSession() : writer;
        // Least recently used first: 1, 2, 3, then 5 and 6.
        for (int32_t block = 7; block <= 9; ++block)
            Get(reader, block);
        for (int32_t block = 1; block <= 3; ++block)
            EXPECT_EQ(Cache().Lookup(m_file->Segment(1), block), nullptr) << item.name << " " << block;
        EXPECT_NE(Cache().Lookup(m_file->Segment(1), 5), nullptr) << item.name;
        EXPECT_NE(Cache().Lookup(m_file->Segment(1), 6), nullptr) << item.name;
        EXPECT_EQ(Cache().EntryCount(), 5) << item.name;
        writer->EndUpdate(true, false, false);
        for (DataSession* session : m_sessions)
            delete session;
        m_sessions.clear();
        CloseDataEnvironment(m_context);
        m_context = nullptr;
    }
}

TEST_F(BlockCacheTest, HeldBlockMadeCleanIsTakenInItsRecencyOrder) {
    Start(FigureFor5);
    DataSession* writer = NewSession();
    ASSERT_EQ(writer->BeginUpdate(false), 0);
    std::vector<uint8_t*> blocks;
    for (int32_t block = 1; block <= 5; ++block)
        blocks.push_back(Get(writer, block));
    BlockCache::MarkDirty(blocks[0]);
    BlockCache::MarkDirty(blocks[1]);
    Get(writer, 6); // passes 1 and 2, takes 3
    BlockCache::MarkClean(blocks[0]);
    Get(writer, 7); // 1 is the least recently used entry that may be taken
    EXPECT_EQ(Cache().Lookup(m_file->Segment(1), 1), nullptr);
    EXPECT_NE(Cache().Lookup(m_file->Segment(1), 4), nullptr);
    EXPECT_NE(Cache().Lookup(m_file->Segment(1), 2), nullptr);
    writer->EndUpdate(false, false, false);
}

// The cost of a block access does not grow with the number of blocks an
// update holds: counted in entries looked at, per block changed and read
// again, it stays the same from a few hundred blocks to thousands, held in
// extra entries or spilled to the temporary file.
TEST_F(BlockCacheTest, LargeUpdateCostsTheSamePerBlockAtAnySize) {
    struct {
        const char* name;
        int64_t heldBlockMemory;
    } cases[] = {{"extra entries", BlockCache::DefaultHeldBlockMemory},
                 {"spilled", 100 * sizeof(CacheEntry)}};
    constexpr int32_t First = 100;
    Start(FigureFor5);
    std::filesystem::resize_file(m_path, (First + 4000) * BlockSize);
    for (const auto& item : cases) {
        Cache().SetHeldBlockMemory(item.heldBlockMemory);
        double perBlock[2] = {};
        int32_t sizes[2] = {400, 4000};
        for (int run = 0; run < 2; ++run) {
            DataSession* session = NewSession();
            ASSERT_EQ(session->BeginUpdate(false), 0);
            int64_t visited = Cache().EntriesVisited();
            for (int32_t block = First; block < First + sizes[run]; ++block) {
                uint8_t* data = Get(session, block);
                ASSERT_NE(data, nullptr) << item.name;
                data[0] = 0xB0;
                BlockCache::MarkDirty(data);
            }
            for (int32_t block = First; block < First + sizes[run]; ++block)
                ASSERT_EQ(Get(session, block)[0], 0xB0) << item.name << " " << block;
            perBlock[run] = static_cast<double>(Cache().EntriesVisited() - visited) / sizes[run];
            if (item.heldBlockMemory == BlockCache::DefaultHeldBlockMemory) {
                EXPECT_GE(Cache().BucketsInUse(), Cache().EntryCount()) << item.name;
            } else {
                EXPECT_GT(Cache().SpilledBlockCount(), 0) << item.name;
            }
            EXPECT_EQ(session->EndUpdate(false, false, false), 0) << item.name;
        }
        // About 3 or 4 each; a walk past every held block would give hundreds.
        EXPECT_LT(perBlock[0], 10) << item.name;
        EXPECT_LT(perBlock[1], 10) << item.name;
    }
    EXPECT_EQ(Cache().EntryCount(), 5);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

// Two sessions read, change, clean, pin and unpin blocks, and flush, commit
// or abandon their updates at random; the lists and buckets stay sound after
// every step, with blocks kept in extra entries and spilled.
TEST_F(BlockCacheTest, ListsStaySoundUnderMixedWork) {
    Start(FigureFor5);
    Cache().SetHeldBlockMemory(4 * sizeof(CacheEntry));
    DataSession* sessions[2] = {NewSession(), NewSession()};
    std::vector<uint8_t*> pinned;
    std::mt19937 random(7);
    auto pick = [&](int count) { return static_cast<int>(random() % count); };
    for (int step = 0; step < 6000; ++step) {
        DataSession* session = sessions[pick(2)];
        int what = pick(20);
        if (what < 13) {
            uint8_t* data = nullptr;
            if (Cache().GetBlock(session, m_file, 1, 1 + pick(36), data, pick(10) == 0)) {
                int change = pick(8);
                if (change < 3)
                    BlockCache::MarkDirty(data);
                else if (change == 3)
                    BlockCache::MarkClean(data);
                else if (change == 4 && pinned.size() < 3) {
                    BlockCache::Pin(data);
                    pinned.push_back(data);
                }
            }
        } else if (what < 16 && !pinned.empty()) {
            // A pinned block is still the caller's: changed, cleaned or let go
            // later on.
            size_t index = static_cast<size_t>(pick(static_cast<int>(pinned.size())));
            if (what == 13)
                BlockCache::MarkDirty(pinned[index]);
            else if (what == 14)
                BlockCache::MarkClean(pinned[index]);
            BlockCache::Unpin(pinned[index]);
            if (what == 15 || pick(2) == 0)
                pinned.erase(pinned.begin() + static_cast<std::ptrdiff_t>(index));
            else
                BlockCache::Pin(pinned[index]);
        } else if (what < 17) {
            if (!session->IsUpdating())
                session->BeginUpdate(false);
        } else if (what < 18) {
            session->FlushUpdate(false);
        } else if (session->IsUpdating()) {
            session->EndUpdate(what == 18, false, false);
        }
        session->SetError(0, true);
        ASSERT_TRUE(Cache().ListsAreConsistent()) << "step " << step;
    }
    for (uint8_t* data : pinned)
        BlockCache::Unpin(data);
    for (DataSession* session : sessions)
        session->EndUpdate(false, false, false);
    EXPECT_TRUE(Cache().ListsAreConsistent());
    EXPECT_EQ(Cache().EntryCount(), 5);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

TEST_F(BlockCacheTest, ClosingTheFileUnderAnUpdateRefusesItsCommit) {
    Start(FigureFor5);
    Cache().SetHeldBlockMemory(0);
    std::vector<uint8_t> before = FileBytes();
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    for (int32_t block = 1; block <= 8; ++block) { // some of them spilled
        uint8_t* data = Get(session, block);
        data[0] = 0xEE;
        BlockCache::MarkDirty(data);
    }
    EXPECT_GT(Cache().SpilledBlockCount(), 0);
    m_manager->CloseDataFile(m_file, false);
    m_file = nullptr;
    EXPECT_EQ(session->EndUpdate(true, false, false), UpdateBlocksDropped);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

TEST_F(BlockCacheTest, PartialBlocksGrowToWhatIsAsked) {
    Start(FigureFor5);
    DataSession* session = NewSession();
    uint8_t* data = nullptr;
    ASSERT_TRUE(Cache().GetBlockPart(session, m_file, 1, 9, 100, 10, data, false));
    EXPECT_EQ(data[100], 9);
    EXPECT_EQ(data[99], 0);
    EXPECT_EQ(data[110], 0);
    ASSERT_TRUE(Cache().GetBlockPart(session, m_file, 1, 9, 105, 20, data, false));
    EXPECT_EQ(data[124], 9);
    EXPECT_EQ(data[125], 0);
    EXPECT_TRUE(BlockCache::EntryOf(data)->partial);
    // The whole block completes it.
    ASSERT_TRUE(Cache().GetBlock(session, m_file, 1, 9, data, false));
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[511], 9);
    EXPECT_FALSE(BlockCache::EntryOf(data)->partial);
}

TEST_F(BlockCacheTest, ChangedPartialBlockIsCompletedWithoutBeingWritten) {
    Start(FigureFor5);
    std::vector<uint8_t> before = FileBytes();
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    uint8_t* data = nullptr;
    ASSERT_TRUE(Cache().GetBlockPart(session, m_file, 1, 9, 0, 8, data, false));
    data[0] = 0x99;
    BlockCache::MarkDirty(data);
    ASSERT_TRUE(Cache().GetBlockPart(session, m_file, 1, 9, 400, 8, data, false));
    EXPECT_EQ(data[0], 0x99);
    EXPECT_EQ(data[400], 9);
    EXPECT_EQ(data[200], 9);
    EXPECT_EQ(FileBytes(), before);
    session->EndUpdate(false, false, false);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(BlockCacheTest, SameFileIsSharedAndMultiUserIsRefusedWhenOpenSingle) {
    Start(FigureFor5, false);
    DataFile* again = nullptr;
    String255 sameName((m_folder + "/cache.df1").c_str());
    EXPECT_EQ(m_manager->OpenDataFile(m_context, again, sameName, nullptr, false, false, false, nullptr), 0);
    EXPECT_EQ(again, m_file);
    EXPECT_EQ(m_manager->OpenDataFile(m_context, again, sameName, nullptr, true, false, false, nullptr),
              DataFileOpenSingleUser);
}

TEST_F(BlockCacheTest, LastLinkClosesTheFile) {
    Start(FigureFor5);
    DataContext* second = nullptr;
    ASSERT_EQ(OpenDataEnvironment(second), 0);
    OpenDataFile* first = new OpenDataFile(m_context, m_file, true);
    OpenDataFile* other = new OpenDataFile(second, m_file, true);
    m_context->AddLink(first);
    second->AddLink(other);
    m_context->RemoveLink(first);
    first->Close();
    EXPECT_EQ(m_manager->FirstDataFile(), m_file);
    second->RemoveLink(other);
    other->Close();
    EXPECT_EQ(m_manager->FirstDataFile(), nullptr);
    delete first;
    delete other;
    m_file = nullptr;
    CloseDataEnvironment(second);
}

class CreateDataFileTest : public BlockCacheTest {};

TEST_F(CreateDataFileTest, SizesTheNewFile) {
    Start(FigureFor5);
    struct {
        const char* name;
        int64_t length;
        int32_t blocksWritten;
        uint32_t size;
    } cases[] = {{"A.DF1", 0, 10, 10}, {"B.DF1", 5121, 11, 11}, {"C.DF1", 1000000, 20, 20}};
    String255 folder((m_folder + "/").c_str());
    for (const auto& item : cases) {
        ASSERT_EQ(m_manager->CreateDataFile(m_context, String255(item.name), &folder, item.length, false,
                                            false, nullptr),
                  0);
        std::string path = m_folder + "/" + item.name;
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(item.blocksWritten * BlockSize));
        std::ifstream in(path, std::ios::binary);
        uint8_t header[BlockSize];
        in.read(reinterpret_cast<char*>(header), BlockSize);
        EXPECT_EQ(header[HeaderStatus], StatusDataFile);
        EXPECT_EQ(ReadBigEndian32(header + SegmentEntryOffset(1)), item.size) << item.name;
        EXPECT_EQ(ReadBigEndian32(header + HeaderFreeCount), item.size - 1) << item.name;
    }
    EXPECT_EQ(
        m_manager->CreateDataFile(m_context, String255("BIG.DF1"), &folder, 268435457, false, false, nullptr),
        DataFileTooLarge);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/BIG.DF1"));
}

TEST_F(CreateDataFileTest, RefusesAnExistingOrOpenFileUnlessReplacing) {
    Start(FigureFor5);
    String255 folder((m_folder + "/").c_str());
    // Open in this manager.
    EXPECT_EQ(m_manager->CreateDataFile(m_context, String255("cache.df1"), &folder, 0, false, false, nullptr),
              DataFileExists);
    // Present on disk.
    ASSERT_EQ(m_manager->CreateDataFile(m_context, String255("D.DF1"), &folder, 0, false, true, nullptr), 0);
    EXPECT_EQ(m_manager->CreateDataFile(m_context, String255("D.DF1"), &folder, 0, false, true, nullptr),
              DataFileExists);
    EXPECT_EQ(m_manager->CreateDataFile(m_context, String255("D.DF1"), &folder, 6000, true, true, nullptr),
              0);
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/D.DF1"), 12u * BlockSize);
    // Held by another handle: it cannot be replaced.
    DiskFile holder;
    ASSERT_EQ(holder.Open(String255("D.DF1"), &folder, false, false), 0);
    EXPECT_EQ(m_manager->CreateDataFile(m_context, String255("D.DF1"), &folder, 0, false, true, nullptr),
              DataFileExists);
    EXPECT_EQ(m_manager->CreateDataFile(m_context, String255("D.DF1"), &folder, 0, true, true, nullptr),
              FileCannotDelete);
    holder.Close();
}

// Once held blocks have used their memory, a changed block coming back from
// the spill file takes the entry of another changed block (which spills),
// not that of a clean block just read; the commit then writes every block,
// the spilled ones in runs of neighbours.
TEST_F(BlockCacheTest, ABlockComingBackFromTheSpillKeepsCleanBlocksCached) {
    Start(FigureFor5);
    Cache().SetHeldBlockMemory(3 * sizeof(CacheEntry));
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    constexpr int32_t Changed = 20;
    for (int32_t block = 1; block <= Changed; ++block) {
        uint8_t* data = Get(session, block);
        ASSERT_NE(data, nullptr);
        data[10] = 0xD0;
        BlockCache::MarkDirty(data);
    }
    ASSERT_GT(Cache().SpilledBlockCount(), Changed / 2);
    const uint8_t* clean = Get(session, 30);
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(clean[10], 30);
    // Block 1 went to the spill file first.
    EXPECT_EQ(Get(session, 1)[10], 0xD0);
    EXPECT_NE(Cache().Lookup(m_file->Segment(1), 30), nullptr);
    EXPECT_EQ(session->PendingError(), 0);
    EXPECT_EQ(session->EndUpdate(true, false, false), 0);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t block = 1; block <= Changed; ++block) {
        EXPECT_EQ(bytes[block * BlockSize + 10], 0xD0) << block;
        EXPECT_EQ(bytes[block * BlockSize + 11], block) << block;
    }
    EXPECT_EQ(bytes[30 * BlockSize + 10], 30);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

// Two updates at once, each changing blocks of its own that go to the spill
// file and come back, in the entries of either update's blocks: every block
// reads as its update last left it, a commit writes what its update
// changed, and an abandoned update leaves the file as it was; checked
// against a model of both.
TEST_F(BlockCacheTest, SpilledBlocksOfTwoUpdatesComeBackAsTheirUpdateLeftThem) {
    constexpr int32_t First = 100;
    constexpr int32_t PerSession = 120;
    Start(FigureFor5, false);
    std::filesystem::resize_file(m_path, First * BlockSize);
    {
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<char> old(2 * PerSession * BlockSize, 0x5A);
        file.seekp(First * BlockSize);
        file.write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    Cache().SetHeldBlockMemory(6 * sizeof(CacheEntry));
    DataSession* sessions[2] = {NewSession(), NewSession()};
    // The first byte of each block: as the file has it, and as each update
    // left it.
    std::map<int32_t, uint8_t> committed;
    std::map<int32_t, uint8_t> pending[2];
    auto firstByte = [&](int32_t block) {
        auto it = committed.find(block);
        return it != committed.end() ? it->second : static_cast<uint8_t>(0x5A);
    };
    std::mt19937 random(11);
    int64_t spilledMost = 0;
    for (int step = 0; step < 8000; ++step) {
        int side = static_cast<int>(random() % 2);
        DataSession* session = sessions[side];
        if (!session->IsUpdating()) {
            ASSERT_EQ(session->BeginUpdate(false), 0);
        }
        int what = static_cast<int>(random() % 400);
        if (what == 0 || what == 1) {
            ASSERT_EQ(session->EndUpdate(what == 0, false, false), 0) << "step " << step;
            if (what == 0)
                for (const auto& [block, value] : pending[side])
                    committed[block] = value;
            pending[side].clear();
        } else {
            int32_t block = First + side * PerSession + static_cast<int32_t>(random() % PerSession);
            uint8_t* data = Get(session, block);
            ASSERT_NE(data, nullptr) << "step " << step;
            auto it = pending[side].find(block);
            uint8_t expected = it != pending[side].end() ? it->second : firstByte(block);
            ASSERT_EQ(data[0], expected) << "step " << step << " block " << block;
            bool changed = it != pending[side].end() || committed.count(block) != 0;
            ASSERT_EQ(data[BlockSize - 1], changed ? static_cast<uint8_t>(block) : 0x5A) << block;
            if (what % 3 != 0) {
                // Never 0x5A, the byte of blocks no update changed.
                uint8_t value = static_cast<uint8_t>(1 + step % 80);
                std::memset(data, static_cast<uint8_t>(block), BlockSize);
                data[0] = value;
                BlockCache::MarkDirty(data);
                pending[side][block] = value;
            }
        }
        spilledMost = std::max<int64_t>(spilledMost, Cache().SpilledBlockCount());
        ASSERT_EQ(session->PendingError(), 0) << "step " << step;
        ASSERT_TRUE(Cache().ListsAreConsistent()) << "step " << step;
    }
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(sessions[side]->EndUpdate(true, false, false), 0);
        for (const auto& [block, value] : pending[side])
            committed[block] = value;
    }
    EXPECT_GT(spilledMost, 100);
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t block = First; block < First + 2 * PerSession; ++block) {
        ASSERT_EQ(bytes[block * BlockSize], firstByte(block)) << "block " << block;
        ASSERT_EQ(bytes[block * BlockSize + BlockSize - 1],
                  committed.count(block) != 0 ? static_cast<uint8_t>(block) : 0x5A)
            << "block " << block;
    }
}

} // namespace

namespace {

// Blocks First .. First + Count - 1 of a file that holds the byte 0x5A in
// each, past the pattern blocks.
class ManyBlocksTest : public BlockCacheTest {
protected:
    static constexpr int32_t First = 100;
    static constexpr int32_t Count = 200;

    void StartWithManyBlocks(int64_t heldBlockMemory) {
        Start(FigureFor5, false);
        std::filesystem::resize_file(m_path, First * BlockSize);
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<char> old(Count * BlockSize, 0x5A);
        file.seekp(First * BlockSize);
        file.write(old.data(), static_cast<std::streamsize>(old.size()));
        file.close();
        Cache().SetHeldBlockMemory(heldBlockMemory);
    }

    // Block b's bytes as an update changed them: the byte b throughout and
    // the value first.
    static void Fill(uint8_t* data, int32_t block, uint8_t value) {
        std::memset(data, static_cast<uint8_t>(block), BlockSize);
        data[0] = value;
    }
};

// An update that holds far more changed blocks than the budget keeps the
// blocks it reads between its changes (as a search passes through the inner
// pages of an index) cached, whether its changed blocks sit in extra
// entries or go to the spill file; every changed block still comes back and
// is written as the update left it.
TEST_F(ManyBlocksTest, ChangedBlocksLeaveTheBlocksReadBetweenThemCached) {
    struct {
        const char* name;
        int64_t heldBlockMemory;
    } cases[] = {{"extra entries", BlockCache::DefaultHeldBlockMemory}, {"spilled", 20 * sizeof(CacheEntry)}};
    for (const auto& item : cases) {
        StartWithManyBlocks(item.heldBlockMemory);
        DataSession* session = NewSession();
        ASSERT_EQ(session->BeginUpdate(false), 0);
        // Blocks 1 to 4 are read over and over, as the pages above the
        // changed ones.
        constexpr int32_t Read = 4;
        int missed = 0;
        for (int32_t block = First; block < First + Count; ++block) {
            for (int32_t page = 1; page <= Read; ++page) {
                if (block > First + 10 && Cache().Lookup(m_file->Segment(1), page) == nullptr)
                    ++missed;
                ASSERT_EQ(Get(session, page)[0], page) << item.name;
            }
            uint8_t* data = Get(session, block);
            ASSERT_NE(data, nullptr) << item.name;
            ASSERT_EQ(data[0], 0x5A) << item.name << " " << block;
            Fill(data, block, static_cast<uint8_t>(1 + block % 200));
            BlockCache::MarkDirty(data);
            ASSERT_TRUE(Cache().ListsAreConsistent()) << item.name << " " << block;
        }
        EXPECT_EQ(missed, 0) << item.name;
        if (item.heldBlockMemory != BlockCache::DefaultHeldBlockMemory) {
            EXPECT_GT(Cache().SpilledBlockCount(), Count / 2) << item.name;
        }
        for (int32_t block = First; block < First + Count; ++block)
            ASSERT_EQ(Get(session, block)[0], 1 + block % 200) << item.name << " " << block;
        ASSERT_EQ(session->EndUpdate(true, false, false), 0) << item.name;
        EXPECT_EQ(Cache().EntryCount(), 5) << item.name;
        EXPECT_EQ(Cache().SpilledBlockCount(), 0) << item.name;
        std::vector<uint8_t> bytes = FileBytes();
        for (int32_t block = First; block < First + Count; ++block) {
            ASSERT_EQ(bytes[block * BlockSize], 1 + block % 200) << item.name << " " << block;
            ASSERT_EQ(bytes[block * BlockSize + BlockSize - 1], static_cast<uint8_t>(block)) << item.name;
        }
        for (DataSession* session : m_sessions)
            delete session;
        m_sessions.clear();
        CloseDataEnvironment(m_context);
        m_context = nullptr;
    }
}

// Once held blocks have used their memory, the changed blocks that are not
// index pages go to the spill file before any index page does, the least
// recently used first; the pages stay in memory, and the commit writes every
// block as the update left it.
TEST_F(ManyBlocksTest, IndexPagesStayInMemoryWhileOtherChangedBlocksSpill) {
    StartWithManyBlocks(40 * sizeof(CacheEntry));
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    auto isPage = [](int32_t n) { return n % 8 == 0; };
    for (int32_t n = 0; n < Count; ++n) {
        uint8_t* data = Get(session, First + n);
        ASSERT_NE(data, nullptr);
        Fill(data, First + n, 0xD0);
        data[MarkerOffset] = isPage(n) ? MarkerIndexPage : MarkerRecordBlock;
        BlockCache::MarkDirty(data);
    }
    EXPECT_TRUE(Cache().ListsAreConsistent());
    ASSERT_GT(Cache().SpilledBlockCount(), Count / 2);
    int32_t newestSpilled = -1;
    for (int32_t n = 0; n < Count; ++n) {
        bool spilled = Cache().Spill().Holds(HeldBlockSpill::KeyOf(m_file->Segment(1), First + n));
        if (isPage(n)) {
            EXPECT_FALSE(spilled) << n;
            EXPECT_NE(Cache().Lookup(m_file->Segment(1), First + n), nullptr) << n;
        } else if (spilled) {
            newestSpilled = n;
        } else {
            // What stayed of the other blocks is the newest of them.
            EXPECT_GT(n, newestSpilled) << n;
        }
    }
    EXPECT_EQ(session->PendingError(), 0);
    EXPECT_EQ(session->EndUpdate(true, false, false), 0);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t n = 0; n < Count; ++n) {
        const uint8_t* block = bytes.data() + static_cast<size_t>(First + n) * BlockSize;
        EXPECT_EQ(block[0], 0xD0) << n;
        EXPECT_EQ(block[1], static_cast<uint8_t>(First + n)) << n;
        EXPECT_EQ(block[MarkerOffset], isPage(n) ? MarkerIndexPage : MarkerRecordBlock) << n;
    }
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

// ChangeBlock on the blocks an update holds, wherever they are kept, checked
// against a model of every block: a spilled block is changed where it is and
// stays spilled, a cached or unchanged block is changed in its entry, a
// change that answers false changes nothing, and a block another update
// holds is refused. What comes back and what the commit writes is what the
// model has.
TEST_F(ManyBlocksTest, ChangeBlockChangesHeldBlocksWhereverTheyAreKept) {
    StartWithManyBlocks(6 * sizeof(CacheEntry));
    DataSession* session = NewSession();
    DataSession* other = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    ASSERT_EQ(other->BeginUpdate(false), 0);
    std::map<int32_t, std::vector<uint8_t>> model;
    // The first 120 blocks changed by the update, most of them spilled; the
    // other's last block, spilled too, comes after.
    constexpr int32_t Changed = 120;
    constexpr int32_t OthersBlock = First + Count - 1;
    for (int32_t block = First; block < First + Changed; ++block) {
        uint8_t* data = Get(session, block);
        ASSERT_NE(data, nullptr);
        Fill(data, block, 0x11);
        BlockCache::MarkDirty(data);
        model[block].assign(data, data + BlockSize);
    }
    uint8_t* others = Get(other, OthersBlock);
    ASSERT_NE(others, nullptr);
    Fill(others, OthersBlock, 0x22);
    BlockCache::MarkDirty(others);
    for (int32_t block = First + Changed; block < First + Changed + 20; ++block) {
        uint8_t* data = Get(other, block);
        ASSERT_NE(data, nullptr);
        Fill(data, block, 0x22);
        BlockCache::MarkDirty(data);
    }
    ASSERT_GT(Cache().SpilledBlockCount(), Changed / 2);

    struct {
        const char* name;
        int32_t block;
        bool cached;   // brought into an entry first
        bool change;   // the change answers true
        bool expected; // ChangeBlock answers
    } cases[] = {
        {"spilled", First, false, true, true},
        {"spilled again", First, false, true, true},
        {"spilled, not changed", First + 1, false, false, true},
        {"cached", First + 2, true, true, true},
        {"unchanged in the file", First + Changed + 30, false, true, true},
        {"another update's", OthersBlock, false, true, false},
    };
    uint8_t next = 0x40;
    for (const auto& item : cases) {
        if (item.cached) {
            ASSERT_NE(Get(session, item.block), nullptr) << item.name;
        }
        // A block of either update that is not in an entry is in the spill
        // file.
        const bool spilled = Cache().Lookup(m_file->Segment(1), item.block) == nullptr &&
                             (model.count(item.block) != 0 || item.block == OthersBlock);
        EXPECT_EQ(spilled, !item.cached && item.block != First + Changed + 30) << item.name;
        int spilledBefore = Cache().SpilledBlockCount();
        uint8_t value = next++;
        bool called = false;
        bool answer = Cache().ChangeBlock(session, m_file, 1, item.block, [&](uint8_t* data) {
            called = true;
            // The block's bytes as the update left them (or as the file has
            // them), never a stale copy.
            auto it = model.find(item.block);
            EXPECT_EQ(data[0], it != model.end() ? it->second[0] : 0x5A) << item.name;
            EXPECT_EQ(data[BlockSize - 1], it != model.end() ? static_cast<uint8_t>(item.block) : 0x5A)
                << item.name;
            if (!item.change)
                return false;
            data[0] = value;
            data[200] = static_cast<uint8_t>(value + 1);
            return true;
        });
        EXPECT_EQ(answer, item.expected) << item.name;
        if (item.expected) {
            EXPECT_TRUE(called) << item.name;
            if (item.change) {
                if (model.count(item.block) == 0)
                    model[item.block].assign(BlockSize, 0x5A);
                model[item.block][0] = value;
                model[item.block][200] = static_cast<uint8_t>(value + 1);
            }
        } else {
            EXPECT_FALSE(called) << item.name;
            EXPECT_EQ(session->PendingError(), BlockHeldByOtherSession) << item.name;
            session->SetError(0, true);
        }
        if (spilled && item.expected) {
            // Changed where it is: it stays spilled.
            EXPECT_EQ(Cache().Lookup(m_file->Segment(1), item.block), nullptr) << item.name;
            EXPECT_EQ(Cache().SpilledBlockCount(), spilledBefore) << item.name;
        }
        EXPECT_TRUE(Cache().ListsAreConsistent()) << item.name;
    }
    // Every block the update holds reads as the model has it.
    for (const auto& [block, bytes] : model) {
        const uint8_t* data = Get(session, block);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), data)) << "block " << block;
    }
    EXPECT_EQ(session->PendingError(), 0);
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);
    ASSERT_EQ(other->EndUpdate(false, false, false), 0);
    std::vector<uint8_t> file = FileBytes();
    for (int32_t block = First; block < First + Count; ++block) {
        auto it = model.find(block);
        for (int offset : {0, 1, 200, BlockSize - 1})
            ASSERT_EQ(file[block * BlockSize + offset], it != model.end() ? it->second[offset] : 0x5A)
                << "block " << block << " at " << offset;
    }
    EXPECT_EQ(Cache().SpilledBlockCount(), 0);
}

} // namespace

namespace {

// While a clean entry could be taken, a changed block is sent to the spill
// file only if the file takes it: when no spill file can be made, the block
// stays in its entry and the clean entry is taken instead, so the update
// loses nothing and can commit.
TEST_F(ManyBlocksTest, AChangedBlockTheSpillCannotTakeStaysWhileACleanEntryCanBeTaken) {
    // Neither the temporary folder nor the current one can take a file: the
    // folder's name is too long for a file in it, and the current folder is
    // gone.
    std::string deep = m_folder;
    while (deep.size() < 250)
        deep += "/nested-folder";
    std::filesystem::create_directories(deep);
    const char* oldTemporary = std::getenv("TMPDIR");
    std::string savedTemporary = oldTemporary != nullptr ? oldTemporary : "";
    std::filesystem::path savedCurrent = std::filesystem::current_path();
    ::setenv("TMPDIR", deep.c_str(), 1);
    std::string gone = m_folder + "/gone";
    std::filesystem::create_directory(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    std::filesystem::remove(gone);
    struct Restore {
        std::string temporary;
        bool hadTemporary;
        std::filesystem::path current;
        ~Restore() {
            if (hadTemporary)
                ::setenv("TMPDIR", temporary.c_str(), 1);
            else
                ::unsetenv("TMPDIR");
            std::filesystem::current_path(current);
        }
    } restore{savedTemporary, oldTemporary != nullptr, savedCurrent};

    constexpr int Extra = 8;
    StartWithManyBlocks(Extra * sizeof(CacheEntry));
    DataSession* session = NewSession();
    ASSERT_EQ(session->BeginUpdate(false), 0);
    std::map<int32_t, uint8_t> model;
    auto change = [&](int32_t block) {
        uint8_t* data = Get(session, block);
        ASSERT_NE(data, nullptr) << block;
        Fill(data, block, static_cast<uint8_t>(block % 250 + 1));
        BlockCache::MarkDirty(data);
        model[block] = static_cast<uint8_t>(block % 250 + 1);
    };
    // The budget's and the extra entries full of changed blocks, then a
    // block read before each change (the first read sends a changed block
    // to the spill file, in memory) until the spill's chunk in memory is
    // full: every changed block takes the entry of one sent to the spill,
    // and the block read stays.
    int32_t next = First;
    for (int n = 0; n < 5 + Extra; ++n)
        change(next++);
    while (Cache().SpilledBlockCount() < HeldBlockSpill::ChunkBlocks) {
        ASSERT_EQ(Get(session, 1)[0], 1);
        change(next++);
    }
    ASSERT_NE(Cache().Lookup(m_file->Segment(1), 1), nullptr);
    ASSERT_EQ(session->PendingError(), 0);
    // The next block would send one more to the spill file, which cannot be
    // made: it takes the clean entry.
    change(next++);
    EXPECT_EQ(session->PendingError(), 0);
    EXPECT_EQ(Cache().Lookup(m_file->Segment(1), 1), nullptr);
    EXPECT_EQ(Cache().SpilledBlockCount(), HeldBlockSpill::ChunkBlocks);
    EXPECT_TRUE(Cache().ListsAreConsistent());
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);
    std::vector<uint8_t> bytes = FileBytes();
    for (int32_t block = First; block < First + Count; ++block) {
        auto it = model.find(block);
        ASSERT_EQ(bytes[block * BlockSize], it != model.end() ? it->second : 0x5A) << block;
        ASSERT_EQ(bytes[block * BlockSize + 1], it != model.end() ? static_cast<uint8_t>(block) : 0x5A)
            << block;
    }
}

} // namespace
