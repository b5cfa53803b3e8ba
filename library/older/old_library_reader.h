// OldLibraryReader: the Library through which the conversion reads a
// library of the older block-chained format (old_library_format.h). It finds
// classes by name and number in the class directory, reads and writes
// block-chained records, and keeps a small cache of loaded records. As a
// read-only source it refuses to create, rename or load classes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/files/disk_file.h"
#include "library/older/old_library_format.h"
#include "library/store/library.h"

class OldLibraryReader : public Library {
public:
    OldLibraryReader();
    ~OldLibraryReader() override;

    // Opens the file (a given open DiskFile is taken over, else name and
    // folder are opened) and reads its header: 0, 1 (declined), 1107 (not
    // an older library of a version read here), 1028 (locked), or a file
    // error. A version-3 file is brought to version 4 in place first, after
    // the user agreed (unless the agreement was given before, see
    // SetConversionConfirmed), and the converted-in-place flag is set;
    // without the flag's pointer a version-3 file is refused (1107).
    int16_t OpenOldLibrary(DiskFile* file, const CountedString& name, const CountedString* folder,
                           bool multiUser, bool readOnly, bool* convertedInPlace);

    // Block 1 is unscrambled after reading and scrambled before writing.
    int16_t ReadBlock(uint8_t* buffer, int32_t block);
    int16_t WriteBlock(const uint8_t* buffer, int32_t block);
    // A whole record into the caller's block (emptied first).
    int16_t ReadRecord(int32_t record, MemoryBlock& out, bool otherOrder, bool noCharacterConversion);
    // The record back into its chain; never allocates a block (1005 when it
    // no longer fits).
    int16_t WriteRecord(int32_t record, const MemoryBlock& block);
    // The record from the cache, else read and cached; its use count is
    // raised (ReleaseItem lowers it).
    int16_t ReadCachedRecord(int32_t record, bool noCharacterConversion, MemoryBlock*& out);

    // The user already agreed to the conversion: a version-3 file is
    // converted in place without a second question.
    void SetConversionConfirmed(bool confirmed) { m_confirmed = confirmed; }
    // Forgets the library mark (the mark was passed on to a new library).
    void ClearMark() { m_mark = false; }
    // The class directory's header (128 bytes, this machine's order); false
    // when the directory cannot be read.
    bool DirectoryHeader(uint8_t* out);

    bool IsOpen() const { return m_file.IsOpen(); }
    uint32_t LibraryNumber() const { return m_libraryNumber; }
    uint8_t FileVersion() const { return m_version; }
    bool IsOtherOrder() const { return m_otherOrder; }
    int32_t DirectoryCount();
    DiskFile& File() { return m_file; }

    // Library.
    void Destroy(uint32_t flags) override;
    void Close() override;
    void MarkSettingsChanged() override;
    bool IsSettingsChanged() override { return m_mark; }
    bool BeginWrite(bool wait) override;
    void EndWrite() override;
    void SetFileMode(uint8_t) override {}
    void GetSetting(int16_t, ValueCell&) override {}
    void SetSetting(int16_t, ValueCell&, bool) override {}
    void GetAccessName(int16_t n, CountedString& out) override;
    void GetSettingsWord(int16_t n, int16_t& out) override;
    // What GetAccessName gives for every name (names[n], n from 0) and
    // GetSettingsWord for every word (words[n - 1], n from 1), the header
    // record read once for the names and once for the words.
    void GetHeaderNamesAndWords(String255 (&names)[OldHeaderNameCount], int16_t (&words)[OldHeaderWordCount]);
    void SetAccessName(int16_t, const CountedString&) override {}
    void SetSettingsWord(int16_t, int16_t) override {}
    int16_t CheckClassIndex(int32_t& freeBlocks) override {
        freeBlocks = 0;
        return 0;
    }
    void GetSpaceFigures(int64_t&, int32_t&, int64_t&) override {}
    int16_t ReserveSpace(int32_t) override { return 1; }
    bool FindItem(const CountedString& name, int32_t& item, int32_t& type, bool listUnprotected,
                  bool listAll) override;
    bool FindItemOfType(int32_t& item, int32_t type, CountedString* name, bool listUnprotected,
                        bool listAll) override;
    bool NextItemByName(int32_t& item, CountedString* name, int32_t& type, bool listUnprotected,
                        bool listAll) override;
    int16_t CreateItem(const CountedString&, int32_t, int32_t&) override { return 1; }
    void DeleteItem(int32_t) override {}
    void GetFileName(CountedString& out, bool flag) override;
    bool IsSameFile(const CountedString& name, const CountedString* folder) override;
    bool ItemExists(int32_t item) override;
    void GetItemName(int32_t item, CountedString& out) override;
    int16_t RenameItem(int32_t, const CountedString&) override { return 1; }
    void GetDescription(int32_t item, CountedString& out) override;
    int16_t SetDescription(int32_t, const CountedString&) override { return 1; }
    void GetItemType(int32_t item, int32_t& type) override;
    void GetFileClassNumber(int32_t item, int32_t& number) override;
    uint32_t GetItemFlags(int32_t item) override;
    int16_t SetItemFlags(int32_t, uint32_t) override { return 1; }
    void GetIndexField(int32_t, int16_t, ValueCell&) override {}
    void SetIndexField(int32_t, int16_t, ValueCell&) override {}
    int16_t LoadItem(int32_t, ListObject*& row) override {
        row = nullptr;
        return 1;
    }
    void ReleaseItem(int32_t item) override;
    void UnloadItem(int32_t item) override;
    int16_t SaveItem(int32_t item, ValueCell* date) override;
    void RestoreItemFromBlock(int32_t item, MemoryBlock*& block) override;
    int16_t AttachToItem(int32_t item, int which, void* object) override;
    void DetachEverywhere(void* object) override;
    void DetachFromItem(int32_t item, int which, void* object) override;
    void GetAttached(int32_t item, int which, void*& object) override;
    void MarkItemChanged(int32_t item, bool changed) override;
    bool IsItemChanged(int32_t item) override;
    void SaveChangedItems() override;
    void DropCachedItems() override;
    int16_t CreateTemporaryItem(MemoryBlock*& block, int32_t& item) override;
    bool IsTemporaryItem(int32_t item) override { return item > OldItemLimit; }
    int16_t CopyToFile(DiskFile& target) override;

    // The record cache's size (entry 0 unused).
    static constexpr int CacheSize = 80;

private:
    // The header record read (with or without its characters converted);
    // false when it cannot be read or is too short to hold the header.
    bool ReadHeaderRecord(MemoryBlock& header, bool noCharacterConversion);

    struct CacheEntry {
        int32_t record = 0;
        std::unique_ptr<MemoryBlock> block;
        void* attached[2] = {nullptr, nullptr};
        uint32_t serial = 0;
        uint16_t uses = 0;
        bool changed = false;
    };

    // The first block of a record: 0 found, 1 no entry, 1107 a first block
    // below 2.
    int16_t FirstBlockOf(int32_t record, int32_t& block);
    // The directory entry of position i (1-based) in the cached directory,
    // or null when the position is outside the entries the record holds.
    const uint8_t* DirectoryEntry(int32_t position);
    int32_t PositionOfItem(int32_t item);
    // Where a walk continues after the item it gave last.
    int32_t PositionAfter(int32_t item);
    void EntryText(int32_t position, int which, CountedString& out);
    int16_t LoadDirectory();
    CacheEntry* FindCached(int32_t record);
    // A free entry for a new record, or null (1003) when every one is used.
    CacheEntry* NewCacheEntry(int32_t record, int16_t& code);
    void FreeEntry(CacheEntry& entry);
    void TrimCache();

    DiskFile m_file;
    bool m_multiUser = false;
    int16_t m_writeNesting = 0;
    uint32_t m_libraryNumber = 0;
    bool m_mark = false;
    uint8_t m_version = 0;
    bool m_otherOrder = false;
    bool m_confirmed = false;
    std::array<CacheEntry, CacheSize> m_cache;
    int m_cacheUsed = 0;
    uint32_t m_serial = 0;
    // The class directory as read (this machine's order).
    MemoryBlock m_directory;
    bool m_directoryLoaded = false;
    // The position of the entry the last walk step gave.
    int32_t m_listedPosition = 0;
};

// Copies a whole file into another in 4096-byte pieces, each at the offset
// it was read from; the first error ends the copy.
int16_t CopyOldLibraryFile(DiskFile& source, DiskFile& target);
