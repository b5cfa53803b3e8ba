/*
 * Keeps a context's registry of classes, their cached field definitions and its links to open data
 * files. A lookup turns an address and a group into an owner and a number, walks one of 64 hash
 * chains and may create the entry; the definitions are loaded later, when they are first asked
 * for. Record buffers hang on the entries and point to links, so teardown takes sessions, then
 * links, then entries. Entries join and leave the chains through LinkEntry and UnlinkEntry, which
 * also forget the remembered last lookup. The file list library and the last address sought are
 * shared by all contexts.
 */
#include "data/context/data_context.h"
#include "data/context/library_access.h"
#include "data/context/method_access.h"

#include <algorithm>

#include "core/memory/fatal_error.h"
#include "core/memory/live_objects.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/record_buffer.h"

namespace {

Library* g_fileListLibrary = nullptr;
ItemAddress g_lastClassAddress;

// The owner tokens: distinct addresses that no library can have.
Library* Token(int n) {
    // Row 0 is MethodLocalsOwner() in the header, so the three owners below take rows 1 to 3. The
    // array is an inline variable and has one address in the whole program, which makes the
    // comparison hold across source files.
    return reinterpret_cast<Library*>(owner_tokens::bytes[n]);
}

} // namespace

Library* ToolFileOwner() {
    return Token(1);
}
Library* HelpFileOwner() {
    return Token(2);
}
Library* IconFileOwner() {
    return Token(3);
}

bool IsOwnerToken(const Library* owner) {
    for (int n = 0; n < 4; ++n)
        if (owner == Token(n))
            return true;
    return false;
}

Library* CurrentFileListLibrary() {
    return g_fileListLibrary;
}
void SetCurrentFileListLibrary(Library* library) {
    g_fileListLibrary = library;
}

// Written at the start of FindFileClassEntry, before anything is searched, so it holds the address
// sought even when no entry was found.
const ItemAddress& LastClassAddress() {
    return g_lastClassAddress;
}

// ---- SearchClassList ----

void SearchClassList::Init() {
    m_forClass.Init();
    for (VariableReference& reference : m_classes)
        reference.Init();
    m_count = 0;
    m_join = 0;
}

void SearchClassList::Clear() {
    // A reference with an owner object is cleared through its own Clear; one without has just its
    // group, field and data file reset. All ten class slots are treated, whatever m_count says.
    auto clear = [](VariableReference& reference) {
        if (reference.m_ownerObject != nullptr) {
            reference.Clear();
        } else {
            reference.m_group = 0;
            reference.m_field = 0;
            reference.m_dataFile = nullptr;
        }
    };
    clear(m_forClass);
    for (VariableReference& reference : m_classes)
        clear(reference);
}

void SearchClassList::Assign(const SearchClassList& other) {
    m_forClass.Assign(other.m_forClass);
    // All ten slots are copied, not just the first m_count, so nothing of the former list remains
    // behind the count.
    for (int n = 0; n < 10; ++n)
        m_classes[n].Assign(other.m_classes[n]);
    m_join = other.m_join;
    m_count = other.m_count;
}

// ---- FileClassEntry ----

FileClassEntry::FileClassEntry(DataContext* context, Library* owner, uint32_t number)
    : m_context(context), m_owner(owner), m_number(number) {
    m_runtime.m_reference.Init();
}

// Frees what the entry owns but does not take it out of its bucket chain. Whoever deletes an entry
// unlinks it first, as DeleteFileClassEntry and ParkMethodLocals do; otherwise the chain would
// keep a pointer to freed memory.
FileClassEntry::~FileClassEntry() {
    ReleaseDefinitions();
    FreeAllRecordBuffers();
    if (m_runtime.m_searchClasses != nullptr) {
        m_runtime.m_searchClasses->Clear();
        delete m_runtime.m_searchClasses;
        m_runtime.m_searchClasses = nullptr;
    }
    // The current selection belongs to the selection code, which does not
    // exist yet; nothing makes one.
    m_runtime.m_selection = nullptr;
    m_runtime.m_reference.Clear();
}

void FileClassEntry::ReleaseDefinitions() {
    delete m_definitions;
    m_definitions = nullptr;
}

// Takes ownership of the definitions. The comparison keeps a call with the pointer already held
// from deleting the very object it is about to store.
void FileClassEntry::SetDefinitions(RecordDefinition* definitions) {
    if (definitions != m_definitions)
        ReleaseDefinitions();
    m_definitions = definitions;
}

// Marks this entry as the one being read, which spares its definitions in
// DiscardUnusedDefinitions; the mark is not taken back on return, because the caller goes on using
// the pointer. A failed load leaves the cache null, so the next call tries again. An entry not
// marked as defined gives just what SetDefinitions stored.
bool FileClassEntry::GetFieldDefinitions(RecordDefinition*& out) {
    m_context->m_readingEntry = this;
    if (m_definitions == nullptr && m_defined) {
        RecordDefinition* loaded = nullptr;
        if (LoadClassFieldDefinitions(m_owner, m_number, loaded))
            m_definitions = loaded;
    }
    out = m_definitions;
    return out != nullptr;
}

int32_t FileClassEntry::DefaultStorageMode() const {
    int32_t mode = 0;
    GetDefaultStorageMode(m_owner, m_number, mode);
    return mode;
}

// ---- Class definitions and default modes ----

bool LoadClassFieldDefinitions(Library* owner, uint32_t number, RecordDefinition*& out) {
    out = nullptr;
    if (owner == MethodLocalsOwner()) {
        // The method's own definitions stay its own: the entry caches a copy.
        RecordDefinition* locals = MethodAccess().localVariableDefinitions(number);
        if (locals == nullptr)
            return false;
        int16_t error = 0;
        // The entry deletes the definitions it caches, so it must hold an object of its own and
        // not the one the method still uses.
        out = RecordDefinition::RecordDefinitionCopy(*locals, error);
        return out != nullptr;
    }
    // For the file list library a number not above LibraryItemBias is refused before the library
    // is asked; larger ones are loaded as for other libraries.
    if (owner != nullptr && owner == CurrentFileListLibrary()) {
        if (number <= LibraryItemBias)
            return false;
        return LibraryAccess().loadClassDefinition(owner, number, out);
    }
    // Null and the owner tokens are no library objects, so they must not reach the library
    // services.
    if (owner == nullptr || IsOwnerToken(owner))
        return false;
    // The library gives the built-in definitions of its class index too.
    return LibraryAccess().loadClassDefinition(owner, number, out);
}

// The first test that fits decides, so the order matters. Method locals come first because their
// numbers are context ids, which may fall into any range tested later. Number 105 is kept in
// memory even for the tool file's owner, since the number range is tested before the owner. The
// library is asked last, when no rule here applies.
bool GetDefaultStorageMode(Library* owner, uint32_t number, int32_t& mode) {
    if (owner == MethodLocalsOwner())
        mode = StorageModeMemory;
    else if ((number >= 100 && number <= 117) || number == 124)
        mode = StorageModeMemory;
    else if (number > LibraryItemBias)
        mode = StorageModeMemory;
    else if (number == RegistryLibraryVariables)
        mode = StorageModeMemory;
    else if (owner == IconFileOwner() || owner == ToolFileOwner() || owner == HelpFileOwner())
        mode = StorageModeUnlocked;
    else if (number >= static_cast<uint32_t>(GroupFirstRuntimeFileClass) &&
             number <= static_cast<uint32_t>(GroupLastRuntimeFileClass))
        mode = StorageModeUnlocked;
    else if ((owner != nullptr && owner == CurrentFileListLibrary()) ||
             number == static_cast<uint32_t>(GroupClassIndex))
        mode = StorageModeLocked;
    else
        mode = LibraryAccess().fileClassMode(owner, number);
    return true;
}

// ---- DataContext ----

DataContext::DataContext() {
    m_manager = TheStorageManager();
    InitSystemVariableSettings(m_settings);
    BuildHashVariableClass();
    BuildConstantClass();
}

void DataContext::BuildHashVariableClass() {
    FileClassEntry* entry = nullptr;
    // A constructor has no result through which to report a failed registration, so it ends in the
    // fatal error instead.
    if (CreateFileClassEntry(nullptr, RegistryHashVariables, entry) != 0)
        FatalOutOfMemory();
    entry->SetDefinitions(BuildHashVariableDefinitions());
    entry->m_defined = true;
}

void DataContext::BuildConstantClass() {
    FileClassEntry* entry = nullptr;
    if (CreateFileClassEntry(nullptr, RegistryConstants, entry) != 0)
        FatalOutOfMemory();
    entry->SetDefinitions(BuildConstantDefinitions());
    entry->m_defined = true;
}

DataContext::~DataContext() {
    Clear();
}

// The order matters: CloseLink detaches the link from the record buffers of the registry, so the
// entries must still exist while links are closed. Each loop relies on its call to take the head
// off the list; a call that left it there would make the loop endless.
void DataContext::Clear() {
    DropParkedMethodLocals();
    while (m_firstSession != nullptr)
        DestroySession(m_firstSession);
    while (m_firstLink != nullptr)
        CloseLink(m_firstLink);
    for (int n = 0; n < RegistryBuckets; ++n)
        while (m_buckets[n] != nullptr)
            DeleteFileClassEntry(m_buckets[n]);
}

int16_t DataContext::OpenLink(OpenDataFile*& out, const CountedString& name, const CountedString* folder,
                              bool multiUser, bool readOnly, bool forLibrary, const DiskFile* existing) {
    out = nullptr;
    StorageManager* manager = m_manager != nullptr ? m_manager : TheStorageManager();
    if (manager == nullptr)
        return ErrorOutOfMemory;
    DataFile* file = nullptr;
    int16_t code = manager->OpenDataFile(this, file, name, folder, multiUser, readOnly, forLibrary, existing);
    // The fallback also turns multiUser off, so that the link made below records the mode the file
    // was really opened in, not the one asked for.
    if (code == LockingNotSupported && multiUser) {
        multiUser = false;
        code = manager->OpenDataFile(this, file, name, folder, false, readOnly, forLibrary, existing);
    }
    if (code != 0)
        return code;
    OpenDataFile* link = new OpenDataFile(this, file, multiUser);
    if (link == nullptr)
        return ErrorOutOfMemory;
    AddLink(link);
    out = link;
    return 0;
}

// Detaching comes first, while the link is still open and listed, because record buffers may point
// to it. The link is deleted here, so the caller's pointer is dead afterwards.
int16_t DataContext::CloseLink(OpenDataFile* link) {
    DetachDataFile(link);
    RemoveLink(link);
    link->Close();
    delete link;
    return 0;
}

// Compares addresses along the list and does not dereference the argument.
bool DataContext::IsLink(const OpenDataFile* link) const {
    if (link == nullptr)
        return false;
    for (OpenDataFile* each = m_firstLink; each != nullptr; each = each->m_nextLink)
        if (each == link)
            return true;
    return false;
}

// With a link just its file is taken, with null the file of each link in list order; a link
// without a file counts as success. Example: with links A, B and C, where C refuses, A and B are
// given back and C's code is returned.
int16_t DataContext::LockDataFiles(OpenDataFile* link) {
    if (link != nullptr)
        return link->File() == nullptr ? 0 : link->File()->BeginExclusiveUse(this, link);
    for (OpenDataFile* each = m_firstLink; each != nullptr; each = each->m_nextLink) {
        if (each->File() == nullptr)
            continue;
        int16_t code = each->File()->BeginExclusiveUse(this, each);
        if (code == 0)
            continue;
        // All or nothing: the files taken so far are given back.
        for (OpenDataFile* taken = m_firstLink; taken != each; taken = taken->m_nextLink)
            if (taken->File() != nullptr)
                taken->File()->EndExclusiveUse(taken, false);
        return code;
    }
    return 0;
}

int16_t DataContext::UnlockDataFiles(OpenDataFile* link, bool allLevels) {
    if (link != nullptr)
        return link->File() == nullptr ? 0 : link->File()->EndExclusiveUse(link, allLevels);
    int16_t code = 0;
    // The loop does not stop at an error, so a refusal by one file does not leave the later ones
    // locked.
    for (OpenDataFile* each = m_firstLink; each != nullptr; each = each->m_nextLink)
        if (each->File() != nullptr)
            code = each->File()->EndExclusiveUse(each, allLevels);
    return code;
}

void DataContext::AddLink(OpenDataFile* link) {
    link->m_nextLink = m_firstLink;
    m_firstLink = link;
}

void DataContext::RemoveLink(OpenDataFile* link) {
    // Walks the addresses of the next pointers instead of the links themselves, so the head of the
    // list needs no case of its own. A link that is not in the list is left as it is.
    for (OpenDataFile** place = &m_firstLink; *place != nullptr; place = &(*place)->m_nextLink) {
        if (*place == link) {
            *place = link->m_nextLink;
            link->m_nextLink = nullptr;
            return;
        }
    }
}

// ---- Registry ----

bool DataContext::RegistryKey(const ItemAddress& address, int32_t group, Library*& owner, uint32_t& number,
                              bool& create) {
    // The address's library stays the owner except for method locals, which are told apart by
    // their context id and share one token as owner.
    owner = address.m_library;
    create = false;
    if (IsHashGroup(group)) {
        number = RegistryHashVariables;
    } else if (group == GroupLibraryVariables) {
        number = RegistryLibraryVariables;
        create = owner != nullptr;
    } else if (group == GroupClassVariables) {
        number = address.m_word2;
        create = true;
    } else if (group == GroupMethodLocals) {
        number = address.m_word1;
        owner = MethodLocalsOwner();
        create = true;
    } else {
        number = static_cast<uint32_t>(group);
    }
    // Class variables and method locals asked for creation above, before their address word was
    // looked at. With number 0 this is withdrawn, since FindEntry could never find such an entry
    // again.
    if (number == 0)
        create = false;
    return number != 0;
}

FileClassEntry* DataContext::FindEntry(Library* owner, uint32_t number) const {
    if (number == 0)
        return nullptr;
    // An entry without owner (the built-in classes) serves every owner but
    // the method locals: their numbers are context ids, which may equal a
    // built-in class's number.
    bool ownerless = owner != MethodLocalsOwner();
    // The low six bits choose the chain, so different numbers share one: 100 and 164 both lie in
    // bucket 36. Hence the full number is compared too. New entries go to the head, so among
    // several that fit the one linked last is found.
    for (FileClassEntry* entry = m_buckets[number & 63]; entry != nullptr; entry = entry->m_next)
        if (entry->m_number == number &&
            (entry->m_owner == owner || (ownerless && entry->m_owner == nullptr)))
            return entry;
    return nullptr;
}

FileClassEntry* DataContext::FindFileClassEntry(const ItemAddress& address, int32_t group) {
    g_lastClassAddress.SetAddress(address);
    // Every field read asks here: the same file class is asked for again
    // and again.
    bool plain = group > 0 && !IsHashGroup(group) && group != GroupLibraryVariables &&
                 group != GroupClassVariables && group != GroupMethodLocals;
    // The remembered entry answers when both owner and number are the same as last time. The
    // special groups are kept out because group and library alone do not give their key: class
    // variables, for instance, are told apart by word 2 of the address.
    if (plain && m_lastFound.entry != nullptr && m_lastFound.owner == address.m_library &&
        m_lastFound.number == static_cast<uint32_t>(group))
        return m_lastFound.entry;
    Library* owner = nullptr;
    uint32_t number = 0;
    bool create = false;
    if (!RegistryKey(address, group, owner, number, create))
        return nullptr;
    FileClassEntry* entry = FindEntry(owner, number);
    if (entry == nullptr && create) {
        if (CreateFileClassEntry(owner, number, entry) != 0)
            return nullptr;
        // Without this mark GetFieldDefinitions would not load anything for the new entry.
        entry->m_defined = true;
    }
    // The owner remembered is the one sought, not the entry's own, which is null for a built-in
    // class. The next request from the same library then matches.
    if (plain && entry != nullptr)
        m_lastFound = {owner, number, entry};
    return entry;
}

// Does not look for an existing entry: the caller must have searched first, or the new one hides
// the older one in the chain. The entry starts as not defined, and the caller sets m_defined.
int16_t DataContext::CreateFileClassEntry(Library* owner, uint32_t number, FileClassEntry*& out) {
    out = new FileClassEntry(this, owner, number);
    if (out == nullptr)
        return ErrorOutOfMemory;
    LinkEntry(out);
    return 0;
}

void DataContext::LinkEntry(FileClassEntry* entry) {
    // The new entry may be the proper match for a key that an ownerless entry answered until now,
    // so the remembered answer can no longer be relied on.
    m_lastFound = {};
    FileClassEntry*& head = m_buckets[entry->m_number & 63];
    entry->m_previous = nullptr;
    entry->m_next = head;
    if (head != nullptr)
        head->m_previous = entry;
    head = entry;
}

void DataContext::UnlinkEntry(FileClassEntry* entry) {
    // The caller goes on to delete or park the entry, so neither m_lastFound nor, further down,
    // m_readingEntry may keep pointing to it.
    m_lastFound = {};
    // An entry without a predecessor is the head of its bucket. The bucket is computed from
    // m_number, which must therefore still be the number it was linked under; ParkMethodLocals
    // sets it to 0 only after this call.
    if (entry->m_previous != nullptr)
        entry->m_previous->m_next = entry->m_next;
    else
        m_buckets[entry->m_number & 63] = entry->m_next;
    if (entry->m_next != nullptr)
        entry->m_next->m_previous = entry->m_previous;
    entry->m_next = entry->m_previous = nullptr;
    if (m_readingEntry == entry)
        m_readingEntry = nullptr;
}

void DataContext::DeleteFileClassEntry(FileClassEntry* entry) {
    UnlinkEntry(entry);
    delete entry;
}

void DataContext::RemoveFileClassEntry(const ItemAddress& address, int32_t group) {
    Library* owner = nullptr;
    uint32_t number = 0;
    // RegistryKey needs the variable, but it is not acted on: an entry is not created just to be
    // removed.
    bool create = false;
    if (!RegistryKey(address, group, owner, number, create))
        return;
    if (FileClassEntry* entry = FindEntry(owner, number))
        DeleteFileClassEntry(entry);
}

namespace {

// Whether a locals entry stands as a new one would, apart from the values
// of its buffer.
bool StandsAsNew(const FileClassEntry& entry) {
    // Whatever is tested here would pass from one run of the method into the next if the entry
    // were kept, so a single deviation is enough to reject it.
    const FileClassRuntimeState& runtime = entry.m_runtime;
    if (entry.m_definitions == nullptr || entry.m_definitions->IsChanged() ||
        entry.m_defaultFile != nullptr || !entry.m_name.IsEmpty() || runtime.m_searchClasses != nullptr ||
        runtime.m_selection != nullptr || runtime.m_reference.m_ownerObject != nullptr ||
        runtime.m_reference.m_group != GroupUnset)
        return false;
    // No buffer is fine, as a new entry has none. Otherwise it must be the sole one of the class,
    // in memory mode, and free of a data file, a slot, a lock and a pending rebuild.
    const ListObject* buffer = entry.m_firstBuffer;
    return buffer == nullptr ||
           (buffer->Record().nextInClass == nullptr && buffer->Record().bufferKind == StorageModeMemory &&
            buffer->Record().openDataFile == nullptr && !buffer->Record().rebuildNeeded &&
            !buffer->Record().locked && buffer->Slot() == nullptr);
}

} // namespace

void DataContext::ParkMethodLocals(const ItemAddress& address, uint64_t key) {
    FileClassEntry* entry = address.m_word1 != 0 ? FindEntry(MethodLocalsOwner(), address.m_word1) : nullptr;
    if (entry == nullptr)
        return;
    // Done before the choice between deleting and keeping, so that the ended method's locals can
    // no longer be looked up in either case.
    UnlinkEntry(entry);
    if (key == 0 || !StandsAsNew(*entry)) {
        delete entry;
        return;
    }
    // Kept, the entry is no context's: no number matches it until it is
    // registered again.
    entry->m_number = 0;
    // StandsAsNew has let at most one buffer through, so treating the first one covers the whole
    // chain. The buffer may outlast the session it served, so it must not keep pointing to it.
    if (ListObject* buffer = entry->m_firstBuffer) {
        buffer->SetRowPresent(false);
        RecordBuffer(*buffer).SetSession(nullptr);
    }
    // With all 8 places taken, the oldest entry in place 0 is deleted and places 1 to 7 move down
    // to 0 to 6. The count falls to 7 and the new entry goes into place 7, which keeps the array
    // in order of age.
    if (m_parkedLocalsCount == ParkedLocalsLimit) {
        delete m_parkedLocals[0].entry;
        std::copy(m_parkedLocals + 1, m_parkedLocals + ParkedLocalsLimit, m_parkedLocals);
        --m_parkedLocalsCount;
    }
    m_parkedLocals[m_parkedLocalsCount++] = {key, entry};
}

// Kept entries are in no bucket, so the loop over the buckets in Clear does not reach them, and
// they are deleted directly, without UnlinkEntry.
void DataContext::DropParkedMethodLocals() {
    while (m_parkedLocalsCount > 0) {
        delete m_parkedLocals[--m_parkedLocalsCount].entry;
        m_parkedLocals[m_parkedLocalsCount] = {};
    }
}

void DataContext::RemoveFileClassEntriesOfLibrary(Library* library) {
    for (int n = 0; n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr;) {
            // Read before the entry may be deleted, as its m_next is gone afterwards. Owners are
            // compared exactly, so for a given library the ownerless built-in entries stay
            // registered.
            FileClassEntry* next = entry->m_next;
            if (entry->m_owner == library)
                DeleteFileClassEntry(entry);
            entry = next;
        }
    }
}

// Registers a file class that is not known yet, which FindFileClassEntry does not do for ordinary
// groups. Giving a class the name it already has keeps its buffers and cached definitions.
void DataContext::SetFileClassName(const ItemAddress& address, int32_t group, const CountedString& name) {
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr) {
        if (CreateFileClassEntry(address.m_library, static_cast<uint32_t>(group), entry) != 0)
            return;
    } else if (entry->m_name.Compare(name) != 0) {
        // Another name is another class: its buffers and definitions go.
        entry->FreeAllRecordBuffers();
        entry->ReleaseDefinitions();
    }
    entry->m_name.Copy(name);
    entry->m_defined = true;
}

FileClassEntry* DataContext::FindFileClassEntryByName(const CountedString& name) const {
    // Each comparison follows the case rule of the entry's own library, so a spelling may match in
    // one library and not in another. When several entries fit, the first in bucket order is
    // returned, not the one registered first.
    for (int n = 0; n < RegistryBuckets; ++n)
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr; entry = entry->m_next)
            if (NamesEqual(entry->m_name, name, LibraryFileNamesIgnoreCase(entry->m_owner)))
                return entry;
    return nullptr;
}

// The entry is itself the cursor: its number gives the bucket and its m_next the place to go on
// from. It must therefore still be registered at the next call; whoever deletes entries while
// stepping has to fetch the following one first.
bool DataContext::NextFileClassEntry(const ItemAddress& address, FileClassEntry*& entry) const {
    int bucket = 0;
    FileClassEntry* candidate = nullptr;
    if (entry == nullptr) {
        candidate = m_buckets[0];
    } else {
        bucket = static_cast<int>(entry->m_number & 63);
        candidate = entry->m_next;
    }
    for (;;) {
        // Goes over any empty buckets at the end of a chain: after the last entry of bucket 36 the
        // search goes on in 37. Past bucket 63 the cursor becomes null, so a further call would
        // start from the beginning.
        while (candidate == nullptr) {
            if (++bucket >= RegistryBuckets) {
                entry = nullptr;
                return false;
            }
            candidate = m_buckets[bucket];
        }
        if (candidate->m_owner == address.m_library || candidate->m_owner == nullptr) {
            entry = candidate;
            return true;
        }
        candidate = candidate->m_next;
    }
}

bool DataContext::GetFieldDefinitions(const ItemAddress& address, int32_t group, RecordDefinition*& out) {
    out = nullptr;
    // Asking can change the registry: for library variables, class variables and method locals the
    // lookup creates an entry that is missing.
    FileClassEntry* entry = FindFileClassEntry(address, group);
    return entry != nullptr && entry->GetFieldDefinitions(out);
}

bool DataContext::ReloadFieldDefinitions(const ItemAddress& address, int32_t group, RecordDefinition*& out,
                                         bool rebuildLookup) {
    out = nullptr;
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr)
        return false;
    if (entry->m_owner != nullptr && entry->m_owner == CurrentFileListLibrary() &&
        entry->m_defaultFile != nullptr) {
        // Read again from the class's slot of its data file, which the slot
        // administration gives; until it can, the cached ones are kept.
        rebuildLookup = true;
    }
    if (!entry->GetFieldDefinitions(out))
        return false;
    // GetFieldDefinitions has succeeded by now, so out is not null.
    if (rebuildLookup)
        out->BuildNameIndex();
    return true;
}

void DataContext::SetFieldDefinitionText(DataSession*, const ItemAddress& address, int32_t group,
                                         int16_t field, const uint8_t* bytes, int32_t length, uint8_t kind) {
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr)
        return;
    // Fields count from 1. Definitions that are not cached are not loaded for this; the buffers
    // below are given the calculation separately, so that existing rows follow the change too.
    if (entry->m_definitions != nullptr && field >= 1 && field <= entry->m_definitions->FieldCount())
        entry->m_definitions->SetFieldColumn8Bytes(field, bytes, length, kind);
    for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr; buffer = buffer->Record().nextInClass)
        buffer->SetColumnCalculation(field, bytes, length, kind);
}

bool DataContext::DiscardUnusedDefinitions() {
    bool any = false;
    for (int n = 0; n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr; entry = entry->m_next) {
            // Definitions of an entry not marked as defined could not be loaded again, and those
            // read last may still be in use by whoever asked for them.
            if (!entry->m_defined || entry->m_definitions == nullptr || entry == m_readingEntry)
                continue;
            // Loading again would not bring back changes made to the cached object, so changed
            // definitions are kept.
            if (entry->m_definitions->IsChanged())
                continue;
            entry->ReleaseDefinitions();
            any = true;
        }
    }
    return any;
}

// ---- Default data files ----

void DataContext::GetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile*& link,
                                       uint8_t& flag) {
    // Set before the search, so an unknown class gives the same answer as one without a default
    // file.
    link = nullptr;
    flag = 0;
    if (FileClassEntry* entry = FindFileClassEntry(address, group)) {
        link = entry->m_defaultFile;
        flag = entry->m_defaultFileFlag;
    }
}

bool DataContext::SetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile* link,
                                       uint8_t flag) {
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr)
        return false;
    // Not a plain assignment: for a class that had no default file until now, this call also has
    // its record buffers read again.
    entry->SetDefaultDataFile(link, flag);
    return true;
}

void DataContext::ReplaceDefaultDataFile(Library* owner, OpenDataFile* oldLink, OpenDataFile* newLink,
                                         bool alsoFlagged, bool setFlag, uint8_t flagValue, bool everyClass) {
    if (oldLink == newLink)
        return;
    for (int n = 0; n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr; entry = entry->m_next) {
            if (entry->m_owner != owner)
                continue;
            // With everyClass the entries of this owner change whatever file they had. The class
            // index is the exception: it changes only when it used oldLink.
            bool every = everyClass && entry->m_number != static_cast<uint32_t>(GroupClassIndex);
            if (!every && entry->m_defaultFile != oldLink)
                continue;
            // A nonzero flag protects the entry's file unless alsoFlagged is set, even with
            // everyClass. With alsoFlagged but without setFlag, an entry with flag 1 gets the new
            // link and keeps flag 1.
            if (entry->m_defaultFileFlag != 0 && !alsoFlagged)
                continue;
            entry->SetDefaultDataFile(newLink, setFlag ? flagValue : entry->m_defaultFileFlag);
        }
    }
}

void DataContext::DropRecordBuffers(const ItemAddress& address, int32_t group, OpenDataFile* link) {
    FileClassEntry* entry = FindFileClassEntry(address, group);
    if (entry == nullptr)
        return;
    for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;) {
        // Read first, because freeing takes the buffer out of the chain. The null session below
        // lets buffers of any session go, and a null link selects those bound to no data file.
        ListObject* next = buffer->Record().nextInClass;
        if (buffer->Record().openDataFile == link)
            entry->FreeRecordBuffer(nullptr, buffer);
        buffer = next;
    }
}

void DataContext::DropRecordBuffersForSlot(int32_t slotNumber, OpenDataFile* link) {
    // A slot number has a meaning only within one data file, so without a link there is nothing to
    // compare.
    if (link == nullptr)
        return;
    for (int n = 0; n < RegistryBuckets; ++n) {
        for (FileClassEntry* entry = m_buckets[n]; entry != nullptr; entry = entry->m_next) {
            for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;) {
                ListObject* next = buffer->Record().nextInClass;
                // Link and number must both agree, as slot 5 of another file is a different slot.
                // Buffers without a slot are passed over before the number is read. Since the slot
                // is what counts here and not the class, the chains of all entries are searched.
                if (buffer->Record().openDataFile == link && buffer->Slot() != nullptr &&
                    buffer->Slot()->SlotNumber() == slotNumber)
                    entry->FreeRecordBuffer(nullptr, buffer);
                buffer = next;
            }
        }
    }
}
