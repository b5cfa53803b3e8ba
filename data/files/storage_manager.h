// The one storage manager of the process: the chain of data contexts, the
// list of open data files with the rule by which contexts share them, and
// the block cache.
//
// It is made by the first OpenDataEnvironment and destroyed when the last
// context is closed.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/allocation.h"
#include "data/files/block_cache.h"
#include "data/files/cached_file.h"

class CountedString;
class DataContext;
class DataFile;
class FileSession;
class DiskFile;
class DirectoryDefinitions;

class StorageManager final : public CachedFileList {
public:
    ZERVA_ALLOCATED_CLASS

    StorageManager();
    ~StorageManager();
    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // Sizes and allocates the cache, builds the directories' definitions
    // and sets up the evaluator; answers the code (1109 when the cache
    // cannot be allocated).
    int16_t Initialize();

    // The built-in record definitions of the slot directory's and the index
    // directory's records, built once by Initialize: the directory buffers
    // of every data file the manager opens are rows over them (they never
    // change them); null before Initialize.
    const DirectoryDefinitions* Directories() const { return m_directories.get(); }

    // The chain of data contexts, which the manager holds and the data
    // context makes, links and walks (data/context/data_environment.cpp).
    int16_t CreateContext(DataContext*& out);
    void DestroyContext(DataContext* context);
    DataContext* FirstContext() const { return m_firstContext; }

    // Opens a data file for a context, or gives back the one already open
    // under that path (1228 when it is open single-user and multi-user is
    // asked). With an existing DiskFile its handle stays the caller's.
    int16_t OpenDataFile(DataContext* context, DataFile*& out, const CountedString& name,
                         const CountedString* folder, bool multiUser, bool readOnly, bool forLibrary,
                         const DiskFile* existing);
    // Makes a new data file of length bytes (1226 when too large, 1227 when
    // it exists or is open and replace is not set).
    int16_t CreateDataFile(DataContext* context, const CountedString& name, const CountedString* folder,
                           int64_t length, bool replace, bool library, DiskFile* existing);
    // Unlinks, closes and frees a data file; with keepHandle segment 1's
    // handle is not closed.
    void CloseDataFile(DataFile* dataFile, bool keepHandle);
    void LinkDataFile(DataFile* dataFile);
    DataFile* FirstDataFile() const { return m_firstDataFile; }
    CachedFile* FirstCachedFile() const override;

    bool WriteBack(FileSession* session) { return m_cache.WriteBack(session); }
    void ReleaseSessionBlocks(FileSession* session) { m_cache.ReleaseSessionBlocks(session); }

    BlockCache& Cache() { return m_cache; }

    // Set while a session writes the changed slot definitions of the
    // manager's data files; the writing never runs inside itself.
    bool& WritingDefinitions() { return m_writingDefinitions; }

    // The program's national order and the ordering table derived from it,
    // built from the settings when the manager is made; rows without a data
    // file sort by them.
    const uint8_t* NationalOrder() const { return m_nationalOrder; }
    const uint8_t* OrderingTable() const { return m_orderingTable; }

private:
    void UnlinkDataFile(DataFile* dataFile);

    // First, so that they outlive the data files' buffers over them.
    std::unique_ptr<DirectoryDefinitions> m_directories;
    DataContext* m_firstContext = nullptr;
    DataFile* m_firstDataFile = nullptr;
    BlockCache m_cache;
    bool m_writingDefinitions = false;
    uint8_t m_nationalOrder[256] = {};
    uint8_t m_orderingTable[256] = {};
};

// The process's storage manager; null while no data environment exists.
StorageManager* TheStorageManager();

// Makes the storage manager on first use; 0 or the code of its making.
int16_t StartStorageManager();
// Destroys the storage manager, closing every open data file; its contexts
// are gone before it.
void EndStorageManager();

// Of the data context (data/context/data_environment.cpp): makes the
// storage manager on first use, then a new context.
int16_t OpenDataEnvironment(DataContext*& out);
// Destroys a context; with the last one the manager goes, closing every
// open data file.
void CloseDataEnvironment(DataContext* context);

// The cache's entries for a memory figure in bytes: above 1,500,000 a
// budget of 50,000 bytes, above 1,200,000 one of 20,000, else 5,000, each
// divided by 847 bytes an entry: 59, 23 or 5.
int CacheEntriesForMemoryFigure(int64_t figure);

// The memory figure the cache is sized by: the machine's total memory and
// swap, or the figure set here (tests); 0 returns to the machine's.
int64_t CacheMemoryFigure();
void SetCacheMemoryFigure(int64_t figure);
