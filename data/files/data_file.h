// One open data file: its segment files, its cache generation and the
// change counter by which other programs' commits are noticed.
//
// Only what the storage manager and the block cache use exists so far:
// opening over the DiskFile of segment 1 (reading the change counter),
// closing (dropping the file's cached blocks), the cache generation, the
// written mark, storing the header into the header block, and the change
// counter at offset 502 of segment 1.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "data/files/data_file_format.h"
#include "data/files/disk_file.h"

class DataContext;
class DataSession;
class OpenDataFile;
class StorageManager;

class DataFile {
public:
    ZERVA_ALLOCATED_CLASS

    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Takes a copy of segment 1's record and links the file into the
    // manager's list; answers the code (the caller frees the object when it
    // is not 0).
    int16_t Open(DataContext* context, StorageManager* manager, const DiskFile& segment1, bool multiUser,
                 bool readOnly, bool forLibrary);
    // Drops the cached blocks of every open segment and closes it; with
    // keepHandle segment 1's handle stays open (it belongs to the caller).
    void Close(bool keepHandle);

    DiskFile& Segment(int segment) { return m_segments[segment]; }
    bool IsMultiUser() const { return m_multiUser; }
    bool IsReadOnly() const { return m_readOnly; }

    // Every block cached under an older generation is stale.
    int32_t CacheGeneration() const { return m_cacheGeneration; }

    // Reads the change counter directly from the file; when it moved, a new
    // cache generation begins and the answer is true.
    bool CheckChangeCounter();
    // Adds 1 to the change counter and writes it directly, 4 bytes
    // big-endian at offset 502 of segment 1; answers the write's code.
    int16_t BumpChangeCounter();

    // Stores the header fields held in memory into a header block image.
    bool StoreHeader(DataSession* session, uint8_t* block);

    // The block cache wrote a block of this file since the last write-back.
    bool IsWritten() const { return m_written; }
    void SetWritten(bool written) { m_written = written; }

    // Exclusive use by one link; ends it (all levels with all).
    int16_t EndExclusiveUse(OpenDataFile* link, bool all);
    // Exclusive use for a link: 0 when had, 1 when not.
    int16_t BeginExclusiveUse(DataContext* context, OpenDataFile* link);
    // Reopens the segment files for single- or multi-user use.
    void SwitchMode(bool multiUser);

    // The manager's list of open files.
    DataFile* m_next = nullptr;
    DataFile* m_previous = nullptr;

private:
    StorageManager* m_manager = nullptr;
    DiskFile m_segments[MaxSegments + 1];
    bool m_multiUser = false;
    bool m_readOnly = false;
    bool m_written = false;
    int32_t m_cacheGeneration = 1;
    int32_t m_changeCounter = 0;
};
