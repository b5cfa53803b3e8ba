// Administration of the slots and segments of a data file: renaming and
// deleting slots, adding, extending and removing segments, and the space
// figures.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// Zero blocks are written 40 at a time when memory allows, else 10, else 1.
constexpr int32_t FillSizes[] = {40, 10, 1};

// Segment operations come through here. Unlike SlotAdminOperation it runs the work without
// refreshing the slot directory first.
template <typename Work> int16_t AdminOperation(DataFile* file, FileSession* session, Work work) {
    return RunFileOperation(file, session, true, work);
}

// The slot operations also bring the slot directory up to date before
// they work; when that fails the error it recorded is the answer.
template <typename Work> int16_t SlotAdminOperation(DataFile* file, FileSession* session, Work work) {
    return RunFileOperation(file, session, true, [&](FileSession* operation) -> int16_t {
        // A file without a slot directory is treated like a failed refresh: the work does not run
        // and the pending error is the answer.
        if (file->SlotDirectory() == nullptr || !file->SlotDirectory()->Refresh(operation, false, true))
            return operation->PendingError();
        return work(operation);
    });
}

// Shared by every BlockPump. It is never null, because SetDataAdminPoll puts PollUserForCancel in
// place of a null, so Add can call it unchecked.
bool (*g_adminPoll)(bool) = PollUserForCancel;

// The path against the working folder when it is not a full one.
std::string FullPathOf(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    // The error_code form does not report a failed lookup by throwing; the path then goes back as
    // it was given.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

// Counts the blocks of a long loop: every 10 of them the pump runs and the
// working message's progress moves on. Answers true when the user asked to
// stop (callers that cannot stop ignore it).
class BlockPump {
public:
    // With blocks added one at a time the tenth call polls; a call that adds 40 polls at once. A
    // remainder below 10 at the end of a loop is neither polled nor shown as progress. The count
    // restarts after a stop too, so a caller that carries on is polled again 10 blocks later.
    bool Add(int32_t blocks) {
        m_pending += blocks;
        if (m_pending < 10)
            return false;
        bool stop = g_adminPoll(false);
        if (!stop)
            UserDialogs().setWorkingMessageProgress(0, m_pending, true);
        m_pending = 0;
        return stop;
    }

private:
    int32_t m_pending = 0;
};

// Gives the zeroed buffer and, in blocks, how many blocks it holds. Each failed allocation falls
// through to the next smaller size; when even one block cannot be had, the buffer is empty and
// blocks is 0, which callers must test before they write.
std::vector<uint8_t> ZeroBuffer(int32_t& blocks) {
    for (int32_t size : FillSizes) {
        try {
            blocks = size;
            return std::vector<uint8_t>(static_cast<size_t>(size) * BlockSize, 0);
        } catch (const std::bad_alloc&) {
        }
    }
    blocks = 0;
    return {};
}

} // namespace

// Answers the poll that was in force, so that the caller can put it back later. Passing null
// restores the default.
bool (*SetDataAdminPoll(bool (*poll)(bool)))(bool) {
    bool (*previous)(bool) = g_adminPoll;
    g_adminPoll = poll != nullptr ? poll : PollUserForCancel;
    return previous;
}

// Changes the name in the slot's directory record first and in the open slot afterwards. A system
// slot is refused.
int16_t DataFile::RenameSlot(FileSession* session, int32_t slotNumber, const std::string& name) {
    return SlotAdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        DataFileSlot* slot = FindSlot(operation, slotNumber, true);
        if (slot == nullptr)
            return SlotRecordDamaged;
        if (m_slotDirectorySlot->ReadRecord(operation, *m_slotBuffer, slot->m_directoryAddress) != 0)
            return SlotRecordDamaged;
        DirectoryRow row;
        if (!row.Read(*m_slotBuffer))
            return SlotRecordDamaged;
        if (row.Boolean(SlotColumnSystem))
            return SystemSlotUnchangeable;
        // An unchanged name ends here, before the record is touched.
        if (row.Text(SlotColumnName) == name)
            return 0;
        row.SetText(SlotColumnName, name);
        row.Write(*m_slotBuffer);
        // The update must go to the same directory record that was read above, so the buffer is
        // given that address again.
        SetBufferAddress(*m_slotBuffer, slot->m_directoryAddress);
        SetNamesRecord(*m_slotBuffer, true);
        int16_t code = m_slotDirectorySlot->UpdateRecord(operation, *m_slotBuffer, true);
        if (code != 0)
            return code;
        // Reached only after the record was updated, so a failed update leaves the open slot with
        // its old name.
        slot->m_name = name;
        return 0;
    });
}

// Refuses when a listed slot is a system slot or has buffers, or when a slot outside the list has
// a connection to a listed one. Only the last case fills the two results: with 3 and 4 listed and
// slot 5 connected to 3, slot is 3 and referencing is 5. Connections among the listed slots do not
// count, so slots that refer to each other can go together.
int16_t DataFile::CheckSlotsDeletable(FileSession* session, const std::vector<int32_t>& slots, int32_t& slot,
                                      int32_t& referencing) {
    slot = referencing = 0;
    return SlotAdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        std::vector<int32_t> all;
        if (!ListSlots(operation, all))
            return operation->PendingError();
        for (int32_t number : all) {
            bool listed = std::find(slots.begin(), slots.end(), number) != slots.end();
            // Asked with false first, so that a slot found already open can be told from one that
            // the later call with true brings in.
            DataFileSlot* open = FindSlot(operation, number, false);
            if (listed) {
                if (open != nullptr && open->m_system)
                    return SlotIsSystemSlot;
                if (open != nullptr && open->FirstBuffer() != nullptr)
                    return SlotHasBuffers;
                DataFileSlot* opened = FindSlot(operation, number, true);
                if (opened == nullptr || opened->m_system) {
                    // Only a slot that this check brought in itself, and that has no buffers, is
                    // closed again; one that was open before stays open.
                    if (opened != nullptr && opened != open && opened->FirstBuffer() == nullptr)
                        CloseSlot(opened);
                    return SlotIsSystemSlot;
                }
                continue;
            }
            DataFileSlot* other = open != nullptr ? open : FindSlot(operation, number, true);
            // An unlisted slot that cannot be had does not stop the check. Its error is cleared so
            // that it does not become the outcome.
            if (other == nullptr) {
                operation->SetError(0, true);
                continue;
            }
            for (int32_t target : slots)
                for (int32_t connection : other->m_connections)
                    if (connection == target) {
                        slot = target;
                        referencing = number;
                        return SlotIsConnected;
                    }
        }
        return 0;
    });
}

// Empties the slot but keeps it: the indexes are cleared, the blocks on its free space chains are
// given back, and the counters are reset and flushed. DeleteSlots calls it before it deletes the
// indexes and closes the slot.
int16_t DataFile::ClearSlotRecords(FileSession* session, DataFileSlot* slot) {
    if (m_readOnly)
        return DataFileReadOnly;
    for (const auto& cursor : slot->Cursors())
        cursor->Clear(session);
    session->FlushUpdate(false);
    // The chain heads used below come from the slot after this refresh. If either read fails, no
    // record block has been freed yet.
    if (!ReadHeader(session, false, true) || !slot->Refresh(session, false, true))
        return session->PendingError();
    for (int chain = 0; chain < FreeSpaceClassCount; ++chain) {
        // The link to the next block lies in the block itself, so the whole chain is gathered
        // before the first block is freed.
        std::vector<RecordAddress> blocks;
        RecordAddress at = slot->m_freeChains[chain];
        while (at.segment != 0 && blocks.size() < static_cast<size_t>(MaxSegmentBlocks)) {
            // A chain that runs back into itself, such as A, B, A, ends at the second A, so that
            // no block is freed twice.
            if (std::any_of(blocks.begin(), blocks.end(), [&](const RecordAddress& seen) {
                    return seen.segment == at.segment && seen.block == at.block;
                }))
                break;
            uint8_t* data = nullptr;
            int16_t pending = session->PendingError();
            if (!m_manager->Cache().GetBlock(session, this, at.segment, at.block, data, false)) {
                // An unreadable block ends this chain only. The error pending before the read is
                // put back, and the blocks gathered so far are still freed.
                session->SetError(pending, true);
                break;
            }
            blocks.push_back(at);
            Unpack(data + RecordBlockNext, at);
        }
        BlockPump pump;
        for (const RecordAddress& block : blocks) {
            FreeBlock(session, block.segment, block.block);
            pump.Add(1); // a cancel is not honoured here
        }
        slot->m_freeChains[chain] = RecordAddress();
    }
    slot->m_recordCount = 0;
    slot->m_highestRecordNumber = 0;
    // The block count itself is not reset here; all of it is noted as a negative change. A count
    // of 12 gives -12, and the two add up to 0.
    slot->m_pendingBlockChange = -slot->m_blockCount;
    slot->m_dataBytes = 0;
    slot->m_largestRecord = 0;
    slot->m_shared = false;
    slot->MarkDamaged(0);
    slot->MarkChanged();
    return session->FlushUpdate(false);
}

int16_t DataFile::DeleteSlots(FileSession* session, const std::vector<int32_t>& slots) {
    return SlotAdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        // Each step's error is cleared so that the other steps and the
        // commit still run; the first one is kept for the caller.
        int16_t first = 0;
        // A code of 0 means that the pending error, if there is one, is taken instead, so keep(0)
        // picks up what a call without a result left behind. DataPendingError is not kept as the
        // first error.
        auto keep = [&](int16_t code) {
            if (code == 0)
                code = operation->PendingError();
            if (first == 0 && code != 0 && code != DataPendingError)
                first = code;
            operation->SetError(0, true);
        };
        for (int32_t number : slots) {
            DataFileSlot* slot = FindSlot(operation, number, true);
            keep(0);
            // Stays at segment 0 when the slot was not found, and the record deletion below is
            // then skipped.
            RecordAddress directory;
            if (slot != nullptr) {
                // A slot with buffers ends the whole run: slots earlier in the list have already
                // been dealt with, later ones are not touched.
                if (slot->FirstBuffer() != nullptr) {
                    keep(SlotHasBuffers);
                    break;
                }
                // Copied now because the slot is closed before its directory record is deleted.
                directory = slot->m_directoryAddress;
                keep(ClearSlotRecords(operation, slot));
                // The loop ends only when the list is empty, so it relies on DeleteIndex taking
                // the cursor out of the list.
                while (!slot->Cursors().empty()) {
                    IndexCursor* cursor = slot->Cursors().back().get();
                    cursor->DeleteIndex(operation);
                    keep(0);
                }
                CloseSlot(slot);
            }
            if (directory.segment != 0) {
                std::unique_ptr<ListObject> buffer(m_slotDirectorySlot->NewWorkBuffer());
                m_slotDirectorySlot->SyncBufferKeys(buffer.get());
                // A failed read is remembered, but the delete is tried all the same.
                keep(m_slotDirectorySlot->ReadRecord(operation, *buffer, directory));
                keep(m_slotDirectorySlot->DeleteRecord(operation, *buffer, true));
            }
            keep(operation->FlushUpdate(false));
        }
        return first;
    });
}

// Derives the name from the first segment's file by replacing one character. In Books.df1 the
// extension is found at 5 and the character at 8, the 1, becomes the segment's digit; the rest
// keeps its upper and lower case.
std::string DataFile::SegmentFileNameFor(int segment) const {
    const CountedString& path = m_segments[1].FullPath();
    std::string full(reinterpret_cast<const char*>(path.Text()), path.Length());
    std::string name = full.substr(full.find_last_of('/') + 1);
    // The search runs on an upper case copy of the same length, so a position found there also
    // fits the name itself.
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    size_t at = std::string::npos;
    for (const char* extension : {".DF1", ".ZD1", ".DD1"}) {
        at = upper.find(extension);
        if (at != std::string::npos)
            break;
    }
    if (at == std::string::npos) {
        // Without a known extension one is added, and its 0 is only a place for the digit: Books
        // becomes Books.DF0, with the dot at 5 and the digit at 8.
        name += ".DF0";
        at = name.size() - 4;
    }
    name[at + 3] = SegmentDigit(segment);
    return name;
}

// Makes the next segment's file, fills it with zero blocks and only then enters it in the segment
// tables and the header. The size is in blocks and is cut to MaxSegmentBlocks; number is set
// before the work starts, so it alone does not show success.
int16_t DataFile::AddSegment(FileSession* session, const std::string& folder, int32_t size, int& number) {
    if (m_readOnly)
        return DataFileReadOnly;
    if (m_segmentCount >= MaxSegments)
        return TooManySegments;
    size = std::min(size, MaxSegmentBlocks);
    number = m_segmentCount + 1;
    return AdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        int32_t bufferBlocks = 0;
        std::vector<uint8_t> zeros = ZeroBuffer(bufferBlocks);
        if (zeros.empty())
            return ErrorOutOfMemory;
        const CountedString& path = m_segments[1].FullPath();
        std::string first(reinterpret_cast<const char*>(path.Text()), path.Length());
        // An empty folder means the folder of the first segment.
        std::string where = folder.empty() ? first.substr(0, first.find_last_of('/') + 1) : folder;
        if (!where.empty() && where.back() != '/')
            where += '/';
        std::string name = where + SegmentFileNameFor(number);
        // Commit rule 9: the file is named in the journal before it exists,
        // so that a crash before its commit is done takes it away.
        NoteWriting();
        // The journal gets the full path, so that the entry does not depend on the working folder.
        int16_t code = m_journal.NoteMade(m_segments, number, FullPathOf(name));
        if (code != 0)
            return code;
        // A file already standing at this name is removed first; that there is none is the normal
        // case and no error.
        if (::unlink(name.c_str()) != 0 && errno != ENOENT)
            return FileCannotDelete;
        DiskFile file;
        code = file.Create(String255(name.c_str()), nullptr, !m_multiUser);
        if (code != 0)
            return code;
        BlockPump pump;
        for (int32_t written = 0; written < size && code == 0;) {
            // The last write is cut to what remains: 95 blocks with a buffer of 40 go out as 40,
            // 40 and 15.
            int32_t count = std::min(bufferBlocks, size - written);
            code = file.Write(zeros.data(), written * BlockSize, count * BlockSize);
            written += count;
            pump.Add(count); // a cancel is not honoured here
        }
        if (code != 0) {
            // The tables have not been changed yet, so closing and removing the partly written
            // file is all there is to undo here.
            file.Close();
            ::unlink(name.c_str());
            return code;
        }
        // The open file passes to the segment entry; Detach then makes the local object let go of
        // it.
        m_segments[number].CopyFrom(file);
        file.Detach();
        m_segmentMade[number] = true;
        m_segmentCount = number;
        m_segmentTable[number].size = size;
        m_segmentTable[number].used = 0;
        m_segmentTable[number].freeChain = RecordAddress();
        // The new segment has no used blocks, so its whole size counts as free. RemoveLastSegment
        // takes the same amount off again.
        m_freeCount += size;
        m_structureChanged = true;
        return WriteHeaderBlock(operation) ? 0 : operation->PendingError();
    });
}

// Lengthens a segment as far as the disk allows. Falling short is not an error: the answer is 0
// and reached tells the size attained, so callers must compare it with what they asked for.
int16_t DataFile::ExtendSegment(FileSession* session, int segment, int32_t size, int32_t& reached) {
    if (m_readOnly)
        return DataFileReadOnly;
    if (segment < 1 || segment > m_segmentCount)
        return SegmentNumberInvalid;
    size = std::min(size, MaxSegmentBlocks);
    reached = size;
    return AdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        int32_t current = m_segmentTable[segment].size;
        // A size not above the present one changes nothing, and reached then keeps the requested
        // size.
        if (size <= current)
            return 0;
        int32_t bufferBlocks = 0;
        std::vector<uint8_t> zeros = ZeroBuffer(bufferBlocks);
        if (zeros.empty())
            return ErrorOutOfMemory;
        NoteWriting();
        int32_t at = current;
        BlockPump pump;
        bool cancelled = false;
        while (at < size) {
            int32_t count = std::min(bufferBlocks, size - at);
            // A failing write is tried again one block shorter, down to none.
            while (count > 0 && m_segments[segment].Write(zeros.data(), at * BlockSize, count * BlockSize) != 0)
                --count;
            // Not even one block could be written. Going from 100 to 200 with a buffer of 40 and
            // room up to 165, the writes take 40 and then 25 blocks; the next try shrinks from 35
            // to 0, and reached is 165.
            if (count == 0)
                break;
            at += count;
            reached = at;
            if (pump.Add(count)) {
                cancelled = true;
                break;
            }
        }
        // Also covers a loop that wrote nothing, where reached falls back to the old size.
        reached = at;
        // The blocks written before a cancel stay part of the segment: the
        // header takes them and the update is committed, and only then is
        // the cancel the answer.
        m_freeCount += at - current;
        m_segmentTable[segment].size = at;
        m_structureChanged = true;
        if (!WriteHeaderBlock(operation))
            return operation->PendingError();
        return cancelled ? ErrorCancelled : 0;
    });
}

int16_t DataFile::RemoveLastSegment(FileSession* session, int segment) {
    if (m_readOnly)
        return DataFileReadOnly;
    if (segment < 1 || segment > m_segmentCount)
        return SegmentNumberInvalid;
    // Segments are numbered without gaps, so only the last can go, and only while none of its
    // blocks is used. The first must stay; the names of the others are derived from its path.
    if (segment != m_segmentCount || m_segmentTable[segment].used > 0 || segment == 1)
        return SegmentNotRemovable;
    // Taken before the segment is closed, since the file is deleted by this name at the very end.
    const CountedString& path = m_segments[segment].FullPath();
    std::string name(reinterpret_cast<const char*>(path.Text()), path.Length());
    int16_t code = AdminOperation(this, session, [&](FileSession* operation) -> int16_t {
        // Must come before the table entry is reset, because the size is read from that entry.
        m_freeCount -= m_segmentTable[segment].size;
        m_segmentTable[segment] = SegmentState();
        m_segmentMade[segment] = false;
        // The file's blocks leave the cache while the segment entry is still open.
        m_manager->Cache().EvictFile(m_segments[segment]);
        m_segments[segment].Close();
        m_segmentCount = segment - 1;
        m_structureChanged = true;
        if (!WriteHeaderBlock(operation))
            return operation->PendingError();
        return operation->FlushUpdate(false);
    });
    // The file is deleted only after the operation has succeeded, so a header that could not be
    // written never loses its segment file. If the deletion itself fails, the segment is already
    // out of the header and only the file remains.
    if (code != 0)
        return code;
    return ::unlink(name.c_str()) == 0 ? 0 : FileCannotDelete;
}

// All three figures are in blocks. The total and the free count come from memory; only the
// administrative figure reads blocks, by following the lock list chain. A chain of 3 blocks gives
// 5.
void DataFile::GetDataFileSpaceFigures(FileSession* session, int64_t& total, int32_t& freeBlocks,
                                       int32_t& administrative) {
    total = 0;
    for (int segment = 1; segment <= m_segmentCount; ++segment)
        total += m_segmentTable[segment].size;
    freeBlocks = m_freeCount;
    administrative = 2;
    RecordAddress at = m_lockListBlock;
    // The step limit ends the walk even when the chain runs in a circle.
    for (int32_t steps = 0; at.segment != 0 && steps < MaxSegmentBlocks; ++steps) {
        uint8_t* data = nullptr;
        int16_t pending = session->PendingError();
        if (!m_manager->Cache().GetBlock(session, this, at.segment, at.block, data, false)) {
            // An unreadable block ends the count with what was found so far, and the earlier
            // pending error is put back so that asking for figures leaves no new one.
            session->SetError(pending, true);
            break;
        }
        ++administrative;
        Unpack(data + NextBlockOffset, at);
    }
}
