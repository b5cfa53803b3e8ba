// B-tree indexes: inserts with splits, removes with collapses, finds and
// steps, both page forms, and damaged pages and definitions; an invariant
// checker walks the whole tree after each phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "tests/data/record_fixture.h"

namespace {

using Key = std::vector<uint8_t>;

class BTreeTest : public RecordFileTest {
protected:
    static constexpr int32_t IndexNumber = 0x1234;

    void SetUp() override {
        RecordFileTest::SetUp();
        m_slot = std::make_unique<DataFileSlot>(m_file, 300);
        m_cursor = std::make_unique<IndexCursor>(m_slot.get(), IndexNumber, RecordAddress());
    }
    void TearDown() override {
        m_cursor.reset();
        m_slot.reset();
        RecordFileTest::TearDown();
    }
    // An 8-byte key: a value and a record number, both compared as unsigned
    // big-endian bytes.
    void UseEightByteKeys(int16_t splitCount = 0) {
        KeyDescriptor key;
        const uint8_t stored[] = {0, 2, 0, 1, 6, 0, 4, 0, 0, 1, 0xFF, 0xFF, 6, 0, 4, 0, 0, 1};
        key.ReadStored(true, stored, sizeof stored);
        m_cursor->MakeDefinition(key, false, splitCount);
    }
    // The longest index key: a 75-byte text segment and the record number.
    void UseLongKeys() {
        KeyDescriptor key;
        const uint8_t stored[] = {0, 2, 0, 1, 1, 0, 75, 0, 0, 0, 0xFF, 0xFF, 6, 0, 4, 0, 0, 1};
        key.ReadStored(false, stored, sizeof stored);
        m_cursor->MakeDefinition(key, false, 0);
    }
    Key MakeKey(uint32_t value, uint32_t record) const {
        Key key(static_cast<size_t>(m_cursor->KeyLength()), 0);
        size_t n = key.size();
        WriteBigEndian32(static_cast<int32_t>(record), key.data() + n - 4);
        if (n == 8) {
            WriteBigEndian32(static_cast<int32_t>(value), key.data());
        } else {
            key[0] = 1;
            WriteBigEndian32(static_cast<int32_t>(value), key.data() + 1);
        }
        return key;
    }
    static RecordAddress RecordAt(uint32_t record) {
        RecordAddress address;
        address.segment = 1;
        address.block = static_cast<int32_t>(record % 500000);
        address.offset = static_cast<int16_t>(1 + record % 500);
        return address;
    }
    void Insert(uint32_t value, uint32_t record) {
        Key key = MakeKey(value, record);
        ASSERT_EQ(m_cursor->Insert(m_session, key.data(), RecordAt(record)), 0) << value;
    }
    void Remove(uint32_t value, uint32_t record) {
        Key key = MakeKey(value, record);
        ASSERT_EQ(m_cursor->Remove(m_session, key.data(), RecordAt(record)), 0) << value;
    }

    struct Walk {
        std::vector<Key> keys; // record entries in tree order
        int32_t pages = 0;
        bool sound = true;
        std::string fault;
    };
    // Walks a subtree; gives its highest key (empty when it has none).
    Key WalkPage(const RecordAddress& address, int depth, Walk& walk) {
        uint8_t* page = nullptr;
        int count = 0;
        if (depth > IndexPathLevels || !m_cursor->ReadPage(m_session, address, page, count)) {
            walk.sound = false;
            walk.fault = "unreadable page or too deep";
            return {};
        }
        ++walk.pages;
        if (count > m_cursor->Capacity() || (count == 0 && depth > 0)) {
            walk.sound = false;
            walk.fault = "bad count";
        }
        // Copy the entries first: the walk below reads other blocks.
        int es = m_cursor->EntrySize();
        std::vector<uint8_t> entries(page + m_cursor->EntriesStart(),
                                     page + m_cursor->EntriesStart() + count * es);
        Key highest;
        KeyDescriptor& descriptor = m_cursor->Key();
        for (int i = 0; i < count; ++i) {
            const uint8_t* entry = entries.data() + i * es;
            Key key(entry, entry + m_cursor->KeyLength());
            bool sentinel = m_cursor->Form() == IndexFormFilled && key.back() == 0xFE &&
                            std::all_of(key.begin(), key.end() - 1, [](uint8_t b) { return b == 0xFF; });
            if (m_cursor->NamesPage(entry)) {
                Key below = WalkPage(m_cursor->EntryAddress(entry), depth + 1, walk);
                // Only the last entry of a page may carry a key lower than
                // its subtree's highest.
                if (!sentinel && i + 1 < count && !below.empty() &&
                    descriptor.CompareKeys(below.data(), key.data(), false, false) > 0) {
                    walk.sound = false;
                    walk.fault = "internal key below its subtree";
                }
                if (!below.empty())
                    highest = below;
            } else if (!sentinel) {
                // Record entries may stand above the leaf level.
                walk.keys.push_back(key);
                highest = key;
            }
        }
        return highest;
    }
    void Check(const std::vector<Key>& expected, const RecordAddress& root) {
        Walk walk;
        ASSERT_EQ(m_cursor->Root().block, root.block);
        WalkPage(m_cursor->Root(), 0, walk);
        ASSERT_TRUE(walk.sound) << walk.fault;
        EXPECT_EQ(walk.pages, m_cursor->PageTotal());
        ASSERT_EQ(walk.keys.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(walk.keys[i], expected[i]) << "entry " << i;
    }
    std::vector<Key> Sorted(const std::set<std::pair<uint32_t, uint32_t>>& entries) const {
        std::vector<Key> keys;
        for (const auto& [value, record] : entries)
            keys.push_back(MakeKey(value, record));
        return keys;
    }

    std::unique_ptr<DataFileSlot> m_slot;
    std::unique_ptr<IndexCursor> m_cursor;
};

TEST_F(BTreeTest, HundredThousandRandomKeysKeepTheTreeSound) {
    UseEightByteKeys();
    ASSERT_EQ(m_cursor->Capacity(), 42);
    std::mt19937 random(11);
    std::set<std::pair<uint32_t, uint32_t>> present;
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (uint32_t record = 1; record <= 100000; ++record)
        order.push_back({static_cast<uint32_t>(random()), record});
    Insert(order[0].first, order[0].second);
    present.insert(order[0]);
    const RecordAddress root = m_cursor->Root();
    for (size_t i = 1; i < order.size(); ++i) {
        Insert(order[i].first, order[i].second);
        present.insert(order[i]);
        if (i % 20000 == 0)
            Commit();
    }
    Check(Sorted(present), root);

    // Every key is found where it is.
    for (size_t i = 0; i < order.size(); i += 97) {
        Key key = MakeKey(order[i].first, order[i].second);
        RecordAddress found;
        bool equal = false;
        ASSERT_TRUE(m_cursor->FindExact(m_session, key.data(), found, equal, false, false));
        EXPECT_TRUE(equal);
        EXPECT_EQ(found.block, RecordAt(order[i].second).block);
    }

    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < 50000; ++i) {
        Remove(order[i].first, order[i].second);
        present.erase(order[i]);
    }
    Commit();
    Check(Sorted(present), root);

    // A mix of both.
    uint32_t record = 200000;
    for (size_t i = 50000; i < 80000; ++i) {
        Remove(order[i].first, order[i].second);
        present.erase(order[i]);
        uint32_t value = static_cast<uint32_t>(random());
        Insert(value, ++record);
        present.insert({value, record});
    }
    Check(Sorted(present), root);

    // Emptied, the root page stays and takes the next insert.
    for (const auto& [value, number] :
         std::vector<std::pair<uint32_t, uint32_t>>(present.begin(), present.end()))
        Remove(value, number);
    present.clear();
    Check({}, root);
    EXPECT_EQ(m_cursor->PageTotal(), 1);
    Insert(5, 5);
    EXPECT_EQ(m_cursor->Root().block, root.block);
}

// Keys in ascending order take the pages above the leaf that the last
// highest key took; whatever changes those pages sends the next key down
// from the root again: lower keys splitting pages, removes, an update
// abandoned after its splits (its pages are dropped), and a commit.
TEST_F(BTreeTest, AscendingKeysFollowTheTreeAsItChanges) {
    UseEightByteKeys();
    std::set<std::pair<uint32_t, uint32_t>> present;
    uint32_t record = 0;
    auto ascending = [&](int count) {
        for (int n = 0; n < count; ++n) {
            ++record;
            Insert(record * 10, record);
            present.insert({record * 10, record});
        }
    };
    auto sound = [&]() {
        Walk walk;
        WalkPage(m_cursor->Root(), 0, walk);
        ASSERT_TRUE(walk.sound) << walk.fault;
        ASSERT_EQ(walk.keys, Sorted(present));
    };
    ascending(3000);
    const RecordAddress root = m_cursor->Root();
    for (uint32_t n = 1; n <= 2000; ++n) {
        Insert(n * 7919 % (record * 10), 100000 + n);
        present.insert({n * 7919 % (record * 10), 100000 + n});
        if (n % 100 == 0)
            ascending(20);
    }
    Check(Sorted(present), root);
    for (int n = 0; n < 600; ++n) {
        auto highest = *present.rbegin();
        Remove(highest.first, highest.second);
        present.erase(highest);
        if (n % 50 == 0)
            ascending(5);
    }
    ascending(500);
    Check(Sorted(present), root);
    Commit();
    ascending(100);
    Commit();

    // Splits made in an abandoned update are gone with it.
    std::set<std::pair<uint32_t, uint32_t>> kept = present;
    ascending(2000);
    ASSERT_EQ(m_session->EndUpdate(false, false, false), 0);
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    present = kept;
    record += 5000;
    ascending(2000);
    sound();
    for (const auto& [value, number] : present) {
        if (number % 37 != 0)
            continue;
        Key key = MakeKey(value, number);
        RecordAddress found;
        bool equal = false;
        ASSERT_TRUE(m_cursor->FindExact(m_session, key.data(), found, equal, false, false));
        EXPECT_TRUE(equal) << value;
    }
}

TEST_F(BTreeTest, APlainPageByteForByte) {
    UseEightByteKeys();
    Insert(0x0A0B0C0D, 7);
    Insert(0x01020304, 3);
    std::vector<uint8_t> expected(512, 0);
    expected[2] = 0x12; // index number 0x1234
    expected[3] = 0x34;
    expected[5] = 2;                                                          // entries
    const uint8_t first[] = {1, 2, 3, 4, 0, 0, 0, 3, 0x00, 0x03, 0x02, 0x01}; // record 3 at block 3, entry 4
    const uint8_t second[] = {10, 11, 12, 13, 0, 0, 0, 7, 0x00, 0x07, 0x04, 0x01};
    std::copy(std::begin(first), std::end(first), expected.begin() + 6);
    std::copy(std::begin(second), std::end(second), expected.begin() + 18);
    expected[510] = expected[511] = 130;
    uint8_t* page = Block(m_cursor->Root());
    EXPECT_EQ(std::vector<uint8_t>(page, page + 512), expected);
}

TEST_F(BTreeTest, CapacitySixSplitsOffThree) {
    UseLongKeys();
    ASSERT_EQ(m_cursor->EntrySize(), 83);
    ASSERT_EQ(m_cursor->Capacity(), 6);
    for (uint32_t i = 1; i <= 6; ++i)
        Insert(i * 10, i);
    const RecordAddress root = m_cursor->Root();
    EXPECT_EQ(m_cursor->PageTotal(), 1);
    Insert(70, 7); // above every key: appended, the full root splits
    EXPECT_EQ(m_cursor->PageTotal(), 3);
    uint8_t* page = Block(root);
    ASSERT_EQ(ReadBigEndian16(page + IndexPlainCount), 2);
    RecordAddress left = m_cursor->EntryAddress(page + IndexPlainEntries);
    RecordAddress right = m_cursor->EntryAddress(page + IndexPlainEntries + 83);
    EXPECT_EQ(left.offset, IndexPageEntry);
    EXPECT_EQ(ReadBigEndian16(Block(left) + IndexPlainCount), 3);
    EXPECT_EQ(ReadBigEndian16(Block(right) + IndexPlainCount), 4);
    EXPECT_EQ(ReadBigEndian32(Block(left)), static_cast<uint32_t>(IndexNumber));
    EXPECT_EQ(Block(left)[510], MarkerIndexPage);
    // The separator is the highest key of the new page.
    EXPECT_EQ(std::memcmp(Block(root) + IndexPlainEntries, MakeKey(30, 3).data(), 79), 0);

    // Above every key: appended to the last leaf, the root's keys unchanged.
    Key before(Block(root) + IndexPlainEntries + 83, Block(root) + IndexPlainEntries + 83 + 79);
    Insert(80, 8);
    EXPECT_EQ(Key(Block(root) + IndexPlainEntries + 83, Block(root) + IndexPlainEntries + 83 + 79), before);
    // Removing the last entry of a leaf puts the new last key above it.
    Remove(30, 3);
    EXPECT_EQ(std::memcmp(Block(root) + IndexPlainEntries, MakeKey(20, 2).data(), 79), 0);
    // A page left with one entry collapses into its parent.
    Remove(20, 2);
    EXPECT_EQ(m_cursor->PageTotal(), 2);
    std::set<std::pair<uint32_t, uint32_t>> present = {{10, 1}, {40, 4}, {50, 5}, {60, 6}, {70, 7}, {80, 8}};
    Check(Sorted(present), root);

    // Many long keys in random order: a deeper tree with collapses.
    std::mt19937 random(5);
    for (uint32_t record = 100; record < 2100; ++record) {
        uint32_t value = random() % 1000;
        Insert(value, record);
        present.insert({value, record});
    }
    Check(Sorted(present), root);
    std::vector<std::pair<uint32_t, uint32_t>> all(present.begin(), present.end());
    std::shuffle(all.begin(), all.end(), random);
    for (size_t i = 0; i < 1500; ++i) {
        Remove(all[i].first, all[i].second);
        present.erase(all[i]);
    }
    Check(Sorted(present), root);
}

TEST_F(BTreeTest, FindAndStep) {
    UseEightByteKeys(5); // a split moves 4 entries
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (uint32_t record = 1; record <= 600; ++record)
        entries.push_back({(record * 7919) % 300 * 2, record}); // even values, each twice
    for (const auto& [value, record] : entries)
        Insert(value, record);
    std::sort(entries.begin(), entries.end());

    RecordAddress address;
    Key found(8);
    // Forward and backward over every entry.
    ASSERT_EQ(m_cursor->Find(FindFirst, m_session, nullptr, 0, address, found.data()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(found, MakeKey(entries[i].first, entries[i].second)) << i;
        int16_t code = m_cursor->Find(FindNext, m_session, found.data(), 8, address, found.data());
        ASSERT_EQ(code, i + 1 < entries.size() ? 0 : DataNotFound) << i;
    }
    ASSERT_EQ(m_cursor->Find(FindLast, m_session, nullptr, 0, address, found.data()), 0);
    for (size_t i = entries.size(); i-- > 0;) {
        ASSERT_EQ(found, MakeKey(entries[i].first, entries[i].second)) << i;
        int16_t code = m_cursor->Find(FindPrevious, m_session, found.data(), 8, address, found.data());
        ASSERT_EQ(code, i > 0 ? 0 : DataNotFound) << i;
    }

    struct Case {
        int mode;
        uint32_t value;
        int16_t code;
        uint32_t foundValue;
        uint32_t foundRecord;
    };
    auto recordsOf = [&](uint32_t value) {
        std::vector<uint32_t> records;
        for (const auto& e : entries)
            if (e.first == value)
                records.push_back(e.second);
        return records;
    };
    Case cases[] = {
        {FindByKey, 100, DataFoundEqual, 100, recordsOf(100).front()},
        {FindLastWithKey, 100, DataFoundEqual, 100, recordsOf(100).back()},
        {FindByKey, 101, 0, 102, recordsOf(102).front()},
        {FindLastWithKey, 101, 0, 102, recordsOf(102).front()},
        {FindByKey, 0, DataFoundEqual, 0, recordsOf(0).front()},
        {FindByKey, 599, DataNotFound, 0, 0},
    };
    for (const Case& c : cases) {
        Key search = MakeKey(c.value, 0);
        int16_t code = m_cursor->Find(c.mode, m_session, search.data(), 4, address, found.data());
        EXPECT_EQ(code, c.code) << c.mode << " " << c.value;
        if (code != DataNotFound) {
            EXPECT_EQ(found, MakeKey(c.foundValue, c.foundRecord)) << c.mode << " " << c.value;
        }
    }

    // Stepping past entries a filter refuses: only values divisible by 10.
    auto tens = [](const KeyDescriptor&, const uint8_t* bytes) { return ReadBigEndian32(bytes) % 10 == 0; };
    ASSERT_EQ(m_cursor->Find(FindFirst, m_session, nullptr, 0, address, found.data()), 0);
    size_t seen = 0;
    while (m_cursor->FindWithFilter(0, m_session, address, found.data(), tens) == 0) {
        EXPECT_EQ(ReadBigEndian32(found.data()) % 10, 0u);
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<size_t>(std::count_if(entries.begin() + 1, entries.end(),
                                                      [](const auto& e) { return e.first % 10 == 0; })));
    IndexCursor other(m_slot.get(), 99, RecordAddress());
    other.MakeDefinition(m_cursor->Key(), false, 0);
    EXPECT_TRUE(m_cursor->IsSameIndex(other));

    // Next after the current entry went away continues with the one that
    // now follows its key.
    Key current = MakeKey(entries[10].first, entries[10].second);
    RecordAddress at = RecordAt(entries[10].second);
    ASSERT_EQ(m_cursor->Find(FindByKey, m_session, current.data(), 8, address, found.data()), DataFoundEqual);
    Remove(entries[10].first, entries[10].second);
    ASSERT_EQ(m_cursor->Find(FindNext, m_session, current.data(), 8, at, found.data()), 0);
    EXPECT_EQ(found, MakeKey(entries[11].first, entries[11].second));

    // So do next and previous given the key and taking the found one in the
    // same buffer, as a step through FindWithFilter does: the descent goes
    // by the key given.
    for (int step : {FindNext, FindPrevious}) {
        size_t gone = step == FindNext ? 20 : 30;
        Key shared = MakeKey(entries[gone].first, entries[gone].second);
        at = RecordAt(entries[gone].second);
        ASSERT_EQ(m_cursor->Find(FindByKey, m_session, shared.data(), 8, address, found.data()),
                  DataFoundEqual);
        Remove(entries[gone].first, entries[gone].second);
        ASSERT_EQ(m_cursor->Find(step, m_session, shared.data(), 8, at, shared.data()), 0) << step;
        size_t expected = step == FindNext ? gone + 1 : gone - 1;
        EXPECT_EQ(shared, MakeKey(entries[expected].first, entries[expected].second)) << step;
    }
}

// A removal right after a find of its entry takes the path the find stood
// on instead of descending again. Whatever comes between the two, the tree
// comes out byte for byte as from removals that descend: the same entries
// are removed from the same trees, once each right after a find of it and
// once with no find at all, over a table of what comes between, for entries
// anywhere in their pages (six a page, so that removals empty pages and
// change the keys of the pages above).
TEST_F(BTreeTest, ARemovalAfterAFindOfItsEntryLeavesTheTreeAsADescentDoes) {
    enum Between {
        Nothing,
        FindOther,
        InsertAbove,
        InsertBelow,
        InsertMany,
        InsertManyAbove,
        RemoveOther,
        Abandoned,
        OtherAddress
    };
    const struct {
        const char* name;
        Between between;
    } cases[] = {{"nothing", Nothing},
                 {"a find of another entry", FindOther},
                 {"an entry put in just above", InsertAbove},
                 {"an entry put in just below", InsertBelow},
                 {"entries put in around it, splitting pages", InsertMany},
                 {"entries put in above it, splitting its page and those above", InsertManyAbove},
                 {"the entry before it removed", RemoveOther},
                 {"an update abandoned after splitting its page and those above", Abandoned},
                 {"a removal naming another record first", OtherAddress}};
    constexpr uint32_t Count = 600;
    struct Outcome {
        std::vector<int16_t> removals; // the code of every removal, in turn
        std::vector<int16_t> finds;    // of the finds of the entries removed next
        std::vector<uint8_t> pages;    // every page of the tree in walk order
    };
    // The bytes of a subtree's pages, each page before those below it.
    std::function<void(const RecordAddress&, int, std::vector<uint8_t>&)> pagesOf =
        [&](const RecordAddress& address, int depth, std::vector<uint8_t>& out) {
            uint8_t* page = nullptr;
            int count = 0;
            ASSERT_LT(depth, IndexPathLevels);
            ASSERT_TRUE(m_cursor->ReadPage(m_session, address, page, count));
            std::vector<uint8_t> bytes(page, page + BlockSize);
            out.insert(out.end(), bytes.begin(), bytes.end());
            for (int i = 0; i < count; ++i) {
                const uint8_t* entry = bytes.data() + m_cursor->EntriesStart() + i * m_cursor->EntrySize();
                if (m_cursor->NamesPage(entry))
                    pagesOf(m_cursor->EntryAddress(entry), depth + 1, out);
            }
        };
    auto run = [&](bool findFirst, Outcome& outcome) {
        UseLongKeys();
        // Values 16 apart, so that entries fit between them.
        std::vector<uint32_t> values(Count);
        for (uint32_t n = 0; n < Count; ++n)
            values[n] = 16 * (1 + (n * 7919) % Count);
        std::set<std::pair<uint32_t, uint32_t>> present;
        for (uint32_t n = 0; n < Count; ++n) {
            Insert(values[n], n + 1);
            present.insert({values[n], n + 1});
        }
        Commit();
        const RecordAddress root = m_cursor->Root();
        uint32_t record = Count;
        auto removeEntry = [&](uint32_t value, uint32_t number, const RecordAddress& address) {
            Key key = MakeKey(value, number);
            int16_t code = m_cursor->Remove(m_session, key.data(), address);
            outcome.removals.push_back(code);
            if (code == 0)
                present.erase({value, number});
        };
        auto findEntry = [&](uint32_t value) {
            // As a record is found by its value: the key without its record number.
            Key search = MakeKey(value, 0);
            RecordAddress address;
            Key found(static_cast<size_t>(m_cursor->KeyLength()));
            return m_cursor->Find(FindByKey, m_session, search.data(), m_cursor->KeyLength() - 4, address,
                                  found.data());
        };
        for (uint32_t n = 0; n < Count; n += 3) {
            const auto& item = cases[(n / 3) % std::size(cases)];
            const uint32_t value = values[n];
            const uint32_t number = n + 1;
            if (findFirst)
                outcome.finds.push_back(findEntry(value));
            switch (item.between) {
            case Nothing:
                break;
            case FindOther:
                findEntry(values[(n + 1) % Count]);
                break;
            case InsertAbove:
            case InsertBelow:
                Insert(item.between == InsertAbove ? value + 1 : value - 1, ++record);
                present.insert({item.between == InsertAbove ? value + 1 : value - 1, record});
                break;
            case InsertMany:
                for (uint32_t offset = 1; offset <= 7; offset += 2) {
                    for (uint32_t other : {value - offset, value + offset}) {
                        Insert(other, ++record);
                        present.insert({other, record});
                    }
                }
                break;
            case InsertManyAbove:
                for (int times = 0; times < 24; ++times) {
                    Insert(value + 1, ++record);
                    present.insert({value + 1, record});
                }
                break;
            case RemoveOther: {
                auto at = present.find({value, number});
                if (at != present.begin()) {
                    auto before = *std::prev(at);
                    removeEntry(before.first, before.second, RecordAt(before.second));
                }
                break;
            }
            case Abandoned:
                // Found again in pages the abandoned update split, which go
                // with it.
                Commit();
                for (int times = 0; times < 24; ++times)
                    Insert(value + 1, ++record);
                if (findFirst)
                    outcome.finds.push_back(findEntry(value));
                ASSERT_EQ(m_session->EndUpdate(false, false, false), 0);
                ASSERT_EQ(m_session->BeginUpdate(true), 0);
                break;
            case OtherAddress:
                removeEntry(value, number, RecordAt(number + 1));
                break;
            }
            removeEntry(value, number, RecordAt(number));
        }
        Commit();
        // Sound and holding what is left (the page count the cursor keeps
        // does not come back with an abandoned update).
        Walk walk;
        ASSERT_EQ(m_cursor->Root().block, root.block);
        WalkPage(m_cursor->Root(), 0, walk);
        ASSERT_TRUE(walk.sound) << walk.fault;
        ASSERT_EQ(walk.keys, Sorted(present));
        pagesOf(m_cursor->Root(), 0, outcome.pages);
    };
    Outcome found, descended;
    run(true, found);
    TearDown();
    SetUp();
    run(false, descended);
    ASSERT_FALSE(found.pages.empty());
    EXPECT_EQ(found.pages, descended.pages);
    EXPECT_EQ(found.removals, descended.removals);
    // Every removal of an entry named by another record is refused; every
    // entry was found before it went.
    std::ptrdiff_t otherAddress = 0;
    for (uint32_t n = 0; n < Count; n += 3)
        otherAddress += cases[(n / 3) % std::size(cases)].between == OtherAddress ? 1 : 0;
    EXPECT_EQ(std::count(found.removals.begin(), found.removals.end(), DataDamaged), otherAddress);
    EXPECT_FALSE(found.finds.empty());
    EXPECT_EQ(std::count(found.finds.begin(), found.finds.end(), DataFoundEqual),
              static_cast<std::ptrdiff_t>(found.finds.size()));
}

// A tree of many more pages than the cache has entries, walked outside an
// update so that every page comes and goes: each step and each find gives
// the entry of the sorted set, in and across pages at every level.
TEST_F(BTreeTest, WalksAndFindsOfATreeLargerThanTheCache) {
    UseLongKeys(); // six entries a page
    std::set<std::pair<uint32_t, uint32_t>> present;
    std::mt19937 random(11);
    for (uint32_t record = 1; record <= 1500; ++record) {
        uint32_t value = random() % 700 * 2; // even values, some repeated
        Insert(value, record);
        present.insert({value, record});
    }
    ASSERT_GT(m_cursor->PageTotal(), 4 * m_manager->Cache().Budget());
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    const std::vector<std::pair<uint32_t, uint32_t>> entries(present.begin(), present.end());

    RecordAddress address;
    Key found(79);
    ASSERT_EQ(m_cursor->Find(FindFirst, m_session, nullptr, 0, address, found.data()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(found, MakeKey(entries[i].first, entries[i].second)) << i;
        ASSERT_TRUE(SameAddress(address, RecordAt(entries[i].second))) << i;
        int16_t code = m_cursor->Find(FindNext, m_session, found.data(), 79, address, found.data());
        ASSERT_EQ(code, i + 1 < entries.size() ? 0 : DataNotFound) << i;
    }
    ASSERT_EQ(m_cursor->Find(FindLast, m_session, nullptr, 0, address, found.data()), 0);
    for (size_t i = entries.size(); i-- > 0;) {
        ASSERT_EQ(found, MakeKey(entries[i].first, entries[i].second)) << i;
        int16_t code = m_cursor->Find(FindPrevious, m_session, found.data(), 79, address, found.data());
        ASSERT_EQ(code, i > 0 ? 0 : DataNotFound) << i;
    }
    // Each value and the odd one above it, by key and exactly: the first
    // entry not below it.
    for (uint32_t value = 0; value <= 1400; ++value) {
        auto first = std::lower_bound(entries.begin(), entries.end(), std::make_pair(value, 0u));
        Key search = MakeKey(value, 0);
        int16_t code = m_cursor->Find(FindByKey, m_session, search.data(), 75, address, found.data());
        bool exact = false;
        RecordAddress exactAddress;
        ASSERT_TRUE(m_cursor->FindExact(m_session, search.data(), exactAddress, exact, true, false)) << value;
        if (first == entries.end()) {
            EXPECT_EQ(code, DataNotFound) << value;
            EXPECT_EQ(exactAddress.segment, 0) << value;
            continue;
        }
        EXPECT_EQ(code, first->first == value ? DataFoundEqual : 0) << value;
        EXPECT_EQ(found, MakeKey(first->first, first->second)) << value;
        EXPECT_TRUE(SameAddress(address, RecordAt(first->second))) << value;
        EXPECT_TRUE(SameAddress(exactAddress, RecordAt(first->second))) << value;
        EXPECT_EQ(exact, first->first == value) << value;
    }
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
}

// Keys compared as their bytes order as the descriptor's own comparison
// orders them, for every key shape that allows it: pairs that first differ
// at each byte (lead bytes, sign bytes, later bytes of a value, record
// numbers) and equal pairs. Shapes that need the typed comparison are not
// served.
TEST(KeyByteOrderTest, OrdersAsTheDescriptorForEveryShapeItServes) {
    struct Segment {
        uint8_t type;
        uint8_t length; // lead byte included
        bool noLeadByte;
    };
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        bool serves;
    } cases[] = {
        {"integer with lead byte", {{4, 5, false}}, true},
        {"integer and record number", {{4, 4, true}, {6, 4, true}}, true},
        {"folded text and record number", {{1, 21, false}, {6, 4, true}}, true},
        {"hundredths, text, integer", {{5, 5, false}, {1, 10, false}, {4, 5, false}}, true},
        {"text, integer, record number", {{1, 10, false}, {4, 5, false}, {6, 4, true}}, true},
        {"integer cut to three bytes", {{4, 3, true}}, true},
        {"integer with bytes after it", {{4, 9, false}}, true},
        {"record number alone", {{6, 4, true}}, true},
        // Lengths whose bytes after the last eight take every smaller step.
        {"integer cut to two bytes", {{4, 2, true}}, true},
        {"text of six bytes", {{1, 6, false}}, true},
        {"text of seven bytes", {{1, 7, false}}, true},
        {"text of fifteen bytes", {{1, 15, false}}, true},
        {"text through the ordering table", {{2, 11, false}}, false},
        {"number", {{3, 9, false}, {6, 4, true}}, false},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stored = {0, static_cast<uint8_t>(c.segments.size())};
        for (const Segment& s : c.segments) {
            const uint8_t segment[] = {0, 1, s.type, 0, s.length, 0, 0, static_cast<uint8_t>(s.noLeadByte)};
            stored.insert(stored.end(), segment, segment + sizeof segment);
        }
        KeyDescriptor key;
        key.ReadStored(false, stored.data(), static_cast<int32_t>(stored.size()));
        KeyByteOrder order(key);
        ASSERT_EQ(order.Serves(), c.serves);
        if (!c.serves)
            continue;
        size_t length = static_cast<size_t>(key.KeyLength());
        for (size_t at = 0; at < length; ++at)
            for (int trial = 0; trial < 40; ++trial) {
                Key a(length), b;
                for (uint8_t& byte : a)
                    byte = static_cast<uint8_t>(random());
                b = a;
                // Extremes half the time, so that sign bytes meet 0x7F/0x80.
                const uint8_t extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
                if (trial % 2 == 0)
                    a[at] = extremes[random() % 6];
                do
                    b[at] = trial % 2 == 0 ? extremes[random() % 6] : static_cast<uint8_t>(random());
                while (b[at] == a[at]);
                for (size_t later = at + 1; later < length; ++later)
                    b[later] = static_cast<uint8_t>(random());
                ASSERT_EQ(order.Compare(a.data(), b.data()),
                          key.CompareKeys(a.data(), b.data(), false, false))
                    << "first difference at " << at;
                ASSERT_EQ(order.Compare(b.data(), a.data()),
                          key.CompareKeys(b.data(), a.data(), false, false));
                ASSERT_EQ(order.Compare(a.data(), a.data()), 0);
            }
    }
    // A descending segment reverses the order: not served.
    KeyDescriptor descending;
    FieldType integer;
    integer.valueType = TypeInteger;
    ASSERT_GT(descending.AddField(nullptr, 1, integer, 0, 0, false, true, false), 0);
    EXPECT_FALSE(KeyByteOrder(descending).Serves());
}

TEST_F(BTreeTest, FilledFormPages) {
    uint8_t definition[IndexDefinitionSize] = {};
    definition[IndexDefinitionKeyLength] = 8;
    definition[IndexDefinitionEntrySize] = 12;
    WriteBigEndian16(42, definition + IndexDefinitionCapacity);
    definition[IndexDefinitionForm] = IndexFormFilled;
    const uint8_t stored[] = {0, 2, 0, 1, 6, 0, 4, 0, 0, 1, 0xFF, 0xFF, 6, 0, 4, 0, 0, 1};
    ASSERT_TRUE(m_cursor->TakeDefinition(m_session, definition, stored, sizeof stored));
    std::set<std::pair<uint32_t, uint32_t>> present;
    std::mt19937 random(3);
    Insert(1000, 1);
    present.insert({1000, 1});
    const RecordAddress root = m_cursor->Root();
    uint8_t* page = Block(root);
    EXPECT_EQ(page[510], (IndexNumber >> 8) & 0xFF);
    EXPECT_EQ(page[511], IndexNumber & 0xFF);
    EXPECT_EQ(m_cursor->PageCount(page), 2); // the entry and the root's sentinel
    EXPECT_EQ(page[12 + 7], 0xFE);
    EXPECT_EQ(page[24], 0xFF); // filler
    for (uint32_t record = 2; record <= 3000; ++record) {
        uint32_t value = random() % 100000;
        Insert(value, record);
        present.insert({value, record});
    }
    Check(Sorted(present), root);
    std::vector<std::pair<uint32_t, uint32_t>> all(present.begin(), present.end());
    std::shuffle(all.begin(), all.end(), random);
    for (size_t i = 0; i < 2000; ++i) {
        Remove(all[i].first, all[i].second);
        present.erase(all[i]);
    }
    Check(Sorted(present), root);
    RecordAddress address;
    Key found(8);
    ASSERT_EQ(m_cursor->Find(FindLast, m_session, nullptr, 0, address, found.data()), 0);
    EXPECT_EQ(found, Sorted(present).back());
}

TEST_F(BTreeTest, DamagedDefinitionsArePointedOut) {
    const uint8_t stored[] = {0, 2, 0, 1, 6, 0, 4, 0, 0, 1, 0xFF, 0xFF, 6, 0, 4, 0, 0, 1};
    struct Case {
        const char* name;
        int keyLength, entrySize, capacity, form;
        bool sound;
    } cases[] = {
        {"sound plain", 8, 12, 42, 0, true},   {"sound filled", 8, 12, 42, 1, true},
        {"entry size", 8, 13, 38, 0, false},   {"capacity past the page", 8, 12, 43, 0, false},
        {"capacity zero", 8, 12, 0, 0, false}, {"key not the segments'", 9, 13, 38, 0, false},
    };
    for (const Case& c : cases) {
        IndexCursor cursor(m_slot.get(), 7, RecordAddress());
        uint8_t definition[IndexDefinitionSize] = {};
        definition[IndexDefinitionKeyLength] = static_cast<uint8_t>(c.keyLength);
        definition[IndexDefinitionEntrySize] = static_cast<uint8_t>(c.entrySize);
        WriteBigEndian16(c.capacity, definition + IndexDefinitionCapacity);
        definition[IndexDefinitionForm] = static_cast<uint8_t>(c.form);
        EXPECT_EQ(cursor.TakeDefinition(m_session, definition, stored, sizeof stored), c.sound) << c.name;
        EXPECT_EQ(cursor.DamagedA(), !c.sound) << c.name;
    }
}

TEST_F(BTreeTest, DamagedPagesEndEveryWalk) {
    UseEightByteKeys();
    for (uint32_t record = 1; record <= 200; ++record)
        Insert(record * 3, record);
    const RecordAddress root = m_cursor->Root();
    uint8_t* page = Block(root);
    RecordAddress child = m_cursor->EntryAddress(page + IndexPlainEntries);
    Commit();

    // An entry count beyond the capacity makes the page unreadable.
    uint8_t* leaf = Block(child);
    const uint16_t realCount = ReadBigEndian16(leaf + IndexPlainCount);
    WriteBigEndian16(43, leaf + IndexPlainCount);
    BlockCache::MarkDirty(leaf);
    Key low = MakeKey(1, 1);
    EXPECT_EQ(m_cursor->Insert(m_session, low.data(), RecordAt(1)), ErrorIndexDamaged);
    EXPECT_TRUE(m_cursor->DamagedA());
    EXPECT_TRUE(m_cursor->DamagedB());
    Key existing = MakeKey(3, 1);
    EXPECT_EQ(m_cursor->Remove(m_session, existing.data(), RecordAt(1)), ErrorIndexDamaged);
    RecordAddress address;
    Key found(8);
    EXPECT_EQ(m_cursor->Find(FindByKey, m_session, existing.data(), 8, address, found.data()), DataNotFound);
    EXPECT_EQ(m_session->PendingError(), 0);

    // A page that names itself is a cycle: treated as an unreadable page.
    WriteBigEndian16(realCount, Block(child) + IndexPlainCount);
    page = Block(root);
    uint8_t self[4];
    PackBlockAddress(true, root.segment, IndexPageEntry, root.block, self);
    std::memcpy(page + IndexPlainEntries + 8, self, 4);
    BlockCache::MarkDirty(page);
    EXPECT_EQ(m_cursor->Insert(m_session, low.data(), RecordAt(1)), ErrorIndexDamaged);

    // Clear frees what it can read and leaves a plain, empty definition.
    int32_t freeBefore = m_file->FreeBlockCount();
    EXPECT_TRUE(m_cursor->Clear(m_session));
    EXPECT_EQ(m_cursor->Root().segment, 0);
    EXPECT_FALSE(m_cursor->DamagedA());
    EXPECT_GT(m_file->FreeBlockCount(), freeBefore);
    uint8_t definition[IndexDefinitionSize] = {};
    WriteBigEndian32(9, definition + IndexDefinitionPageCount);
    m_cursor->StoreDefinition(definition);
    EXPECT_EQ(ReadBigEndian32(definition + IndexDefinitionPageCount), 0u);
    EXPECT_EQ(definition[IndexDefinitionEntrySize], 12);
    EXPECT_EQ(ReadBigEndian16(definition + IndexDefinitionCapacity), 42);
    Insert(4, 4);
    EXPECT_NE(m_cursor->Root().segment, 0);
}

} // namespace
