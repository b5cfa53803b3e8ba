// The lock list of a data file: a sorted list of 32-bit numbers shared by
// every program that uses the file, in which slots in lock-list mode record
// the records that are locked.
//
// Stored form: a chain of number-list blocks (markers 250, 250) starting at
// the block named at header offset 28. The first 504 bytes of each block,
// taken in chain order, form one array of 32-bit big-endian words: the count
// n, then n numbers in ascending order. Bytes 506 to 509 of a block hold the
// packed address of the next block (none at the end of the chain). The
// chain never shrinks.
//
//   offset  size  content
//   0       504   126 words of the array (the first block starts with n)
//   506     4     packed address of the next block of the chain
//   510     2     markers 250, 250
//
// Order: v comes before w when the wrapping 32-bit difference v - w is
// negative. Every program searches the shared list by this rule, so it is
// kept exactly; it is a total order for the lock numbers of real records,
// which stay below 2^31 (an entry is below 256), and a larger number, which
// only a damaged address can make, is refused.
//
// One program at a time changes the list: it holds a one-byte lock on the
// first block's address while the list is acquired. The list is read and
// written directly in the segment files, never through the block cache, so
// every Acquire sees the last released state.
#pragma once

#include <cstdint>
#include <vector>

#include "data/files/data_file_format.h"

class DiskFile;
class FileSession;

constexpr int32_t WordsPerNumberBlock = 126;
constexpr int32_t NumberBlockPayload = 504;

// Asked when removing a lock has waited long for another program.
constexpr int32_t MessageLockListWait = 1283;

// What the list asks of the data file it belongs to, which implements it:
// the segment files its blocks are read from and written to directly, the
// address layout and segment count its links are read by, the byte lock that
// makes one program at a time change it, and new blocks for its chain.
class LockListFile {
public:
    virtual DiskFile& ListSegment(int segment) = 0;
    virtual bool ListLayout() const = 0;
    virtual int ListSegmentCount() const = 0;
    virtual bool LockListByte(const RecordAddress& first) = 0;
    virtual bool UnlockListByte(const RecordAddress& first) = 0;
    // The session of the change that extends the chain, as the data file's
    // BeginOperation and EndOperation give and end it.
    virtual int16_t BeginListChange(FileSession* session, FileSession*& operation) = 0;
    virtual int16_t EndListChange(FileSession* session, FileSession* operation, int16_t code) = 0;
    // Takes a block for the end of the chain and writes it directly as an
    // empty number-list block (its cached copy, zeroed by the allocation, is
    // left clean); the write's code, or the operation's error.
    virtual int16_t NewListBlock(FileSession* operation, RecordAddress& block) = 0;

protected:
    ~LockListFile() = default;
};

class NumberList {
public:
    NumberList(LockListFile* dataFile, const RecordAddress& first);

    // Arguments of AddRecordLock and RemoveRecordLock.
    struct RecordLock {
        FileSession* session;
        RecordAddress address;
        bool keep; // the list stays acquired after the call
    };

    int16_t Acquire();
    int16_t Release(FileSession* session);
    bool AddRecordLock(const RecordLock& lock);
    void RemoveRecordLock(const RecordLock& lock);
    int16_t Reset(FileSession* session);
    // Binary search: true when found at position (1-based); else position is
    // where the number is to be inserted. count is the list's length.
    bool Find(uint32_t number, int32_t& position, int32_t& count) const;

    static uint32_t LockNumber(const RecordAddress& address);

    bool IsAcquired() const { return m_acquired; }
    int32_t Count() const;
    uint32_t NumberAt(int32_t position) const; // 1-based
    const RecordAddress& FirstBlock() const { return m_first; }

private:
    uint32_t Word(int32_t index) const;
    void SetWord(int32_t index, uint32_t value);
    int16_t WriteChain(FileSession* session);

    LockListFile* m_dataFile;
    RecordAddress m_first;
    bool m_acquired = false;
    bool m_changed = false;
    std::vector<uint8_t> m_buffer;
};
