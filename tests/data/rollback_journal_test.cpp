// The rollback journal: saved and played back over a plain file, ignored
// when torn or foreign, and played back once when two programs race to
// recover a file whose writer died in the middle of a write-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

#include "data/files/rollback_journal.h"
#include "stress_people.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Pattern(int blocks, uint8_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * BlockSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i / BlockSize);
    return bytes;
}

class JournalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("journal");
        m_path = m_folder + "/DATA.DF1";
        Store(m_path, Pattern(4, 10));
        ASSERT_EQ(m_segments[1].Open(String255(m_path.c_str()), nullptr, false, true), 0);
    }
    void TearDown() override {
        m_segments[1].Close();
        std::filesystem::remove_all(m_folder);
    }
    // A write-back that saved its journal, overwrote blocks 1 and 2, grew
    // the file by two blocks and died.
    void Interrupt(RollbackJournal& journal) {
        ASSERT_EQ(journal.Save(m_segments, {{1, 2}, {1, 1}, {1, 5}, {1, 2}}), 0);
        std::vector<uint8_t> changed = Pattern(3, 90);
        ASSERT_EQ(m_segments[1].Write(changed.data(), BlockSize, 2 * BlockSize), 0);
        ASSERT_EQ(m_segments[1].Write(changed.data(), 5 * BlockSize, BlockSize), 0);
    }
    auto RemoveSegment() {
        return [this](int segment, const std::string& path) {
            m_segments[segment].Close();
            return ::unlink(path.c_str()) == 0;
        };
    }
    RollbackJournal::Outcome Recover(int& blocks) {
        RollbackJournal fresh;
        return fresh.Recover(
            m_segments, [](int) { return false; }, RemoveSegment(), blocks);
    }

    std::string m_folder;
    std::string m_path;
    DiskFile m_segments[MaxSegments + 1];
};

TEST_F(JournalFileTest, PlayingBackPutsBlocksAndLengthBack) {
    RollbackJournal journal;
    ASSERT_NO_FATAL_FAILURE(Interrupt(journal));
    std::vector<uint8_t> journalBytes = Bytes(RollbackJournal::PathFor(m_path));
    // The header, and blocks 1 and 2 (block 5 was past the end), each once.
    EXPECT_EQ(journalBytes.size(), static_cast<size_t>(JournalHeaderSize + 2 * JournalRecordSize));
    EXPECT_EQ(std::string(journalBytes.begin(), journalBytes.begin() + 8), "ZJOURNL1");
    int blocks = 0;
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::PlayedBack);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(Bytes(m_path), Pattern(4, 10));
    // A played-back journal is cleared: nothing happens a second time.
    RollbackJournal again;
    again.Recover(
        m_segments, [](int) { return false; }, RemoveSegment(), blocks);
    again.Clear(m_path);
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::Clear);
}

TEST_F(JournalFileTest, AClearedJournalIsNotPlayedBackAndGoesWhenTheFileCloses) {
    RollbackJournal journal;
    ASSERT_EQ(journal.Save(m_segments, {{1, 1}}), 0);
    EXPECT_TRUE(journal.IsActive());
    ASSERT_EQ(journal.Clear(m_path), 0);
    int blocks = 0;
    EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::Clear);
    RollbackJournal::RemoveIfClear(m_path);
    EXPECT_FALSE(std::filesystem::exists(RollbackJournal::PathFor(m_path)));
}

// A torn journal (a byte of its header or of a record wrong) and a journal
// of another file are ignored: nothing of the data file is touched.
TEST_F(JournalFileTest, ATornOrForeignJournalIsIgnored) {
    struct Case {
        const char* name;
        size_t offset; // of the byte changed; 0 for the other file's journal
        RollbackJournal::Outcome outcome;
    };
    const Case cases[] = {
        {"header", JournalBlockCountOffset + 3, RollbackJournal::Outcome::Torn},
        {"record", JournalHeaderSize + JournalRecordData + 100, RollbackJournal::Outcome::Torn},
        {"second record's block number", JournalHeaderSize + JournalRecordSize + JournalRecordBlock + 3,
         RollbackJournal::Outcome::Torn},
        {"another file's", 0, RollbackJournal::Outcome::Foreign},
    };
    const std::string other = m_folder + "/OTHER.DF1";
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Store(m_path, Pattern(4, 10));
        RollbackJournal journal;
        std::string journalPath = RollbackJournal::PathFor(m_path);
        if (item.offset == 0) {
            // The journal of OTHER.DF1 put beside this file.
            Store(other, Pattern(4, 10));
            DiskFile otherSegments[MaxSegments + 1];
            ASSERT_EQ(otherSegments[1].Open(String255(other.c_str()), nullptr, false, true), 0);
            ASSERT_EQ(journal.Save(otherSegments, {{1, 1}, {1, 2}}), 0);
            otherSegments[1].Close();
            std::filesystem::copy_file(RollbackJournal::PathFor(other), journalPath,
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            ASSERT_EQ(journal.Save(m_segments, {{1, 1}, {1, 2}}), 0);
            std::vector<uint8_t> bytes = Bytes(journalPath);
            bytes[item.offset] ^= 0x40;
            Store(journalPath, bytes);
        }
        std::vector<uint8_t> changed = Pattern(4, 50);
        Store(m_path, changed);
        int blocks = 0;
        EXPECT_EQ(Recover(blocks), item.outcome);
        EXPECT_EQ(blocks, 0);
        EXPECT_EQ(Bytes(m_path), changed);
    }
}

// A journal whose checksums hold but that names a block or a length no
// segment can have is refused as torn: nothing is written.
TEST_F(JournalFileTest, AJournalNamingABlockOrLengthBeyondAnySegmentIsRefused) {
    struct Case {
        const char* name;
        size_t offset; // of the 4-byte number replaced
        uint32_t value;
    };
    const Case cases[] = {
        {"block 524288", JournalHeaderSize + JournalRecordBlock, 524288},
        {"block FFFFFFFF", JournalHeaderSize + JournalRecordBlock, 0xFFFFFFFFu},
        {"length past 524288 blocks", JournalLengthsOffset, 524288u * 512u + 1},
    };
    const std::string journalPath = RollbackJournal::PathFor(m_path);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Store(m_path, Pattern(4, 10));
        RollbackJournal journal;
        ASSERT_EQ(journal.Save(m_segments, {{1, 1}}), 0);
        std::vector<uint8_t> bytes = Bytes(journalPath);
        WriteBigEndian32(item.value, bytes.data() + item.offset);
        uint8_t* record = bytes.data() + JournalHeaderSize;
        uint32_t crc = RollbackJournal::Checksum(0, record, JournalRecordChecksum);
        WriteBigEndian32(RollbackJournal::Checksum(crc, record + JournalRecordData, BlockSize),
                         record + JournalRecordChecksum);
        WriteBigEndian32(RollbackJournal::Checksum(0, bytes.data(), JournalHeaderChecksumOffset),
                         bytes.data() + JournalHeaderChecksumOffset);
        Store(journalPath, bytes);
        std::vector<uint8_t> changed = Pattern(4, 50);
        Store(m_path, changed);
        int blocks = 0;
        EXPECT_EQ(Recover(blocks), RollbackJournal::Outcome::Torn);
        EXPECT_EQ(Bytes(m_path), changed);
    }
}

// A segment file named in the journal before it was made: a journal played
// back takes it away, one cleared by its commit leaves it, a torn one is
// ignored. Blocks of the made segment get no record.
TEST_F(JournalFileTest, AMadeSegmentFileGoesWithThePlayBackAndStaysWithTheCommit) {
    struct Case {
        const char* name;
        bool writeBack;    // a write-back saved its journal after the file was made
        bool committed;    // and cleared it
        size_t tornOffset; // a byte of the journal changed; 0 for none
        RollbackJournal::Outcome outcome;
        bool fileStays;
    };
    // The made file's record comes first.
    const size_t pathByte = JournalHeaderSize + JournalRecordData + 3;
    const Case cases[] = {
        {"made, no write-back yet", false, false, 0, RollbackJournal::Outcome::PlayedBack, false},
        {"write-back interrupted", true, false, 0, RollbackJournal::Outcome::PlayedBack, false},
        {"committed", true, true, 0, RollbackJournal::Outcome::Clear, true},
        {"path torn", true, false, pathByte, RollbackJournal::Outcome::Torn, true},
    };
    const std::string segment2 = m_folder + "/DATA.DF2";
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Store(m_path, Pattern(4, 10));
        RollbackJournal journal;
        ASSERT_EQ(journal.NoteMade(m_segments, 2, segment2), 0);
        EXPECT_TRUE(journal.IsPending());
        Store(segment2, Pattern(3, 70));
        ASSERT_EQ(m_segments[2].Open(String255(segment2.c_str()), nullptr, false, true), 0);
        const std::string journalPath = RollbackJournal::PathFor(m_path);
        int records = 1;
        if (item.writeBack) {
            ASSERT_EQ(journal.Save(m_segments, {{1, 1}, {2, 0}, {2, 1}}), 0);
            EXPECT_TRUE(journal.Touches(2));
            records = 2; // block 1 of segment 1 and the made file
            std::vector<uint8_t> changed = Pattern(1, 90);
            ASSERT_EQ(m_segments[1].Write(changed.data(), BlockSize, BlockSize), 0);
        }
        EXPECT_EQ(Bytes(journalPath).size(),
                  static_cast<size_t>(JournalHeaderSize + records * JournalRecordSize));
        if (item.committed) {
            ASSERT_EQ(journal.Clear(m_path), 0);
        }
        if (item.tornOffset != 0) {
            std::vector<uint8_t> bytes = Bytes(journalPath);
            bytes[item.tornOffset] ^= 0x01;
            Store(journalPath, bytes);
        }
        int blocks = 0;
        EXPECT_EQ(Recover(blocks), item.outcome);
        EXPECT_EQ(std::filesystem::exists(segment2), item.fileStays);
        if (item.outcome == RollbackJournal::Outcome::PlayedBack) {
            EXPECT_EQ(Bytes(m_path), Pattern(4, 10));
        }
        m_segments[2].Close();
        std::filesystem::remove(segment2);
    }
}

// The journal's bytes laid out by hand from the offset table: the header,
// the made-segment records, then one record for each distinct block before
// its segment's length, in segment and block order.
std::vector<uint8_t> ExpectedJournal(const std::string& path, const std::vector<int64_t>& lengths,
                                     const std::vector<std::string>& made, std::vector<JournalBlock> blocks,
                                     const std::vector<std::vector<uint8_t>>& contents) {
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    std::erase_if(blocks, [&](const JournalBlock& item) {
        return lengths[item.segment] < 0 || int64_t{item.block} * BlockSize >= lengths[item.segment];
    });
    auto checksum = [](const uint8_t* record) {
        return RollbackJournal::Checksum(RollbackJournal::Checksum(0, record, JournalRecordChecksum),
                                         record + JournalRecordData, BlockSize);
    };
    std::vector<uint8_t> bytes(JournalHeaderSize + (made.size() + blocks.size()) * JournalRecordSize);
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    std::memcpy(bytes.data(), "ZJOURNL1", 8);
    const uint64_t device = status.st_dev;
    const uint64_t inode = status.st_ino;
    WriteBigEndian32(static_cast<uint32_t>(device >> 32), bytes.data() + 8);
    WriteBigEndian32(static_cast<uint32_t>(device), bytes.data() + 12);
    WriteBigEndian32(static_cast<uint32_t>(inode >> 32), bytes.data() + 16);
    WriteBigEndian32(static_cast<uint32_t>(inode), bytes.data() + 20);
    uint32_t hash = 2166136261u;
    for (char c : path.substr(path.find_last_of('/') + 1))
        hash = (hash ^ static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)))) * 16777619u;
    WriteBigEndian32(hash, bytes.data() + 24);
    WriteBigEndian32(static_cast<uint32_t>(blocks.size()), bytes.data() + 28);
    for (int segment = 1; segment <= MaxSegments; ++segment)
        WriteBigEndian32(lengths[segment] < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(lengths[segment]),
                         bytes.data() + 32 + 4 * (segment - 1));
    WriteBigEndian32(static_cast<uint32_t>(made.size()), bytes.data() + 92);
    WriteBigEndian32(RollbackJournal::Checksum(0, bytes.data(), 508), bytes.data() + 508);
    uint8_t* record = bytes.data() + JournalHeaderSize;
    for (const std::string& file : made) {
        record[1] = 2;
        WriteBigEndian32(static_cast<uint32_t>(file.size()), record + 4);
        std::memcpy(record + 16, file.data(), file.size());
        WriteBigEndian32(checksum(record), record + 8);
        record += JournalRecordSize;
    }
    for (const JournalBlock& item : blocks) {
        record[1] = static_cast<uint8_t>(item.segment);
        WriteBigEndian32(static_cast<uint32_t>(item.block), record + 4);
        const std::vector<uint8_t>& content = contents[item.segment];
        const size_t from = static_cast<size_t>(item.block) * BlockSize;
        std::copy(content.begin() + static_cast<std::ptrdiff_t>(from),
                  content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), from + BlockSize)),
                  record + 16);
        WriteBigEndian32(checksum(record), record + 8);
        record += JournalRecordSize;
    }
    return bytes;
}

// Saving lists of blocks of two segments, given in any order and with
// repeats, writes exactly the bytes the offset table lays out: runs longer
// than one read, batches longer than one write, blocks either side of the
// listed words' edges, a last block the file holds only in part, blocks
// past a length, a made segment's blocks and a segment file larger than
// its noted length.
TEST(JournalBytesTest, SavedBlocksAreTheRecordsTheOffsetTableLaysOut) {
    struct Case {
        const char* name;
        std::vector<JournalBlock> blocks;
        bool madeSegment2; // segment 2 was made by the update
        bool noteLengths;  // the lengths noted before segment 1 grew by 40 blocks
    };
    auto range = [](int segment, int32_t from, int32_t to, int32_t step = 1) {
        std::vector<JournalBlock> blocks;
        for (int32_t block = from; block < to; block += step)
            blocks.push_back(JournalBlock{segment, block});
        return blocks;
    };
    auto join = [](std::vector<std::vector<JournalBlock>> parts) {
        std::vector<JournalBlock> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    std::vector<JournalBlock> shuffled = join({range(1, 0, 400), range(2, 0, 90, 2), range(1, 0, 50, 3)});
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const Case cases[] = {
        {"one block", {{1, 3}}, false, false},
        {"word edges",
         {{1, 62}, {1, 63}, {1, 64}, {1, 127}, {1, 128}, {2, 0}, {2, 63}, {2, 64}},
         false,
         false},
        {"runs of more than one read and batch", range(1, 0, 300), false, false},
        {"shuffled with repeats over two segments", shuffled, false, false},
        {"past the lengths", join({range(1, 295, 340), range(2, 95, 130)}), false, false},
        {"the partly held last block", {{1, 299}, {1, 300}, {2, 99}}, false, false},
        {"a made segment's blocks", join({range(1, 10, 20), range(2, 0, 50)}), true, false},
        {"growth after the noted lengths", join({range(1, 290, 345)}), false, true},
        {"segment 2 only", range(2, 30, 100), false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string folder = MakeTempFolder("journal-bytes");
        const std::string path1 = folder + "/DATA.DF1";
        const std::string path2 = folder + "/DATA.DF2";
        // 299 whole blocks and 100 bytes of segment 1; 100 blocks of segment 2.
        std::vector<std::vector<uint8_t>> contents(MaxSegments + 1);
        contents[1] = Pattern(300, 3);
        contents[1].resize(299 * BlockSize + 100);
        contents[2] = Pattern(100, 200);
        Store(path1, contents[1]);
        Store(path2, contents[2]);
        {
            DiskFile segments[MaxSegments + 1];
            ASSERT_EQ(segments[1].Open(String255(path1.c_str()), nullptr, false, true), 0);
            RollbackJournal journal;
            std::vector<std::string> made;
            if (item.madeSegment2) {
                ASSERT_EQ(journal.NoteMade(segments, 2, path2), 0);
                made.push_back(path2);
            }
            ASSERT_EQ(segments[2].Open(String255(path2.c_str()), nullptr, false, true), 0);
            std::vector<int64_t> lengths(MaxSegments + 1, -1);
            if (item.noteLengths) {
                journal.NoteLengths(segments);
                std::vector<uint8_t> grown = Pattern(40, 7);
                ASSERT_EQ(segments[1].Write(grown.data(), 299 * BlockSize + 100, 40 * BlockSize), 0);
                contents[1].insert(contents[1].end(), grown.begin(), grown.end());
            }
            for (const JournalBlock& block : item.blocks)
                lengths[block.segment] = block.segment == 2 && item.madeSegment2 ? -1
                                         : block.segment == 1                    ? 299 * BlockSize + 100
                                                                                 : 100 * BlockSize;
            JournalBlockList list;
            for (const JournalBlock& block : item.blocks)
                list.Add(block);
            ASSERT_EQ(journal.Save(segments, list), 0);
            EXPECT_TRUE(Bytes(RollbackJournal::PathFor(path1)) ==
                        ExpectedJournal(path1, lengths, made, item.blocks, contents));
            EXPECT_EQ(journal.Touches(2), std::any_of(item.blocks.begin(), item.blocks.end(),
                                                      [](auto& b) { return b.segment == 2; }) ||
                                              item.madeSegment2);
        }
        std::filesystem::remove_all(folder);
    }
}

// The list of blocks to save gives each block once, in order, and counts
// them below any end, whether the blocks lie close together or far apart
// in a large segment: checked against a set at ends on and beside the
// places where its storage divides the blocks.
TEST(JournalBytesTest, ABlockListGivesEachBlockOnceInOrderBelowAnyEnd) {
    std::mt19937 random(5);
    std::set<std::pair<int, int32_t>> model;
    JournalBlockList list;
    auto add = [&](int segment, int32_t block) {
        list.Add(JournalBlock{segment, block});
        model.insert({segment, block});
    };
    for (int32_t block = 4000; block < 4200; ++block)
        add(1, block);
    for (int n = 0; n < 300; ++n)
        add(1, static_cast<int32_t>(random() % MaxSegmentBlocks));
    for (int32_t block : {0, 63, 64, 4095, 4096, 8191, MaxSegmentBlocks - 1})
        add(1, block);
    add(3, 12345);
    add(3, 12345);
    EXPECT_FALSE(list.Empty());
    EXPECT_FALSE(list.Lists(2));
    for (int segment : {1, 2, 3}) {
        std::vector<int32_t> all;
        list.ForEachBelow(segment, INT64_MAX, [&](int32_t block) {
            all.push_back(block);
            return true;
        });
        std::vector<int32_t> expected;
        for (const auto& [listed, block] : model)
            if (listed == segment)
                expected.push_back(block);
        ASSERT_EQ(all, expected) << segment;
        for (int64_t end : {int64_t{0}, int64_t{1}, int64_t{63}, int64_t{64}, int64_t{65}, int64_t{4096},
                            int64_t{4097}, int64_t{4150}, int64_t{8192}, int64_t{12345}, int64_t{12346},
                            int64_t{300000}, int64_t{MaxSegmentBlocks}}) {
            const size_t below = static_cast<size_t>(
                std::count_if(expected.begin(), expected.end(), [&](int32_t block) { return block < end; }));
            EXPECT_EQ(list.CountBelow(segment, end), below) << segment << " " << end;
            size_t visited = 0;
            list.ForEachBelow(segment, end, [&](int32_t) { return ++visited < 3; });
            EXPECT_EQ(visited, std::min<size_t>(below, 3)) << segment << " " << end;
        }
    }
}

// The checksum is the CRC-32 of the reflected polynomial EDB88320 over any
// length and start, and carries on from a checksum given: a bit at a time
// here, against what the journal computes (by folding for the long runs).
TEST(JournalBytesTest, TheChecksumIsTheCrcOfTheBytesAtAnyLengthAndStart) {
    auto bitwise = [](uint32_t crc, const uint8_t* bytes, size_t count) {
        crc = ~crc;
        for (size_t n = 0; n < count; ++n) {
            crc ^= bytes[n];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    const char nine[] = "123456789";
    EXPECT_EQ(RollbackJournal::Checksum(0, reinterpret_cast<const uint8_t*>(nine), 9), 0xCBF43926u);
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(2 * BlockSize + 64);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    const size_t lengths[] = {0,  1,   7,   8,   15,  16,  63,  64,  65,   79,
                              80, 127, 128, 129, 500, 511, 512, 513, 1024, 1031};
    for (size_t start : {0, 1, 8, 15}) {
        for (size_t length : lengths) {
            const uint32_t seed = static_cast<uint32_t>(random());
            const uint8_t* at = bytes.data() + start;
            const uint32_t expected = bitwise(seed, at, length);
            EXPECT_EQ(RollbackJournal::Checksum(seed, at, length), expected) << start << " " << length;
            const size_t split = length / 3;
            EXPECT_EQ(RollbackJournal::Checksum(RollbackJournal::Checksum(seed, at, split), at + split,
                                                length - split),
                      expected)
                << start << " " << length;
        }
    }
    // Every byte value in every place of a block: a wrong fold constant
    // shows in some of them.
    std::vector<uint8_t> block(BlockSize, 0);
    for (size_t place = 0; place < block.size(); place += 37) {
        block[place] = static_cast<uint8_t>(place * 131 + 1);
        EXPECT_EQ(RollbackJournal::Checksum(0, block.data(), block.size()),
                  bitwise(0, block.data(), block.size()))
            << place;
    }
}

// A block no segment can have makes the list one no journal is saved from.
TEST(JournalBytesTest, ABlockNoSegmentCanHaveSavesNoJournal) {
    const JournalBlock cases[] = {{0, 1}, {MaxSegments + 1, 1}, {1, -1}, {1, MaxSegmentBlocks}};
    const std::string folder = MakeTempFolder("journal-outside");
    const std::string path = folder + "/DATA.DF1";
    Store(path, Pattern(4, 10));
    DiskFile segments[MaxSegments + 1];
    ASSERT_EQ(segments[1].Open(String255(path.c_str()), nullptr, false, true), 0);
    for (const JournalBlock& outside : cases) {
        SCOPED_TRACE(std::to_string(outside.segment) + "/" + std::to_string(outside.block));
        RollbackJournal journal;
        JournalBlockList list{{1, 1}, outside};
        EXPECT_FALSE(list.Empty());
        EXPECT_NE(journal.Save(segments, list), 0);
        EXPECT_FALSE(journal.IsActive());
    }
    segments[1].Close();
    std::filesystem::remove_all(folder);
}

// The writer's marker of a single-user file lasts from its first write
// until it is closed; of a multi-user file only while the update lock is
// held. Either way no journal is left once the file is closed.
TEST(WriterMarkerTest, ASingleUserFileKeepsItsMarkerUntilClosedAMultiUserOneUntilItsCommitEnds) {
    for (bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        const std::string folder = MakeTempFolder("marker");
        const std::string marker = folder + "/PEOPLE.DF1~writer";
        {
            PeopleFile file;
            ASSERT_TRUE(file.Open(folder, multiUser, true));
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(file.Begin());
                ASSERT_NE(file.Add("person" + std::to_string(round), round, "x"), 0);
                ASSERT_TRUE(file.Commit(false));
                EXPECT_EQ(std::filesystem::exists(marker), !multiUser) << "round " << round;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_FALSE(std::filesystem::exists(folder + "/PEOPLE.DF1~journal"));
        PeopleFile again;
        ASSERT_TRUE(again.Open(folder, multiUser, false));
        EXPECT_FALSE(again.File()->CrashedWriterFound());
        EXPECT_TRUE(again.FindName("person1"));
        again.Close();
        std::filesystem::remove_all(folder);
    }
}

// A writer of a multi-user file killed at its n-th write, for the first n
// that leaves a saved journal; then two programs open the file at once.
class RacingRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempFolder("race");
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_folder, true, true));
        ASSERT_TRUE(file.Begin());
        for (int person = 0; person < 10; ++person)
            ASSERT_NE(file.Add("person" + std::to_string(person), 0, std::string(100, 'a')), 0);
        ASSERT_TRUE(file.Commit(true));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder;
};

[[noreturn]] void WriteOnce(const std::string& folder, long crashAt) {
    ::setenv("ZERVA_CRASH_AT_WRITE", std::to_string(crashAt).c_str(), 1);
    PeopleFile file;
    if (!file.Open(folder, true, false) || !file.Begin())
        ::_exit(2);
    for (int person = 0; person < 10; ++person)
        if (!file.FindName("person" + std::to_string(person)) || !file.Update(1, std::string(300, 'b')))
            ::_exit(3);
    ::_exit(file.Add("new", 1, "x") != 0 && file.Commit(true) ? 0 : 4);
}

// 10 + the number of people at counter 1 when the file is clean and this
// program played the journal back, 20 + it when clean and it did not, 1
// when not clean.
[[noreturn]] void RecoverOnce(const std::string& folder) {
    PeopleFile file;
    if (!file.Open(folder, true, false))
        ::_exit(1);
    bool played = file.File()->JournalOutcome() == RollbackJournal::Outcome::PlayedBack;
    if (file.Check(false) != 0)
        ::_exit(1);
    int changed = 0;
    for (int person = 0; person < 10; ++person)
        if (file.FindName("person" + std::to_string(person)) && file.Row().Integer(PeopleFile::Counter) == 1)
            ++changed;
    file.Close();
    ::_exit((played ? 10 : 20) + changed);
}

int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RacingRecoveryTest, TwoProgramsRecoveringAtOncePlayTheJournalBackOnce) {
    const std::string journal = m_folder + "/PEOPLE.DF1~journal";
    const std::string saved = m_folder + "-saved";
    bool found = false;
    for (long n = 1; n < 400 && !found; ++n) {
        std::filesystem::remove_all(saved);
        std::filesystem::copy(m_folder, saved);
        pid_t writer = ::fork();
        if (writer == 0)
            WriteOnce(m_folder, n);
        int status = 0;
        ::waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer got through its commit before write " << n;
        std::vector<uint8_t> bytes = Bytes(journal);
        // A saved journal, and at least one block of the data file written
        // after it (the journal's own two writes lie before).
        found = bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 8) == "ZJOURNL1" &&
                Bytes(m_folder + "/PEOPLE.DF1") != Bytes(saved + "/PEOPLE.DF1");
        if (!found) {
            std::filesystem::remove_all(m_folder);
            std::filesystem::rename(saved, m_folder);
        }
    }
    std::filesystem::remove_all(saved);
    ASSERT_TRUE(found);
    pid_t first = ::fork();
    if (first == 0)
        RecoverOnce(m_folder);
    pid_t second = ::fork();
    if (second == 0)
        RecoverOnce(m_folder);
    int a = Wait(first);
    int b = Wait(second);
    // Both clean, neither sees the unfinished commit, exactly one played
    // the journal back.
    EXPECT_TRUE((a == 10 && b == 20) || (a == 20 && b == 10)) << a << " " << b;
}

// A writer killed at each write of two commits under one update lock: the
// first grows segment 1 and adds segment 2, the second fills blocks of
// both. After recovery each commit is there wholly or not at all, the check
// is clean, and no segment file is left that the header does not list.
constexpr int Late = 8;

class SegmentCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = MakeTempFolder("segment-crash");
        PeopleFile file;
        ASSERT_TRUE(file.Open(m_base, false, true));
        ASSERT_TRUE(file.Begin());
        ASSERT_NE(file.Add("person0", 0, std::string(50, 'a')), 0);
        ASSERT_TRUE(file.Commit(true));
    }
    void TearDown() override {
        std::filesystem::remove_all(m_base);
        std::filesystem::remove_all(m_base + "-each");
    }

    std::string m_base;
};

[[noreturn]] void GrowAndAddSegment(const std::string& folder, long crashAt) {
    ::setenv("ZERVA_CRASH_AT_WRITE", std::to_string(crashAt).c_str(), 1);
    PeopleFile file;
    if (!file.Open(folder, false, false) || !file.Begin())
        ::_exit(2);
    DataFile* data = file.File();
    int32_t reached = 0;
    int number = 0;
    if (data->ExtendSegment(file.Session(), 1, data->SegmentInfo(1).size + 40, reached) != 0 ||
        data->AddSegment(file.Session(), "", 20, number) != 0 || file.Add("first", 1, "x") == 0 ||
        file.Session()->FlushUpdate(true) != 0)
        ::_exit(3);
    for (int i = 0; i < Late; ++i)
        if (file.Add("late" + std::to_string(i), 2, std::string(240, 'l')) == 0)
            ::_exit(4);
    ::_exit(file.Commit(true) ? 0 : 5);
}

TEST_F(SegmentCrashTest, ACrashAtEachWriteLeavesNoSegmentFileTheHeaderDoesNotList) {
    const std::string work = m_base + "-each";
    const std::string segment2 = work + "/PEOPLE.DF2";
    int points = 0;
    int withSegment = 0;
    for (long n = 1; !HasFailure(); ++n) {
        SCOPED_TRACE("crash at write " + std::to_string(n));
        std::filesystem::remove_all(work);
        std::filesystem::copy(m_base, work);
        pid_t writer = ::fork();
        if (writer == 0)
            GrowAndAddSegment(work, n);
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            break;
        }
        ++points;
        PeopleFile file;
        ASSERT_TRUE(file.Open(work, false, false));
        std::string kinds;
        EXPECT_EQ(file.Check(false, &kinds), 0) << kinds;
        EXPECT_EQ(kinds, "");
        const int segments = file.File()->GetSegmentCount();
        EXPECT_EQ(std::filesystem::exists(segment2), segments == 2);
        EXPECT_EQ(file.FindName("first"), segments == 2);
        int late = 0;
        for (int i = 0; i < Late; ++i)
            late += file.FindName("late" + std::to_string(i)) ? 1 : 0;
        EXPECT_TRUE(late == 0 || (late == Late && segments == 2)) << late << " of the second commit";
        bool lastAndEmpty = false;
        for (int segment = 1; segment <= segments; ++segment)
            EXPECT_GE(std::filesystem::file_size(segment == 1 ? work + "/PEOPLE.DF1" : segment2),
                      static_cast<uintmax_t>(file.File()->GetSegmentSize(segment, lastAndEmpty)) * BlockSize)
                << "segment " << segment;
        withSegment += segments == 2 ? 1 : 0;
        file.Close();
        EXPECT_FALSE(std::filesystem::exists(RollbackJournal::PathFor(work + "/PEOPLE.DF1")));
    }
    // Crashes fall both before and after the first commit.
    EXPECT_GT(points, 20);
    EXPECT_GT(withSegment, 0);
    EXPECT_LT(withSegment, points);
}

} // namespace
