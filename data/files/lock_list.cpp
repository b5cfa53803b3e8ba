/*
 * Keeps a shared sorted list of lock numbers by loading it whole into memory, changing it there
 * and writing it back. Acquire takes the byte lock and reads the chain of blocks into m_buffer as
 * one run of words; adding and removing search that buffer with Find, shift its words and set
 * m_changed; Release writes a changed buffer back and gives up the byte lock. A position from Find
 * holds only until the list is changed or released, because the next Acquire reads everything
 * again.
 */
#include "data/files/lock_list.h"

#include <cstring>

#include "core/host/user_dialogs.h"
#include "core/memory/byte_order.h"
#include "core/text/tick_count.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "data/files/file_session.h"

namespace {

// Lock numbers of real records stay below this.
constexpr uint32_t LockNumberLimit = 0x80000000u;
constexpr int32_t RemoveWaitTicks = 300;

// The difference wraps, so this is not a plain less-than: 5 comes before 7, but 0xFFFFFFFF also
// comes before 1, as the difference is -2.
bool Before(uint32_t v, uint32_t w) {
    return static_cast<int32_t>(v - w) < 0;
}

} // namespace

NumberList::NumberList(LockListFile* dataFile, const RecordAddress& first)
    : m_dataFile(dataFile), m_first(first) {}

// Puts the entry from bit 23 up, the block in the 19 bits below it and the segment in the lowest
// 4: offset 3, block 5, segment 2 give ((3 << 19) + 5) * 16 + 2 = 25165906.
uint32_t NumberList::LockNumber(const RecordAddress& address) {
    uint32_t entry = static_cast<uint16_t>(address.offset);
    uint32_t block = static_cast<uint32_t>(address.block);
    return ((entry << 19) + block) * 16 + (static_cast<uint32_t>(address.segment) & 15);
}

uint32_t NumberList::Word(int32_t index) const {
    return ReadBigEndian32(&m_buffer[index * 4]);
}

void NumberList::SetWord(int32_t index, uint32_t value) {
    WriteBigEndian32(static_cast<int32_t>(value), &m_buffer[index * 4]);
}

int32_t NumberList::Count() const {
    return m_buffer.size() < 4 ? 0 : static_cast<int32_t>(Word(0));
}

uint32_t NumberList::NumberAt(int32_t position) const {
    return Word(position);
}

int16_t NumberList::Acquire() {
    if (m_acquired)
        return 0;
    if (!m_dataFile->LockListByte(m_first))
        return ErrorLocked;
    RecordAddress at = m_first;
    size_t offset = 0;
    int16_t code = 0;
    for (;;) {
        if (m_buffer.size() < offset + BlockSize)
            m_buffer.resize(offset + BlockSize);
        code = m_dataFile->ListSegment(at.segment).Read(&m_buffer[offset], at.block * BlockSize, BlockSize);
        if (code != 0)
            break;
        // The count comes from the first block and is one of the words itself: 126 numbers make
        // 127 words, so a second block is read. The sum is taken in 64 bits, so a damaged count of
        // 0xFFFFFFFF does not wrap to 0.
        int64_t words = static_cast<int64_t>(Word(0)) + 1;
        if (static_cast<int64_t>(offset / 4) + WordsPerNumberBlock >= words)
            break;
        RecordAddress next;
        UnpackBlockAddress(m_dataFile->ListLayout(), &m_buffer[offset + NextBlockOffset], next);
        // Words are still due here, so a chain that ends or leads to a segment the file does not
        // have contradicts the count.
        if (next.segment == 0 || next.segment > m_dataFile->ListSegmentCount()) {
            code = LockListDamaged;
            break;
        }
        at = next;
        // Steps by the payload, not the block size: the next block is read over this one's link
        // and markers, already used, and the words run on without a gap.
        offset += NumberBlockPayload;
    }
    m_changed = false;
    if (code != 0) {
        m_dataFile->UnlockListByte(m_first);
        return code;
    }
    m_acquired = true;
    return 0;
}

// Writes the list into its chain, extending the chain when it is too short.
int16_t NumberList::WriteChain(FileSession* session) {
    size_t needed = (static_cast<size_t>(Count()) + 1) * 4;
    if (m_buffer.size() < needed)
        return LockListDamaged;
    RecordAddress at = m_first;
    size_t written = 0;
    for (;;) {
        DiskFile& file = m_dataFile->ListSegment(at.segment);
        // At most the 504 payload bytes are written, which leaves the block's link and markers on
        // disk as they are.
        size_t piece = std::min<size_t>(NumberBlockPayload, m_buffer.size() - written);
        int16_t code = file.Write(&m_buffer[written], at.block * BlockSize, static_cast<int32_t>(piece));
        file.Flush();
        if (code != 0)
            return code;
        written += piece;
        if (written >= needed)
            return 0;
        // The link must come from the file, since Acquire laid the next block's words over its
        // copy in the buffer.
        uint8_t link[4];
        code = file.Read(link, at.block * BlockSize + NextBlockOffset, 4);
        if (code != 0)
            return code;
        RecordAddress next;
        UnpackBlockAddress(m_dataFile->ListLayout(), link, next);
        if (next.segment == 0) {
            // A new block at the end of the chain, written directly.
            FileSession* operation = nullptr;
            code = m_dataFile->BeginListChange(session, operation);
            if (code == 0)
                code = m_dataFile->NewListBlock(operation, next);
            // The link is set only once the new block has been written, so the chain does not lead
            // to a block without content. EndListChange gets the code after a failure too.
            if (code == 0) {
                PackBlockAddress(m_dataFile->ListLayout(), next.segment, 0, next.block, link);
                code = file.Write(link, at.block * BlockSize + NextBlockOffset, 4);
                file.Flush();
            }
            code = m_dataFile->EndListChange(session, operation, code);
            if (code != 0)
                return code;
        }
        at = next;
    }
}

// Gives up the byte lock and clears both flags even when writing fails; the failed change is not
// tried again.
int16_t NumberList::Release(FileSession* session) {
    if (!m_acquired)
        return 0;
    int16_t code = m_changed ? WriteChain(session) : 0;
    m_dataFile->UnlockListByte(m_first);
    m_acquired = false;
    m_changed = false;
    return code;
}

// Halves the range until the middle repeats. Among 10, 20, 30 the search for 25 tries 2, then 3,
// then gets 3 again and answers position 3, before the 30. For 35 the middle reaches 4, past the
// count, which is not read but answered as the place at the end.
bool NumberList::Find(uint32_t number, int32_t& position, int32_t& count) const {
    count = Count();
    if (count == 0) {
        position = 1;
        return false;
    }
    int32_t low = 1;
    int32_t high = count + 1;
    int32_t middle = 0;
    for (;;) {
        int32_t next = (low + high) / 2;
        if (next == middle)
            break;
        middle = next;
        if (middle > count) {
            high = middle;
            continue;
        }
        uint32_t stored = Word(middle);
        if (stored == number) {
            position = middle;
            return true;
        }
        if (Before(stored, number))
            low = middle + 1;
        else
            high = middle;
    }
    position = middle;
    return false;
}

bool NumberList::AddRecordLock(const RecordLock& lock) {
    int16_t code = Acquire();
    uint32_t number = LockNumber(lock.address);
    if (code == 0 && number >= LockNumberLimit)
        code = DataDamaged;
    bool added = false;
    if (code == 0) {
        int32_t position = 0;
        int32_t count = 0;
        if (Find(number, position, count)) {
            code = ErrorLocked;
        } else {
            // Needs the count word, the old numbers and the new one; growing leaves room for 25
            // more, so that not every addition resizes.
            if (m_buffer.size() < static_cast<size_t>(count) * 4 + 8)
                m_buffer.resize(static_cast<size_t>(count) * 4 + 108);
            std::memmove(&m_buffer[(position + 1) * 4], &m_buffer[position * 4],
                         static_cast<size_t>(count - position + 1) * 4);
            SetWord(position, number);
            SetWord(0, static_cast<uint32_t>(count + 1));
            m_changed = true;
            added = true;
        }
    }
    if (!lock.keep) {
        int16_t released = Release(lock.session);
        if (code == 0)
            code = released;
    }
    // ErrorLocked is an ordinary outcome, told by the false result alone; other errors go to the
    // session.
    if (code != 0 && code != ErrorLocked && lock.session != nullptr)
        lock.session->SetError(code);
    return added && code == 0;
}

void NumberList::RemoveRecordLock(const RecordLock& lock) {
    int16_t code = Acquire();
    int32_t firstTry = TickCount();
    while (code == ErrorLocked) {
        // The question comes only after the wait limit and when PauseForRetry gives false. A true
        // answer ends the wait with ErrorLocked, which goes to the session, and the number stays
        // in the list.
        if (!PauseForRetry() && TicksSince(firstTry) > RemoveWaitTicks &&
            UserDialogs().messageBox(false, false, MessageBoxYesNoDefaultNo, false, MessageLockListWait,
                                     nullptr))
            break;
        code = Acquire();
    }
    if (code == 0) {
        int32_t position = 0;
        int32_t count = 0;
        // A number not in the list is no error: nothing is changed or written.
        if (Find(LockNumber(lock.address), position, count)) {
            std::memmove(&m_buffer[position * 4], &m_buffer[(position + 1) * 4],
                         static_cast<size_t>(count - position) * 4);
            SetWord(0, static_cast<uint32_t>(count - 1));
            m_changed = true;
        }
        if (!lock.keep)
            code = Release(lock.session);
    }
    if (code != 0 && lock.session != nullptr)
        lock.session->SetError(code);
}

int16_t NumberList::Reset(FileSession* session) {
    if (m_buffer.size() < BlockSize)
        m_buffer.resize(BlockSize);
    // Set directly instead of through Acquire, so the stored list, which may be damaged, is not
    // read before Release writes the count of 0.
    m_acquired = true;
    m_changed = true;
    SetWord(0, 0);
    return Release(session);
}
