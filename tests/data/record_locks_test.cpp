// Record locks between two programs, by lock byte and through the lock list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "tests/data/helper_process.h"
#include "tests/data/record_test_rows.h"

namespace {

constexpr int32_t SlotNumber = 513;
// Three records: the first two share lock byte 0, the third has byte 1.
const RecordAddress First{1, 1, 478};
const RecordAddress SameByte{1, 2, 446};
const RecordAddress OtherByte{1, 1, 479};

TEST(LockByteIndex, RecordsWhoseAddressesGiveTheSameIndexShareAByte) {
    struct Case {
        RecordAddress address;
        int32_t index;
    } cases[] = {
        {{1, 1, 478}, 0},
        {{1, 2, 446}, 0},
        {{1, 1, 988}, 0},
        {{1, 15, 30}, 0},
        {{3, 0, 509}, 509},
        {{1, 1, 479}, 1},
        {{1, 0, 524287}, 524287 % 510},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFileSlot::LockByteIndex(c.address), c.index)
            << c.address.offset << " " << c.address.block;
}

// The other program: commands lock or unlock one of the records through a
// buffer of its own; 'y' for a granted lock, 'n' for a refused one.
char OtherProgram(const std::string& folder, char command) {
    static DataFile* file = nullptr;
    static DataSession* session = nullptr;
    static DataFileSlot* slot = nullptr;
    static ListObject* buffer = nullptr;
    if (file == nullptr) {
        DataContext* context = nullptr;
        if (!OpenAsAnotherProgram(folder + "/LOCKS.DF1", context, file))
            return 'o';
        session = new DataSession(TheStorageManager(), context, nullptr);
        slot = new DataFileSlot(file, SlotNumber);
        buffer = NewTestBuffer(slot, session).release();
    }
    auto lock = [&](const RecordAddress& address) {
        slot->UnlockBuffer(session, *buffer);
        SetBufferAddress(*buffer, address);
        int16_t code = slot->LockBuffer(session, *buffer, false);
        return code == 0 ? 'y' : (code == ErrorLocked ? 'n' : 'e');
    };
    switch (command) {
    case 'L': { // the slot's lock block, as this program would read it from the slot
        std::ifstream in(folder + "/lockblock");
        in >> slot->m_lockBlock.segment >> slot->m_lockBlock.block;
        return slot->m_lockBlock.segment != 0 ? 'y' : 'n';
    }
    case 'M':
        slot->m_lockListMode = true;
        return 'y';
    case 'a':
        return lock(First);
    case 'c':
        return lock(SameByte);
    case 'd':
        return lock(OtherByte);
    case 'u':
        slot->UnlockBuffer(session, *buffer);
        return 'y';
    case 'r': { // adds a record to the slot made by the test and commits
        if (session->BeginUpdate(true) != 0)
            return 'e';
        DataFileSlot* shared = file->FindSlot(session, SlotNumber, true);
        if (shared == nullptr)
            return 'n';
        std::unique_ptr<ListObject> record = NewTestBuffer(shared, session);
        int16_t code = shared->AddRecord(session, *record, true, 0);
        bool written = file->WriteSlotDefinitions(session);
        record.reset();
        return session->EndUpdate(true, false, true) == 0 && code == 0 && written ? 'y' : 'n';
    }
    case 'D': { // marks the slot's record-number index damaged, written at once
        DataFileSlot* shared = file->FindSlot(session, SlotNumber, true);
        if (shared == nullptr || shared->Cursors().empty())
            return 'n';
        IndexCursor* numbers = shared->Cursors().front().get();
        numbers->MarkDamaged(session, true, false);
        return numbers->DamagedA() && session->PendingError() == 0 ? 'y' : 'n';
    }
    }
    return 'e';
}

class RecordLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-recordlocks-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        ASSERT_EQ(CreateDataFileInChild(m_folder, "LOCKS.DF1"), 0);
        std::string folder = m_folder;
        m_helper = std::make_unique<Helper>([folder](char command) { return OtherProgram(folder, command); });
        ASSERT_EQ(OpenDataEnvironment(m_context), 0);
        std::string path = m_folder + "/LOCKS.DF1";
        ASSERT_EQ(TheStorageManager()->OpenDataFile(m_context, m_file, String255(path.c_str()), nullptr, true,
                                                    false, false, nullptr),
                  0);
        m_session = std::make_unique<DataSession>(TheStorageManager(), m_context, nullptr);
        m_slot = std::make_unique<DataFileSlot>(m_file, SlotNumber);
        m_oneBuffer = NewTestBuffer(m_slot.get(), m_session.get());
        m_twoBuffer = NewTestBuffer(m_slot.get(), m_session.get());
    }
    void TearDown() override {
        m_helper.reset();
        m_oneBuffer.reset();
        m_twoBuffer.reset();
        m_slot.reset();
        m_session.reset();
        if (m_file != nullptr)
            TheStorageManager()->CloseDataFile(m_file, false);
        if (m_context != nullptr)
            CloseDataEnvironment(m_context);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    int16_t Lock(ListObject& buffer, const RecordAddress& address) {
        SetBufferAddress(buffer, address);
        return m_slot->LockBuffer(m_session.get(), buffer, false);
    }
    void ShareLockBlock() {
        std::ofstream out(m_folder + "/lockblock");
        out << m_slot->m_lockBlock.segment << " " << m_slot->m_lockBlock.block;
        out.close();
        ASSERT_EQ(m_helper->Ask('L'), 'y');
    }

    std::string m_folder;
    std::unique_ptr<Helper> m_helper;
    DataContext* m_context = nullptr;
    DataFile* m_file = nullptr;
    std::unique_ptr<DataSession> m_session;
    std::unique_ptr<DataFileSlot> m_slot;
    std::unique_ptr<ListObject> m_oneBuffer;
    std::unique_ptr<ListObject> m_twoBuffer;
};

TEST_F(RecordLocksTest, LockBytesAreSharedByTheBuffersOfOneProgramAndRefusedToAnother) {
    ASSERT_EQ(Lock(*m_oneBuffer, First), 0);
    // The first lock made the slot's lock block.
    ASSERT_NE(m_slot->m_lockBlock.segment, 0);
    std::vector<uint8_t> block = ReadFileBlock(m_folder + "/LOCKS.DF1", m_slot->m_lockBlock.block);
    EXPECT_EQ(ReadBigEndian32(&block[0]), SlotNumber);
    EXPECT_EQ(block[MarkerOffset], MarkerLockBlock);
    EXPECT_EQ(block[MarkerOffset + 1], MarkerLockBlock);
    ShareLockBlock();

    EXPECT_EQ(m_helper->Ask('a'), 'n');
    // A distinct record on the same byte collides too; another byte does not.
    EXPECT_EQ(m_helper->Ask('c'), 'n');
    EXPECT_EQ(m_helper->Ask('d'), 'y');
    EXPECT_EQ(m_helper->Ask('u'), 'y');

    // Within this program a second buffer shares the byte; the same record
    // in two buffers is refused.
    EXPECT_EQ(Lock(*m_twoBuffer, First), 1231);
    EXPECT_EQ(Lock(*m_twoBuffer, SameByte), 0);
    m_slot->UnlockBuffer(m_session.get(), *m_oneBuffer);
    EXPECT_EQ(m_helper->Ask('a'), 'n'); // still held for the second buffer
    m_slot->UnlockBuffer(m_session.get(), *m_twoBuffer);
    EXPECT_EQ(m_helper->Ask('a'), 'y');
    EXPECT_EQ(Lock(*m_oneBuffer, SameByte), ErrorLocked);
    EXPECT_EQ(m_session->PendingError(), 0);
}

// The row's side: a refused lock is recorded in the session, 1028 when
// another program holds the record, 1231 when another buffer here does.
TEST_F(RecordLocksTest, ARowsLockRecordsItsRefusalInTheSession) {
    ASSERT_EQ(Lock(*m_oneBuffer, OtherByte), 0);
    ShareLockBlock();
    m_slot->UnlockBuffer(m_session.get(), *m_oneBuffer);
    ASSERT_EQ(m_helper->Ask('a'), 'y');

    SetBufferAddress(*m_oneBuffer, First);
    EXPECT_FALSE(RecordBuffer(*m_oneBuffer).LockRecordForUpdate(m_session.get(), false, true, false));
    EXPECT_EQ(m_session->PendingError(), ErrorLocked);
    EXPECT_FALSE(m_oneBuffer->IsLocked());
    m_session->SetError(0, true);

    ASSERT_EQ(m_helper->Ask('u'), 'y');
    EXPECT_TRUE(RecordBuffer(*m_oneBuffer).LockRecordForUpdate(m_session.get(), false, true, false));
    EXPECT_TRUE(m_oneBuffer->IsLocked());
    // Locking again through the same buffer asks nothing more.
    EXPECT_TRUE(RecordBuffer(*m_oneBuffer).LockRecordForUpdate(m_session.get(), false, true, false));
    SetBufferAddress(*m_twoBuffer, First);
    EXPECT_FALSE(RecordBuffer(*m_twoBuffer).LockRecordForUpdate(m_session.get(), true, true, false));
    EXPECT_EQ(m_session->PendingError(), 1231);
    m_session->SetError(0, true);
    RecordBuffer(*m_oneBuffer).ReleaseRecordLock(m_session.get(), false);
    EXPECT_FALSE(m_oneBuffer->IsLocked());
    EXPECT_EQ(m_helper->Ask('a'), 'y');
}

TEST_F(RecordLocksTest, TheLockListRefusesEveryNumberItHolds) {
    m_slot->m_lockListMode = true;
    ASSERT_EQ(m_helper->Ask('M'), 'y');
    ASSERT_EQ(Lock(*m_oneBuffer, First), 0);
    EXPECT_EQ(m_slot->m_lockBlock.segment, 0); // no lock block in this mode
    // No sharing: the number is refused to this program as well.
    EXPECT_FALSE(m_slot->LockRecord(m_session.get(), First, false));
    EXPECT_EQ(m_helper->Ask('a'), 'n');
    // Distinct records never collide.
    EXPECT_EQ(m_helper->Ask('c'), 'y');
    EXPECT_EQ(Lock(*m_twoBuffer, SameByte), ErrorLocked);
    EXPECT_EQ(Lock(*m_twoBuffer, OtherByte), 0);
    m_slot->UnlockBuffer(m_session.get(), *m_oneBuffer);
    EXPECT_EQ(m_helper->Ask('a'), 'y');
    EXPECT_EQ(m_session->PendingError(), 0);
}

TEST_F(RecordLocksTest, ASlotsCountersAreReadAgainAfterTheOtherProgramCommits) {
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    DataFileSlot* slot = m_file->CreateSlot(m_session.get(), "Shared", 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->SlotNumber(), SlotNumber);
    ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session.get()));
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    EXPECT_EQ(slot->m_recordCount, 0);

    ASSERT_EQ(m_helper->Ask('r'), 'y');
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    ASSERT_TRUE(m_file->ReadHeader(m_session.get(), false, true));
    ASSERT_TRUE(slot->Refresh(m_session.get(), false, true));
    EXPECT_EQ(slot->m_recordCount, 1);
    EXPECT_EQ(slot->m_highestRecordNumber, 1);
    EXPECT_EQ(m_session->EndUpdate(true, false, true), 0);
}

// A find by key reads the index's definition again once the other program
// has committed, and its pages: the other program's record is found and the
// damage it marked is seen.
TEST_F(RecordLocksTest, AFindReadsTheIndexDefinitionAgainAfterTheOtherProgramCommits) {
    ASSERT_EQ(m_session->BeginUpdate(true), 0);
    DataFileSlot* slot = m_file->CreateSlot(m_session.get(), "Shared", 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session.get()));
    ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
    IndexCursor* numbers = slot->Cursors().front().get();
    std::unique_ptr<ListObject> buffer = NewTestBuffer(slot, m_session.get());
    auto findFirstRecord = [&] {
        NameRecordByNumber(*buffer, 1);
        return slot->FindByIndexNumber(FindByKey, m_session.get(), *buffer, numbers->IndexNumber(), false,
                                       nullptr, 0);
    };
    EXPECT_EQ(findFirstRecord(), DataNotFound);

    ASSERT_EQ(m_helper->Ask('r'), 'y');
    EXPECT_EQ(findFirstRecord(), DataFoundEqual);
    EXPECT_EQ(BufferRecordNumber(*buffer), 1);

    ASSERT_EQ(m_helper->Ask('D'), 'y');
    EXPECT_FALSE(numbers->DamagedA());
    EXPECT_EQ(findFirstRecord(), DataFoundEqual);
    EXPECT_TRUE(numbers->DamagedA());
    EXPECT_EQ(m_session->PendingError(), 0);
}

} // namespace
