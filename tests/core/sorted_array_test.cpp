/*
 * Checks an array of fixed-width elements kept sorted inside one memory block: an 8-byte header,
 * then for each element a payload and a 4-byte big-endian key. Names go in through InsertName and
 * are read back both as raw bytes and through Find, Next and Previous. Those three carry their
 * position in an index that the caller sets to -1 before a new walk. SetWork prepares the element
 * that DataPointer hands to Find, in a work buffer supplied by the caller.
 */
#include "core/rows/sorted_array.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"

namespace {

// Copies Length bytes and not Capacity, so spare room behind the elements never enters a
// comparison.
std::vector<uint8_t> Bytes(const MemoryBlock& block) {
    return std::vector<uint8_t>(block.Data(), block.Data() + block.Length());
}

// A payload of 2 bytes: elements of 6.
class SortedArrayOfTwo : public ::testing::Test {
protected:
    // Reads the count from the first four bytes of the block, so it can be held against what
    // Count() answers.
    uint32_t ReadCount() { return ReadBigEndian32(m_array.Block().Data()); }

    // Room for one element, 2 payload bytes and 4 key bytes. It stands before m_array because
    // members are initialised in order and m_array is handed this buffer.
    uint8_t m_work[6] = {};
    SortedArray m_array{2, m_work};
};

TEST_F(SortedArrayOfTwo, StoredBytesMatchTheOffsetTable) {
    EXPECT_EQ(Bytes(m_array.Block()), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0}));
    // Names are stored in capitals, so "ab" and "AB" share a payload and their keys 7 and 3 decide
    // the order. The shorter "a" is padded with a zero byte and sorts first.
    m_array.InsertName("ab", 2, 7);
    m_array.InsertName("AB", 2, 3);
    m_array.InsertName("a", 1, 9);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, // count 3, form 1
        0x41, 0x00, 0x00, 0x00, 0x00, 0x09,             // "A" padded, key 9
        0x41, 0x42, 0x00, 0x00, 0x00, 0x03,             // "AB", key 3
        0x41, 0x42, 0x00, 0x00, 0x00, 0x07,             // "AB", key 7
    };
    EXPECT_EQ(Bytes(m_array.Block()), expected);
    // The 26 bytes are 8 + 3 * 6. With a payload of 3, three elements would need 8 + 3 * 7 = 29,
    // so that width is refused. As the form, 1 matches the header, 2 does not, and 0 is accepted
    // as well.
    EXPECT_TRUE(SortedArray::IsValidStore(m_array.Block(), 2, 1));
    EXPECT_FALSE(SortedArray::IsValidStore(m_array.Block(), 3, 1));
    EXPECT_FALSE(SortedArray::IsValidStore(m_array.Block(), 2, 2));
    EXPECT_TRUE(SortedArray::IsValidStore(m_array.Block(), 2, 0));
}

TEST_F(SortedArrayOfTwo, EqualPayloadsOrderByKeyAndFindReportsTheFirst) {
    for (int32_t key : {7, 3, 5})
        m_array.InsertName("xy", 2, key);
    EXPECT_TRUE(m_array.InsertName("xy", 2, 5)); // present already
    EXPECT_EQ(m_array.Count(), 3);
    m_array.SetWork("XY", 2, 6);
    // From -1 Find reports the first equal payload, and each further call goes on from the index
    // it left: keys 3, 5 and 7, then false.
    int32_t index = -1;
    uint8_t* element = nullptr;
    ASSERT_TRUE(m_array.Find(m_array.DataPointer(), false, index, element));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_array.KeyOf(element), 3);
    ASSERT_TRUE(m_array.Find(m_array.DataPointer(), false, index, element));
    EXPECT_EQ(m_array.KeyOf(element), 5);
    ASSERT_TRUE(m_array.Find(m_array.DataPointer(), false, index, element));
    EXPECT_EQ(m_array.KeyOf(element), 7);
    EXPECT_FALSE(m_array.Find(m_array.DataPointer(), false, index, element));

    // With true the key takes part in the comparison. A miss still sets index, to the place where
    // the element would belong.
    index = -1;
    EXPECT_FALSE(m_array.Find(m_array.DataPointer(), true, index, element)); // key 6 absent
    EXPECT_EQ(index, 2);                                                     // before key 7
    m_array.SetWork("aa", 2, 0);
    index = -1;
    EXPECT_FALSE(m_array.Find(m_array.DataPointer(), false, index, element));
    EXPECT_EQ(index, 0);
}

TEST_F(SortedArrayOfTwo, RemovalKeepsOtherKeysOfThePayload) {
    for (int32_t key : {1, 2, 3})
        m_array.InsertName("pq", 2, key);
    m_array.InsertName("zz", 2, 2);
    // Removes only the pair of "PQ" and key 2. The key 2 under "ZZ" stays, so the walk gives 1 and
    // 3 from "PQ" and then 2.
    m_array.RemoveName("pq", 2, 2);
    EXPECT_EQ(m_array.Count(), 3);
    int32_t index = -1, key = 0;
    std::vector<int32_t> keys;
    while (m_array.Next(index, &key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 3, 2}));
    // The freed element is zeroed; only the count's elements are in use.
    EXPECT_EQ(m_array.Block().Length(), 8 + 3 * 6);
    EXPECT_EQ(m_array.Block().Data()[8 + 3 * 6], 0);

    // For Previous, -1 means starting behind the last element.
    index = -1;
    keys.clear();
    while (m_array.Previous(index, &key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{2, 3, 1}));

    // Keys 2 and 3 go up by 10 and key 1 stays. The payload plays no part, so the key under "ZZ"
    // becomes 12.
    m_array.AdjustKeys(2, 3, 10);
    index = -1;
    keys.clear();
    while (m_array.Next(index, &key))
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 13, 12}));
}

TEST_F(SortedArrayOfTwo, GrowsAndKeepsTheStoredCount) {
    for (int32_t key = 0; key < 100; ++key) {
        // Keys arrive from 99 down to 0, so each new element belongs in front of all those already
        // stored.
        m_array.InsertName("kk", 2, 99 - key);
        ASSERT_EQ(static_cast<int32_t>(ReadCount()), m_array.Count());
        ASSERT_GE(m_array.Block().Capacity(), 8 + m_array.Count() * 6);
    }
    int32_t index = -1, key = 0, expected = 0;
    while (m_array.Next(index, &key))
        EXPECT_EQ(key, expected++);
    // Catches a walk that ends early, which the comparisons inside the loop would not notice.
    EXPECT_EQ(expected, 100);
}

TEST(SortedArray, AttachReadsAStoredArrayAndFindsNames) {
    MemoryBlock block;
    // Payload of 3 bytes; "NAM" -> fields 2 and 5, "NUM" -> field 4.
    const uint8_t stored[] = {0,   0,   0,   3, 0, 1, 0, 0,   'N', 'A', 'M', 0, 0, 0, 2,
                              'N', 'A', 'M', 0, 0, 0, 5, 'N', 'U', 'M', 0,   0, 0, 4};
    ASSERT_TRUE(block.Resize(sizeof stored));
    std::memcpy(block.Data(), stored, sizeof stored);
    block.SetLength(sizeof stored);
    uint8_t work[7];
    // The array works directly on the caller's block and buffer, so both must outlive it. The
    // buffer holds 3 payload bytes and 4 key bytes.
    SortedArray array(block, 3, work);
    EXPECT_EQ(array.Count(), 3);

    std::map<int32_t, std::string> names = {{2, "NameOfMine"}, {4, "Number"}, {5, "nameless"}};
    auto fieldName = [&](int32_t n, CountedString& out) { out.AssignCText(names[n].c_str()); };
    int32_t number = -1;
    // "NAMELESS" is cut to "NAM", which leads to fields 2 and 5. The stored letters cannot decide
    // between them, so the full names from fieldName do. With false as the last argument nothing
    // is found and number becomes 0.
    EXPECT_TRUE(array.FindName(String255("NAMELESS"), fieldName, number, true));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(array.FindName(String255("NAMELESS"), fieldName, number, false));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(array.FindName(String255("number"), fieldName, number, true));
    EXPECT_EQ(number, 4);

    // "NAP" makes a fourth element, and the caller's own block shows the new length and count.
    array.InsertName("nap", 3, 1);
    EXPECT_EQ(block.Length(), 8 + 4 * 7);
    EXPECT_EQ(ReadBigEndian32(block.Data()), 4u);

    // Attaching to an empty block writes the 8-byte header into it at once.
    MemoryBlock empty;
    SortedArray fresh(empty, 3, work);
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_EQ(empty.Length(), 8);
}

} // namespace
