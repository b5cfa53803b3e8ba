// The spill file of held blocks: every block comes back as it was stored,
// through chunks written whole, freed and taken again, and read back when
// the file is mostly empty; the file stays within about twice the most
// blocks it held, full chunks go out one transfer each, and blocks of zeros cost no
// transfer at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "data/files/data_file_format.h"
#include "data/files/held_block_spill.h"

namespace {

constexpr int Chunk = HeldBlockSpill::ChunkBlocks;

HeldBlockSpill::Key KeyOf(int32_t block, platform::HANDLE handle = 7) {
    return HeldBlockSpill::Key{handle, false, block};
}

// Bytes that tell a block and the version of its contents apart.
std::vector<uint8_t> BytesOf(int32_t block, int version) {
    std::vector<uint8_t> bytes(BlockSize);
    for (int32_t at = 0; at < BlockSize; ++at)
        bytes[static_cast<size_t>(at)] = static_cast<uint8_t>(block * 7 + version * 13 + at);
    return bytes;
}

HeldBlockSpill::Record Description(int16_t rangeStart) {
    HeldBlockSpill::Record record;
    record.partial = rangeStart != 0;
    record.rangeStart = rangeStart;
    record.rangeLength = 10;
    return record;
}

std::vector<uint8_t> Loaded(HeldBlockSpill& spill, const HeldBlockSpill::Key& key) {
    std::vector<uint8_t> bytes(BlockSize, 0xEE);
    EXPECT_EQ(spill.Load(key, bytes.data()), 0) << key.block;
    return bytes;
}

TEST(HeldBlockSpillTest, FullChunksGoToTheFileOneTransferEach) {
    struct Case {
        int blocks;
        int64_t writes;
    };
    for (Case item : {Case{1, 0}, Case{Chunk, 0}, Case{Chunk + 1, 1}, Case{10 * Chunk + 5, 10}}) {
        HeldBlockSpill spill;
        for (int32_t block = 0; block < item.blocks; ++block)
            ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, 1).data(), Description(0)), 0);
        EXPECT_EQ(spill.Count(), item.blocks);
        EXPECT_EQ(spill.FileWrites(), item.writes) << item.blocks;
        EXPECT_EQ(spill.ChunkCount(), item.writes) << item.blocks;
        for (int32_t block = 0; block < item.blocks; ++block)
            EXPECT_EQ(Loaded(spill, KeyOf(block)), BytesOf(block, 1)) << item.blocks << " " << block;
        // One read per block that lies in the file; the chunk being filled
        // answers from memory.
        EXPECT_EQ(spill.FileReads(), item.writes * Chunk) << item.blocks;
    }
}

// A model of what must come back, against blocks stored, restored (loaded
// and removed) and stored again at random, as a large update spills them.
TEST(HeldBlockSpillTest, EveryBlockComesBackAsStoredAndTheFileStaysSmall) {
    HeldBlockSpill spill;
    std::map<int32_t, int> version; // block -> version stored
    std::mt19937 random(5);
    int64_t stores = 0;
    int mostBlocks = 0;
    int mostChunks = 0;
    for (int step = 0; step < 40000; ++step) {
        // Grows to about 3,000 blocks, then restores as much as it stores,
        // then empties.
        int32_t block = static_cast<int32_t>(random() % 6000);
        bool emptying = step >= 30000;
        bool store = !emptying && (step < 6000 || random() % 2 == 0);
        if (store && version.count(block) == 0) {
            int v = step;
            ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, v).data(), Description(0)), 0);
            version[block] = v;
            ++stores;
        } else if (!version.empty()) {
            auto it = version.lower_bound(block);
            if (it == version.end())
                it = version.begin();
            ASSERT_EQ(Loaded(spill, KeyOf(it->first)), BytesOf(it->first, it->second)) << step;
            spill.Remove(KeyOf(it->first));
            version.erase(it);
        }
        ASSERT_EQ(spill.Count(), static_cast<int>(version.size())) << step;
        mostBlocks = std::max(mostBlocks, spill.Count());
        mostChunks = std::max(mostChunks, spill.ChunkCount());
        // Storing as much as it restores, the file does not grow without end.
        ASSERT_LE(spill.ChunkCount(), 2 * mostBlocks / Chunk + 1) << step;
    }
    EXPECT_GT(mostChunks, 40);
    // Emptied: the file and its records went with the last block.
    EXPECT_EQ(spill.Count(), 0);
    EXPECT_EQ(spill.ChunkCount(), 0);
    EXPECT_FALSE(spill.Find(KeyOf(1)).has_value());
    EXPECT_GT(stores, 10000);
}

TEST(HeldBlockSpillTest, RecordsKeepTheirDescriptionAndBlocksOfZerosTakeNoSlot) {
    HeldBlockSpill spill;
    std::vector<uint8_t> zeros(BlockSize, 0);
    for (int32_t block = 0; block < 3 * Chunk; ++block)
        ASSERT_EQ(spill.Store(KeyOf(block, 3), zeros.data(), Description(static_cast<int16_t>(block % 5))),
                  0);
    // The same block numbers of another segment file are other blocks.
    for (int32_t block = 0; block < 2 * Chunk; ++block)
        ASSERT_EQ(spill.Store(KeyOf(block, 4), BytesOf(block, 2).data(), Description(0)), 0);
    EXPECT_EQ(spill.FileWrites(), 1);
    EXPECT_EQ(spill.Count(), 5 * Chunk);
    std::optional<HeldBlockSpill::Record> record = spill.Find(KeyOf(8, 3));
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->partial);
    EXPECT_EQ(record->rangeStart, 3);
    EXPECT_EQ(Loaded(spill, KeyOf(8, 3)), zeros);
    EXPECT_EQ(Loaded(spill, KeyOf(8, 4)), BytesOf(8, 2));
    // Stored again: the new bytes, whether they were zeros or not.
    ASSERT_EQ(spill.Store(KeyOf(8, 3), BytesOf(8, 9).data(), Description(0)), 0);
    ASSERT_EQ(spill.Store(KeyOf(8, 4), zeros.data(), Description(0)), 0);
    EXPECT_EQ(Loaded(spill, KeyOf(8, 3)), BytesOf(8, 9));
    EXPECT_EQ(Loaded(spill, KeyOf(8, 4)), zeros);
    EXPECT_FALSE(spill.Find(KeyOf(8, 3))->partial);
    EXPECT_EQ(spill.Count(), 5 * Chunk);
    EXPECT_EQ(spill.KeysWhere([](const HeldBlockSpill::Record& r) { return r.key.handle == 4; }).size(),
              static_cast<size_t>(2 * Chunk));
    EXPECT_EQ(spill.FileReads(), 1);
}

// A block is zeros only when every byte is: a block of zeros but one byte,
// at any place of the block and of its words, takes a place in the chunk and
// comes back as stored, while blocks of zeros between them take none.
TEST(HeldBlockSpillTest, ABlockWithOneByteSetAnywhereIsNotZeros) {
    HeldBlockSpill spill;
    std::vector<uint8_t> zeros(BlockSize, 0);
    auto oneByte = [](int32_t place) {
        std::vector<uint8_t> bytes(BlockSize, 0);
        bytes[static_cast<size_t>(place)] = static_cast<uint8_t>(1 + place % 255);
        return bytes;
    };
    // Every word of the block once, at each of its eight bytes in turn.
    std::vector<int32_t> places;
    for (int32_t word = 0; word < BlockSize / 8; ++word)
        places.push_back(word * 8 + word % 8);
    ASSERT_EQ(places.size(), static_cast<size_t>(Chunk));
    for (size_t n = 0; n < places.size(); ++n) {
        ASSERT_EQ(spill.Store(KeyOf(static_cast<int32_t>(n)), oneByte(places[n]).data(), Description(0)), 0);
        ASSERT_EQ(spill.Store(KeyOf(static_cast<int32_t>(1000 + n)), zeros.data(), Description(0)), 0);
    }
    // The chunk is full of the blocks with a byte set: one more goes out.
    EXPECT_EQ(spill.FileWrites(), 0);
    ASSERT_EQ(spill.Store(KeyOf(5000), oneByte(BlockSize - 1).data(), Description(0)), 0);
    EXPECT_EQ(spill.FileWrites(), 1);
    for (size_t n = 0; n < places.size(); ++n) {
        EXPECT_EQ(Loaded(spill, KeyOf(static_cast<int32_t>(n))), oneByte(places[n])) << places[n];
        EXPECT_EQ(Loaded(spill, KeyOf(static_cast<int32_t>(1000 + n))), zeros) << places[n];
    }
    EXPECT_EQ(Loaded(spill, KeyOf(5000)), oneByte(BlockSize - 1));
}

} // namespace

namespace {

// Blocks read back together give what each gives alone, wherever their bytes
// lie: slots in a row, slots with gaps of blocks not asked for (stored in
// between or removed), slots out of order, the chunk being filled, and no
// slot at all for blocks of zeros; neighbouring slots come in one transfer,
// also when the blocks were spilled a little out of the order they are
// asked in.
TEST(HeldBlockSpillTest, BlocksLoadedTogetherComeBackAsEachAlone) {
    struct Case {
        const char* name;
        int stored;        // blocks 0 .. stored - 1 in that order, then 1000 .. 1000 + extra - 1
        int between;       // every between-th block is followed by a block of another file (0: none)
        int removedEvery;  // every removedEvery-th block is removed again (0: none)
        bool reversed;     // the keys asked for run from the last block down
        int zerosEvery;    // every zerosEvery-th block is zeros (0: none)
        int64_t mostReads; // transfers at most for the file's blocks (-1: not checked)
        bool pairsSwapped; // blocks 1, 0, 3, 2 ... are stored in that order
    };
    const Case cases[] = {
        {"in a row", 4 * Chunk, 0, 0, false, 0, 4, false},
        {"every other slot another file's", 4 * Chunk, 1, 0, false, 0, 8, false},
        {"one in three another file's", 4 * Chunk, 3, 0, false, 0, 4, false},
        {"gaps of removed blocks", 4 * Chunk, 0, 3, false, 0, 4, false},
        {"asked in reverse", 2 * Chunk, 0, 0, true, 0, -1, false},
        {"with blocks of zeros", 3 * Chunk + 7, 0, 0, false, 5, 4, false},
        {"partly in the chunk being filled", 2 * Chunk + 20, 2, 0, false, 0, -1, false},
        {"stored in pairs swapped", 4 * Chunk, 0, 0, false, 0, 4, true},
        {"swapped, every other slot another file's", 4 * Chunk, 1, 0, false, 0, 8, true},
    };
    for (const Case& item : cases) {
        HeldBlockSpill spill;
        std::vector<uint8_t> zeros(BlockSize, 0);
        std::vector<HeldBlockSpill::Key> keys;
        std::map<int32_t, std::vector<uint8_t>> model;
        for (int32_t n = 0; n < item.stored; ++n) {
            const int32_t block = item.pairsSwapped ? n ^ 1 : n;
            std::vector<uint8_t> bytes =
                item.zerosEvery != 0 && block % item.zerosEvery == 0 ? zeros : BytesOf(block, 3);
            ASSERT_EQ(spill.Store(KeyOf(block), bytes.data(), Description(0)), 0) << item.name;
            model[block] = bytes;
            if (item.between != 0 && block % item.between == 0) {
                ASSERT_EQ(spill.Store(KeyOf(block, 9), BytesOf(block, 4).data(), Description(0)), 0);
            }
        }
        if (item.removedEvery != 0)
            for (int32_t block = 0; block < item.stored; block += item.removedEvery) {
                spill.Remove(KeyOf(block));
                model.erase(block);
            }
        for (const auto& [block, bytes] : model)
            keys.push_back(KeyOf(block));
        if (item.reversed)
            std::reverse(keys.begin(), keys.end());
        std::vector<uint8_t> together(keys.size() * BlockSize, 0xEE);
        int64_t reads = spill.FileReads();
        ASSERT_EQ(spill.LoadRun(keys.data(), keys.size(), together.data()), 0) << item.name;
        if (item.mostReads >= 0) {
            EXPECT_LE(spill.FileReads() - reads, item.mostReads) << item.name;
        }
        for (size_t n = 0; n < keys.size(); ++n) {
            std::vector<uint8_t> alone = Loaded(spill, keys[n]);
            ASSERT_EQ(std::vector<uint8_t>(together.begin() + static_cast<ptrdiff_t>(n * BlockSize),
                                           together.begin() + static_cast<ptrdiff_t>((n + 1) * BlockSize)),
                      alone)
                << item.name << " " << keys[n].block;
            EXPECT_EQ(alone, model[keys[n].block]) << item.name << " " << keys[n].block;
        }
        // A block no longer recorded is refused.
        HeldBlockSpill::Key missing = KeyOf(item.stored + 5000);
        EXPECT_NE(spill.LoadRun(&missing, 1, together.data()), 0) << item.name;
    }
}

} // namespace

namespace {

// What a record keeps besides the bytes, as the model holds it.
struct ModelRecord {
    int owner;
    bool partial;
    int16_t rangeStart;
    int16_t rangeLength;
    std::vector<uint8_t> bytes;
};

// Distinct owners (data file, holder, segment record) by number; nothing is
// read through them.
HeldBlockSpill::Record OwnedDescription(int owner, bool partial, int16_t rangeStart, int16_t rangeLength) {
    static char places[3][64];
    HeldBlockSpill::Record record;
    record.dataFile = reinterpret_cast<CachedFile*>(&places[0][owner % 4]);
    record.holder = reinterpret_cast<FileSession*>(&places[1][owner % 3]);
    record.file = reinterpret_cast<DiskFile*>(&places[2][owner]);
    record.partial = partial;
    record.rangeStart = rangeStart;
    record.rangeLength = rangeLength;
    return record;
}

// Against a model of every block spilled: blocks of many segment files and
// ports, spread over the whole range of block numbers, stored again (by
// other owners, whole or partial, zeros or not), restored and removed at
// random. Every record and every block's bytes must come back as last
// stored, every block not stored must be unknown, and the keys asked for
// by holder must be those of the model.
TEST(HeldBlockSpillTest, PackedRecordsComeBackAsStoredAgainstAModel) {
    HeldBlockSpill spill;
    std::map<HeldBlockSpill::Key, ModelRecord> model;
    std::mt19937 random(11);
    std::vector<uint8_t> zeros(BlockSize, 0);
    auto randomKey = [&] {
        HeldBlockSpill::Key key;
        key.handle = static_cast<platform::HANDLE>(3 + random() % 12);
        key.port = random() % 5 == 0;
        // Mostly neighbouring blocks (a few pages), some anywhere.
        key.block = random() % 4 == 0 ? static_cast<int32_t>(random() % MaxSegmentBlocks)
                                      : static_cast<int32_t>(random() % 3000);
        return key;
    };
    auto check = [&](const HeldBlockSpill::Key& key, const char* when, int step) {
        std::optional<HeldBlockSpill::Record> record = spill.Find(key);
        auto it = model.find(key);
        ASSERT_EQ(record.has_value(), it != model.end()) << when << " " << step;
        if (!record)
            return;
        const HeldBlockSpill::Record expected = OwnedDescription(
            it->second.owner, it->second.partial, it->second.rangeStart, it->second.rangeLength);
        EXPECT_EQ(record->key, key) << when << " " << step;
        EXPECT_EQ(record->dataFile, expected.dataFile) << when << " " << step;
        EXPECT_EQ(record->holder, expected.holder) << when << " " << step;
        EXPECT_EQ(record->file, expected.file) << when << " " << step;
        EXPECT_EQ(record->partial, expected.partial) << when << " " << step;
        if (expected.partial) {
            EXPECT_EQ(record->rangeStart, expected.rangeStart) << when << " " << step;
            EXPECT_EQ(record->rangeLength, expected.rangeLength) << when << " " << step;
        }
        ASSERT_EQ(Loaded(spill, key), it->second.bytes) << when << " " << step;
    };
    for (int step = 0; step < 60000; ++step) {
        const HeldBlockSpill::Key key = randomKey();
        // Grows for most of the run, then empties.
        const bool emptying = step >= 45000;
        if (!emptying && random() % 3 != 0) {
            ModelRecord stored;
            stored.owner = static_cast<int>(random() % 30);
            stored.partial = random() % 4 == 0;
            stored.rangeStart = static_cast<int16_t>(random() % 256);
            stored.rangeLength = static_cast<int16_t>(1 + random() % 256);
            stored.bytes = random() % 5 == 0 ? zeros : BytesOf(key.block + key.handle, step);
            ASSERT_EQ(spill.Store(key, stored.bytes.data(),
                                  OwnedDescription(stored.owner, stored.partial, stored.rangeStart,
                                                   stored.rangeLength)),
                      0)
                << step;
            model[key] = stored;
            check(key, "stored", step);
        } else if (!model.empty()) {
            auto it = model.lower_bound(key);
            if (it == model.end())
                it = model.begin();
            const HeldBlockSpill::Key restored = it->first;
            check(restored, "restored", step);
            spill.Remove(restored);
            model.erase(it);
            check(restored, "removed", step);
        }
        ASSERT_EQ(spill.Count(), static_cast<int>(model.size())) << step;
        if (step % 5000 == 0) {
            for (const auto& [stored, record] : model)
                check(stored, "all", step);
            // Blocks never stored, or stored under another file or port, are unknown.
            for (int n = 0; n < 200; ++n) {
                HeldBlockSpill::Key other = randomKey();
                check(other, "other", step);
            }
            const FileSession* holder = OwnedDescription(1, false, 0, 0).holder;
            std::vector<HeldBlockSpill::Key> expected;
            for (const auto& [stored, record] : model)
                if (OwnedDescription(record.owner, false, 0, 0).holder == holder)
                    expected.push_back(stored);
            std::vector<HeldBlockSpill::Key> keys = spill.KeysWhere(
                [&](const HeldBlockSpill::Record& record) { return record.holder == holder; });
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, expected) << step;
        }
    }
    EXPECT_EQ(spill.Count(), 0);
    EXPECT_EQ(spill.ChunkCount(), 0);
}

// What the tables keep for a spilled block stays a few bytes, however many
// blocks a large update spills; and a block the cache could not hold is
// refused rather than recorded.
TEST(HeldBlockSpillTest, TablesStaySmallForManySpilledBlocks) {
    HeldBlockSpill spill;
    constexpr int32_t Blocks = 200000;
    for (int32_t block = 0; block < Blocks; ++block)
        ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, 1).data(), Description(0)), 0);
    EXPECT_LE(spill.TableBytes(), static_cast<size_t>(Blocks) * 6);
    std::vector<uint8_t> bytes = BytesOf(1, 1);
    for (int32_t block : {-1, MaxSegmentBlocks, MaxSegmentBlocks + 7}) {
        EXPECT_NE(spill.Store(KeyOf(block), bytes.data(), Description(0)), 0) << block;
        EXPECT_FALSE(spill.Holds(KeyOf(block))) << block;
    }
    EXPECT_EQ(spill.Count(), Blocks);
    EXPECT_EQ(Loaded(spill, KeyOf(Blocks - 1)), BytesOf(Blocks - 1, 1));
}

} // namespace

namespace {

// Owners (data file, holder, segment record) up to the most the records can
// name each keep their own; one more is refused until an owner's last block
// leaves, and its place then serves the next.
TEST(HeldBlockSpillTest, OwnersBeyondTheMostAreRefusedUntilOneLeaves) {
    HeldBlockSpill spill;
    static char owners[300];
    auto description = [&](int owner) {
        HeldBlockSpill::Record record;
        record.holder = reinterpret_cast<FileSession*>(&owners[owner]);
        return record;
    };
    const int most = 256;
    for (int owner = 0; owner < most; ++owner)
        for (int32_t block : {owner * 2, owner * 2 + 1})
            ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, owner).data(), description(owner)), 0)
                << owner;
    EXPECT_NE(spill.Store(KeyOf(9000), BytesOf(9000, 1).data(), description(most)), 0);
    EXPECT_FALSE(spill.Holds(KeyOf(9000)));
    // Stored again by an owner it has already: no new owner is needed.
    ASSERT_EQ(spill.Store(KeyOf(9000), BytesOf(9000, 2).data(), description(7)), 0);
    spill.Remove(KeyOf(9000));
    spill.Remove(KeyOf(10));
    spill.Remove(KeyOf(11));
    ASSERT_EQ(spill.Store(KeyOf(9000), BytesOf(9000, 3).data(), description(most)), 0);
    for (int owner = 0; owner < most; ++owner)
        if (owner != 5)
            for (int32_t block : {owner * 2, owner * 2 + 1}) {
                ASSERT_EQ(spill.Find(KeyOf(block))->holder, description(owner).holder) << owner;
                ASSERT_EQ(Loaded(spill, KeyOf(block)), BytesOf(block, owner)) << owner;
            }
    EXPECT_EQ(spill.Find(KeyOf(9000))->holder, description(most).holder);
    EXPECT_EQ(Loaded(spill, KeyOf(9000)), BytesOf(9000, 3));
}

} // namespace

namespace {

// Keys taken in order a batch at a time, as a write-back takes them, are
// those of the blocks that pass the test, each once and in the order of the
// keys, whether the blocks of a batch are removed before the next is asked
// for or stay; batches end inside a page, at a page's end and at a file's.
TEST(HeldBlockSpillTest, KeysInOrderComeInBatchesAsOneSortedList) {
    struct Case {
        const char* name;
        size_t batch;
        bool removeEachBatch;
    };
    const Case cases[] = {
        {"one at a time, removed", 1, true},
        {"seven at a time, kept", 7, false},
        {"a page at a time, removed", HeldBlockSpill::PageBlocks, true},
        {"a page at a time, kept", HeldBlockSpill::PageBlocks, false},
        {"all at once", 100000, false},
    };
    static char holders[2];
    for (const Case& item : cases) {
        HeldBlockSpill spill;
        std::vector<HeldBlockSpill::Key> expected;
        std::mt19937 random(3);
        // Handles stored out of their order, ports apart, blocks across pages.
        for (platform::HANDLE handle : {9, 4, 6})
            for (bool port : {true, false})
                for (int n = 0; n < 900; ++n) {
                    const int32_t block = static_cast<int32_t>(random() % (4 * HeldBlockSpill::PageBlocks));
                    HeldBlockSpill::Key key{handle, port, block};
                    HeldBlockSpill::Record record;
                    const bool ours = random() % 3 != 0;
                    record.holder = reinterpret_cast<FileSession*>(&holders[ours ? 0 : 1]);
                    ASSERT_EQ(spill.Store(key, BytesOf(block, handle).data(), record), 0);
                    std::erase(expected, key);
                    if (ours)
                        expected.push_back(key);
                }
        std::sort(expected.begin(), expected.end());
        auto test = [&](const HeldBlockSpill::Record& record) {
            return record.holder == reinterpret_cast<FileSession*>(&holders[0]);
        };
        std::vector<HeldBlockSpill::Key> taken;
        std::optional<HeldBlockSpill::Key> after;
        for (;;) {
            std::vector<HeldBlockSpill::Key> batch =
                spill.KeysInOrderWhere(test, after ? &*after : nullptr, item.batch);
            ASSERT_LE(batch.size(), item.batch) << item.name;
            if (batch.empty())
                break;
            after = batch.back();
            for (const HeldBlockSpill::Key& key : batch) {
                taken.push_back(key);
                if (item.removeEachBatch)
                    spill.Remove(key);
            }
        }
        EXPECT_EQ(taken, expected) << item.name;
    }
}

} // namespace

namespace {

// Changes kept beside blocks of the file, against a model: blocks stored,
// changed a few bytes at a time, stored again, restored (loaded and removed)
// and loaded in runs at random, as a large update's free-space links change.
// Every block's bytes must come back with its own changes laid over (kept
// beside or, beyond the table's most, written into its slot), those
// refused not, a change never outliving the block (a block restored and
// stored again comes back as stored), and the chunks read back from a file
// mostly empty take the changes with them.
TEST(HeldBlockSpillTest, ChangedBytesComeBackWithTheirBlockWhereverItIsRead) {
    HeldBlockSpill spill;
    std::map<int32_t, std::vector<uint8_t>> model;
    std::mt19937 random(17);
    const std::vector<uint8_t> zeros(BlockSize, 0);
    // Offsets of neighbouring changes, one far from them, one at the last
    // bytes; and two that are refused, one between (not a multiple of the
    // change's bytes) and one past the end.
    const int offsets[] = {4, 8, 300, 6, BlockSize - HeldBlockSpill::PatchBytes, BlockSize - 2};
    int64_t kept = 0;
    int64_t refused = 0;
    int mostPatched = 0;
    bool full = false;
    int64_t readsBefore = 0;
    int64_t readsAfter = 0;
    auto check = [&](int32_t block, const char* when, int step) {
        ASSERT_EQ(Loaded(spill, KeyOf(block)), model.at(block)) << when << " " << block << " " << step;
    };
    for (int step = 0; step < 70000; ++step) {
        const int32_t block = static_cast<int32_t>(random() % 4000);
        const bool emptying = step >= 55000;
        const int choice = static_cast<int>(random() % 10);
        auto it = model.lower_bound(block);
        if (it == model.end() && !model.empty())
            it = model.begin();
        if (!emptying && choice < 3) {
            std::vector<uint8_t> bytes = random() % 8 == 0 ? zeros : BytesOf(block, step);
            ASSERT_EQ(spill.Store(KeyOf(block), bytes.data(), Description(0)), 0) << step;
            model[block] = bytes;
        } else if (!emptying && choice < 8 && it != model.end()) {
            const int offset = offsets[random() % std::size(offsets)];
            uint8_t bytes[HeldBlockSpill::PatchBytes];
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(random());
            if (spill.Patch(KeyOf(it->first), offset, bytes)) {
                ASSERT_LE(offset, BlockSize - HeldBlockSpill::PatchBytes) << step;
                ASSERT_NE(it->second, zeros) << step;
                std::memcpy(it->second.data() + offset, bytes, sizeof bytes);
                ++kept;
            } else {
                ++refused;
            }
            mostPatched = std::max(mostPatched, spill.PatchedCount());
            full = full || spill.PatchedCount() >= std::max(HeldBlockSpill::PatchedLeast,
                                                            spill.Count() / HeldBlockSpill::PatchedShare);
        } else if ((choice == 8 || emptying) && it != model.end()) {
            check(it->first, "restored", step);
            spill.Remove(KeyOf(it->first));
            model.erase(it);
        } else if (it != model.end()) {
            std::vector<HeldBlockSpill::Key> keys;
            for (auto run = it; run != model.end() && keys.size() < 40; ++run)
                keys.push_back(KeyOf(run->first));
            std::vector<uint8_t> data(keys.size() * BlockSize, 0xEE);
            ASSERT_EQ(spill.LoadRun(keys.data(), keys.size(), data.data()), 0) << step;
            for (size_t n = 0; n < keys.size(); ++n)
                ASSERT_EQ(
                    std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(n * BlockSize),
                                         data.begin() + static_cast<std::ptrdiff_t>((n + 1) * BlockSize)),
                    model.at(keys[n].block))
                    << "run " << keys[n].block << " " << step;
        }
        ASSERT_EQ(spill.Count(), static_cast<int>(model.size())) << step;
        if (step % 7000 == 0)
            for (const auto& [stored, bytes] : model)
                check(stored, "all", step);
        if (step == 10000)
            readsBefore = spill.FileReads();
        if (step == 54999)
            readsAfter = spill.FileReads();
    }
    EXPECT_GT(kept, 10000);
    EXPECT_GT(refused, 1000);
    // The table held its most, and changes beyond went into their slots.
    EXPECT_TRUE(full);
    EXPECT_GE(mostPatched, HeldBlockSpill::PatchedLeast);
    EXPECT_GT(readsAfter, readsBefore);
    EXPECT_EQ(spill.Count(), 0);
    EXPECT_EQ(spill.PatchedCount(), 0);
}

// A change kept beside a block goes with it into the chunk being filled
// when its chunk is read back, and a block restored and stored again does
// not take the change it had: the two ways a change could be laid over the
// wrong bytes, made certain.
TEST(HeldBlockSpillTest, AChangeGoesWithItsChunkAndNotIntoTheBlockStoredAgain) {
    HeldBlockSpill spill;
    const uint8_t link[HeldBlockSpill::PatchBytes] = {1, 2, 3, 4};
    // Two chunks in the file, one more being filled.
    for (int32_t block = 0; block < 2 * Chunk + 1; ++block)
        ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, 1).data(), Description(0)), 0);
    ASSERT_EQ(spill.ChunkCount(), 2);
    ASSERT_TRUE(spill.Patch(KeyOf(3), 4, link));
    ASSERT_TRUE(spill.Patch(KeyOf(5), 8, link));
    EXPECT_EQ(spill.PatchedCount(), 2);
    std::vector<uint8_t> three = BytesOf(3, 1);
    std::memcpy(three.data() + 4, link, sizeof link);
    EXPECT_EQ(Loaded(spill, KeyOf(3)), three);
    // Restored, then stored again with other bytes: nothing of the change.
    spill.Remove(KeyOf(5));
    EXPECT_EQ(spill.PatchedCount(), 1);
    ASSERT_EQ(spill.Store(KeyOf(5), BytesOf(5, 2).data(), Description(0)), 0);
    EXPECT_EQ(Loaded(spill, KeyOf(5)), BytesOf(5, 2));
    // Stored over while changed: the bytes stored take the change's place.
    ASSERT_TRUE(spill.Patch(KeyOf(Chunk + 1), 4, link));
    ASSERT_EQ(spill.Store(KeyOf(Chunk + 1), BytesOf(Chunk + 1, 3).data(), Description(0)), 0);
    EXPECT_EQ(Loaded(spill, KeyOf(Chunk + 1)), BytesOf(Chunk + 1, 3));
    // The first chunk emptied but for block 3, the second but for a few:
    // the next chunk written leaves the file more than half empty, and the
    // first chunk, the emptiest, comes back into memory with block 3 and
    // its change.
    for (int32_t block = 0; block < Chunk; ++block)
        if (block != 3 && block != 5)
            spill.Remove(KeyOf(block));
    for (int32_t block = Chunk + 10; block < 2 * Chunk; ++block)
        spill.Remove(KeyOf(block));
    const int64_t reads = spill.FileReads();
    for (int32_t block = 0; spill.FileWrites() < 3; ++block)
        ASSERT_EQ(spill.Store(KeyOf(1000 + block), BytesOf(1000 + block, 1).data(), Description(0)), 0);
    EXPECT_EQ(spill.FileReads(), reads + 1);
    EXPECT_EQ(spill.PatchedCount(), 0);
    EXPECT_EQ(Loaded(spill, KeyOf(3)), three);
    EXPECT_EQ(spill.FileReads(), reads + 1);
    // In the chunk being filled, a change goes straight into the bytes.
    ASSERT_TRUE(spill.Patch(KeyOf(3), 300, link));
    EXPECT_EQ(spill.PatchedCount(), 0);
    std::memcpy(three.data() + 300, link, sizeof link);
    EXPECT_EQ(Loaded(spill, KeyOf(3)), three);
}

// Marks come back with their blocks, and never take the room of an owner:
// with the table full of owners that differ by their mark, owners still
// come in up to the most there could be without marks, those merged losing
// their marks but not their blocks.
TEST(HeldBlockSpillTest, MarksComeBackAndNeverTakeTheRoomOfAnOwner) {
    HeldBlockSpill spill;
    static char owners[300];
    auto description = [&](int owner, uint32_t mark) {
        HeldBlockSpill::Record record;
        record.holder = reinterpret_cast<FileSession*>(&owners[owner]);
        record.mark = mark;
        return record;
    };
    const int most = 256;
    // Half the owners, two marks each: the table is full.
    for (int owner = 0; owner < most / 2; ++owner)
        for (uint32_t mark : {1u, 2u}) {
            const int32_t block = owner * 2 + static_cast<int32_t>(mark) - 1;
            ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, owner).data(), description(owner, mark)), 0);
            ASSERT_EQ(spill.Find(KeyOf(block))->mark, mark);
        }
    auto marked = [&] {
        int count = 0;
        for (int owner = 0; owner < most / 2; ++owner)
            for (int32_t block : {owner * 2, owner * 2 + 1}) {
                std::optional<HeldBlockSpill::Record> record = spill.Find(KeyOf(block));
                EXPECT_EQ(record->holder, description(owner, 0).holder) << owner;
                EXPECT_TRUE(record->mark == 0 ||
                            record->mark == static_cast<uint32_t>(block - owner * 2 + 1));
                count += record->mark != 0 ? 1 : 0;
                EXPECT_EQ(Loaded(spill, KeyOf(block)), BytesOf(block, owner)) << owner;
            }
        return count;
    };
    // Each new owner takes the place of one marked owner merged into its
    // sibling, the two losing their marks.
    for (int owner = most / 2; owner < most; ++owner) {
        const int32_t block = 1000 + owner;
        ASSERT_EQ(spill.Store(KeyOf(block), BytesOf(block, owner).data(), description(owner, 0)), 0) << owner;
        if (owner == most - 2) {
            EXPECT_EQ(marked(), 2);
        }
    }
    EXPECT_EQ(marked(), 0);
    // As many owners as the table has without marks: one more is refused.
    EXPECT_NE(spill.Store(KeyOf(9000), BytesOf(9000, 1).data(), description(most, 0)), 0);
    EXPECT_NE(spill.Store(KeyOf(9000), BytesOf(9000, 1).data(), description(most, 5)), 0);
    for (int owner = most / 2; owner < most; ++owner)
        EXPECT_EQ(Loaded(spill, KeyOf(1000 + owner)), BytesOf(1000 + owner, owner)) << owner;
}

} // namespace
