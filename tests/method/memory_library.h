// A library kept in memory for the tests of running methods: classes by
// item number with a name and a content row, made by DefineClass, opened
// through the ordinary item handles (ClassMethodTable included). Nothing is
// written anywhere; the operations the tests do not reach answer as a
// library with nothing in it.
#pragma once

#include <cstdint>
#include <map>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "method/method_errors.h"

// Keeps a map from item number to a name, a type and an owned content row, and answers the library
// interface from it. Tests fill it with DefineClass and may make a class fail with SetOpenError;
// LoadItem then lends out the stored row itself, so changes made through one load are seen by the
// next without any saving. Rows live until their class is removed or the library is destroyed, so
// users of a row must be done with it by then. Most other operations keep no state and give a
// fixed answer.
class MemoryLibrary : public Library {
public:
    ~MemoryLibrary() override { RemoveAllClasses(); }

    // Defines (or renames, keeping its content) a class of the item number,
    // a window class unless told; temporary items are numbered from
    // 0xFF00000 by the caller.
    void DefineClass(int32_t item, const char* name, int32_t classType = ClassTypeWindow) {
        // Indexing the map creates an entry with a null row for a new number and finds the
        // existing one otherwise.
        Entry& entry = m_classes[item];
        entry.name.AssignCText(name);
        // Defining a class again also lifts an error set by SetOpenError.
        entry.openError = 0;
        entry.type = classType;
        // Only an entry without a row gets new content, so a class defined again keeps its methods
        // and any row pointer already lent out stays good.
        if (entry.row == nullptr)
            NewClassContent(classType, entry.row);
    }
    void RemoveClass(int32_t item) {
        auto it = m_classes.find(item);
        if (it == m_classes.end())
            return;
        // The entry holds a plain pointer and has no destructor, so the row must be freed before
        // the erase loses it.
        FreeContentRow(it->second.row);
        m_classes.erase(it);
    }
    // Clearing the map after freeing the rows leaves no stale pointers, so calling this again, as
    // the destructor may, does nothing.
    void RemoveAllClasses() {
        for (auto& [item, entry] : m_classes)
            FreeContentRow(entry.row);
        m_classes.clear();
    }
    // From now on the class cannot be loaded: loading answers the error.
    void SetOpenError(int32_t item, int16_t error) {
        // An unknown item is ignored. An error of 0 makes the class loadable again.
        auto it = m_classes.find(item);
        if (it != m_classes.end())
            it->second.openError = error;
    }

    void MarkSettingsChanged() override {}
    bool IsSettingsChanged() override { return false; }
    // Answers that writing may begin, so callers carry on; there is nothing to lock or undo.
    bool BeginWrite(bool) override { return true; }
    void EndWrite() override {}
    void SetFileMode(uint8_t) override {}
    void GetSetting(int16_t, ValueCell& out) override { out.SetEmpty(); }
    void SetSetting(int16_t, ValueCell&, bool) override {}
    void GetAccessName(int16_t, CountedString& out) override { out.SetLength(0); }
    void GetSettingsWord(int16_t, int16_t& out) override { out = 0; }
    void SetAccessName(int16_t, const CountedString&) override {}
    void SetSettingsWord(int16_t, int16_t) override {}
    int16_t CheckClassIndex(int32_t& freeBlocks) override {
        freeBlocks = 0;
        return 0;
    }
    void GetSpaceFigures(int64_t& total, int32_t& freeBlocks, int64_t& used) override {
        total = used = 0;
        freeBlocks = 0;
    }
    int16_t ReserveSpace(int32_t) override { return 0; }
    bool FindItem(const CountedString& name, int32_t& item, int32_t& type, bool, bool) override {
        // The map is walked by rising item number, so of two classes whose names differ only in
        // case the lower number is found. Without a match, item and type are left as they were.
        for (auto& [number, entry] : m_classes)
            if (entry.name.CompareNoCase(name) == 0) {
                item = number;
                type = entry.type;
                return true;
            }
        return false;
    }
    bool FindItemOfType(int32_t&, int32_t, CountedString*, bool, bool) override { return false; }
    bool NextItemByName(int32_t&, CountedString*, int32_t&, bool, bool) override { return false; }
    // Classes come in through DefineClass alone; creating one through the interface fails.
    int16_t CreateItem(const CountedString&, int32_t, int32_t&) override { return LibraryUnknownItem; }
    void DeleteItem(int32_t item) override { RemoveClass(item); }
    void GetFileName(CountedString& out, bool) override { out.SetLength(0); }
    bool IsSameFile(const CountedString&, const CountedString*) override { return false; }
    // A class with an open error still exists; only loading it fails.
    bool ItemExists(int32_t item) override { return m_classes.count(item) != 0; }
    void GetItemName(int32_t item, CountedString& out) override {
        auto it = m_classes.find(item);
        if (it != m_classes.end())
            out.Copy(it->second.name);
        else
            out.SetLength(0);
    }
    int16_t RenameItem(int32_t, const CountedString&) override { return 0; }
    void GetDescription(int32_t, CountedString& out) override { out.SetLength(0); }
    int16_t SetDescription(int32_t, const CountedString&) override { return 0; }
    void GetItemType(int32_t item, int32_t& type) override { type = ItemExists(item) ? ClassTypeWindow : 0; }
    void GetFileClassNumber(int32_t, int32_t& number) override { number = 0; }
    uint32_t GetItemFlags(int32_t) override { return 0; }
    int16_t SetItemFlags(int32_t, uint32_t) override { return 0; }
    void GetIndexField(int32_t, int16_t, ValueCell& out) override { out.SetEmpty(); }
    void SetIndexField(int32_t, int16_t, ValueCell&) override {}
    int16_t LoadItem(int32_t item, ListObject*& row) override {
        // Cleared first, so every failing path leaves the caller with null.
        row = nullptr;
        auto it = m_classes.find(item);
        if (it == m_classes.end())
            return ErrorClassNotOpened;
        // The error set for the class is answered even though its row is present.
        if (it->second.openError != 0)
            return it->second.openError;
        // The library stays the owner: the caller must not free this row, and ReleaseItem has
        // nothing to do for it.
        row = it->second.row;
        return 0;
    }
    void ReleaseItem(int32_t) override {}
    void UnloadItem(int32_t) override {}
    // Answers success, since changes were already made in the stored row.
    int16_t SaveItem(int32_t, ValueCell*) override { return 0; }
    void RestoreItemFromBlock(int32_t, MemoryBlock*&) override {}
    // Answers success but remembers nothing, so GetAttached still gives null.
    int16_t AttachToItem(int32_t, int, void*) override { return 0; }
    void DetachEverywhere(void*) override {}
    void DetachFromItem(int32_t, int, void*) override {}
    void GetAttached(int32_t, int, void*& object) override { object = nullptr; }
    void MarkItemChanged(int32_t, bool) override {}
    bool IsItemChanged(int32_t) override { return false; }
    void SaveChangedItems() override {}
    void DropCachedItems() override {}
    int16_t CreateTemporaryItem(MemoryBlock*&, int32_t&) override { return LibraryUnknownItem; }
    int16_t CopyToFile(DiskFile&) override { return 0; }

private:
    struct Entry {
        // Compared without regard to case by FindItem.
        String255 name;
        // Owned by the library and freed only when the class is removed.
        ListObject* row = nullptr;
        // 0 lets the class load; any other value is what LoadItem answers.
        int16_t openError = 0;
        int32_t type = ClassTypeWindow;
    };
    std::map<int32_t, Entry> m_classes;
};

// The one memory library of the method tests (never freed: classes are
// removed by the fixtures).
inline MemoryLibrary* MethodTestLibrary() {
    // Made at the first call and shared by every test in the program, so classes left behind by
    // one test would be seen by the next.
    static MemoryLibrary* library = new MemoryLibrary();
    return library;
}
