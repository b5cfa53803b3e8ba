// Record blocks and chains of pieces: piece sizes, reuse of entries, blocks
// given back, rewriting, long values, and damaged chains that must end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/host/system_sources.h"
#include "core/memory/byte_order.h"
#include "core/memory/memory_block.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "core/text/date_time.h"
#include "data/records/data_file_slot.h"
#include "tests/data/record_fixture.h"

namespace {

class RecordPiecesTest : public RecordFileTest {
protected:
    // The clock stands still, so that two files made a second apart carry
    // the same dates in their directories and compare byte for byte.
    static void FixedClock(DateTime& out) {
        out = DateTime{};
        out.year = 2024;
        out.month = 3;
        out.day = 14;
        out.hour = 9;
        out.minute = 26;
        out.second = 53;
        out.hasDate = out.hasTime = out.hasSeconds = 1;
    }
    void SetUp() override {
        m_savedClock = SystemSources().dates.currentDateTime;
        SystemSources().dates.currentDateTime = FixedClock;
        RecordFileTest::SetUp();
        m_slot = std::make_unique<DataFileSlot>(m_file, 300);
    }
    void TearDown() override {
        m_slot.reset();
        RecordFileTest::TearDown();
        SystemSources().dates.currentDateTime = m_savedClock;
    }
    static std::vector<uint8_t> Pattern(int32_t length, int seed = 1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + seed);
        return bytes;
    }
    int16_t Write(const std::vector<uint8_t>& bytes, RecordAddress& address, uint8_t kind = PieceKindRecord) {
        return WriteTo(*m_slot, bytes, address, kind);
    }
    int16_t WriteTo(DataFileSlot& slot, const std::vector<uint8_t>& bytes, RecordAddress& address,
                    uint8_t kind = PieceKindRecord) {
        MemoryBlock data;
        data.Resize(static_cast<int32_t>(bytes.size()) + 1);
        if (!bytes.empty())
            std::memcpy(data.Data(), bytes.data(), bytes.size());
        data.SetLength(static_cast<int32_t>(bytes.size()));
        return slot.TransferChain(ChainWrite, m_session, data, address, kind, 0, true);
    }
    std::vector<uint8_t> Read(RecordAddress address, int16_t expectedCode = 0) {
        MemoryBlock data;
        EXPECT_EQ(m_slot->TransferChain(ChainRead, m_session, data, address, PieceKindRecord, 0, true),
                  expectedCode);
        return std::vector<uint8_t>(data.Data(), data.Data() + data.Length());
    }
    // The chain's second piece made to name itself as the next piece; its
    // address.
    RecordAddress LoopSecondPiece(const RecordAddress& address) {
        uint8_t* first = Block(address);
        RecordAddress second;
        UnpackBlockAddress(true, first + DataFileSlot::EntryStart(first, address.offset) + 1, second);
        uint8_t* block = Block(second);
        uint8_t* piece = block + DataFileSlot::EntryStart(block, second.offset);
        PackBlockAddress(true, second.segment, second.offset, second.block, piece + 1);
        piece[0] &= static_cast<uint8_t>(~PieceFirst);
        BlockCache::MarkDirty(block);
        return second;
    }
    // The entry sizes of a chain, walked over the raw blocks.
    std::vector<int> EntrySizes(RecordAddress address) {
        std::vector<int> sizes;
        for (int guard = 0; guard < 1000; ++guard) {
            uint8_t* block = Block(address);
            int start = DataFileSlot::EntryStart(block, address.offset);
            sizes.push_back(DataFileSlot::EntrySize(block, address.offset));
            if ((block[start] & PieceLast) != 0)
                break;
            UnpackBlockAddress(true, block + start + 1, address);
        }
        return sizes;
    }

    // A second data file beside the fixture's, created and opened.
    void MakeTwinFile(const std::string& path, DataFile*& file) {
        String255 folder((m_folder + "/").c_str());
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(m_manager->CreateDataFile(m_context, String255(name.c_str()), &folder, 0, false, false, nullptr),
                  0);
        ASSERT_EQ(m_manager->OpenDataFile(m_context, file, String255(path.c_str()), nullptr, false, false, false,
                                          nullptr),
                  0);
    }

    // The file at path holds byte for byte what the fixture's data file holds.
    void ExpectSameBytesAsTheFixtureFile(const std::string& path) {
        auto bytesOf = [](const std::string& name) {
            std::ifstream in(name, std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        };
        std::vector<uint8_t> kept = bytesOf(m_folder + "/RECORDS.DF1");
        std::vector<uint8_t> other = bytesOf(path);
        ASSERT_EQ(kept.size(), other.size());
        for (size_t at = 0; at < kept.size(); ++at)
            ASSERT_EQ(kept[at], other[at]) << "block " << at / BlockSize << " byte " << at % BlockSize;
    }

    std::unique_ptr<DataFileSlot> m_slot;
    Service<void(DateTime&)> m_savedClock = SystemSources().dates.currentDateTime;
};

TEST_F(RecordPiecesTest, ChainsHaveThePieceSizesOfTheirLength) {
    struct Case {
        int32_t length;
        std::vector<int> sizes;
        int32_t readBack; // data bytes of the chain
    } cases[] = {
        {0, {5}, 4}, {4, {5}, 4}, {493, {494}, 493}, {494, {492, 8}, 494}, {100000, {}, 100000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Pattern(c.length);
        RecordAddress address;
        ASSERT_EQ(Write(bytes, address), 0) << c.length;
        std::vector<int> sizes = EntrySizes(address);
        if (c.length == 100000) {
            ASSERT_EQ(sizes.size(), 206u); // 205 pieces of 487 bytes and 165 left
            for (size_t i = 0; i + 1 < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], 492);
            EXPECT_EQ(sizes.back(), 166);
        } else {
            EXPECT_EQ(sizes, c.sizes) << c.length;
        }
        std::vector<uint8_t> back = Read(address);
        bytes.resize(static_cast<size_t>(c.readBack), 0);
        EXPECT_EQ(back, bytes) << c.length;
        uint8_t* first = Block(address);
        EXPECT_EQ(first[DataFileSlot::EntryStart(first, address.offset)] & PieceFirst, PieceFirst);
        Commit();
    }
    EXPECT_EQ(m_slot->m_dataBytes, 4 + 4 + 493 + 494 + 100000);
}

// A chain read into a block keeps the bytes before its start and gives the
// block every byte of the chain, whatever room the block had: none, part of
// the chain, or all of it, one read after another on the same slot.
TEST_F(RecordPiecesTest, AChainReadFillsTheBlockWhateverRoomItHad) {
    struct Case {
        int32_t length;   // of the chain
        int32_t capacity; // of the block before the read; 0: no memory
        int32_t start;    // where the chain's bytes go; the bytes before stay
    } cases[] = {
        {494, 0, 0},     {494, 600, 0},     {2000, 0, 0},   {2000, 700, 0},     {2000, 3000, 0},
        {2000, 300, 10}, {100000, 0, 0},    {2000, 0, 0},   {100000, 40000, 7}, {1500, 1000, 0},
        {0, 0, 0},       {493, 493, 0},     {493, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " into " << c.capacity << " at " << c.start);
        std::vector<uint8_t> bytes = Pattern(c.length, c.length % 251);
        RecordAddress address;
        ASSERT_EQ(Write(bytes, address), 0);
        MemoryBlock data;
        std::vector<uint8_t> before = Pattern(c.start, 99);
        if (c.capacity > 0) {
            ASSERT_TRUE(data.Resize(c.capacity));
            if (!before.empty())
                std::memcpy(data.Data(), before.data(), before.size());
            data.SetLength(c.start);
        }
        ASSERT_EQ(m_slot->TransferChain(ChainRead, m_session, data, address, PieceKindRecord, c.start, true), 0);
        std::vector<uint8_t> expected = c.capacity > 0 ? before : std::vector<uint8_t>();
        bytes.resize(static_cast<size_t>(std::max(c.length, 4)), 0); // a record has at least 4 bytes
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(data.Length(), static_cast<int32_t>(expected.size()));
        ASSERT_GE(data.Capacity(), data.Length());
        EXPECT_EQ(std::vector<uint8_t>(data.Data(), data.Data() + data.Length()), expected);
        Commit();
    }
}

// A chain that breaks leaves in the block every byte read before the break,
// with or without room for them.
TEST_F(RecordPiecesTest, ABrokenChainLeavesTheBytesReadBeforeTheBreak) {
    RecordAddress address;
    std::vector<uint8_t> bytes = Pattern(2000);
    ASSERT_EQ(Write(bytes, address), 0);
    std::vector<int> sizes = EntrySizes(address);
    ASSERT_GE(sizes.size(), 3u);
    // The first two pieces are read, then the walk stops.
    LoopSecondPiece(address);
    const int32_t read = (sizes[0] - 5) + (sizes[1] - 5);
    for (int32_t capacity : {0, 300, 5000}) {
        SCOPED_TRACE(capacity);
        MemoryBlock data;
        if (capacity > 0) {
            ASSERT_TRUE(data.Resize(capacity));
        }
        EXPECT_EQ(m_slot->TransferChain(ChainRead, m_session, data, address, PieceKindRecord, 0, true),
                  DataDamaged);
        ASSERT_EQ(data.Length(), read);
        EXPECT_EQ(std::vector<uint8_t>(data.Data(), data.Data() + read),
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + read));
    }
}

TEST_F(RecordPiecesTest, EntriesAreReusedAndEmptyBlocksGoBack) {
    RecordAddress a, b, c, d;
    ASSERT_EQ(Write(Pattern(40), a), 0);
    ASSERT_EQ(Write(Pattern(50), b), 0);
    ASSERT_EQ(Write(Pattern(60), c), 0);
    EXPECT_EQ(m_slot->m_blockCount, 1);
    EXPECT_EQ(b.block, a.block);
    EXPECT_EQ(c.offset, 3);
    uint8_t* block = Block(a);
    EXPECT_EQ(block[MarkerOffset], MarkerRecordBlock);
    EXPECT_EQ(ReadBigEndian32(block), 300u);
    int lowest = DataFileSlot::LowestDataOffset(block);
    EXPECT_EQ(lowest, 510 - 41 - 51 - 61);
    EXPECT_EQ(ReadBigEndian16(block + RecordBlockWord) >> 11, (lowest - 14 - 6) / 32);

    // A middle entry leaves an empty entry, which the next write takes.
    MemoryBlock none;
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, b, PieceKindRecord, 0, true), 0);
    EXPECT_EQ(DataFileSlot::EntryCount(Block(a)), 3);
    EXPECT_EQ(DataFileSlot::EntrySize(Block(a), 2), 0);
    EXPECT_EQ(Read(a), Pattern(40));
    EXPECT_EQ(Read(c), Pattern(60));
    Commit();
    ASSERT_EQ(Write(Pattern(10, 5), d), 0);
    EXPECT_EQ(d.block, a.block);
    EXPECT_EQ(d.offset, 2);
    EXPECT_EQ(Read(c), Pattern(60));

    // Removing the last entry also drops the empty entries before it.
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, d, PieceKindRecord, 0, true), 0);
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, c, PieceKindRecord, 0, true), 0);
    EXPECT_EQ(DataFileSlot::EntryCount(Block(a)), 1);
    int32_t freeBefore = m_file->FreeBlockCount();
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, a, PieceKindRecord, 0, true), 0);
    EXPECT_EQ(m_slot->m_blockCount, 0);
    Commit();
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore + 1);
    EXPECT_EQ(m_slot->m_freeChains[0].segment + m_slot->m_freeChains[1].segment +
                  m_slot->m_freeChains[12].segment + m_slot->m_freeChains[13].segment,
              0);
    EXPECT_EQ(m_slot->m_dataBytes, 0);
}

// An old record on the disk may still name what a running update took from
// records: a crash before all its blocks are written would show it the new
// bytes. Entries and blocks the update emptied are taken again only once it
// is written, and an abandoned update forgets them.
TEST_F(RecordPiecesTest, WhatAnUpdateFreesIsTakenAgainOnlyOnceItIsWritten) {
    RecordAddress a, b, c, d, e, alone, other, again;
    ASSERT_EQ(Write(Pattern(40), a), 0);
    ASSERT_EQ(Write(Pattern(50), b), 0);
    ASSERT_EQ(Write(Pattern(60), c), 0);
    ASSERT_EQ(Write(Pattern(480), alone), 0);
    ASSERT_NE(alone.block, a.block);
    Commit();
    MemoryBlock none;
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, b, PieceKindRecord, 0, true), 0);
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, c, PieceKindRecord, 0, true), 0);
    EXPECT_EQ(DataFileSlot::EntryCount(Block(a)), 1);
    int32_t freeBefore = m_file->FreeBlockCount();
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, alone, PieceKindRecord, 0, true), 0);
    EXPECT_EQ(Block(alone)[MarkerOffset], MarkerFree);
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore);

    ASSERT_EQ(Write(Pattern(10, 5), d), 0);
    EXPECT_FALSE(d.block == a.block && (d.offset == 2 || d.offset == 3)) << d.offset;
    ASSERT_EQ(Write(Pattern(480, 3), other), 0);
    EXPECT_NE(other.block, alone.block);
    EXPECT_EQ(Read(a), Pattern(40));
    EXPECT_EQ(Read(d), Pattern(10, 5));

    // Written: the block is free on its chain, the entries are there to take.
    int32_t freeWritten = m_file->FreeBlockCount() + 1;
    Commit();
    EXPECT_EQ(m_file->FreeBlockCount(), freeWritten);
    ASSERT_EQ(Write(Pattern(10, 6), e), 0);
    EXPECT_EQ(e.block, a.block);
    EXPECT_EQ(e.offset, 2);
    ASSERT_EQ(Write(Pattern(480, 4), again), 0);
    EXPECT_EQ(again.block, alone.block);
    Commit();

    int32_t freeKept = m_file->FreeBlockCount();
    ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, again, PieceKindRecord, 0, true), 0);
    ASSERT_EQ(m_session->EndUpdate(false, false, true), 0);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    EXPECT_EQ(m_file->FreeBlockCount(), freeKept);
    EXPECT_EQ(Block(again)[MarkerOffset], MarkerRecordBlock);
}

// Many blocks given back in one update wait together: an abandoned update
// leaves every one a record block, a written one puts every one on the free
// chain, and the next updates, which give back blocks again, find them there.
TEST_F(RecordPiecesTest, ManyBlocksGivenBackInOneUpdateWaitAndAreChainedTogether) {
    constexpr int Count = 40;
    std::vector<RecordAddress> records(Count);
    for (RecordAddress& record : records)
        ASSERT_EQ(Write(Pattern(480), record), 0); // a block each
    Commit();
    std::vector<int32_t> blocks;
    for (const RecordAddress& record : records)
        blocks.push_back(record.block);
    std::sort(blocks.begin(), blocks.end());
    ASSERT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
    MemoryBlock none;
    auto removeAll = [&] {
        for (RecordAddress& record : records)
            ASSERT_EQ(m_slot->TransferChain(ChainRemove, m_session, none, record, PieceKindRecord, 0, true),
                      0);
    };
    const int32_t freeBefore = m_file->FreeBlockCount();
    removeAll();
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore);
    ASSERT_EQ(m_session->EndUpdate(false, false, true), 0);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore);
    for (const RecordAddress& record : records)
        EXPECT_EQ(Block(record)[MarkerOffset], MarkerRecordBlock) << record.block;

    for (int round = 0; round < 2; ++round) {
        removeAll();
        Commit();
        EXPECT_EQ(m_file->FreeBlockCount(), freeBefore + Count) << round;
        for (RecordAddress& record : records)
            ASSERT_EQ(Write(Pattern(480, round + 2), record), 0);
        std::vector<int32_t> taken;
        for (const RecordAddress& record : records)
            taken.push_back(record.block);
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, blocks) << round;
        EXPECT_EQ(m_file->FreeBlockCount(), freeBefore) << round;
        Commit();
        EXPECT_EQ(Read(records.back()), Pattern(480, round + 2));
    }
}

// A large removal in one update writes the same file whether the blocks it
// changes stay in memory or wait in the spill file (where the links of the
// free-space chains and of the blocks given back are written into them):
// two files built alike, their records removed alike, one with room for
// every changed block and one with room for four.
TEST_F(RecordPiecesTest, ALargeRemovalWritesTheSameFileWithItsBlocksSpilledOrNot) {
    const std::string spilledPath = m_folder + "/SPILLED.DF1";
    DataFile* spilledFile = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTwinFile(spilledPath, spilledFile));
    DataFileSlot spilledSlot(spilledFile, 300);
    struct Side {
        DataFileSlot* slot;
        int64_t heldBlockMemory;
        std::vector<RecordAddress> records;
    } sides[] = {{m_slot.get(), BlockCache::DefaultHeldBlockMemory, {}},
                 {&spilledSlot, 4 * sizeof(CacheEntry), {}}};
    constexpr int Count = 1500;
    auto sizeOf = [](int n) { return 20 + (n * 37) % 180; };
    for (Side& side : sides) {
        side.records.resize(Count);
        for (int n = 0; n < Count; ++n)
            ASSERT_EQ(WriteTo(*side.slot, Pattern(sizeOf(n), n), side.records[n]), 0);
    }
    Commit();
    // Every record but each fifth, in an order that wanders over the blocks.
    std::vector<int> removed;
    for (int n = 0; n < Count; ++n)
        if (n % 5 != 0)
            removed.push_back((n * 7919) % Count);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    std::rotate(removed.begin(), removed.begin() + static_cast<std::ptrdiff_t>(removed.size() / 3),
                removed.end());
    MemoryBlock none;
    int spilledMost[2] = {};
    for (int s = 0; s < 2; ++s) {
        m_manager->Cache().SetHeldBlockMemory(sides[s].heldBlockMemory);
        for (size_t i = 0; i < removed.size(); ++i) {
            int n = removed[(i * 13) % removed.size()];
            ASSERT_EQ(sides[s].slot->TransferChain(ChainRemove, m_session, none, sides[s].records[n],
                                                   PieceKindRecord, 0, true),
                      0)
                << s << " " << n;
            spilledMost[s] = std::max(spilledMost[s], m_manager->Cache().SpilledBlockCount());
        }
        EXPECT_EQ(m_session->PendingError(), 0) << s;
        Commit();
    }
    EXPECT_EQ(spilledMost[0], 0);
    EXPECT_GT(spilledMost[1], 50);
    for (int c = 0; c < FreeSpaceClassCount; ++c) {
        EXPECT_EQ(m_slot->m_freeChains[c].segment, spilledSlot.m_freeChains[c].segment) << c;
        EXPECT_EQ(m_slot->m_freeChains[c].block, spilledSlot.m_freeChains[c].block) << c;
    }
    EXPECT_EQ(m_file->FreeBlockCount(), spilledFile->FreeBlockCount());
    EXPECT_GT(m_file->FreeBlockCount(), 0);
    for (int n = 0; n < Count; n += 5) {
        MemoryBlock data;
        ASSERT_EQ(spilledSlot.TransferChain(ChainRead, m_session, data, sides[1].records[n], PieceKindRecord,
                                            0, true),
                  0);
        ASSERT_EQ(std::vector<uint8_t>(data.Data(), data.Data() + data.Length()), Pattern(sizeOf(n), n)) << n;
    }
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    m_manager->CloseDataFile(spilledFile, false);
    ExpectSameBytesAsTheFixtureFile(spilledPath);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
}

// A link put into a changed record block that the update keeps in the spill
// file reaches it unread where the block passed the checks of
// CheckRecordBlock as it went there, and only there: a chain naming a block
// of another kind, of another slot or with a damaged table still finds it
// so, through the block's bytes, and changes nothing in it. A sound block
// changed so, brought back, changed and spilled again takes the next link
// over its new bytes, nothing of the first.
TEST_F(RecordPiecesTest, ALinkReachesASpilledBlockUnreadOnlyWhereTheBlockIsSound) {
    // Records of a block each, and a chain link apart from every other byte.
    std::vector<RecordAddress> records(200);
    for (size_t n = 0; n < records.size(); ++n) {
        ASSERT_EQ(Write(Pattern(400, static_cast<int>(n)), records[n]), 0);
        records[n].offset = 0;
    }
    Commit();
    // The entry count, keeping the free-space class beside it.
    static constexpr auto setCount = [](uint8_t* block, int count) {
        WriteBigEndian16((ReadBigEndian16(block + RecordBlockWord) & 0xF800) | count,
                         block + RecordBlockWord);
    };
    struct Case {
        const char* name;
        void (*damage)(uint8_t* block);
        bool sound;
    };
    const Case cases[] = {
        {"sound", [](uint8_t*) {}, true},
        {"a block of another kind", [](uint8_t* block) { block[MarkerOffset] = 7; }, false},
        {"of another slot", [](uint8_t* block) { WriteBigEndian32(301, block + RecordBlockSlot); }, false},
        {"more entries than a block has", [](uint8_t* block) { setCount(block, MaxBlockEntries + 1); },
         false},
        {"starts out of order",
         [](uint8_t* block) {
             setCount(block, 2);
             WriteBigEndian16(DataFileSlot::EntryStart(block, 1) + 10, block + RecordBlockWord + 4);
         },
         false},
        {"data past its end",
         [](uint8_t* block) { WriteBigEndian16(RecordBlockEnd + 1, block + RecordBlockWord + 2); }, false},
        {"data over its table",
         [](uint8_t* block) { WriteBigEndian16(RecordBlockTable, block + RecordBlockWord + 2); }, false},
    };
    const BlockCache& cache = m_manager->Cache();
    auto spillAllBut = [&](size_t kept) {
        for (size_t n = 0; n < records.size(); ++n)
            if (n != kept)
                BlockCache::MarkDirty(Block(records[n]));
    };
    auto link = [&](int32_t block, uint8_t* out) {
        PackBlockAddress(m_file->LayoutFlag(), 1, 0, block, out);
    };
    for (const Case& item : cases) {
        m_manager->Cache().SetHeldBlockMemory(4 * sizeof(CacheEntry));
        DataFileSlot slot(m_file, 300);
        const RecordAddress target = records[0];
        const HeldBlockSpill::Key key = HeldBlockSpill::KeyOf(m_file->Segment(target.segment), target.block);
        uint8_t* block = Block(target);
        item.damage(block);
        std::memset(block + RecordBlockNext, 0xAB, 8);
        BlockCache::MarkDirty(block);
        std::vector<uint8_t> expected(block, block + BlockSize);
        DataFileSlot checker(m_file, 300);
        int lowest = 0, count = 0;
        ASSERT_EQ(checker.CheckRecordBlock(expected.data(), lowest, count), item.sound) << item.name;
        spillAllBut(0);
        ASSERT_TRUE(cache.Spill().Holds(key)) << item.name;
        ASSERT_GT(cache.Spill().FileWrites(), 0) << item.name;
        // A block that leaves its chain names the target next: the target's
        // previous link goes.
        uint8_t* leaving = Block(records[1]);
        link(target.block, leaving + RecordBlockNext);
        std::memset(leaving + RecordBlockPrevious, 0, 4);
        const int64_t reads = cache.Spill().FileReads();
        slot.UnlinkBlock(m_session, leaving, records[1], 3);
        EXPECT_EQ((slot.Damaged() & SlotDamagedA) != 0, !item.sound) << item.name;
        if (item.sound) {
            EXPECT_EQ(cache.Spill().FileReads(), reads) << item.name;
            std::memset(expected.data() + RecordBlockPrevious, 0, 4);
        }
        block = Block(target);
        EXPECT_EQ(std::vector<uint8_t>(block, block + BlockSize), expected) << item.name;
        if (item.sound) {
            // Changed where it came back, spilled again, linked again.
            std::memset(block + RecordBlockPrevious, 0xCD, 4);
            BlockCache::MarkDirty(block);
            std::memcpy(expected.data() + RecordBlockPrevious, block + RecordBlockPrevious, 4);
            spillAllBut(0);
            ASSERT_TRUE(cache.Spill().Holds(key));
            uint8_t next[4];
            link(records[7].block, next);
            const int64_t again = cache.Spill().FileReads();
            EXPECT_TRUE(slot.ChangeRecordBlock(m_session, target, RecordBlockNext, next));
            EXPECT_EQ(cache.Spill().FileReads(), again);
            std::memcpy(expected.data() + RecordBlockNext, next, 4);
            block = Block(target);
            EXPECT_EQ(std::vector<uint8_t>(block, block + BlockSize), expected);
        }
        ASSERT_EQ(m_session->EndUpdate(false, false, false), 0);
        EXPECT_EQ(cache.SpilledBlockCount(), 0);
        EXPECT_EQ(cache.Spill().PatchedCount(), 0);
        ASSERT_EQ(m_session->BeginUpdate(true), 0);
    }
    m_manager->Cache().SetHeldBlockMemory(BlockCache::DefaultHeldBlockMemory);
}

// An update whose removals changed the links of blocks waiting in the spill
// file, abandoned, leaves nothing of them: the next update, removing other
// records with its blocks spilled the same, writes the file a file never
// changed by the first writes with its blocks in memory.
TEST_F(RecordPiecesTest, AnAbandonedUpdateLeavesNoLinkOfItsSpilledBlocks) {
    const std::string spilledPath = m_folder + "/SPILLED.DF1";
    DataFile* spilledFile = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTwinFile(spilledPath, spilledFile));
    DataFileSlot spilledSlot(spilledFile, 300);
    constexpr int Count = 1200;
    auto sizeOf = [](int n) { return 20 + (n * 53) % 200; };
    std::vector<RecordAddress> records[2];
    DataFileSlot* slots[2] = {m_slot.get(), &spilledSlot};
    for (int s = 0; s < 2; ++s) {
        records[s].resize(Count);
        for (int n = 0; n < Count; ++n)
            ASSERT_EQ(WriteTo(*slots[s], Pattern(sizeOf(n), n), records[s][n]), 0);
    }
    Commit();
    MemoryBlock none;
    auto remove = [&](int s, int first) {
        for (int i = 0; i < Count / 2; ++i) {
            const int n = (first + i * 7) % Count;
            RecordAddress address = records[s][n];
            ASSERT_EQ(
                slots[s]->TransferChain(ChainRemove, m_session, none, address, PieceKindRecord, 0, true), 0)
                << s << " " << n;
        }
    };
    // Abandoned on the spilled side: other records than the next update's.
    // The chain heads the slot keeps in memory go back by hand (the file's
    // slot records would give them back).
    RecordAddress heads[FreeSpaceClassCount];
    std::copy(std::begin(spilledSlot.m_freeChains), std::end(spilledSlot.m_freeChains), heads);
    m_manager->Cache().SetHeldBlockMemory(4 * sizeof(CacheEntry));
    remove(1, 1);
    EXPECT_GT(m_manager->Cache().SpilledBlockCount(), 50);
    EXPECT_GT(m_manager->Cache().Spill().PatchedCount(), 0);
    ASSERT_EQ(m_session->EndUpdate(false, false, false), 0);
    std::copy(std::begin(heads), std::end(heads), spilledSlot.m_freeChains);
    EXPECT_EQ(m_manager->Cache().SpilledBlockCount(), 0);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    for (int s = 0; s < 2; ++s) {
        m_manager->Cache().SetHeldBlockMemory(s == 0 ? BlockCache::DefaultHeldBlockMemory
                                                     : 4 * sizeof(CacheEntry));
        remove(s, 0);
        EXPECT_EQ(m_session->PendingError(), 0) << s;
        Commit();
    }
    m_manager->Cache().SetHeldBlockMemory(BlockCache::DefaultHeldBlockMemory);
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    m_manager->CloseDataFile(spilledFile, false);
    ExpectSameBytesAsTheFixtureFile(spilledPath);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
}

TEST_F(RecordPiecesTest, ARecordBlockByteForByte) {
    RecordAddress a, b;
    ASSERT_EQ(Write(Pattern(10), a), 0);
    ASSERT_EQ(Write({0xA1, 0xA2, 0xA3}, b), 0);
    std::vector<uint8_t> expected(512, 0);
    expected[3] = 0x2C; // slot 300
    expected[2] = 0x01;
    expected[12] = 0x70; // class 14 = (494 - 14 - 4) / 32, 2 entries
    expected[13] = 0x02;
    expected[14] = 0x01; // entry 1 starts at 499
    expected[15] = 0xF3;
    expected[16] = 0x01; // entry 2 at 494
    expected[17] = 0xEE;
    expected[494] = 0xC0; // first and last piece of a record
    expected[495] = 0xA1;
    expected[496] = 0xA2;
    expected[497] = 0xA3; // and one zero byte: at least 4 data bytes
    expected[499] = 0xC0;
    std::vector<uint8_t> data = Pattern(10);
    std::copy(data.begin(), data.end(), expected.begin() + 500);
    expected[510] = expected[511] = 129;
    uint8_t* block = Block(a);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 512), expected);
    EXPECT_EQ(m_slot->m_freeChains[14].block, a.block); // the head of its class's chain
}

TEST_F(RecordPiecesTest, AFullBlockTakesNoNewPiece) {
    // Nearly fill a block, so that less than 32 bytes stay free: class 0.
    RecordAddress a, b;
    ASSERT_EQ(Write(Pattern(470), a), 0);
    EXPECT_EQ(ReadBigEndian16(Block(a) + RecordBlockWord) >> 11, 0);
    ASSERT_EQ(Write(Pattern(4), b), 0);
    EXPECT_NE(b.block, a.block);
}

TEST_F(RecordPiecesTest, RewritingGrowsAndShrinksChains) {
    RecordAddress address;
    ASSERT_EQ(Write(Pattern(100), address), 0);
    RecordAddress neighbour;
    ASSERT_EQ(Write(Pattern(380), neighbour), 0); // little room stays in the block
    struct Step {
        int32_t length;
        size_t pieces;
    } steps[] = {
        {120, 2},  // no room left in the block: a continuation elsewhere
        {1500, 4}, // the pieces there keep their sizes, and more follow
        {600, 3},  // the third piece now ends the chain
        {30, 1},   // the first piece holds it all, the rest goes
        {0, 1},    {980, 3},
    };
    for (const Step& step : steps) {
        std::vector<uint8_t> bytes = Pattern(step.length, step.length);
        MemoryBlock data;
        data.Resize(step.length + 1);
        if (!bytes.empty())
            std::memcpy(data.Data(), bytes.data(), bytes.size());
        data.SetLength(step.length);
        RecordAddress same = address;
        ASSERT_EQ(m_slot->TransferChain(ChainRewrite, m_session, data, same, PieceKindRecord, 0, true), 0)
            << step.length;
        EXPECT_EQ(same.block, address.block);
        bytes.resize(std::max<size_t>(bytes.size(), 4), 0);
        EXPECT_EQ(Read(address), bytes) << step.length;
        EXPECT_EQ(EntrySizes(address).size(), step.pieces) << step.length;
        EXPECT_EQ(Read(neighbour), Pattern(380));
    }
}

TEST_F(RecordPiecesTest, LongValuesByRange) {
    RecordAddress address;
    MemoryBlock data;
    std::vector<uint8_t> bytes = Pattern(1200, 3);
    data.Resize(1200);
    std::memcpy(data.Data(), bytes.data(), 1200);
    data.SetLength(1200);
    PiecePosition cache;
    // Written after 10 zero bytes.
    ASSERT_EQ(m_slot->AccessLongValue(ChainWrite, m_session, cache, address, data, 10, 0, false, false), 0);
    int32_t length = 0;
    ASSERT_EQ(m_slot->LongValueLength(m_session, address, length), 0);
    EXPECT_EQ(length, 1210);
    std::vector<uint8_t> value(1210, 0);
    std::copy(bytes.begin(), bytes.end(), value.begin() + 10);

    MemoryBlock out;
    EXPECT_EQ(m_slot->AccessLongValue(ChainRead, m_session, cache, address, out, 500, 100, false, false), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + 100),
              std::vector<uint8_t>(value.begin() + 500, value.begin() + 600));
    // Continuing from the remembered piece.
    EXPECT_EQ(m_slot->AccessLongValue(ChainRead, m_session, cache, address, out, 1000, 500, true, false), 0);
    EXPECT_EQ(out.Length(), 210);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + 210),
              std::vector<uint8_t>(value.begin() + 1000, value.end()));

    // Overwriting in place keeps the length; past the end it grows.
    MemoryBlock patch;
    patch.Resize(300);
    std::memset(patch.Data(), 0xAB, 300);
    patch.SetLength(300);
    ASSERT_EQ(m_slot->AccessLongValue(ChainRewrite, m_session, cache, address, patch, 480, 0, false, false),
              0);
    std::fill(value.begin() + 480, value.begin() + 780, 0xAB);
    ASSERT_EQ(m_slot->LongValueLength(m_session, address, length), 0);
    EXPECT_EQ(length, 1210);
    ASSERT_EQ(m_slot->AccessLongValue(ChainRewrite, m_session, cache, address, patch, 1100, 0, false, false),
              0);
    value.resize(1400);
    std::fill(value.begin() + 1100, value.end(), 0xAB);
    ASSERT_EQ(m_slot->LongValueLength(m_session, address, length), 0);
    EXPECT_EQ(length, 1400);
    EXPECT_EQ(m_slot->AccessLongValue(ChainRead, m_session, cache, address, out, 0, 1400, false, false), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + 1400), value);

    // With truncate the value ends where the written bytes end.
    patch.SetLength(20);
    ASSERT_EQ(m_slot->AccessLongValue(ChainRewrite, m_session, cache, address, patch, 600, 0, false, true),
              0);
    ASSERT_EQ(m_slot->LongValueLength(m_session, address, length), 0);
    EXPECT_EQ(length, 620);
    EXPECT_EQ(m_slot->AccessLongValue(ChainRead, m_session, cache, address, out, 590, 100, false, false), 0);
    EXPECT_EQ(out.Length(), 30);

    // A record chain is no long value.
    RecordAddress record;
    ASSERT_EQ(Write(Pattern(20), record), 0);
    EXPECT_EQ(m_slot->LongValueLength(m_session, record, length), DataDamaged);
    // Long values keep to the upper half of the classes.
    EXPECT_GE(ReadBigEndian16(Block(address) + RecordBlockWord) >> 11, LongValueClassBase);
}

TEST_F(RecordPiecesTest, DamagedChainsEnd) {
    RecordAddress address;
    ASSERT_EQ(Write(Pattern(2000), address), 0);
    const RecordAddress second = LoopSecondPiece(address);
    Read(address, DataDamaged);

    // A piece that names an entry beyond the table, or a block of another
    // kind.
    RecordAddress wrong = address;
    wrong.offset = 200;
    Read(wrong, DataDamaged);
    wrong = address;
    wrong.block = 0; // the header
    Read(wrong, DataDamaged);
    EXPECT_EQ(m_slot->Damaged() & SlotDamagedA, SlotDamagedA);
    // A continuation piece is not read as the start of a record.
    Read(second, DataDamaged);
    // A pending error stops every chain operation.
    m_session->SetError(1001);
    MemoryBlock data;
    EXPECT_EQ(m_slot->TransferChain(ChainRead, m_session, data, address, PieceKindRecord, 0, true),
              DataPendingError);
    m_session->SetError(0, true);
}

} // namespace
