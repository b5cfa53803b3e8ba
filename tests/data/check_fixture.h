// A data file with one slot of people (name, counter, town; indexes on
// name and town) for the tests of checks, repairs and rebuilds, with the
// means to damage its bytes on the disk between two opens.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"
#include "record_fixture.h"

// Columns of a person record.
constexpr int PersonName = 1;
constexpr int PersonCounter = 2;
constexpr int PersonTown = 3;

// The helpers share one work buffer, so a call that adds, loads or finds a person replaces what
// the buffer held before. Read LoadedName or LoadedCounter before the next such call.
class CheckFileTest : public RecordFileTest {
protected:
    void SetUp() override {
        // DataFileProblems() belongs to no file or fixture object, so entries of an earlier test
        // would show up in Kinds(). The list is therefore emptied on both sides of a test.
        ClearDataFileProblems();
        RecordFileTest::SetUp();
        DataFileSlot* slot = m_file->CreateSlot(m_session, "People", 0);
        ASSERT_NE(slot, nullptr);
        m_slotNumber = slot->SlotNumber();
        ASSERT_NE(slot->CreateFieldIndex(m_session, PersonName, FieldType{21, 0, 255}, true, false, false, 0),
                  nullptr);
        ASSERT_NE(slot->CreateFieldIndex(m_session, PersonTown, FieldType{21, 0, 255}, true, false, false, 0),
                  nullptr);
        // Position 0 holds the index of record numbers, so the two indexes made above are at 1 and
        // 2. Their numbers are kept because cursor pointers do not outlast ReopenFile.
        m_nameIndex = slot->Cursors()[1]->IndexNumber();
        m_townIndex = slot->Cursors()[2]->IndexNumber();
        CommitAll();
    }
    void TearDown() override {
        // The buffer is attached to the slot, so it has to go before the base class takes the file
        // down.
        m_buffer.reset();
        RecordFileTest::TearDown();
        ClearDataFileProblems();
    }
    // Looked up by number at each call, so a test gets the slot of the file as it is open now.
    DataFileSlot* Slot() { return m_file->FindSlot(m_session, m_slotNumber, true); }
    ListObject& Buffer() {
        if (!m_buffer) {
            m_buffer.reset(Slot()->NewWorkBuffer());
            Slot()->SyncBufferKeys(m_buffer.get());
        }
        return *m_buffer;
    }
    static void SetPerson(ListObject& buffer, const std::string& name, int32_t counter, const std::string& town) {
        DirectoryRow row;
        // The row takes over the number the buffer has, so writing the columns leaves the record's
        // identity alone.
        row.number = BufferRecordNumber(buffer);
        row.SetText(PersonName, name);
        row.SetInteger(PersonCounter, counter);
        row.SetText(PersonTown, town);
        row.Write(buffer);
    }
    int32_t AddPerson(const std::string& name, int32_t counter, const std::string& town) {
        ListObject& buffer = Buffer();
        // The buffer may still stand for the person handled last. Both marks are taken off so that
        // AddRecord sees a new record.
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        SetPerson(buffer, name, counter, town);
        EXPECT_EQ(Slot()->AddRecord(m_session, buffer, false, 0), 0);
        // The address at insertion. Nothing here updates it if the record later moves.
        m_addresses[BufferRecordNumber(buffer)] = buffer.Record().address;
        return BufferRecordNumber(buffer);
    }
    // Loads a record by number; false when there is none.
    bool LoadPerson(int32_t number) {
        ListObject& buffer = Buffer();
        NameRecordByNumber(buffer, number);
        // Any code other than 0 gives false, so a failed read looks the same as a missing record.
        return Slot()->EnsureRecordLoaded(m_session, buffer, false) == 0;
    }
    std::string LoadedName() {
        DirectoryRow row;
        return row.Read(Buffer()) ? row.Text(PersonName) : std::string();
    }
    int32_t LoadedCounter() {
        DirectoryRow row;
        return row.Read(Buffer()) ? row.Integer(PersonCounter) : -1;
    }
    // Finds a person by name through the name index; the record number or 0.
    int32_t FindByName(const std::string& name) {
        ListObject& buffer = Buffer();
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        // The buffer serves as the search key. Counter and town are fillers, since the name index
        // is built on PersonName alone.
        SetPerson(buffer, name, 0, "");
        int16_t code = Slot()->FindByIndexNumber(FindByKey, m_session, buffer, m_nameIndex, false, nullptr, 0);
        // A nearest but unequal match also counts as not found.
        return code == DataFoundEqual ? BufferRecordNumber(buffer) : 0;
    }
    void CommitAll() {
        ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session));
        Commit();
    }
    void CloseFile() {
        m_buffer.reset();
        // The slot definitions are written first so that they belong to the update committed next.
        // The session goes before the file it works on, and the null pointers mark both as gone
        // until OpenWithSession sets them again.
        ASSERT_TRUE(m_file->WriteSlotDefinitions(m_session));
        ASSERT_EQ(m_session->EndUpdate(true, false, true), 0);
        delete m_session;
        m_session = nullptr;
        m_manager->CloseDataFile(m_file, false);
        m_file = nullptr;
    }
    void ReopenFile() {
        CloseFile();
        OpenWithSession();
    }
    std::string Path() const { return m_folder + "/RECORDS.DF1"; }
    // Changes bytes of a block on the disk (the file must be closed).
    void Patch(int32_t block, int offset, const std::vector<uint8_t>& bytes) {
        int handle = ::open(Path().c_str(), O_WRONLY);
        ASSERT_GE(handle, 0);
        // The cast comes before the multiplication so that a high block number cannot overflow 32
        // bits. With 512-byte blocks, block 3 at offset 10 is byte 1546.
        ASSERT_EQ(::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(block) * BlockSize + offset),
                  static_cast<ssize_t>(bytes.size()));
        ::close(handle);
    }
    std::vector<uint8_t> DiskBlock(int32_t block) {
        std::vector<uint8_t> bytes(BlockSize, 0);
        int handle = ::open(Path().c_str(), O_RDONLY);
        EXPECT_EQ(::pread(handle, bytes.data(), BlockSize, static_cast<off_t>(block) * BlockSize), BlockSize);
        ::close(handle);
        return bytes;
    }
    // A result of 0 does not mean that nothing was found: missing keys, for example, are listed
    // while the code stays 0. Tests therefore compare Kinds() as well.
    int16_t Check(bool repair) {
        return m_file->CheckDataFile(m_session, nullptr, true, true, true, repair);
    }
    // The kinds reported since the list was last cleared, without headings
    // and run ends.
    std::vector<int> Kinds() {
        std::vector<int> kinds;
        for (const DataFileProblem& problem : DataFileProblems())
            if (problem.kind != ProblemHeading && problem.kind != ProblemCheckEnd)
                kinds.push_back(problem.kind);
        return kinds;
    }
    bool HasKind(int kind) {
        for (int found : Kinds())
            if (found == kind)
                return true;
        return false;
    }
    // Checks, repairs and checks again: the second check must be clean.
    void RepairUntilClean() {
        EXPECT_EQ(Check(true), 0);
        // Repaired problems stay in the list with a changed state, and Kinds() does not look at
        // the state. Without this the second check would seem to fail. There is one repair and no
        // loop, so a single pass has to be enough.
        ClearDataFileProblems();
        EXPECT_EQ(Check(false), 0);
        EXPECT_TRUE(m_file->HasNoOpenDataFileProblems());
        EXPECT_EQ(Kinds(), std::vector<int>()) << "after repair";
    }
    // Repairs, then checks the file again once it is opened anew.
    void RepairAndCheckReopened() {
        ClearDataFileProblems();
        RepairUntilClean();
        // Opening anew shows that the repair reached the disk and not just the objects in memory.
        ReopenFile();
        ClearDataFileProblems();
        EXPECT_EQ(Check(false), 0);
        EXPECT_EQ(Kinds(), std::vector<int>()) << "after reopening";
    }

    int32_t m_slotNumber = 0;
    int32_t m_nameIndex = 0;
    int32_t m_townIndex = 0;
    std::unique_ptr<ListObject> m_buffer;
    std::map<int32_t, RecordAddress> m_addresses;
};
