// LibraryFile: a library kept in one data file of the program's own
// database.
//
// Its classes are the records of the class index (class_index.h), a
// class's content is the packed content row in its index record, loaded
// through the item cache, and record 256 is the settings block
// (settings_block.h) with the library number. Every operation that
// touches the data file runs in the library's own data session, entered
// and left around the operation, so that class reads and writes never
// disturb the application's current session.
#pragma once

#include <cstdint>

#include "data/context/data_facade.h"
#include "library/store/library.h"
#include "library/store/settings_block.h"

class ClassIndex;
class DiskFile;
class OpenDataFile;
struct CacheItem;

// Initial size of a new library file (a small one for query documents).
constexpr int64_t LibraryFileInitialSize = 10240;
constexpr int64_t LibraryFileSmallSize = 5120;
// CopyToFile copies in pieces of at most this many bytes.
constexpr int32_t LibraryCopyPiece = 4096;

class LibraryFile : public Library {
public:
    LibraryFile();
    ~LibraryFile() override;

    // Opens (or with create, creates) the library file; 0 or an error.
    int16_t Open(DiskFile* file, const CountedString& name, const CountedString* folder, uint8_t mode,
                 bool openOption, bool create, bool loadTables, bool noConvert, int16_t* conversionResult);
    // The code a data file error becomes for the library's callers.
    int16_t MapError(int16_t code);

    void Close() override;
    void MarkSettingsChanged() override;
    bool IsSettingsChanged() override { return m_settingsChanged != 0; }
    bool BeginWrite(bool flag) override;
    void EndWrite() override {}
    void SetFileMode(uint8_t mode) override;
    void GetSetting(int16_t n, ValueCell& out) override;
    void SetSetting(int16_t n, ValueCell& value, bool save) override;
    void GetAccessName(int16_t n, CountedString& out) override;
    void GetSettingsWord(int16_t n, int16_t& out) override;
    void SetAccessName(int16_t n, const CountedString& text) override;
    void SetSettingsWord(int16_t n, int16_t value) override;
    int16_t CheckClassIndex(int32_t& freeBlocks) override;
    void GetSpaceFigures(int64_t& total, int32_t& freeBlocks, int64_t& used) override;
    int16_t ReserveSpace(int32_t blocks) override;
    int16_t CheckSystemTable(const CountedString& name) override;
    bool FindItem(const CountedString& name, int32_t& item, int32_t& type, bool listUnprotected,
                  bool listAll) override;
    bool FindItemOfType(int32_t& item, int32_t type, CountedString* name, bool listUnprotected,
                        bool listAll) override;
    bool NextItemByName(int32_t& item, CountedString* name, int32_t& type, bool listUnprotected,
                        bool listAll) override;
    int16_t CreateItem(const CountedString& name, int32_t type, int32_t& item) override;
    void DeleteItem(int32_t item) override;
    void GetFileName(CountedString& out, bool flag) override;
    bool IsSameFile(const CountedString& name, const CountedString* folder) override;
    bool ItemExists(int32_t item) override;
    void GetItemName(int32_t item, CountedString& out) override;
    int16_t RenameItem(int32_t item, const CountedString& name) override;
    void GetDescription(int32_t item, CountedString& out) override;
    int16_t SetDescription(int32_t item, const CountedString& text) override;
    void GetItemType(int32_t item, int32_t& type) override;
    void GetFileClassNumber(int32_t item, int32_t& number) override;
    uint32_t GetItemFlags(int32_t item) override;
    int16_t SetItemFlags(int32_t item, uint32_t flags) override;
    void GetIndexField(int32_t item, int16_t field, ValueCell& out) override;
    void SetIndexField(int32_t item, int16_t field, ValueCell& value) override;
    int16_t LoadItem(int32_t item, ListObject*& row) override;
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
    int16_t LockFile() override;
    void UnlockFile(bool flag) override;
    int16_t CopyToFile(DiskFile& target) override;

    // The parts other code of the class store works with.
    OpenDataFile* DataFileLink() const { return m_link; }
    DataSession* Session() const { return m_sessionHolder.Session(); }
    uint32_t LibraryNumber() const { return m_libraryNumber; }

    // Loads a class from its index record into the item cache; 1 when the
    // record does not exist.
    int16_t LoadItemFromIndex(int32_t item, ListObject*& row, CacheItem*& entry);
    // Writes a content row back into its index record with the date (now
    // when none is given).
    int16_t SaveItemToIndex(int32_t item, ListObject& row, ValueCell* date);
    // Brings a loaded content of an older version up to date (also for
    // imported class data).
    int16_t UpgradeLoadedItem(int32_t item, ListObject& row);

private:
    friend class LibrarySettingsEdit;

    int16_t OpenSteps(DiskFile* file, const CountedString& name, const CountedString* folder, bool openOption,
                      bool create, bool loadTables, bool noConvert, int16_t* conversionResult);
    void CloseInScope();
    void RegisterClassIndex(const CountedString& name);
    int16_t ConvertClassIndexSlot();
    int16_t CreateSettingsRecord();
    int16_t CopySegment(int segment, DiskFile& target);
    // A text field of an item's class index record, converted for display;
    // empty when the item is not there.
    void ReadIndexText(int32_t item, int16_t field, CountedString& out);
    // Sets a text field of an item's class index record (LibraryUnknownItem
    // when the item is not there).
    int16_t WriteIndexText(int32_t item, int16_t field, const CountedString& text);

    OpenDataFile* m_link = nullptr;
    SessionHolder m_sessionHolder;
    uint32_t m_libraryNumber = 0;
    uint8_t m_settingsChanged = 0;
};

// Enters the library's session for the length of a scope and leaves it.
class LibrarySessionScope {
public:
    explicit LibrarySessionScope(LibraryFile& library) { m_scope.Enter(library.Session()); }
    ~LibrarySessionScope() { m_scope.Leave(); }
    LibrarySessionScope(const LibrarySessionScope&) = delete;
    LibrarySessionScope& operator=(const LibrarySessionScope&) = delete;

private:
    CurrentSessionScope m_scope;
};

// Changes of a library file's settings item made together and saved in one
// update: settings, access names, settings words and the settings-changed
// mark, each as the library's own setter of it makes it, where each setter
// saves the item in an update of its own. The library's session is entered
// for the length of the edit.
class LibrarySettingsEdit {
public:
    explicit LibrarySettingsEdit(LibraryFile& library);
    ~LibrarySettingsEdit();
    LibrarySettingsEdit(const LibrarySettingsEdit&) = delete;
    LibrarySettingsEdit& operator=(const LibrarySettingsEdit&) = delete;

    void SetSetting(int16_t n, ValueCell& value);
    void SetAccessName(int16_t n, const CountedString& text);
    void SetSettingsWord(int16_t n, int16_t value);
    void MarkSettingsChanged();
    // Saves the item with every change made; 0 or the error of the item
    // that could not be opened or saved.
    int16_t Save();

private:
    LibraryFile& m_library;
    LibrarySessionScope m_scope;
    int16_t m_error = 0;
    LibraryHeaderBlock m_header;
};
