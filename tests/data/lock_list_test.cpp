// Lock lists: order, the chain of blocks, and sharing between processes.
#include <gtest/gtest.h>

#include <cstdlib>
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
#include "data/files/data_file.h"
#include "data/files/lock_list.h"
#include "data/files/storage_manager.h"
#include "tests/data/helper_process.h"

namespace {

class LockListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-locklist-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_path = m_folder + "/LOCKS.DF1";
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // The file is made by a child, so that this process opens it first.
        ASSERT_EQ(CreateDataFileInChild(m_folder, "LOCKS.DF1"), 0);
    }
    void TearDown() override {
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    void Open() {
        ASSERT_EQ(OpenDataEnvironment(m_context), 0);
        ASSERT_EQ(TheStorageManager()->OpenDataFile(m_context, m_file, String255(m_path.c_str()), nullptr,
                                                    true, false, false, nullptr),
                  0);
    }
    std::vector<uint8_t> Block(int32_t block) const { return ReadFileBlock(m_path, block); }

    std::string m_folder;
    std::string m_path;
    DataContext* m_context = nullptr;
    DataFile* m_file = nullptr;
};

TEST(LockNumber, PacksEntryBlockAndSegment) {
    EXPECT_EQ(NumberList::LockNumber(RecordAddress{1, 0, 0}), 1u);
    EXPECT_EQ(NumberList::LockNumber(RecordAddress{15, 0, 1}), 0x1Fu);
    EXPECT_EQ(NumberList::LockNumber(RecordAddress{2, 3, 5}), (3u << 23) | (5u << 4) | 2u);
    EXPECT_EQ(NumberList::LockNumber(RecordAddress{1, 511, 524287}), 0xFFFFFFF1u);
}

// The other program: opens the file multi-user at its first command and
// then runs checks on its lock list, answering 'y' or 'n'.
char OtherProgram(const std::string& path, char command) {
    static DataFile* file = nullptr;
    if (file == nullptr) {
        DataContext* context = nullptr;
        if (!OpenAsAnotherProgram(path, context, file))
            return 'o';
    }
    NumberList& other = *file->LockList();
    bool ok = false;
    switch (command) {
    case 'h': // held by the test
        ok = other.Acquire() == ErrorLocked;
        break;
    case 'c': { // 125 numbers, ascending
        ok = other.Acquire() == 0 && other.Count() == 125;
        for (int32_t p = 1; ok && p < 125; ++p)
            ok = other.NumberAt(p) < other.NumberAt(p + 1);
        ok = other.Release(nullptr) == 0 && ok;
        break;
    }
    case 'a': // 126 numbers; adds one and removes one
        ok = other.Acquire() == 0 && other.Count() == 126 && other.Release(nullptr) == 0 &&
             other.AddRecordLock({nullptr, RecordAddress{1, 0, 500}, false});
        other.RemoveRecordLock({nullptr, RecordAddress{1, 0, 1}, false});
        break;
    }
    return ok ? 'y' : 'n';
}

TEST_F(LockListTest, HundredTwentyFiveNumbersFitOneBlockAndTheNextExtendsTheChain) {
    std::string path = m_path;
    Helper helper([&](char command) { return OtherProgram(path, command); });
    Open();
    NumberList& list = *m_file->LockList();
    RecordAddress first = list.FirstBlock();
    DataSession session(TheStorageManager(), m_context, nullptr);
    // Added in descending order; kept ascending.
    for (int32_t i = 125; i >= 1; --i)
        ASSERT_TRUE(list.AddRecordLock({&session, RecordAddress{1, 0, i}, true})) << i;
    // While this program holds the list, another one cannot have it.
    EXPECT_EQ(helper.Ask('h'), 'y');
    ASSERT_EQ(list.Release(&session), 0);
    std::vector<uint8_t> block = Block(first.block);
    EXPECT_EQ(ReadBigEndian32(&block[0]), 125u);
    EXPECT_EQ(ReadBigEndian32(&block[4]), NumberList::LockNumber(RecordAddress{1, 0, 1}));
    EXPECT_EQ(ReadBigEndian32(&block[NextBlockOffset]), 0u); // no second block
    EXPECT_EQ(helper.Ask('c'), 'y');

    ASSERT_TRUE(list.AddRecordLock({&session, RecordAddress{1, 0, 126}, false}));
    block = Block(first.block);
    RecordAddress next;
    UnpackBlockAddress(true, &block[NextBlockOffset], next);
    ASSERT_EQ(next.segment, 1);
    std::vector<uint8_t> second = Block(next.block);
    EXPECT_EQ(second[MarkerOffset], MarkerNumberList);
    EXPECT_EQ(second[MarkerOffset + 1], MarkerNumberList);
    EXPECT_EQ(ReadBigEndian32(&second[0]), NumberList::LockNumber(RecordAddress{1, 0, 126}));
    // The other program adds one more and removes one; both are seen here.
    EXPECT_EQ(helper.Ask('a'), 'y');
    ASSERT_EQ(list.Acquire(), 0);
    EXPECT_EQ(list.Count(), 126);
    int32_t position = 0;
    int32_t count = 0;
    EXPECT_TRUE(list.Find(NumberList::LockNumber(RecordAddress{1, 0, 500}), position, count));
    EXPECT_EQ(position, 126);
    EXPECT_FALSE(list.Find(NumberList::LockNumber(RecordAddress{1, 0, 1}), position, count));
    EXPECT_EQ(position, 1);
    ASSERT_EQ(list.Release(&session), 0);
    // Shrinking never gives a block back.
    for (int32_t i = 2; i <= 126; ++i)
        list.RemoveRecordLock({&session, RecordAddress{1, 0, i}, true});
    ASSERT_EQ(list.Release(&session), 0);
    block = Block(first.block);
    EXPECT_EQ(ReadBigEndian32(&block[0]), 1u);
    UnpackBlockAddress(true, &block[NextBlockOffset], next);
    EXPECT_EQ(next.segment, 1);
}

TEST_F(LockListTest, PresentNumbersAreRefusedAndOrderIsByWrappingDifference) {
    Open();
    NumberList& list = *m_file->LockList();
    DataSession session(TheStorageManager(), m_context, nullptr);
    EXPECT_TRUE(list.AddRecordLock({&session, RecordAddress{1, 0, 9}, false}));
    EXPECT_FALSE(list.AddRecordLock({&session, RecordAddress{1, 0, 9}, false}));
    EXPECT_EQ(session.PendingError(), 0);                             // 1028 is the answer, not an error
    list.RemoveRecordLock({&session, RecordAddress{1, 0, 8}, false}); // absent: nothing
    EXPECT_EQ(session.PendingError(), 0);
    // Entries of 256 and more make numbers of 2^31 and more, which no real
    // record has.
    EXPECT_FALSE(list.AddRecordLock({&session, RecordAddress{1, 256, 9}, false}));
    EXPECT_EQ(session.PendingError(), DataDamaged);
    // A list written by another program is searched by the wrapping rule: a
    // stored 0x7FFFFFF0 comes before 0x80000010 (difference -0x20).
    ASSERT_EQ(list.Acquire(), 0);
    ASSERT_EQ(list.Release(&session), 0);
    std::vector<uint8_t> words(12);
    WriteBigEndian32(2, &words[0]);
    WriteBigEndian32(0x7FFFFFF0, &words[4]);
    WriteBigEndian32(static_cast<int32_t>(0x80000010u), &words[8]);
    {
        std::fstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(list.FirstBlock().block * BlockSize);
        file.write(reinterpret_cast<const char*>(words.data()), words.size());
    }
    ASSERT_EQ(list.Acquire(), 0);
    int32_t position = 0;
    int32_t count = 0;
    EXPECT_TRUE(list.Find(0x80000010u, position, count));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(list.Find(0x80000000u, position, count));
    EXPECT_EQ(position, 2);
    ASSERT_EQ(list.Release(&session), 0);
}

} // namespace
