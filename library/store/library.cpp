/*
 * Keeps the list of living libraries, gives the default behaviour that kinds of library inherit,
 * and ties file classes to the data context. A library enters the list when constructed and leaves
 * it in its destructor. Registering a file class names it in the context, connects it with the
 * current data file and, when the library has a parent, notes the parent's file class of the same
 * name. The storage mode functions work on these entries, so a class must be registered before its
 * mode can be read or set.
 */
#include "library/store/library.h"

#include <algorithm>
#include <set>

#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/store/class_store.h"
#include "library/store/library_hooks.h"

namespace {

// Items 1-99 and 256-0x3FFFEFFF: the numbers of file classes.
bool IsFileClassNumber(int32_t item) {
    // The two ranges leave a gap: 99 and 256 pass, 150 does not.
    return (item >= 1 && item <= ItemLastFileClass) ||
           (item >= ItemSettingsBlock && item <= ItemLastFileClassGroup);
}

ItemAddress LibraryAddress(Library* library) {
    ItemAddress address;
    address.m_library = library;
    return address;
}

// Null stands both for a missing data context and for an unregistered class; the callers treat the
// two alike.
FileClassEntry* RegistryEntry(Library* library, int32_t item) {
    DataContext* context = CurrentDataContext();
    if (context == nullptr)
        return nullptr;
    return context->FindFileClassEntry(LibraryAddress(library), item);
}

} // namespace

// ---- The class store's state ----

ClassStoreState& ClassStore() {
    // Made at the first call, so a library constructed at any time finds the list ready.
    static ClassStoreState state;
    return state;
}

void ClassStoreState::AddLibrary(Library* library) {
    m_libraries.push_back(library);
    // A library that comes or goes can change what a class name finds, so remembered lookups must
    // be made again.
    m_cache.NoteClassesChanged();
}

void ClassStoreState::RemoveLibrary(Library* library) {
    m_libraries.erase(std::remove(m_libraries.begin(), m_libraries.end(), library), m_libraries.end());
    m_cache.NoteClassesChanged();
}

// Compares addresses only and never reads through the pointer, so it may be asked about one that
// is not a library at all.
bool ClassStoreState::HasLibrary(const void* pointer) const {
    return pointer != nullptr &&
           std::find(m_libraries.begin(), m_libraries.end(), pointer) != m_libraries.end();
}

bool IsLibraryObject(const void* pointer) {
    return ClassStore().HasLibrary(pointer);
}

// ---- Library ----

Library::Library() {
    // The stored form of setting 2 is inverted: a new library keeps it as 1.
    m_cachedSettings[2] = 1;
    ClassStore().AddLibrary(this);
}

Library::~Library() {
    ClassStore().RemoveLibrary(this);
}

void Library::Destroy(uint32_t flags) {
    // Without bit 0 the object lives on, and the base Close does not take it off the store's list;
    // the destructor does that.
    if (flags & 1)
        delete this;
    else
        Close();
}

void Library::Close() {
    m_hasPlaceholder = false;
    if (DataContext* context = CurrentDataContext())
        context->RemoveFileClassEntriesOfLibrary(this);
    m_parent = nullptr;
}

void Library::VariableName(const VariableReference& reference, CountedString& out) {
    // Works on a copy, so the caller's reference stays as it is; the copy is cleared once the name
    // is made.
    VariableReference copy;
    copy.Init();
    copy.Assign(reference);
    GetVariableName(copy, false, out, true);
    copy.Clear();
}

int16_t Library::CheckSystemTable(const CountedString&) {
    return 0;
}

bool Library::IsTemporaryItem(int32_t item) {
    return item > ItemLastNonTemporary;
}

int16_t Library::LockFile() {
    return 0;
}

void Library::UnlockFile(bool) {}

void Library::GetName(CountedString& out) {
    out.Copy(m_name);
}

uint8_t Library::CachedSettingByte(int n) const {
    return n >= 0 && n < CachedSettingCount ? m_cachedSettings[n] : 0;
}

void Library::SetCachedSettingByte(int n, uint8_t value) {
    if (n >= 0 && n < CachedSettingCount)
        m_cachedSettings[n] = value;
}

// ---- Free helpers ----

void ResolveFileClassOwner(Library* library, int32_t item, ClassLocator& out) {
    // The given pair is filled in first, so each early return leaves a usable answer. The redirect
    // goes one step only: the parent's own parent is not looked at.
    out.library = library;
    out.item = item;
    if (library == nullptr || library->Parent() == nullptr || library->NoRedirect())
        return;
    FileClassEntry* entry = RegistryEntry(library, item);
    if (entry != nullptr && entry->m_runtime.m_parentItem != 0) {
        out.library = library->Parent();
        out.item = entry->m_runtime.m_parentItem;
    }
}

int32_t GetFileClassModeOf(Library* library, int32_t item) {
    if (!IsFileClassNumber(item))
        return StorageModeUnavailable;
    FileClassEntry* entry = RegistryEntry(library, item);
    if (entry == nullptr)
        return StorageModeUnavailable;
    // The mode is worked out at the first request and then kept. For a redirected class the
    // definition is read from the parent's item, but the result is stored in this library's own
    // entry.
    if (entry->m_runtime.m_fileClassMode == StorageModeUnknown) {
        ClassLocator owner;
        ResolveFileClassOwner(library, item, owner);
        entry->m_runtime.m_fileClassMode = DefinitionClassMode(owner.library, owner.item);
    }
    return entry->m_runtime.m_fileClassMode;
}

int16_t SetFileClassMode(Library* library, int32_t item, int32_t mode) {
    if (!IsFileClassNumber(item))
        return 1;
    FileClassEntry* entry = RegistryEntry(library, item);
    if (entry == nullptr)
        return 1;
    // Selections belong to the search code; a class that leaves the data
    // file loses its current one there.
    entry->m_runtime.m_fileClassMode = mode;
    // Without a session the result is 1, although the registry entry already holds the new mode.
    DataSession* session = CurrentSession();
    if (session == nullptr)
        return 1;
    return session->SetStorageMode(LibraryAddress(library), item, mode, true);
}

void RegisterFileClasses(Library* library) {
    if (library == nullptr)
        return;
    int32_t item = 0;
    String255 name;
    // A damaged name index may lead back to a class already met: the walk
    // ends there.
    std::set<int32_t> seen;
    // Each call moves the item number on from the last one found and fills in its name; insert
    // gives false for a number already seen, which stops the loop.
    while (library->FindItemOfType(item, ClassTypeFile, &name, true, true) && seen.insert(item).second)
        RegisterFileClassEntry(library, LibraryAddress(library), item, name);
}

void RegisterFileClass(Library* library, int32_t item) {
    if (library == nullptr)
        return;
    String255 name;
    library->GetItemName(item, name);
    RegisterFileClassEntry(library, LibraryAddress(library), item, name);
}

void RegisterFileClassEntry(Library* library, const ItemAddress& address, int32_t item,
                            const CountedString& name) {
    // The name is set before the entry is looked up further down, where the parent's item is
    // stored in it.
    SetFileClassName(address, item, name, false);
    if (OpenDataFile* current = GetCurrentDataFile())
        SetFileClassDataFile(address, item, current, 0);
    Library* parent = library != nullptr ? library->Parent() : nullptr;
    if (parent == nullptr)
        return;
    int32_t parentItem = 0;
    int32_t type = ClassTypeFile;
    // Only a file class counts as a match. If item 3 here and item 7 in the parent share a name,
    // the entry of 3 keeps 7, and ResolveFileClassOwner then answers with the parent and 7, unless
    // redirection is off.
    if (!parent->FindItem(name, parentItem, type, true, true) || type != ClassTypeFile)
        return;
    // Without a context or an entry the link is simply not recorded, and the class counts as the
    // library's own.
    if (DataContext* context = CurrentDataContext())
        if (FileClassEntry* entry = context->FindFileClassEntry(address, item))
            entry->m_runtime.m_parentItem = parentItem;
}

int32_t LibraryYearBase(Library* library) {
    if (library != nullptr && library->CachedYearBase() > 0)
        return library->CachedYearBase();
    return DefaultYearBase;
}

void SetLibraryYearBase(Library* library, int32_t value) {
    // The value is stored unchecked; 0 or a negative one makes LibraryYearBase fall back to the
    // default.
    if (library != nullptr)
        library->SetCachedYearBase(value);
}
