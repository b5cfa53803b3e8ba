// A data file as the block cache sees it.
//
// The cache reads blocks from a file's segments, tells a block read in an
// older generation from a current one, notes that a file was written, and
// at a commit asks each file with written blocks to keep the rules of its
// write-back (data/files/data_file.h). What it reads and sets per block is
// held here inline, so a cache hit costs no call; what it asks once per
// commit or per write is asked through the virtual members the data file
// implements. CachedFileList is the list of open files the cache walks at
// a commit, as the storage manager keeps it.
#pragma once

#include <cstdint>

#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"

class FileSession;
class JournalBlockList;

class CachedFile {
public:
    DiskFile& Segment(int segment) { return m_segments[segment]; }
    bool IsMultiUser() const { return m_multiUser; }
    int32_t CacheGeneration() const { return m_cacheGeneration; }
    bool IsWritten() const { return m_written; }
    void SetWritten(bool written) { m_written = written; }
    // Moves whenever what the file holds may have changed for this
    // program: a block changed here (made dirty, changed in the spill file,
    // or a changed block dropped), a write under the update lock, or a new
    // cache generation (another program's commit seen, a journal played
    // back). Bytes of the file copied under one stamp are still the file's
    // while the stamp stands.
    uint64_t ContentStamp() const {
        return (uint64_t{static_cast<uint32_t>(m_cacheGeneration)} << 32) | m_contentChanges;
    }
    void NoteContentChange() { ++m_contentChanges; }

    // The next file of the storage manager's list of open files.
    virtual CachedFile* NextCachedFile() const = 0;
    // Stores the changed header fields into a header block image.
    virtual bool StoreHeader(FileSession* session, uint8_t* block) = 0;
    // Called before every write made under the update lock.
    virtual void NoteWriting() = 0;
    // Adds 1 to the change counter and writes it directly; the write's code.
    virtual int16_t BumpChangeCounter() = 0;
    // The number of the segment whose file this is; 0 when none.
    virtual int SegmentOf(const DiskFile& file) const = 0;
    // Saves the blocks a write-back is about to overwrite.
    virtual int16_t SaveJournal(const JournalBlockList& blocks) = 0;
    // Ends a write-back, written or not.
    virtual bool FinishWriteBack(bool ok) = 0;
    // A saved journal given up before the write-back wrote anything.
    virtual void AbandonJournal() = 0;
    virtual void ChainFreedBlocks(FileSession* session) = 0; // null: every session's
    virtual void ForgetFreedBlocks(FileSession* session) = 0;

protected:
    CachedFile() = default;
    ~CachedFile() = default;

    DiskFile m_segments[MaxSegments + 1];
    bool m_multiUser = false;
    bool m_written = false;
    int32_t m_cacheGeneration = 1;
    uint32_t m_contentChanges = 0;
};

class CachedFileList {
public:
    virtual CachedFile* FirstCachedFile() const = 0;

protected:
    ~CachedFileList() = default;
};
