// The item cache: the content rows of loaded classes of every library.
//
// Entries are kept in the order of (library, item number). Each holds the
// content row (owned), two attached objects (open editors, not owned), a
// serial number from a counter that grows by one for each new entry, a use
// count, the discard flag (the entry may be dropped to make room) and the
// class name (none for temporary items).
//
// Policy of Insert: from 30 entries on, the droppable entry with the
// smallest serial number goes before a new one comes in; when none may be
// dropped and 80 or more are cached the load fails with 1060.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CountedString;
class Library;
class ListObject;

constexpr size_t ItemCacheDropFrom = 30;
constexpr size_t ItemCacheLimit = 80;

struct CacheItem {
    Library* library = nullptr;
    int32_t item = 0;
    ListObject* row = nullptr; // owned
    void* attached[2] = {nullptr, nullptr};
    uint32_t serial = 0;
    int16_t uses = 0;
    bool discard = false;
    bool hasName = false;
    std::string name;

    ~CacheItem();
};

class ItemCache {
public:
    ItemCache() = default;
    ~ItemCache();
    ItemCache(const ItemCache&) = delete;
    ItemCache& operator=(const ItemCache&) = delete;

    CacheItem* Find(Library* library, int32_t item) const;
    // An entry of the library whose name equals the name byte for byte and
    // that passes the listing filter.
    bool FindByName(Library* library, const CountedString& name, int32_t& item, int32_t& type,
                    bool listUnprotected, bool listAll) const;
    bool GetName(Library* library, int32_t item, CountedString& out) const;
    bool Rename(Library* library, int32_t item, const CountedString& name);
    // Adds an entry (the row becomes the entry's): 0, or 1060 with nothing
    // added (the row stays the caller's).
    int16_t Insert(Library* library, int32_t item, const CountedString* name, ListObject* row,
                   CacheItem*& out);
    // False when not cached; a temporary item also loses its variables'
    // registry entry.
    bool Unload(Library* library, int32_t item);
    // Saves each changed entry of the library, telling its attached
    // objects first.
    void SaveChanged(Library* library);
    // Removes every entry of the library, the last first.
    void DropLibrary(Library* library);
    void DetachEverywhere(void* object);

    size_t Count() const { return m_entries.size(); }
    // The entries in their order.
    const std::vector<std::unique_ptr<CacheItem>>& Entries() const { return m_entries; }

    // A count that moves on whenever what a name finds among the classes of
    // any library, or among a class's methods, may have changed: an entry
    // added or removed, a class made, deleted, renamed, its flags or its
    // content replaced, a library opened or closed, a class's method list
    // written (even in place, unsaved). What was found under one value still
    // holds while the count keeps it.
    uint64_t ClassesStamp() const { return m_classesStamp; }
    void NoteClassesChanged() { ++m_classesStamp; }

private:
    size_t LowerBound(Library* library, int32_t item) const;
    void RemoveAt(size_t index);

    std::vector<std::unique_ptr<CacheItem>> m_entries;
    uint32_t m_serial = 0;
    uint64_t m_classesStamp = 1;
};

// The notification an attached object receives before its item is saved.
constexpr int32_t NotifyItemSaving = 9;
// The notification operation of attached objects (the class editors
// install it in the class store's state); without one nothing is sent.
using AttachedObjectNotifier = void (*)(void* object, int32_t code, Library* library, int32_t item);

// Removes an item from the item cache.
void UnloadLibraryItem(Library* library, int32_t item);

// The item cache's classes stamp, and moving it on (ItemCache::ClassesStamp).
uint64_t LibraryClassesStamp();
void NoteLibraryClassesChanged();

// The message that a list or definition stored in the row is damaged,
// when the row is the content of a cached class: LibraryClassDamaged with
// the class's name; 0 (and no text) for any other row.
int32_t ClassDamageReport(const ListObject* row, CountedString& message);

// One line of the cached-items list: the class name (at most 30
// characters shown), the status ("*" not droppable, "L" in use, "A"
// changed, "M" attached in place 0, "S" in place 1) and index field 12
// (the content size).
struct CachedItemLine {
    std::string name;
    std::string status;
    int32_t size = 0;
};
// A line for each cached item with an item number whose library exists,
// in the cache's order. (The system information request that shows them
// as a list belongs to the method language.)
std::vector<CachedItemLine> ListCachedItems();
