/*
 * Keeps the open data files in a doubly linked list and lets contexts share an entry when the
 * upper-cased path of its segment 1 matches the one asked for. Opening searches that list first
 * and goes to the disk only when nothing matches; the new entry then works through the one block
 * cache held here. Creating writes a file's first blocks and header without adding it to the list.
 * The single manager must be started before use, and ending it closes what is still listed before
 * the cache is freed.
 */
#include "data/files/storage_manager.h"
#include "data/context/method_access.h"

#include <string>
#include <sys/sysinfo.h>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/disk_file.h"
#include "data/files/national_ordering.h"
#include "data/records/directory_row.h"
#include "platform/base/paths.h"

namespace {

StorageManager* g_manager = nullptr;
int64_t g_memoryFigure = 0;

// The upper-cased absolute path of folder + name, for comparing with the
// full path of an open segment 1.
void WantedFullPath(const CountedString& name, const CountedString* folder, CountedString& out) {
    String255 joined;
    joined.Copy(name);
    PrefixFolder(joined, folder);
    std::string full = platform::FullPath(joined.CText());
    // A String255 holds at most 255 bytes, so a longer or failed resolution falls back to the
    // joined path as given.
    if (full.empty() || full.size() > 255)
        full = joined.CText();
    out.SetBytes(full.data(), static_cast<int32_t>(full.size()));
    out.UpperCase();
}

} // namespace

int CacheEntriesForMemoryFigure(int64_t figure) {
    // Both limits are exclusive: a figure of exactly 1,500,000 gets 20,000, and exactly 1,200,000
    // gets 5,000. A figure of 0, from a failed system query, therefore gives the smallest cache.
    int32_t budget = figure > 1500000 ? 50000 : figure > 1200000 ? 20000 : 5000;
    return budget / BlockCache::EntryCost;
}

int64_t CacheMemoryFigure() {
    if (g_memoryFigure > 0)
        return g_memoryFigure;
    // What the system calls the paging file: memory and swap together.
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return 0;
    // The totals count units of mem_unit bytes; they are widened to 64 bits before the sum and the
    // product.
    return (static_cast<int64_t>(info.totalram) + static_cast<int64_t>(info.totalswap)) * info.mem_unit;
}

void SetCacheMemoryFigure(int64_t figure) {
    g_memoryFigure = figure;
}

StorageManager::StorageManager() : m_cache(*this) {}

CachedFile* StorageManager::FirstCachedFile() const {
    return m_firstDataFile;
}

StorageManager::~StorageManager() {
    // Closing unlinks the head, so the loop moves on by itself. The files go before the cache
    // because each was opened with a pointer to it.
    while (m_firstDataFile != nullptr)
        CloseDataFile(m_firstDataFile, false);
    m_cache.Free();
    MethodAccess().releaseEvaluator();
}

int16_t StorageManager::Initialize() {
    // The program's own sort order, for rows that belong to no data file.
    BuildNationalOrdering(m_nationalOrder);
    // Derived from the national order, which must be filled first.
    BuildOrderingTable(m_nationalOrder, m_orderingTable);
    if (!m_cache.Allocate(CacheEntriesForMemoryFigure(CacheMemoryFigure())))
        return ErrorOutOfMemory;
    m_directories = std::make_unique<DirectoryDefinitions>();
    return MethodAccess().setUpEvaluator();
}

void StorageManager::LinkDataFile(DataFile* dataFile) {
    dataFile->m_previous = nullptr;
    dataFile->m_next = m_firstDataFile;
    if (m_firstDataFile != nullptr)
        m_firstDataFile->m_previous = dataFile;
    m_firstDataFile = dataFile;
}

void StorageManager::UnlinkDataFile(DataFile* dataFile) {
    // A file that is in no list has no neighbours and is not the head, so unlinking it changes
    // nothing.
    if (dataFile->m_previous != nullptr)
        dataFile->m_previous->m_next = dataFile->m_next;
    else if (m_firstDataFile == dataFile)
        m_firstDataFile = dataFile->m_next;
    if (dataFile->m_next != nullptr)
        dataFile->m_next->m_previous = dataFile->m_previous;
    dataFile->m_next = dataFile->m_previous = nullptr;
}

void StorageManager::CloseDataFile(DataFile* dataFile, bool keepHandle) {
    UnlinkDataFile(dataFile);
    dataFile->Close(keepHandle);
    delete dataFile;
}

int16_t StorageManager::OpenDataFile(DataContext* context, DataFile*& out, const CountedString& name,
                                     const CountedString* folder, bool multiUser, bool readOnly,
                                     bool forLibrary, const DiskFile* existing) {
    out = nullptr;
    static const CountedText<1> emptyFolder;
    // A name that carries its own path is not searched for: with the empty folder it is compared
    // by full path below.
    if (folder == SearchMarker() && NameHasPath(name))
        folder = &emptyFolder;
    bool byName = folder == SearchMarker();
    String255 wanted;
    if (byName) {
        wanted.Copy(name);
        wanted.UpperCase();
    } else {
        WantedFullPath(name, folder, wanted);
    }
    for (DataFile* open = m_firstDataFile; open != nullptr; open = open->m_next) {
        String255 path;
        open->Segment(1).GetPath(path, !byName);
        if (path.Compare(wanted) != 0)
            continue;
        // A file open multi-user serves either kind of request; one open single-user serves only
        // single-user requests.
        if (open->IsMultiUser() || !multiUser) {
            out = open;
            return 0;
        }
        return DataFileOpenSingleUser;
    }
    DiskFile file;
    if (existing != nullptr) {
        file.CopyFrom(*existing);
    } else {
        int16_t code = file.Open(name, folder, readOnly, !multiUser);
        if (code != 0)
            return code;
        // A nonzero answer is the refusal here, and the file just opened is closed again.
        if (multiUser && file.SupportsLocking() != 0) {
            file.Close();
            return LockingNotSupported;
        }
    }
    DataFile* dataFile = new DataFile();
    if (dataFile == nullptr) {
        if (existing == nullptr)
            file.Close();
        return ErrorOutOfMemory;
    }
    // Linked before it is opened, so that a failed open can be undone by CloseDataFile, which
    // unlinks, closes and frees.
    LinkDataFile(dataFile);
    int16_t code = dataFile->Open(context, this, &m_cache, file, multiUser, readOnly, forLibrary);
    // The DataFile holds its own copy of the record now.
    file.Detach();
    if (code != 0) {
        // A handle that came in with existing stays open for the caller even on failure.
        CloseDataFile(dataFile, existing != nullptr);
        return code;
    }
    out = dataFile;
    return 0;
}

int16_t StorageManager::CreateDataFile(DataContext* context, const CountedString& name,
                                       const CountedString* folder, int64_t length, bool replace,
                                       bool library, DiskFile* existing) {
    (void)context;
    if (folder == SearchMarker())
        folder = nullptr;
    int64_t blocks = BlocksForNewDataFile(length);
    if (blocks > MaxSegmentBlocks)
        return DataFileTooLarge;
    if (existing == nullptr) {
        if (replace) {
            int16_t code = DeleteDiskFile(name, folder);
            // Nothing to delete is no failure when replacing.
            if (code != 0 && code != FileNotFound)
                return code;
        } else {
            String255 wanted;
            WantedFullPath(name, folder, wanted);
            for (DataFile* open = m_firstDataFile; open != nullptr; open = open->m_next) {
                String255 path;
                open->Segment(1).GetPath(path, true);
                if (path.Compare(wanted) == 0)
                    return DataFileExists;
            }
            DiskFile probe;
            int16_t code = probe.Open(name, folder, false, true);
            // Being denied, locked out or not ready also counts as existing; other failures let
            // the creation go ahead.
            if (code == 0 || code == FileAccessDenied || code == FileSharingViolation ||
                code == FileNotReady) {
                probe.Close();
                return DataFileExists;
            }
        }
    }
    DiskFile made;
    DiskFile* file = existing;
    if (file == nullptr) {
        int16_t code = made.Create(name, folder, true);
        if (code != 0)
            return code;
        file = &made;
    }
    uint8_t* buffer = static_cast<uint8_t*>(::Allocate(BlockSize));
    int16_t code = buffer == nullptr ? ErrorOutOfMemory : 0;
    // Only the first blocks are written, up to the limit, while the header below still records the
    // full count.
    int32_t written = static_cast<int32_t>(blocks < MaximumWrittenAtCreate ? blocks : MaximumWrittenAtCreate);
    for (int32_t block = 0; code == 0 && block < written; ++block)
        code = file->Write(buffer, block * BlockSize, BlockSize);
    if (code == 0) {
        // The header reuses the buffer, so it is built after the loop, which would otherwise write
        // it into every block. It then overwrites block 0.
        BuildNewHeader(buffer, library, blocks);
        code = file->Write(buffer, 0, BlockSize);
        file->Flush();
    }
    Release(buffer);
    if (file == &made) {
        String255 path;
        // The full path is copied before the close so that a failed file can be deleted by it,
        // without a folder. A file passed in by the caller is neither closed nor deleted.
        path.Copy(made.FullPath());
        made.Close();
        if (code != 0)
            DeleteDiskFile(path, nullptr);
    }
    return code;
}

StorageManager* TheStorageManager() {
    return g_manager;
}

int16_t StartStorageManager() {
    if (g_manager == nullptr) {
        g_manager = new StorageManager();
        if (g_manager == nullptr)
            return ErrorOutOfMemory;
        int16_t code = g_manager->Initialize();
        if (code != 0)
            return code;
    }
    return 0;
}

void EndStorageManager() {
    // The pointer is cleared only after the destructor has run, so TheStorageManager still answers
    // the manager while the files are closing.
    delete g_manager;
    g_manager = nullptr;
}
