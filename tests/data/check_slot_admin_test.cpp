// Slot and segment administration: renaming and deleting slots, segments
// added, extended and removed.
#include "check_fixture.h"

#include <filesystem>

#include "data/records/file_operation.h"

namespace {

class SlotAdminTest : public CheckFileTest {};

TEST_F(SlotAdminTest, RenamingKeepsTheRecordsAndRefusesSystemSlots) {
    AddPerson("anna", 1, "Oslo");
    CommitAll();
    EXPECT_EQ(m_file->RenameSlot(m_session, m_slotNumber, "People"), 0); // the same name: nothing
    EXPECT_EQ(m_file->RenameSlot(m_session, m_slotNumber, "Persons"), 0);
    // 257 is the number of a system slot. It is refused by its number, whatever name is asked for.
    EXPECT_EQ(m_file->RenameSlot(m_session, 257, "Slots"), SystemSlotUnchangeable);
    CommitAll();
    ReopenFile();
    // Read after the reopening, so the new name has to come from the file. The slot is still found
    // because its number did not change.
    EXPECT_EQ(Slot()->m_name, "Persons");
    EXPECT_NE(FindByName("anna"), 0);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(SlotAdminTest, DeletingASlotFreesItsBlocksAndAnAttachedBufferStopsIt) {
    // The long town makes the rows fill blocks: 40 times 200 bytes is 8000, more than fifteen
    // blocks of 512, so the gain in free blocks is plain to see.
    for (int i = 0; i < 40; ++i)
        AddPerson("p" + std::to_string(i), i, std::string(200, 'x'));
    CommitAll();
    DataFileSlot* other = m_file->CreateSlot(m_session, "Towns", 0);
    ASSERT_NE(other, nullptr);
    int32_t towns = other->SlotNumber();
    CommitAll();
    // Taken after the second slot is committed, so that its own blocks do not blur the comparison.
    int32_t freeBefore = m_file->FreeBlockCount();
    // The buffer of this fixture is attached to the slot.
    Buffer();
    // The refusal must leave the slot whole, since the same call has to succeed once the buffer is
    // gone.
    EXPECT_EQ(m_file->DeleteSlots(m_session, {m_slotNumber}), SlotHasBuffers);
    m_buffer.reset();
    int32_t slot = 0;
    int32_t referencing = 0;
    // This call asks without deleting. Here the answer is a refusal because the list holds a
    // system slot.
    EXPECT_EQ(m_file->CheckSlotsDeletable(m_session, {257}, slot, referencing), SlotIsSystemSlot);
    EXPECT_EQ(m_file->CheckSlotsDeletable(m_session, {m_slotNumber, towns}, slot, referencing), 0);
    EXPECT_EQ(m_file->DeleteSlots(m_session, {m_slotNumber, towns}), 0);
    CommitAll();
    EXPECT_GT(m_file->FreeBlockCount(), freeBefore);
    EXPECT_EQ(m_file->FindSlot(m_session, m_slotNumber, true), nullptr);
    // The lookup of a deleted slot fails on purpose. The session's error is set back to 0 so that
    // it does not carry over into the commit inside ReopenFile.
    m_session->SetError(0, true);
    ReopenFile();
    EXPECT_EQ(m_file->FindSlot(m_session, towns, true), nullptr);
    m_session->SetError(0, true);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(SlotAdminTest, SegmentsAreAddedExtendedAndTheLastEmptyOneRemoved) {
    // The suffix is one character: the digit up to 9, then 0 for segment 10, and letters from B
    // for segment 11.
    EXPECT_EQ(m_file->SegmentFileNameFor(2), "RECORDS.DF2");
    EXPECT_EQ(m_file->SegmentFileNameFor(10), "RECORDS.DF0");
    EXPECT_EQ(m_file->SegmentFileNameFor(11), "RECORDS.DFB");
    int32_t freeBefore = m_file->FreeBlockCount();
    int number = 0;
    ASSERT_EQ(m_file->AddSegment(m_session, "", 20, number), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(m_file->SegmentCount(), 2);
    // All blocks of the new segment count as free at once, none being set aside.
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore + 20);
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/RECORDS.DF2"), 20u * 512);
    int32_t reached = 0;
    // 35 is the size to reach and not the number of blocks to add: the segment grows by 15.
    ASSERT_EQ(m_file->ExtendSegment(m_session, 2, 35, reached), 0);
    EXPECT_EQ(reached, 35);
    EXPECT_EQ(m_file->SegmentInfo(2).size, 35);
    // There is no segment 3, and extending does not create one.
    EXPECT_EQ(m_file->ExtendSegment(m_session, 3, 50, reached), SegmentNumberInvalid);
    CommitAll();
    ReopenFile();
    EXPECT_EQ(m_file->SegmentCount(), 2);
    EXPECT_EQ(m_file->SegmentInfo(2).size, 35);
    // Segment 1 is not the last while segment 2 exists. Segment 2 can go because nothing has been
    // stored in it.
    EXPECT_EQ(m_file->RemoveLastSegment(m_session, 1), SegmentNotRemovable);
    EXPECT_EQ(m_file->RemoveLastSegment(m_session, 2), 0);
    EXPECT_EQ(m_file->SegmentCount(), 1);
    // The file is gone as soon as the call returns, before the commit below.
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/RECORDS.DF2"));
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore);
    CommitAll();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(SlotAdminTest, ASegmentAddedByAnUpdateThatDoesNotCommitLeavesNoFileBehind) {
    AddPerson("anna", 1, "Oslo");
    CommitAll();
    const std::string segment2 = m_folder + "/RECORDS.DF2";
    struct Case {
        const char* name;
        bool flushedFirst; // written back inside the update before it ends
        bool kept;
    };
    // The order matters: the abandoned case leaves one segment, so the second case again gets
    // number 2.
    for (const Case& item : {Case{"abandoned", false, false}, Case{"flushed, then abandoned", true, true}}) {
        // The update is begun by hand so that AddSegment belongs to it and can be given up with
        // it.
        ASSERT_EQ(m_session->BeginUpdate(true), 0) << item.name;
        int number = 0;
        ASSERT_EQ(m_file->AddSegment(m_session, "", 20, number), 0) << item.name;
        ASSERT_EQ(number, 2) << item.name;
        // AddSegment creates the file right away, which is why an abandoned update has something
        // to clean up.
        ASSERT_TRUE(std::filesystem::exists(segment2)) << item.name;
        if (item.flushedFirst) {
            // Once flushed, the file on disk counts the second segment. Removing its file
            // afterwards would leave that count pointing at nothing, so the segment stays although
            // the update is abandoned.
            ASSERT_EQ(m_session->FlushUpdate(false), 0) << item.name;
        }
        // The first argument false ends the update without committing it.
        EXPECT_EQ(m_session->EndUpdate(false, false, false), 0) << item.name;
        EXPECT_EQ(m_file->SegmentCount(), item.kept ? 2 : 1) << item.name;
        EXPECT_EQ(std::filesystem::exists(segment2), item.kept) << item.name;
        ReopenFile();
        // Now the count comes from the disk and has to agree with whether the segment file is
        // there.
        EXPECT_EQ(m_file->SegmentCount(), item.kept ? 2 : 1) << item.name;
        EXPECT_NE(FindByName("anna"), 0) << item.name;
        EXPECT_EQ(Check(false), 0) << item.name;
        EXPECT_EQ(Kinds(), std::vector<int>()) << item.name;
        if (item.kept) {
            ASSERT_EQ(m_file->RemoveLastSegment(m_session, 2), 0) << item.name;
        }
    }
}

TEST_F(SlotAdminTest, ACancelledExtensionKeepsTheBlocksWrittenSoFar) {
    int number = 0;
    ASSERT_EQ(m_file->AddSegment(m_session, "", 20, number), 0);
    int32_t freeBefore = m_file->FreeBlockCount();
    // The user stops at the first poll, after the first piece of 40 blocks.
    static int polls = 0;
    // The lambda captures nothing and can use the counter only because it is static. A static
    // keeps its value between runs of the test, hence the reset.
    polls = 0;
    // A poll that returns true asks the extension to stop.
    auto previous = SetDataAdminPoll([](bool) { return ++polls >= 1; });
    int32_t reached = 0;
    EXPECT_EQ(m_file->ExtendSegment(m_session, 2, 200, reached), ErrorCancelled);
    // The former poll is put back before the checks, so that later work in this process is not
    // cancelled too.
    SetDataAdminPoll(previous);
    EXPECT_EQ(polls, 1);
    // 20 blocks were there and one piece of 40 was added: 60 of the 200 asked for. The caller
    // learns this from reached even though the call returns an error.
    EXPECT_EQ(reached, 60);
    EXPECT_EQ(m_file->SegmentInfo(2).size, 60);
    EXPECT_EQ(m_file->FreeBlockCount(), freeBefore + 40);
    // The header was committed with them.
    ReopenFile();
    EXPECT_EQ(m_file->SegmentInfo(2).size, 60);
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/RECORDS.DF2"), 60u * 512);
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

TEST_F(SlotAdminTest, TheLockListModeIsStoredAndTakenByTheOpenSlot) {
    struct Case {
        int32_t slot;
        bool mode;
        int16_t result;
    };
    const Case cases[] = {
        {257, true, SystemSlotUnchangeable},
        {999, true, SlotRecordDamaged},
        {m_slotNumber, true, 0},
        {m_slotNumber, true, 0}, // already so: nothing changes
    };
    // The last two cases are the same call. The repeat must also return 0, so setting a mode the
    // slot already has is no error.
    for (const Case& c : cases)
        EXPECT_EQ(m_file->SetSlotLockListMode(m_session, c.slot, c.mode), c.result) << c.slot;
    EXPECT_TRUE(Slot()->m_lockListMode);
    // Asks the file for the slot's figures instead of looking at the open slot, so that the two
    // can be compared.
    auto stored = [this] {
        SlotFigures figures;
        std::string name;
        m_file->GetSlotInfo(m_session, nullptr, m_slotNumber, name, figures);
        return figures.lockListMode;
    };
    EXPECT_TRUE(stored());
    // The open slot's next definition write keeps the mode.
    AddPerson("anna", 1, "Oslo");
    CommitAll();
    ReopenFile();
    EXPECT_TRUE(Slot()->m_lockListMode);
    EXPECT_TRUE(stored());
    EXPECT_EQ(m_file->SetSlotLockListMode(m_session, m_slotNumber, false), 0);
    EXPECT_FALSE(Slot()->m_lockListMode);
    EXPECT_FALSE(stored());
    CommitAll();

    CloseFile();
    // Opened by hand because this opening is read-only, which the refusal below depends on.
    ASSERT_EQ(m_manager->OpenDataFile(m_context, m_file, String255(Path().c_str()), nullptr, false, true,
                                      false, nullptr),
              0);
    m_session = new DataSession(m_manager, m_context, nullptr);
    EXPECT_EQ(m_file->SetSlotLockListMode(m_session, m_slotNumber, true), DataFileReadOnly);
    // The mode was switched off before the file was closed, so a refused call has to leave it off.
    EXPECT_FALSE(stored());
    // CloseFile is not used here: it writes the slot definitions and commits, which does not fit a
    // file opened for reading.
    delete m_session;
    m_session = nullptr;
    m_manager->CloseDataFile(m_file, false);
    m_file = nullptr;
    // Opened for writing again, so that the final check has a file and a session to work with.
    OpenWithSession();
    EXPECT_EQ(Check(false), 0);
    EXPECT_EQ(Kinds(), std::vector<int>());
}

} // namespace
