// Library: the abstract store of one application's classes.
//
// Every other part of the program finds, creates, reads, writes, renames,
// locks and copies classes only through the virtual operations below, so
// that a library kept in a data file (LibraryFile) and a library of an
// older format read for conversion can stand in the same places.
//
// Item numbers (32-bit signed):
//   1-99          file classes created in this library
//   256           the library settings block (class type 14)
//   257 and up    every other class, numbered by the data file
//   0x3FFFFFFF    the class index itself (its group code)
//   0xFF00000 up  temporary items, kept only in the item cache
//
// Class types: 1 file class, 2 window, 3 report, 4 search, 5 menu, 13
// system table, 14 the settings block (6 to 12 exist without operations of
// their own).
//
// The virtual operations are declared in the order of the interface's
// slots (0 to 53, then GetName as 54); operations with a default body are
// the base part's own.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "library/store/drawing_specs.h"

class DiskFile;
class ListObject;
class RecordDefinition;
class ValueCell;
class VariableReference;
struct ItemAddress;
class HandlerList;
class SqlSession;

// Item numbers and class types.
constexpr int32_t ItemLastFileClass = 99;
constexpr int32_t ItemSettingsBlock = 256;
constexpr int32_t ItemFirstClass = 257;
constexpr int32_t ItemFirstTemporary = 0xFF00000;
constexpr int32_t ItemLastNonTemporary = 0xFEFFFFF;
constexpr int32_t ItemLastFileClassGroup = 0x3FFFEFFF;

constexpr int32_t ClassTypeFile = 1;
constexpr int32_t ClassTypeWindow = 2;
constexpr int32_t ClassTypeReport = 3;
constexpr int32_t ClassTypeSearch = 4;
constexpr int32_t ClassTypeMenu = 5;
constexpr int32_t ClassTypeSystemTable = 13;
constexpr int32_t ClassTypeSettings = 14;

// Item flags: bit 0 a protected class, bit 1 a class every listing shows.
constexpr uint32_t ItemFlagProtected = 1;
constexpr uint32_t ItemFlagAlwaysListed = 2;

// The year base of a library whose setting 40 is not above 0.
constexpr int32_t DefaultYearBase = 1980;
// The library setting that holds the year base.
constexpr int16_t SettingYearBase = 40;

// The number of library settings the open library keeps cached copies of.
constexpr int CachedSettingCount = 41;

class Library;

// The pair (library, item number) that names one class; cleared, both 0.
struct ClassLocator {
    Library* library = nullptr;
    int32_t item = 0;
    void Clear() {
        library = nullptr;
        item = 0;
    }
};

// The registered hook method of a library (set by the method language).
struct LibraryHookMethod {
    Library* library = nullptr;
    int32_t item = 0;
    int16_t method = 0;
    uint8_t flags[2] = {0, 0};
};

class Library {
public:
    ZERVA_ALLOCATED_CLASS

    Library();
    virtual ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // 0: the deleting destructor; bit 0 of the flags frees the object,
    // without it the library is only closed.
    virtual void Destroy(uint32_t flags);
    // 1: closes the library. Base: frees the placeholder, removes the
    // library's file classes from the current data context and clears the
    // parent link.
    virtual void Close();
    // 2: the display name of a variable of the library (base, kept by every
    // kind).
    virtual void VariableName(const VariableReference& reference, CountedString& out);
    // 3, 4: the settings block's changed mark.
    virtual void MarkSettingsChanged() = 0;
    virtual bool IsSettingsChanged() = 0;
    // 5, 6: every writing operation asks BeginWrite first and gives 1028
    // when it is false.
    virtual bool BeginWrite(bool flag) = 0;
    virtual void EndWrite() = 0;
    // 7: single- or multi-user use of the library's data file.
    virtual void SetFileMode(uint8_t mode) = 0;
    // 8, 9: library setting n (n = 0 sets nothing; with save the block is
    // written).
    virtual void GetSetting(int16_t n, ValueCell& out) = 0;
    virtual void SetSetting(int16_t n, ValueCell& value, bool save) = 0;
    // 10-13: access names 0-8 (at most 15 characters) and settings words
    // 1-8.
    virtual void GetAccessName(int16_t n, CountedString& out) = 0;
    virtual void GetSettingsWord(int16_t n, int16_t& out) = 0;
    virtual void SetAccessName(int16_t n, const CountedString& text) = 0;
    virtual void SetSettingsWord(int16_t n, int16_t value) = 0;
    // 14-16: checks and space of the library's data file.
    virtual int16_t CheckClassIndex(int32_t& freeBlocks) = 0;
    virtual void GetSpaceFigures(int64_t& total, int32_t& freeBlocks, int64_t& used) = 0;
    virtual int16_t ReserveSpace(int32_t blocks) = 0;
    // 17: 101 with text 1551 when a protected system table of the name
    // exists. Base: 0.
    virtual int16_t CheckSystemTable(const CountedString& name);
    // 18-22: finding, listing, creating and deleting classes.
    virtual bool FindItem(const CountedString& name, int32_t& item, int32_t& type, bool listUnprotected,
                          bool listAll) = 0;
    virtual bool FindItemOfType(int32_t& item, int32_t type, CountedString* name, bool listUnprotected,
                                bool listAll) = 0;
    virtual bool NextItemByName(int32_t& item, CountedString* name, int32_t& type, bool listUnprotected,
                                bool listAll) = 0;
    virtual int16_t CreateItem(const CountedString& name, int32_t type, int32_t& item) = 0;
    virtual void DeleteItem(int32_t item) = 0;
    // 23, 24: the library's data file.
    virtual void GetFileName(CountedString& out, bool flag) = 0;
    virtual bool IsSameFile(const CountedString& name, const CountedString* folder) = 0;
    // 25-35: a class's index record.
    virtual bool ItemExists(int32_t item) = 0;
    virtual void GetItemName(int32_t item, CountedString& out) = 0;
    virtual int16_t RenameItem(int32_t item, const CountedString& name) = 0;
    virtual void GetDescription(int32_t item, CountedString& out) = 0;
    virtual int16_t SetDescription(int32_t item, const CountedString& text) = 0;
    virtual void GetItemType(int32_t item, int32_t& type) = 0;
    virtual void GetFileClassNumber(int32_t item, int32_t& number) = 0;
    virtual uint32_t GetItemFlags(int32_t item) = 0;
    virtual int16_t SetItemFlags(int32_t item, uint32_t flags) = 0;
    virtual void GetIndexField(int32_t item, int16_t field, ValueCell& out) = 0;
    virtual void SetIndexField(int32_t item, int16_t field, ValueCell& value) = 0;
    // 36-50: the item cache.
    virtual int16_t LoadItem(int32_t item, ListObject*& row) = 0;
    virtual void ReleaseItem(int32_t item) = 0;
    virtual void UnloadItem(int32_t item) = 0;
    virtual int16_t SaveItem(int32_t item, ValueCell* date) = 0;
    virtual void RestoreItemFromBlock(int32_t item, MemoryBlock*& block) = 0;
    virtual int16_t AttachToItem(int32_t item, int which, void* object) = 0;
    virtual void DetachEverywhere(void* object) = 0;
    virtual void DetachFromItem(int32_t item, int which, void* object) = 0;
    virtual void GetAttached(int32_t item, int which, void*& object) = 0;
    virtual void MarkItemChanged(int32_t item, bool changed) = 0;
    virtual bool IsItemChanged(int32_t item) = 0;
    virtual void SaveChangedItems() = 0;
    virtual void DropCachedItems() = 0;
    // A new temporary item whose content is the block's. The library takes
    // the block by clearing the pointer; a block left in it (on an error, or
    // one whose bytes were moved out) is still the caller's to delete.
    virtual int16_t CreateTemporaryItem(MemoryBlock*& block, int32_t& item) = 0;
    virtual bool IsTemporaryItem(int32_t item);
    // 51, 52: the lock of the library's data file. Base: 0 and nothing.
    virtual int16_t LockFile();
    virtual void UnlockFile(bool flag);
    // 53: copies the library's data file (LibraryFile only).
    virtual int16_t CopyToFile(DiskFile& target) = 0;
    // 54: the library's name.
    virtual void GetName(CountedString& out);

    // ---- The base part ----

    void SetName(const CountedString& name) { m_name.Copy(name); }
    const CountedString& Name() const { return m_name; }
    Library* Parent() const { return m_parent; }
    void SetParent(Library* parent) { m_parent = parent; }
    bool NoRedirect() const { return m_noRedirect; }
    void SetNoRedirect(bool on) { m_noRedirect = on; }
    bool IsSmallFile() const { return m_smallFile; }
    void SetSmallFile(bool on) { m_smallFile = on; }

    // The cached copy of library setting n as the open library keeps it
    // (settings 2, 4, 6, 7, 14 and 15 inverted); 0 outside 0-40.
    uint8_t CachedSettingByte(int n) const;
    void SetCachedSettingByte(int n, uint8_t value);
    // The cached copies themselves (null outside 0-40): bytes for the
    // flags, 16-bit values for settings 12, 13, 18, 20, 21 and 32.
    uint8_t* CachedSettingBytePointer(int n) {
        return n >= 0 && n < CachedSettingCount ? &m_cachedSettings[n] : nullptr;
    }
    int16_t* CachedSettingWordPointer(int n) {
        return n >= 0 && n < CachedSettingCount ? &m_cachedWords[n] : nullptr;
    }
    // The year base the open library keeps (setting 40).
    int32_t CachedYearBase() const { return m_yearBase; }
    void SetCachedYearBase(int32_t value) { m_yearBase = value; }

    // The error handlers of the library: empty until handler lists exist.
    HandlerList* ErrorHandlers() const { return m_errorHandlers; }
    // The mark that the library serves SQL data, and its SQL session.
    bool ServesSql() const { return m_servesSql != 0; }
    void SetServesSql(bool on) { m_servesSql = on ? 1 : 0; }
    SqlSession* GetSqlSession() const { return m_sqlSession; }
    void SetSqlSession(SqlSession* session) { m_sqlSession = session; }
    // The class-visibility byte, and the setting for seeing into other
    // libraries (0 when the library is made).
    uint8_t m_classVisibility = 0;
    uint8_t m_seeOtherLibraries = 0;

    // Set for the query documents of the SQL query tool: their classes may
    // always be designed, whatever the access level.
    uint8_t m_alwaysDesignable = 0;
    // The stay-open flag and the link to the next open library.
    bool m_stayOpen = false;
    Library* m_nextOpen = nullptr;
    // The access level and design permission word (-1 until set).
    int16_t m_accessLevel = -1;
    int16_t m_designPermission = -1;
    LibraryHookMethod m_hookMethod;
    // The data-file mode byte (multi-user).
    uint8_t m_fileMode = 0;

    // The loaded forms of the system tables: two font tables of 32 entries
    // with 32 option bytes each, 16 colours, the date formats.
    FontSpec m_fonts[2][32] = {};
    uint8_t m_fontOptions[2][32][32] = {};
    int16_t m_fontCounts[2] = {0, 0};
    uint32_t m_colours[16] = {};
    MemoryBlock m_dateFormats;
    // The used flags, default index and default size of each font set.
    uint8_t m_fontUsed[2][32] = {};
    int16_t m_fontDefaultIndex[2] = {0, 0};
    int16_t m_fontDefaultSize[2] = {0, 0};
    // The colour map: the header word, then entries 0-271, each a program
    // palette index.
    uint16_t m_colourMap[273] = {};
    // Format tables 1-4 (number, boolean, text pictures and input masks),
    // entries 1-30 at 0-29, and whether each was loaded.
    CountedText<80> m_formatTables[4][30];
    bool m_formatTableLoaded[4] = {false, false, false, false};

protected:
    // The placeholder object made when the library is opened.
    bool m_hasPlaceholder = false;

private:
    CountedText<255> m_name;
    Library* m_parent = nullptr;
    bool m_noRedirect = false;
    bool m_smallFile = false;
    uint8_t m_cachedSettings[CachedSettingCount] = {};
    int16_t m_cachedWords[CachedSettingCount] = {};
    int32_t m_yearBase = 0;
    HandlerList* m_errorHandlers = nullptr;
    uint8_t m_servesSql = 0;
    SqlSession* m_sqlSession = nullptr;
};

// Whether the pointer is a library object that exists (owner tokens and
// freed libraries are not).
bool IsLibraryObject(const void* pointer);

// ---- Free helpers on any library ----

// The pair that really holds a file class: the parent's redirect item when
// the library has a parent, may redirect, and its registry entry names
// one; else the pair given.
void ResolveFileClassOwner(Library* library, int32_t item, ClassLocator& out);
// The storage mode of a file class (3 for items outside 1-99 and
// 256-0x3FFFEFFF or without a registry entry).
int32_t GetFileClassModeOf(Library* library, int32_t item);
// 1 for items outside the file-class numbers or without a registry entry;
// else the mode is kept and passed on to the current session.
int16_t SetFileClassMode(Library* library, int32_t item, int32_t mode);
// Registers every file class of the library in the current data context,
// in name order; RegisterFileClass one of them.
void RegisterFileClasses(Library* library);
void RegisterFileClass(Library* library, int32_t item);
void RegisterFileClassEntry(Library* library, const ItemAddress& address, int32_t item,
                            const CountedString& name);
// Setting 40 as cached when above 0, else 1980.
int32_t LibraryYearBase(Library* library);
void SetLibraryYearBase(Library* library, int32_t value);
